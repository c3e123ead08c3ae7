// The Radur Ivizivu VUV board as the driver sees it: an index/value register
// pair at 0x3B0/0x3B1, mode control 0x3B8, configuration 0x3BF, 256 banks of
// 16 KB plane memory behind a 32 KB window at B000, and an 80 x 25 text
// memory that the window shows while register 0x32 bit 7 is clear.
//
// The board maps the bytes its window shows straight into the memory's
// page map and maps them again when a bank register or register 0x32
// changes, so a window byte costs the memory no call into the board; the
// counters stay exact because the pages bump the board's own. While the
// change record is kept the pages are marked instead (memory::mark_window):
// the memory still reaches the bytes with no call into the board, and a
// byte a write changes sets its run's bit or, in the shown planes, goes
// into the shown picture's log with what its planes were.
#pragma once
#include <bit>
#include <algorithm>
#include <iterator>
#include <utility>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "io_bus.h"
#include "memory.h"
#include "vuv/counters.h"

namespace pc {

// Port reads and writes, bank selections, window bytes read and written:
// the counters a host reads, of the library's own type.
using board_counters = vuv::counters;

// One port access, for tests that check exact sequences.
struct port_event {
    enum kind_t : uint8_t { in8, in16, out8, out16 } kind;
    uint16_t port;
    uint16_t value;
    bool operator==(const port_event&) const = default;
};

// The change record: where writes changed the board's memory since the
// record was last taken (vuv_board::take_changes). A row is 256 bytes of
// one bank, which is one screen row of one plane: row r of bank b holds
// plane b / 32, screen row 64 * (b % 32) + r (banks from 128 on are not
// shown). The shown banks are kept by screen row: one entry, named by
// plane 0's bank (0..31), stands for that row of all four planes, and its
// columns for those changed in any of them: the board keeps one mark for
// the four, so a plane write notes its byte once and a screen row costs the
// taker one look. The record is kept in runs of eight bytes (64 pixels of a
// plane, whole runs from column 0), so a row's columns are whole runs: a
// byte changed lends its run to the record. A byte is noted when a write
// gives it another value, so a drawing that goes over what is there
// already costs the taker nothing; a byte changed and changed back is in
// the record all the same: the taker compares to learn what changed.
// Every write counts, whichever way it came: the driver's door, fast or
// careful, a block move, the emulated CPU's window, a test's set_pixel.
struct row_change {
    uint8_t bank;          // 0..31: all four planes; 128..255: that bank; for text memory, 0
    uint8_t row;           // 0..63 in a bank; 0..127 in text memory
    uint8_t first, last;   // the byte columns changed, first..last (8 pixels a byte), in whole runs of eight
};
struct board_changes {
    std::vector<row_change> rows;   // rows of plane memory, by bank, then row
    // Text memory in rows of 256 bytes: bytes 256 row + first .. 256 row +
    // last were written (a text screen line is 160 bytes, so the screen's
    // 4,000 bytes lie in the first 16 rows).
    std::vector<row_change> text;
    // Register 0x32 turned the window from the planes to the text memory
    // or back, or the geometry changed: the screen shows another picture,
    // whichever rows were written.
    bool shown = false;
    bool empty() const { return rows.empty() && text.empty() && !shown; }
};

class vuv_board final : public port_device, public window_device {
public:
    static constexpr unsigned bank_size = 16384;
    static constexpr unsigned bank_count = 256;
    static constexpr unsigned text_size = 0x8000;
    // The frame buffer: a row of a plane is 256 bytes, and a plane's 32
    // banks hold 2048 rows of 2048 pixels.
    static constexpr unsigned row_bytes = 256;
    static constexpr unsigned plane_rows = bank_size / row_bytes * 32;
    static constexpr unsigned plane_columns = row_bytes * 8;

    // width and height are the visible picture (what the device reports).
    vuv_board(unsigned width = 1600, unsigned height = 1280);
    void set_geometry(unsigned width, unsigned height);
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

