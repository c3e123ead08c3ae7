/*
 * Keeps the board's registers, plane memory and text memory, and shows a 32 KB window onto them to
 * an attached memory. Port writes end in port_write, where a register write may select a bank or
 * switch the window between planes and text. Whether marks_ is set decides how the window is
 * mapped, so attaching, turning the record on or off and switching mode each rerun map_window.
 * Byte writes made here compare with the old value and note a change before storing. The pixel
 * functions work on the banks directly, whatever the window shows.
 */
#include "pc/vuv_board.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pc {

namespace {
constexpr uint16_t value_port = 0x3B1;
constexpr uint16_t mode_port = 0x3B8;
constexpr uint16_t config_port = 0x3BF;
constexpr uint8_t mode_reg = 0x32;
}  // namespace

#if defined(__linux__)
vuv_board::plane_memory::plane_memory(size_t n) : size(n) {
    // Huge pages need their own alignment: map a little more and trim.
    constexpr size_t huge = size_t{2} << 20;
    void* p = mmap(nullptr, n + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(p);
    // Rounds up to a 2 MB boundary: 0x300000 becomes 0x400000, and an aligned start stays put. The
    // move is under 2 MB, so n bytes still fit behind it.
    const uintptr_t aligned = (start + huge - 1) & ~(huge - 1);
    if (aligned != start) munmap(p, aligned - start);
    if (const size_t tail = start + n + huge - (aligned + n); tail != 0) munmap(reinterpret_cast<void*>(aligned + n), tail);
    bytes = reinterpret_cast<mem_byte*>(aligned);
    (void)madvise(bytes, n, MADV_HUGEPAGE);   // a hint; fresh anonymous pages read as zero either way
}
vuv_board::plane_memory::~plane_memory() { munmap(bytes, size); }
#else
// The trailing parentheses zero the bytes, as a fresh anonymous mapping would be.
vuv_board::plane_memory::plane_memory(size_t n) : bytes(new mem_byte[n]()), size(n) {}
vuv_board::plane_memory::~plane_memory() { delete[] bytes; }
#endif

vuv_board::vuv_board(unsigned width, unsigned height)
    : width_(width), height_(height), planes_(bank_count * bank_size + (bank_count / banks_per_plane) * plane_skew),
      text_(text_size, mem_byte{0}) {
    // The skew grows by one step per 32 banks: bank 33 starts at 33 * 16384 + 1088 = 541760.
    for (unsigned b = 0; b < bank_count; ++b)
        banks_[b] = planes_.data() + b * bank_size + (b / banks_per_plane) * plane_skew;
    // Needs banks_ complete first, since bank 255 is followed by bank 0.
    for (unsigned b = 0; b < bank_count; ++b) next_banks_[b] = banks_[(b + 1) % bank_count];
}

void vuv_board::set_geometry(unsigned width, unsigned height) {
    if (marks_ != nullptr && (width != width_ || height != height_)) marks_->shown = true;
    width_ = width;
    height_ = height;
}

void vuv_board::record_changes(bool on) {
    // Asking for the state already in force must not discard a record still waiting to be taken.
    if (on == recording_changes()) return;
    mem_byte* const shown_planes[4] = {banks_[0], banks_[banks_per_plane], banks_[2 * banks_per_plane],
                                       banks_[3 * banks_per_plane]};
    marks_ = on ? std::make_unique<row_marks>(shown_planes) : nullptr;
    // The pages must be repointed here: the marks they were given belong to the row_marks object
    // just created or destroyed.
    map_window();
}

void vuv_board::take_changes(board_changes& into) {
    into.rows.clear();
    into.text.clear();
    into.shown = take_banks([&](bool text, uint8_t bank, unsigned first_row, const uint64_t* runs) {
        for (unsigned r = 0; r < rows_per_bank; ++r) {
            const auto row = static_cast<uint32_t>(runs[r / 2] >> (32 * (r % 2)));
            if (row == 0) continue;
            // Each bit stands for eight bytes, so the lowest and highest set bits give the column
            // span. With row 0xC, bits 2 and 3 are set: first is 16 and last is 8 * 3 + 7 = 31.
            // Unchanged runs between the two are included.
            const row_change c{bank, static_cast<uint8_t>(first_row + r), static_cast<uint8_t>(8 * std::countr_zero(row)),
                               static_cast<uint8_t>(8 * (31 - std::countl_zero(row)) + 7)};
            (text ? into.text : into.rows).push_back(c);
        }
    });
}

void vuv_board::note(port_event::kind_t k, uint16_t port, uint16_t value) {
    trace_.push_back({k, port, value});
}

void vuv_board::set_reg(uint8_t index, uint8_t value) {
    // Read before the store, because register 0x32 itself holds the mode bit; only a flip of that
    // bit remaps the window.
    const bool was_graphics = graphics();
    regs_[index] = value;
    if (index == bank_reg || index == rmw_bank_reg) {
        select_bank(value);
    } else if (index == mode_reg && graphics() != was_graphics) {
        if (marks_ != nullptr) marks_->shown = true;
        map_window();
    }
}

void vuv_board::window_attached(memory& mem) {
    mem_ = &mem;
    map_window();
}

// Clearing all three pointers keeps later bank selections from reaching a memory that is no longer
// attached.
void vuv_board::window_detached() {
    mem_ = nullptr;
    banked_window_ = nullptr;
    marked_window_ = nullptr;
}

void vuv_board::map_window() {
    memory* banked = mem_ != nullptr && graphics() ? mem_ : nullptr;
    // At most one of these two pointers is set, and neither in text mode, so select_bank then only
    // remembers the bank number. Returning to graphics picks that number up again.
    banked_window_ = marks_ == nullptr ? banked : nullptr;
    marked_window_ = marks_ != nullptr ? banked : nullptr;
    if (mem_ == nullptr) return;
    mem_->map_window(window_byte(0), window_byte(bank_size), &window_counts_);
    if (marks_ == nullptr) return;
    if (graphics()) {
        mark_banks(static_cast<uint8_t>(window_bank_));
    } else {
        mem_->mark_window(&text_[0], &marks_->text_table[0], &text_[bank_size], &marks_->text_table[1],
                          &window_counts_);
    }
}

uint8_t vuv_board::port_read(uint16_t port) const {
    switch (port) {
    case index_port: return static_cast<uint8_t>(index_);
    case value_port: return static_cast<uint8_t>(regs_[index_]);
    case mode_port: return mode_control_;
    case config_port: return config_;
    default: return 0xFF;  // decoded by the board but not driven
    }
}

void vuv_board::port_write(uint16_t port, uint8_t value) {
    switch (port) {
    case index_port: index_ = value; break;
    // Counts a bank selection only; the port write itself is counted by the caller, once per
    // access whatever its width.
    case value_port: write_register(index_, value, counters_.bank_selects); break;
    case mode_port: mode_control_ = value; break;
    case config_port: config_ = value; break;
    default: break;
    }
}

void vuv_board::out8(uint16_t port, uint8_t value) {
    ++counters_.port_writes;
    if (trace_on_) note(port_event::out8, port, value);
    port_write(port, value);
}

// A 16-bit access is one bus cycle pair on the ISA bus: the low byte at
// the port, the high byte at port + 1. It costs one access in the counters
// because that is what the driver pays for it.
uint16_t vuv_board::in16(uint16_t port) {
    ++counters_.port_reads;
    uint16_t v = static_cast<uint16_t>(port_read(port) |
                                       (port_read(static_cast<uint16_t>(port + 1)) << 8));
    if (trace_on_) note(port_event::in16, port, v);
    return v;
}

uint8_t vuv_board::in8_at_large(uint16_t port) {
    ++counters_.port_reads;
    const uint8_t v = port_read(port);
    if (trace_on_) note(port_event::in8, port, v);
    return v;
}

void vuv_board::out16_at_large(uint16_t port, uint16_t value) {
    ++counters_.port_writes;
    if (trace_on_) note(port_event::out16, port, value);
    // The low byte goes first because it may set the index that the high byte needs. Writing
    // 0x0520 at 0x3B0 sets index 0x20, then puts 5 in that register, which selects bank 5.
    port_write(port, static_cast<uint8_t>(value));
    port_write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

mem_byte* vuv_board::window_byte(uint16_t offset) {
    offset &= 0x7FFF;
    if (!graphics()) return &text_[offset];
    // The upper half shows the following bank, wrapping from 255 to 0. With bank 5 selected,
    // offset 0x4010 is byte 0x10 of bank 6.
    unsigned bank = (window_bank_ + (offset >= bank_size ? 1u : 0u)) & 0xFF;
    return bank_bytes(bank) + (offset & (bank_size - 1));
}

uint8_t vuv_board::window_read(uint16_t offset) {
    ++window_counts_.read;
    return static_cast<uint8_t>(*window_byte(offset));
}

void vuv_board::window_write(uint16_t offset, uint8_t value) {
    ++window_counts_.written;
    offset &= 0x7FFF;
    mem_byte* b = window_byte(offset);
    // Must come before the store, since both the comparison and the noted old value need the byte
    // as it was. Equal values leave no mark.
    if (marks_ != nullptr && *b != mem_byte{value}) {
        if (!graphics()) {
            marks_->text_table[offset / bank_size].note_byte(offset % bank_size);
        } else {
            // The sum may reach 256; note wraps it to bank 0, as window_byte does.
            marks_->note(window_bank_ + offset / bank_size, offset % bank_size, static_cast<uint8_t>(*b));
        }
    }
    *b = mem_byte{value};
}

uint8_t vuv_board::bank_byte(unsigned bank, unsigned offset) const {
    return static_cast<uint8_t>(bank_bytes(bank & 0xFF)[offset % bank_size]);
}

void vuv_board::set_bank_byte(unsigned bank, unsigned offset, uint8_t value) {
    mem_byte& b = bank_bytes(bank & 0xFF)[offset % bank_size];
    // The unmasked bank and offset are fine here because note reduces them the same way.
    if (marks_ != nullptr && b != mem_byte{value}) marks_->note(bank, offset, static_cast<uint8_t>(b));
    b = mem_byte{value};
}

uint8_t vuv_board::plane_byte(unsigned plane, unsigned y, unsigned bx) const {
    if (plane > 3 || y >= plane_rows || bx >= row_bytes) return 0;
    // A bank holds 64 rows, so plane 1, row 130 lies in bank 32 + 2 = 34, at row 2 of that bank.
    unsigned bank = banks_per_plane * plane + (y >> 6);
    return bank_byte(bank, (y & 63) * row_bytes + bx);
}

uint8_t vuv_board::pixel(unsigned x, unsigned y) const {
    if (x >= plane_columns || y >= plane_rows) return 0;
    // The leftmost pixel is the top bit: x = 10 is bit 0x20 of byte 1.
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    uint8_t v = 0;
    for (unsigned p = 0; p < 4; ++p)
        if (plane_byte(p, y, x >> 3) & bit) v |= static_cast<uint8_t>(8 >> p);
    return v;
}

void vuv_board::set_pixel(unsigned x, unsigned y, uint8_t value) {
    if (x >= plane_columns || y >= plane_rows) return;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (unsigned p = 0; p < 4; ++p) {
        unsigned bank = banks_per_plane * p + (y >> 6);
        unsigned off = (y & 63) * row_bytes + (x >> 3);
        uint8_t b = bank_byte(bank, off);
        // Only this pixel's bit changes, and value bits above the low four are ignored. Storing
        // through set_bank_byte puts the change in the record if one is kept.
        b = (value & (8 >> p)) ? (b | bit) : (b & ~bit);
        set_bank_byte(bank, off, b);
    }
}

std::vector<uint8_t> vuv_board::picture() const {
    std::vector<uint8_t> out(static_cast<size_t>(width_) * height_, 0);
    // Bounded by the planes as well as the geometry; a picture larger than 2048 by 2048 keeps
    // zeros in the excess.
    for (unsigned y = 0; y < height_ && y < plane_rows; ++y)
        for (unsigned x = 0; x < width_ && x < plane_columns; ++x)
            out[static_cast<size_t>(y) * width_ + x] = pixel(x, y);
    return out;
}

std::string vuv_board::text_screen() const {
    std::string s;
    s.reserve(25 * 81);
    for (unsigned row = 0; row < 25; ++row) {
        for (unsigned col = 0; col < 80; ++col) {
            const uint8_t c = static_cast<uint8_t>(text_[(row * 80 + col) * 2]);
            // Bytes outside printable ASCII become spaces, which keeps each line exactly 80
            // characters long.
            s.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' ');
        }
        s.push_back('\n');
    }
    return s;
}

} // namespace pc
