// 1 MiB of real-mode memory with 20-bit address wrap. The 32 KB at
// B000:0000-B000:7FFF belong to whichever window device is attached (the
// VUV board); everything else is plain RAM.
//
// Accesses go through a page map, the way PC emulators do it: each 16 KB
// page holds a host pointer to the bytes it shows and to the counts its
// reads and writes bump. RAM pages point into the RAM array and count into
// one set for all RAM; the two window pages point wherever the window
// device says, so a window byte costs a pointer access and a counter
// increment. A page with no pointer goes through the device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class memory;

// Bytes read and bytes written, side by side: a page reaches them through
// one pointer. A byte read and written back in one operation bumps one
// count of its own, which stands for a read and a write.
struct access_counts {
    uint64_t read = 0;
    uint64_t written = 0;
    uint64_t modified = 0;
    uint64_t reads() const { return read + modified; }
    uint64_t writes() const { return written + modified; }
    bool operator==(const access_counts& o) const { return reads() == o.reads() && writes() == o.writes(); }
};

// A byte of simulated memory. Its own type, not a character type: a store
// through a character pointer may alias any object, so after every byte
// the driver writes the compiler would load the door, the page map and the
// driver's state again. A store of a mem_byte aliases only memory bytes.
// (Anything may still read them as unsigned char.)
enum class mem_byte : uint8_t {};

// What a picture of four planes was before the writes since it was last
// taken, for a taker that must know what they changed: for each byte a
// write gave another value, in order, its position in the planes (0 ..
// 512 K: row r of the picture is positions 256 r .. 256 r + 255) and the
// four planes' bytes there just before the write. Writing the old bytes
// back, last entry first, gives the picture before; a position written
// again has an entry each time. The entries lie one after the other, so
// keeping them costs a store a changed byte and no copy of the picture.
class shown_log {
public:
    static constexpr unsigned position_bits = 19;
    // The four planes' bytes (plane p's at planes[p] + position).
    explicit shown_log(mem_byte* const (&planes)[4]) : planes_{planes[0], planes[1], planes[2], planes[3]} {}
    // The four planes' bytes at `position`, plane p's in bits 8 p .. 8 p + 7.
    [[gnu::always_inline]] uint32_t at(uint32_t position) const {
        return static_cast<uint8_t>(planes_[0][position]) | static_cast<uint32_t>(planes_[1][position]) << 8 |
               static_cast<uint32_t>(planes_[2][position]) << 16 | static_cast<uint32_t>(planes_[3][position]) << 24;
    }
    // Room for `count` more entries at end(), to be written there and
    // counted with commit().
    [[gnu::always_inline]] uint64_t* room(size_t count) {
        if (entries_.size() - n_ < count) make_room(count);
        return entries_.data() + n_;
    }
    void commit(const uint64_t* end) { n_ = static_cast<size_t>(end - entries_.data()); }
    static uint64_t entry(uint32_t position, uint32_t old) { return position | uint64_t{old} << 32; }
    // A byte at `position` whose planes were `old` (as at() gives them) and
    // that a write changed.
    void add(uint32_t position, uint32_t old) { *room(1) = entry(position, old), ++n_; }
    // A write of plane p's byte at `position`, which was `was`, that
    // changed it: the other planes are as they were.
    void add_plane(uint32_t position, unsigned p, uint8_t was) {
        add(position, (at(position) & ~(0xFFu << (8 * p))) | uint32_t{was} << (8 * p));
    }
    // changed(position, before, after) for each position whose planes
    // differ from what they were at the last take, in the order of the
    // entries, each once; the log is then empty. The picture is as it was
    // after the call, but for the time of the taking.
    template <typename Changed>
    void take(Changed changed) {
        const uint64_t* e = entries_.data();
        after_.resize(n_);
        for (size_t i = 0; i < n_; ++i) after_[i] = at(position_of(e[i]));
        for (size_t i = n_; i-- > 0;) put(position_of(e[i]), static_cast<uint32_t>(e[i] >> 32));
        // The first entry of a position finds the picture before there and
        // puts the one after back, so a later entry of it finds no change.
        for (size_t i = 0; i < n_; ++i) {
            const uint32_t position = position_of(e[i]), before = at(position), after = after_[i];
            if (before != after) changed(position, before, after);
            put(position, after);
        }
        n_ = 0;
    }
    // The positions written since the last take (some more than once).
    template <typename Each>
    void each_position(Each each) const {
        for (size_t i = 0; i < n_; ++i) each(position_of(entries_[i]));
    }
    void clear() { n_ = 0; }

private:
    static uint32_t position_of(uint64_t e) { return static_cast<uint32_t>(e & ((1u << position_bits) - 1)); }
    [[gnu::always_inline]] void put(uint32_t position, uint32_t v) {
        for (unsigned p = 0; p < 4; ++p) planes_[p][position] = mem_byte{static_cast<uint8_t>(v >> (8 * p))};
    }
    // Past a limit only the first entry of each position is kept, which is
    // all a take needs: however long the log is left untaken, it stays
    // within the limit and one entry a position of the picture.
    void make_room(size_t count);