    // port_device: ports 0x3B0-0x3BF. The two accesses the driver makes
    // all the time (reading the index port, writing index and value in one
    // 16-bit access) are inline, for a caller that knows the board.
    uint8_t in8(uint16_t port) override {
        if (port != quick_port_) [[unlikely]] return in8_at_large(port);
        return in8_index();
    }
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;
    void out16(uint16_t port, uint16_t value) override {
        if (port != quick_port_) [[unlikely]] return out16_at_large(port, value);
        out16_index(value);
    }

    // The board's ports, 0x3B0-0x3BF: only the board knows them.
    static constexpr uint16_t first_port = 0x3B0, last_port = 0x3BF;
    static constexpr uint16_t index_port = first_port;
    static constexpr bool owns(uint16_t port) { return (port & 0xFFF0) == first_port; }

    // The one view a caller that reaches the board with no lookup (the
    // native door) uses, while the port trace is off: the ports as the bus
    // would answer them, the index port's read and its 16-bit write (index
    // and value at once, how the driver writes every register) inline and
    // without a compare of the trace's state. It records nothing but the
    // counters, which stay exact.
    class fast_view {
    public:
        explicit fast_view(vuv_board& b) : b_(b) {}
        uint8_t in8(uint16_t port) { return port == index_port ? b_.in8_index() : b_.in8(port); }
        uint16_t in16(uint16_t port) { return b_.in16(port); }
        void out8(uint16_t port, uint8_t value) { b_.out8(port, value); }
        void out16(uint16_t port, uint16_t value) {
            if (port == index_port) return b_.out16_index(value);
            b_.out16(port, value);
        }

    private:
        vuv_board& b_;
    };
    fast_view fast() { return fast_view(*this); }

    // The driver's plane writes (hw::modify8_planes) at once, for the same
    // caller: for each plane p whose bit (0x08 >> p) is set in `planes`,
    // `settle_reads` reads of the index port, a 16-bit write there of bank
    // register `reg` with bank + 0x20 p, and the byte at `window_offset`
    // of the window read and f(byte) written back. The bytes are reached
    // in plane memory with no bank selection in between; the counters, the
    // index, the bank registers, the window's bank and the memory's window
    // pages (plain or marked) end as the last plane's accesses leave them,
    // and while the change record is kept each byte is noted in it as the
    // marked page would note it. False, with nothing done, unless `reg` is
    // a bank register and the window shows the planes in `mem`.
    template <typename F>
    [[gnu::always_inline]] bool modify_planes(const memory& mem, uint8_t reg, uint8_t bank, uint8_t planes,
                                              uint16_t window_offset, unsigned settle_reads, F f) {
        if ((reg & ~2u) != bank_reg) return false;
        unsigned n = 0;
        if (!on_planes(mem, [&](auto marked) { n = modify_plane_bytes<marked>(bank, planes, window_offset, f); }))
            return false;
        if (n == 0) return true;
        counters_.port_reads += settle_reads * n;
        end_plane_writes(reg, bank, planes, n);
        return true;
    }

    // modify_planes for a run of window bytes at once: bytes(g) calls
    // g(window_offset, m) for each byte in turn (offsets below 0x8000),
    // which is `settle_reads` reads of the index port, then each enabled
    // plane's bank write and its byte read and op(byte, m) written back.
    // The counters, registers, window and record end as they would after
    // those accesses, one byte after the other.
    template <typename Bytes, typename Op>
    [[gnu::always_inline]] bool modify_planes_run(const memory& mem, uint8_t reg, uint8_t bank, uint8_t planes,
                                                  unsigned settle_reads, Bytes bytes, Op op) {
        if ((reg & ~2u) != bank_reg) return false;
        uint64_t count = 0;
        if (!on_planes(mem, [&](auto marked) { count = modify_run_bytes<marked>(bank, planes, bytes, op); }))
            return false;
        counters_.port_reads += settle_reads * count;
        // The planes enabled, from a nibble table: std::popcount is a call
        // into the runtime library on a build for the plain x86-64 set.
        const unsigned n = static_cast<unsigned>((0x4332322132212110ull >> (4 * (planes & 0x0Fu))) & 0x0Fu);
        if (n == 0 || count == 0) return true;
        end_plane_writes(reg, bank, planes, n * count);
        return true;
    }

private:
    // body(marked) for the planes the window shows in `mem`, `marked` a
    // std::bool_constant: a plain run and a recorded one each get a loop
    // of their own. False, with nothing done, if the window does not show
    // the planes there.
    template <typename Body>
    [[gnu::always_inline]] bool on_planes(const memory& mem, Body body) {
        if (banked_window_ == &mem) [[likely]] {
            body(std::false_type{});
            return true;
        }
        if (marked_window_ == &mem) {
            body(std::true_type{});
            return true;
        }
        return false;
    }

    // After `writes` plane writes (a bank word and a byte read and written
    // back each) of the planes in `planes`: the counts added, and the index,
    // bank register and window left as the last plane's write leaves them.
    void end_plane_writes(uint8_t reg, uint8_t bank, uint8_t planes, uint64_t writes) {
        // The last plane written is the lowest bit set.
        const uint8_t last = static_cast<uint8_t>(bank + banks_per_plane * (3 - std::countr_zero(planes & 0x0Fu)));
        bank_words_ += writes;
        window_counts_.modified += writes;
        index_ = reg;
        regs_[reg] = last;
        select_bank(last);
    }

    // modify_planes_run's bytes: how many bytes of the run there were.
    template <bool marked, typename Bytes, typename Op>
    [[gnu::always_inline]] uint64_t modify_run_bytes(uint8_t bank, uint8_t planes, Bytes& bytes, Op& op) {
        // Each plane's bytes (and marks) in both halves of the window, looked
        // up once for the run, the planes not enabled left out.
        const unsigned enabled = planes & 0x0Fu;
        mem_byte* at[2][4];
        const page_marks* notes[2][4];
        unsigned n = 0;
        for (unsigned p = 0; p < 4; ++p) {
            if ((enabled & (0x08u >> p)) == 0) continue;
            const uint8_t v = static_cast<uint8_t>(bank + banks_per_plane * p);
            at[0][n] = banks_[v];
            at[1][n] = next_banks_[v];
            if constexpr (marked) {
                notes[0][n] = &marks_->bank_table[v];
                notes[1][n] = &marks_->bank_table[(v + 1u) & 0xFFu];
            }
            ++n;
        }
        uint64_t count = 0;
        // All four planes, each bank followed in plane memory by the next
        // one, which the window's second half shows (every bank but a
        // plane's last): a plane's window is then 32 contiguous KB, and a
        // byte is its offset from the bank's start, with no look at the half
        // it lies in.
        const bool whole = n == 4 && at[1][0] == at[0][0] + bank_size && at[1][1] == at[0][1] + bank_size &&
                           at[1][2] == at[0][2] + bank_size && at[1][3] == at[0][3] + bank_size;
        if constexpr (!marked) {
            if (whole) [[likely]] {
                mem_byte* const p0 = at[0][0];
                mem_byte* const p1 = at[0][1];
                mem_byte* const p2 = at[0][2];
                mem_byte* const p3 = at[0][3];
                bytes([&](uint16_t window_offset, uint8_t m) {
                    ++count;
                    const unsigned o = window_offset;
                    p0[o] = mem_byte{op(static_cast<uint8_t>(p0[o]), m)};
                    p1[o] = mem_byte{op(static_cast<uint8_t>(p1[o]), m)};
                    p2[o] = mem_byte{op(static_cast<uint8_t>(p2[o]), m)};
                    p3[o] = mem_byte{op(static_cast<uint8_t>(p3[o]), m)};
                });
                return count;
            }
        } else if (constexpr size_t step = size_t{banks_per_plane} * bank_size + plane_skew;
                   whole && bank + 1u < banks_per_plane && at[0][1] == at[0][0] + step &&
                   at[0][2] == at[0][0] + 2 * step && at[0][3] == at[0][0] + 3 * step) [[likely]] {
            // While the record is kept, the same for two shown banks, whose
            // marks lie together too: a screen row's bits follow the row
            // before. Their planes lie a fixed step apart, so one pointer
            // reaches all four (the loop keeps the line's walk in registers).
            mem_byte* const p0 = at[0][0];
            // Each byte a write changes goes into the shown picture's log
            // with its old planes, with no branch: the entry is written
            // whether or not it changed (anyone's guess) and counted if it
            // did. The record's bits are made from the log when it is taken.
            shown_log& log = marks_->log;
            uint64_t* e = log.room(2 * bank_size);
            const uint32_t first = uint32_t{bank} * bank_size;
            bytes([&](uint16_t window_offset, uint8_t m) {
                ++count;
                const unsigned o = window_offset;
                mem_byte* const q = p0 + o;
                const unsigned b0 = static_cast<uint8_t>(q[0]), b1 = static_cast<uint8_t>(q[step]),
                               b2 = static_cast<uint8_t>(q[2 * step]), b3 = static_cast<uint8_t>(q[3 * step]);
                const unsigned n0 = op(b0, m), n1 = op(b1, m), n2 = op(b2, m), n3 = op(b3, m);
                q[0] = mem_byte{static_cast<uint8_t>(n0)};
                q[step] = mem_byte{static_cast<uint8_t>(n1)};
                q[2 * step] = mem_byte{static_cast<uint8_t>(n2)};
                q[3 * step] = mem_byte{static_cast<uint8_t>(n3)};
                const unsigned changed = (b0 ^ n0) | (b1 ^ n1) | (b2 ^ n2) | (b3 ^ n3);
                *e = shown_log::entry(first + o, b0 | b1 << 8 | b2 << 16 | b3 << 24);
                e += changed != 0;
            });
            log.commit(e);
            return count;
        }
        // A shown screen row's changes go into the shown picture's log,
        // the four planes at once; other banks note their own bytes.
        const bool one_row[2] = {bank < banks_per_plane, bank + 1u < banks_per_plane};
        // Plane p's byte at o of the window's half, and what it changed.
        auto modify = [&](unsigned half, unsigned o, unsigned p, uint8_t m) {
            mem_byte& b = at[half][p][o];
            const unsigned was = static_cast<uint8_t>(b), now = op(was, m);
            b = mem_byte{static_cast<uint8_t>(now)};
            if constexpr (marked) {
                if (!one_row[half] && now != was) notes[half][p]->note_change(o, static_cast<uint8_t>(was));
            }
            return was ^ now;
        };
        // The shown row's planes at o of the window's half, before the write.
        auto planes_before = [&](unsigned half, unsigned o) {
            if constexpr (marked) {
                if (one_row[half]) return marks_->log.at((bank + half) * bank_size + o);
            }
            return uint32_t{0};
        };
        auto note_row = [&](unsigned half, unsigned o, unsigned changed, uint32_t before) {
            if constexpr (marked) {
                if (one_row[half] && changed != 0) marks_->log.add((bank + half) * bank_size + o, before);
            }
        };
        if (n == 4) [[likely]] {
            bytes([&](uint16_t window_offset, uint8_t m) {
                ++count;
                const unsigned half = window_offset >> 14, o = window_offset & (bank_size - 1);
                const uint32_t before = planes_before(half, o);
                unsigned changed = 0;
#pragma GCC unroll 4
                for (unsigned p = 0; p < 4; ++p) changed |= modify(half, o, p, m);
                note_row(half, o, changed, before);
            });
        } else {
            bytes([&](uint16_t window_offset, uint8_t m) {
                ++count;
                const unsigned half = window_offset >> 14, o = window_offset & (bank_size - 1);
                const uint32_t before = planes_before(half, o);
                unsigned changed = 0;
                for (unsigned p = 0; p < n; ++p) changed |= modify(half, o, p, m);
                note_row(half, o, changed, before);
            });
        }
        return count;
    }