    mem_byte* planes_[4];
    std::vector<uint64_t> entries_;
    size_t n_ = 0;
    std::vector<uint32_t> after_;
};

// Where a mapped page notes the bytes its writes change, for a window
// device that keeps a change record: a bit a run of eight bytes of the page
// (bytes 8 k .. 8 k + 7 are bit k % 64 of bits[k / 64], so a row of 256
// bytes is half a word), and the page's bit in a mask of pages, set with
// any of them, so that a taker looks at written pages only. A page of a
// shown picture's plane also notes its changes in the picture's log, at
// the page's place there. A page without marks (RAM, or a device that
// keeps no record) notes nothing.
struct page_marks {
    static constexpr unsigned run_bits = 3;   // eight bytes a bit
    uint64_t* bits = nullptr;
    uint64_t* pages = nullptr;   // the word of the mask that holds the page's bit
    uint64_t page_bit = 0;
    shown_log* log = nullptr;   // the picture the page is a plane of, if any
    uint32_t log_at = 0;        // where the page's byte 0 lies in the picture
    unsigned plane = 0;
    // Stores only what is new: the bytes of a run, and the runs of a page,
    // come one after the other, and a store each would make each wait for
    // the last.
    void note_byte(uint32_t o) const {
        const uint32_t k = o >> run_bits;
        uint64_t& w = bits[k / 64];
        const uint64_t bit = uint64_t{1} << (k % 64);
        if ((w & bit) == 0) w |= bit;
        if ((*pages & page_bit) == 0) *pages |= page_bit;
    }
    // A write that changed byte o of the page, which was `was`.
    void note_change(uint32_t o, uint8_t was) const {
        note_byte(o);
        if (log != nullptr) log->add_plane(log_at + o, plane, was);
    }
};

class window_device {
public:
    virtual ~window_device() = default;
    virtual uint8_t window_read(uint16_t offset) = 0;
    virtual void window_write(uint16_t offset, uint8_t value) = 0;
    // Called when the device is attached. A device whose window is plain
    // bytes maps them here (memory::map_window) and again whenever what the
    // window shows changes; one that does not is reached through
    // window_read/window_write for every byte.
    virtual void window_attached(memory&) {}
    // Called when another device (or none) takes the window: from now on
    // the device must not map anything.
    virtual void window_detached() {}
};

class memory {
public:
    static constexpr uint32_t size = 1u << 20;
    static constexpr uint32_t window_base = 0xB0000;
    static constexpr uint32_t window_size = 0x8000;
    static constexpr unsigned page_bits = 14;
    static constexpr uint32_t page_size = 1u << page_bits;
    static constexpr uint32_t page_mask = page_size - 1;
    static constexpr unsigned page_count = size >> page_bits;
    static constexpr unsigned window_pages = window_size >> page_bits;

    memory();
    memory(const memory&) = delete;
    memory& operator=(const memory&) = delete;

    static uint32_t linear(uint16_t seg, uint16_t off) {
        return ((static_cast<uint32_t>(seg) << 4) + off) & (size - 1);
    }