    // modify_planes' bytes: how many planes it wrote.
    template <bool marked, typename F>
    [[gnu::always_inline]] unsigned modify_plane_bytes(uint8_t bank, uint8_t planes, uint16_t window_offset, F& f) {
        // The window's second half shows the bank after the one selected.
        const unsigned half = window_offset < bank_size ? 0 : 1;
        mem_byte* const* const shown = half == 0 ? banks_ : next_banks_;
        const unsigned at = window_offset & (bank_size - 1);
        // A shown screen row's changes go into the shown picture's log,
        // the four planes at once; other banks note their own bytes.
        const bool one_row = bank + half < banks_per_plane;
        if constexpr (marked) {
            if (one_row && (planes & 0x0Fu) == 0x0Fu) [[likely]] {
                // The drawing's usual case: the four planes' old bytes are
                // the log's entry, kept if any of them changed.
                uint32_t before = 0;
                unsigned changed = 0;
#pragma GCC unroll 4
                for (unsigned p = 0; p < 4; ++p) {
                    mem_byte& b = shown[static_cast<uint8_t>(bank + banks_per_plane * p)][at];
                    const unsigned was = static_cast<uint8_t>(b), now = f(static_cast<uint8_t>(was));
                    b = mem_byte{static_cast<uint8_t>(now)};
                    before |= was << (8 * p);
                    changed |= was ^ now;
                }
                if (changed != 0) marks_->log.add((bank + half) * bank_size + at, before);
                return 4;
            }
        }
        uint32_t before = 0;
        if constexpr (marked) {
            if (one_row) before = marks_->log.at((bank + half) * bank_size + at);
        }
        auto modify = [&](unsigned p) {
            const uint8_t v = static_cast<uint8_t>(bank + banks_per_plane * p);
            mem_byte& b = shown[v][at];
            const unsigned was = static_cast<uint8_t>(b), now = f(static_cast<uint8_t>(was));
            b = mem_byte{static_cast<uint8_t>(now)};
            if constexpr (marked) {
                if (!one_row && now != was) marks_->bank_table[(v + half) & 0xFFu].note_change(at, static_cast<uint8_t>(was));
            }
            return was ^ now;
        };
        auto note_row = [&](unsigned changed) {
            if constexpr (marked) {
                if (one_row && changed != 0) marks_->log.add((bank + half) * bank_size + at, before);
            }
        };
        // All four planes, the drawing's usual case, without a test a plane.
        if ((planes & 0x0Fu) == 0x0Fu) [[likely]] {
            unsigned changed = 0;
#pragma GCC unroll 4
            for (unsigned p = 0; p < 4; ++p) changed |= modify(p);
            note_row(changed);
            return 4;
        }
        unsigned n = 0, changed = 0;
#pragma GCC unroll 4
        for (unsigned p = 0; p < 4; ++p) {
            if ((planes & (0x08u >> p)) == 0) continue;
            changed |= modify(p);
            ++n;
        }
        note_row(changed);
        return n;
    }

    uint8_t in8_index() {
        ++counters_.port_reads;
        return static_cast<uint8_t>(index_);
    }
    void out16_index(uint16_t value) {
        // Index and value at once: how the driver writes every register,
        // and above all the bank registers, once for each plane of a byte.
        // Such a write is a port write and a bank selection in one count.
        index_ = value & 0xFFu;
        if (!write_register(index_, (value >> 8) & 0xFFu, bank_words_)) ++counters_.port_writes;
    }

public:
    // window_device: B000:0000-7FFF
    uint8_t window_read(uint16_t offset) override;
    void window_write(uint16_t offset, uint8_t value) override;
    void window_attached(memory& mem) override;
    void window_detached() override;

    // Inspection (no counters touched).
    uint8_t reg(uint8_t index) const { return static_cast<uint8_t>(regs_[index]); }
    // Also moves the window for the bank registers, so a test can set up a
    // state without the port traffic showing in the counters.
    void set_reg(uint8_t index, uint8_t value);
    uint8_t index() const { return static_cast<uint8_t>(index_); }
    uint8_t mode_control() const { return mode_control_; }
    uint8_t config() const { return config_; }
    bool graphics() const { return (regs_[0x32] & 0x80) != 0; }
    uint8_t window_bank() const { return static_cast<uint8_t>(window_bank_); }