    uint8_t read8(uint32_t lin) {
        lin &= size - 1;
        const page& p = pages_[lin >> page_bits];
        if (p.data != nullptr) [[likely]] {
            ++p.counts->read;
            return static_cast<uint8_t>(p.data[lin & page_mask]);
        }
        return slow_read8(lin);
    }
    void write8(uint32_t lin, uint8_t value) {
        lin &= size - 1;
        const page& p = pages_[lin >> page_bits];
        if (p.data != nullptr) [[likely]] {
            ++p.counts->written;
            p.data[lin & page_mask] = mem_byte{value};
            return;
        }
        slow_write8(lin, value);
    }
    // The byte read, and f(byte) written in its place: a read and a write
    // in the counters, one look into the page map.
    template <typename F>
    void modify8(uint32_t lin, F f) {
        lin &= size - 1;
        const page& p = pages_[lin >> page_bits];
        if (p.data != nullptr) [[likely]] {
            mem_byte& b = p.data[lin & page_mask];
            ++p.counts->modified;
            b = mem_byte{f(static_cast<uint8_t>(b))};
            return;
        }
        // A marked page (the change record): still no call, the drawing's
        // own path while the record is kept.
        if (p.marked != nullptr) {
            mem_byte& b = p.marked[lin & page_mask];
            ++p.counts->modified;
            const mem_byte was = b;
            b = mem_byte{f(static_cast<uint8_t>(was))};
            if (b != was) p.marks->note_change(lin & page_mask, static_cast<uint8_t>(was));
            return;
        }
        slow_write8(lin, f(slow_read8(lin)));
    }
    // Little-endian; each byte's address wraps at 20 bits on its own. Costs
    // two byte accesses in the window's counters, as two bytes are moved.
    uint16_t read16(uint32_t lin) {
        lin &= size - 1;
        const page& p = pages_[lin >> page_bits];
        if (p.data != nullptr && (lin & page_mask) != page_mask) [[likely]] {
            p.counts->read += 2;
            const mem_byte* b = p.data + (lin & page_mask);
            return static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8));
        }
        const uint8_t lo = read8(lin);
        return static_cast<uint16_t>(lo | (read8(lin + 1) << 8));
    }
    void write16(uint32_t lin, uint16_t value) {
        lin &= size - 1;
        const page& p = pages_[lin >> page_bits];
        if (p.data != nullptr && (lin & page_mask) != page_mask) [[likely]] {
            p.counts->written += 2;
            mem_byte* b = p.data + (lin & page_mask);
            b[0] = mem_byte{static_cast<uint8_t>(value)};
            b[1] = mem_byte{static_cast<uint8_t>(value >> 8)};
            return;
        }
        write8(lin, static_cast<uint8_t>(value));
        write8(lin + 1, static_cast<uint8_t>(value >> 8));
    }

    uint8_t read8(uint16_t seg, uint16_t off) { return read8(linear(seg, off)); }
    void write8(uint16_t seg, uint16_t off, uint8_t v) { write8(linear(seg, off), v); }
    // The second byte is at off + 1 within the same segment (16-bit wrap).
    uint16_t read16(uint16_t seg, uint16_t off) {
        if (off != 0xFFFF) return read16(linear(seg, off));
        const uint8_t lo = read8(linear(seg, off));
        return static_cast<uint16_t>(lo | (read8(linear(seg, 0)) << 8));
    }
    void write16(uint16_t seg, uint16_t off, uint16_t v) {
        if (off != 0xFFFF) return write16(linear(seg, off), v);
        write8(linear(seg, off), static_cast<uint8_t>(v));
        write8(linear(seg, 0), static_cast<uint8_t>(v >> 8));
    }

    // Block moves as a string instruction does them: count bytes (or words)
    // upward from seg:off, the offsets wrapping inside their segments, each
    // byte counted as the byte accesses would count it. move8 copies byte
    // after byte, so an overlap that runs ahead repeats the pattern as REP
    // MOVSB does.
    void fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count);
    void move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count);

    void attach_window(window_device* dev);
    // For the attached window device: the bytes the two window pages show
    // (B000:0000-3FFF and B000:4000-7FFF), and the counters their byte
    // reads and writes bump. Null bytes send a page to the device. The
    // pages note no writes.
    void map_window(mem_byte* first, mem_byte* second, access_counts* counts) {
        set_page(first_window_page, first, counts);
        set_page(first_window_page + 1, second, counts);
    }
    // The same with the counters kept, for a device that moves its window
    // over plain bytes (a bank selection): only the two pointers change.
    void move_window(mem_byte* first, mem_byte* second) {
        pages_[first_window_page].data = first;
        pages_[first_window_page + 1].data = second;
    }
    // For a device that keeps a change record, instead of map_window or
    // move_window: the two window pages' bytes, each byte a write changes
    // noted in `marks` (which the device keeps alive). Such a page has no plain
    // bytes, so the plain fast path, which looks at those alone, pays
    // nothing for the record; the first thing the other path looks at is
    // a marked page's bytes.
    void mark_window(mem_byte* first, const page_marks* first_marks, mem_byte* second,
                     const page_marks* second_marks, access_counts* counts) {
        pages_[first_window_page] = {nullptr, counts, first, first_marks};
        pages_[first_window_page + 1] = {nullptr, counts, second, second_marks};
    }

    // Direct RAM access for loaders and inspection: no window routing.
    uint8_t raw_read8(uint32_t lin) const { return static_cast<uint8_t>(ram_[lin & (size - 1)]); }
    void raw_write8(uint32_t lin, uint8_t v) { ram_[lin & (size - 1)] = mem_byte{v}; }
    // The RAM array itself (size bytes, linear addresses), for a CPU that
    // maps memory by pointer. The window range in it is RAM the window hides.
    uint8_t* ram_data() { return reinterpret_cast<uint8_t*>(ram_.data()); }
    // Bytes read and written in RAM through read8/write8/read16/write16 and
    // the block moves (not raw access): what a bound on work can count.
    const access_counts& ram_accesses() const { return ram_counts_; }

private:
    struct page {
        mem_byte* data = nullptr;
        access_counts* counts = nullptr;
        mem_byte* marked = nullptr;        // with data null: bytes whose writes are noted
        const page_marks* marks = nullptr;
    };
    static constexpr unsigned first_window_page = window_base >> page_bits;

    void set_page(unsigned i, mem_byte* bytes, access_counts* counts) {
        pages_[i] = {bytes, bytes != nullptr ? counts : nullptr, nullptr, nullptr};
    }
    // A page with no plain bytes: marked, or the window device's.
    uint8_t slow_read8(uint32_t lin);
    void slow_write8(uint32_t lin, uint8_t value);
    // Host pointer for count bytes from lin when they lie in one directly
    // mapped page (for a write, not a marked one), else null.
    mem_byte* direct(uint32_t lin, uint32_t count, bool write);

    std::vector<mem_byte> ram_;
    window_device* window_ = nullptr;
    page pages_[page_count];

    access_counts ram_counts_;
};

} // namespace pc