    uint8_t bank_byte(unsigned bank, unsigned offset) const;
    void set_bank_byte(unsigned bank, unsigned offset, uint8_t value);
    // Plane p, row y, byte column bx (0..255), in the frame-buffer layout.
    uint8_t plane_byte(unsigned plane, unsigned y, unsigned bx) const;

    // Pixel value 0..15: plane 0 = 8, plane 1 = 4, plane 2 = 2, plane 3 = 1.
    uint8_t pixel(unsigned x, unsigned y) const;
    void set_pixel(unsigned x, unsigned y, uint8_t value);
    // width * height values, row by row: the visible picture.
    std::vector<uint8_t> picture() const;

    // Bank b's bank_size bytes, in the frame-buffer layout (rows of 256).
    const uint8_t* bank_data(unsigned bank) const { return reinterpret_cast<const uint8_t*>(bank_bytes(bank)); }

    uint8_t text_byte(unsigned offset) const { return static_cast<uint8_t>(text_[offset % text_size]); }
    // 25 lines of 80 characters (attribute bytes dropped), '\n' after each.
    std::string text_screen() const;

    board_counters counters() const {
        board_counters c = counters_;
        c.port_writes += bank_words_;
        c.bank_selects += bank_words_;
        c.window_read_bytes = window_counts_.reads();
        c.window_write_bytes = window_counts_.writes();
        return c;
    }
    void reset_counters() {
        counters_ = {};
        bank_words_ = 0;
        window_counts_ = {};
    }

    // The change record is kept while it is on. Keeping it costs every
    // window byte written a compare and a bit to set or an entry to store,
    // and the bytes a branch further from the fast path, so it is off
    // unless someone takes it, and the plain run's drawing is then as it
    // was. Turning it on starts it empty (the taker looks at the whole
    // picture once); while it is off it stays empty. It has one taker, the
    // host, who hands it on (warnings, the JSON trace, the live view).
    void record_changes(bool on);
    bool recording_changes() const { return marks_ != nullptr; }
    // The record since it was last taken, which starts it afresh; `into`
    // is emptied first (its storage is kept for the next time).
    void take_changes(board_changes& into);
    // The same handed over in place, a bank at a time, for a taker that
    // looks at the bytes themselves: banks(text, bank, first_row, runs) for
    // each bank written, in the order take_changes gives them, `bank` as a
    // row_change names it and rows first_row .. first_row + 63 (text memory
    // is two banks, rows 0..63 and 64..127), `runs` a bit for each eight
    // bytes: row r's 32 runs are bits 32 (r % 2) .. 32 (r % 2) + 31 of
    // runs[r / 2], its bytes 8 k .. 8 k + 7 bit k of those. True if the
    // screen shows another picture (board_changes::shown).
    template <typename Banks>
    bool take_banks(Banks banks) {
        if (marks_ == nullptr) return false;
        row_marks& m = *marks_;
        m.fold_log();
        for (unsigned t = 0; t < std::size(m.written); ++t) {
            for (uint64_t keys = std::exchange(m.written[t], 0); keys != 0; keys &= keys - 1) {
                const unsigned k = 64 * t + static_cast<unsigned>(std::countr_zero(keys));
                const bool text = k >= row_marks::text_key;
                uint64_t* runs = m.key_bits(k);
                banks(text, static_cast<uint8_t>(text ? 0 : k), text ? (k - row_marks::text_key) * rows_per_bank : 0,
                      static_cast<const uint64_t*>(runs));
                std::fill_n(runs, row_marks::words_per_key, uint64_t{0});
            }
        }
        return std::exchange(m.shown, false);
    }

    // The record taken as what the shown picture was before: for each
    // position of the four planes (row r's bytes are positions 256 r ..
    // 256 r + 255, as set_bank_byte's offsets in banks 0..31) whose bytes
    // differ from what they were when the record was last taken,
    // changed(position, before, after), the planes' bytes plane p's in bits
    // 8 p .. 8 p + 7. The rest of the record is dropped. True as
    // take_banks.
    template <typename Changed>
    bool take_shown(Changed changed) {
        if (marks_ == nullptr) return false;
        marks_->log.take(changed);
        return take_banks([](bool, uint8_t, unsigned, const uint64_t*) {});
    }
    // The record dropped, as if taken.
    void drop_changes() {
        if (marks_ == nullptr) return;
        marks_->log.clear();
        take_banks([](bool, uint8_t, unsigned, const uint64_t*) {});
    }

    void set_port_trace(bool on) {
        trace_on_ = on;
        // Port 0 never reaches the board, so with the trace on every access
        // takes the long way, which records it.
        quick_port_ = on ? 0 : index_port;
    }
    bool port_trace_on() const { return trace_on_; }
    const std::vector<port_event>& port_trace() const { return trace_; }
    void clear_port_trace() { trace_.clear(); }

private:
    static constexpr uint8_t bank_reg = 0x20;
    static constexpr uint8_t rmw_bank_reg = 0x22;

    // True for a bank register, whose write bumps `bank_count`.
    bool write_register(unsigned index, unsigned value, uint64_t& bank_count) {
        if ((index & ~2u) != bank_reg) [[unlikely]] {
            set_reg(static_cast<uint8_t>(index), static_cast<uint8_t>(value));
            return false;
        }
        // Both bank registers (0x20, 0x22) drive the same window; the
        // driver uses 0x22 for its read-modify-write path only.
        ++bank_count;
        regs_[index] = value;
        select_bank(static_cast<uint8_t>(value));
        return true;
    }
    // in8 and out16 the long way: with the trace on, or at a port other
    // than the index port.
    uint8_t in8_at_large(uint16_t port);
    void out16_at_large(uint16_t port, uint16_t value);
    uint8_t port_read(uint16_t port) const;
    void port_write(uint16_t port, uint8_t value);
    mem_byte* window_byte(uint16_t offset);
    // Points the memory's window pages at what the window shows now.
    void map_window();
    void select_bank(uint8_t bank) {
        window_bank_ = bank;
        // Text memory stays in the window whatever the bank.
        if (banked_window_ != nullptr) [[likely]] {
            banked_window_->move_window(banks_[bank], next_banks_[bank]);
        } else if (marked_window_ != nullptr) {
            mark_banks(bank);
        }
    }
    // Points the window pages' marks at banks `bank` and bank + 1.
    void mark_banks(uint8_t bank) {
        marked_window_->mark_window(banks_[bank], &marks_->bank_table[bank], next_banks_[bank],
                                    &marks_->bank_table[bank + 1u], &window_counts_);
    }
    void note(port_event::kind_t k, uint16_t port, uint16_t value);

    unsigned width_, height_;
    // bank_count * bank_size bytes, zeroed. In huge pages where the host
    // offers them: the drawing touches all four planes, 512 KB apart, for
    // every pixel, and small pages would cost a TLB walk for many of them.
    struct plane_memory {
        mem_byte* bytes = nullptr;
        size_t size = 0;
        explicit plane_memory(size_t n);
        ~plane_memory();
        plane_memory(const plane_memory&) = delete;
        plane_memory& operator=(const plane_memory&) = delete;
        mem_byte* data() const { return bytes; }
    };
    plane_memory planes_;

    // Where bank b lies in plane memory. The four planes of one pixel are
    // 32 banks apart; at exactly 512 KB their bytes would share the low 12
    // address bits, and each plane's read would wait on the previous
    // plane's write as if it were the same byte (4K aliasing). A skew per
    // plane keeps them apart, whole cache lines off.
    static constexpr unsigned banks_per_plane = 0x20;
    static constexpr unsigned plane_skew = 1024 + 64;
    mem_byte* bank_bytes(unsigned bank) const { return banks_[bank & 0xFF]; }
    mem_byte* banks_[bank_count];
    mem_byte* next_banks_[bank_count];   // banks_[(b + 1) & 0xFF]: what the window's second half shows
    std::vector<mem_byte> text_;
    // The change record while it is kept: a bit a run of eight bytes, by key (a shown
    // screen row's four planes share plane 0's bank's bits, banks from 128
    // on keep their own, text memory's two halves come last), and a mask
    // with a bit a key once any of its bits is set, so that taking the
    // record looks at written keys only.
    static constexpr unsigned row_bits = 8;
    static constexpr unsigned rows_per_bank = bank_size >> row_bits;
    struct row_marks {
        // A shown screen row has one mark for its four planes, kept under
        // plane 0's bank (0..31): the taker looks at screen rows, and a
        // plane write notes its four bytes once.
        static constexpr unsigned shown_banks = 4 * banks_per_plane;
        static constexpr unsigned key(unsigned b) { return b < shown_banks ? b % banks_per_plane : b; }
        static constexpr unsigned text_key = bank_count;   // and text_key + 1
        static constexpr unsigned keys = bank_count + 2;
        static constexpr unsigned words_per_key = (bank_size >> page_marks::run_bits) / 64;
        uint64_t bits[keys * words_per_key] = {};
        uint64_t written[(keys + 63) / 64] = {};
        bool shown = false;
        page_marks bank_table[bank_count + 1];   // bank_marks(b), the last bank 0 again
        page_marks text_table[2];
        // The shown screen rows' changes, with what they were before.
        shown_log log;
        explicit row_marks(mem_byte* const (&shown_planes)[4]) : log(shown_planes) {
            for (unsigned b = 0; b <= bank_count; ++b) {
                bank_table[b] = marks_of(key(b & 0xFF));
                if ((b & 0xFF) < shown_banks) {
                    bank_table[b].log = &log;
                    bank_table[b].log_at = (b & 0xFF) % banks_per_plane * bank_size;
                    bank_table[b].plane = (b & 0xFF) / banks_per_plane;
                }
            }
            for (unsigned h = 0; h < 2; ++h) text_table[h] = marks_of(text_key + h);
        }
        // The log's positions as the record's bits; the log is then empty.
        void fold_log() {
            log.each_position([&](uint32_t position) {
                const unsigned k = position / bank_size, run = position % bank_size >> page_marks::run_bits;
                key_bits(k)[run / 64] |= uint64_t{1} << (run % 64);
                touch(k);
            });
            log.clear();
        }
        uint64_t* key_bits(unsigned k) { return &bits[k * words_per_key]; }
        void touch(unsigned k) { written[k / 64] |= uint64_t{1} << (k % 64); }
        page_marks marks_of(unsigned k) { return {key_bits(k), &written[k / 64], uint64_t{1} << (k % 64)}; }
        // A write that changed byte `offset` of bank b, which was `was`.
        void note(unsigned b, unsigned offset, uint8_t was) { bank_table[b & 0xFF].note_change(offset % bank_size, was); }
    };
    std::unique_ptr<row_marks> marks_;
    // Wider than the 8 bits they hold, and so not character types: a store
    // to them, which every bank selection makes, then aliases nothing the
    // drawing keeps at hand (the door, the page map, the driver's state).
    uint32_t regs_[256] = {};
    uint32_t index_ = 0;
    uint8_t mode_control_ = 0x08;
    uint8_t config_ = 0;
    uint32_t window_bank_ = 0;
    // Port accesses and bank selections; the window's bytes are counted
    // apart, by the memory's pages, which reach the pair through one pointer.
    board_counters counters_;
    uint64_t bank_words_ = 0;   // 16-bit writes of a bank register at the index port
    access_counts window_counts_;
    memory* mem_ = nullptr;
    // mem_ while the window shows banks, in banked_window_ while the change
    // record is not kept and in marked_window_ while it is: a plain run's
    // bank selection looks at one pointer, as it did before the record.
    memory* banked_window_ = nullptr;
    memory* marked_window_ = nullptr;
    bool trace_on_ = false;
    uint16_t quick_port_ = index_port;   // the port whose accesses go the short way
    std::vector<port_event> trace_;
};

} // namespace pc
