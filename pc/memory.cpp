/*
 * Carries the accesses that the inline fast paths hand over, the block fill and copy, the change
 * of window device and the trimming of the change log. An access goes by its page's entry: plain
 * bytes are used directly, marked bytes with each change noted, and a page with neither goes to
 * the window device. Block operations are cut into runs inside one page and one segment, so one
 * entry serves a whole run.
 */
#include "pc/memory.h"

#include <algorithm>
#include <cstring>

namespace pc {

memory::memory() : ram_(size, mem_byte{0}) {
    // The entries keep raw pointers into ram_, so the vector must not be resized afterwards.
    for (unsigned i = 0; i < page_count; ++i) set_page(i, ram_.data() + i * page_size, &ram_counts_);
}

void memory::attach_window(window_device* dev) {
    if (window_ != nullptr && window_ != dev) window_->window_detached();
    window_ = dev;
    for (unsigned h = 0; h < window_pages; ++h) {
        const unsigned i = first_window_page + h;
        set_page(i, dev ? nullptr : ram_.data() + i * page_size, &ram_counts_);
    }
    // Comes last because the device may map its bytes from here, and the loop above would wipe
    // that mapping.
    if (dev) dev->window_attached(*this);
}

uint8_t memory::slow_read8(uint32_t lin) {
    if (const page& p = pages_[lin >> page_bits]; p.marked != nullptr) {
        ++p.counts->read;
        return static_cast<uint8_t>(p.marked[lin & page_mask]);
    }
    return window_->window_read(static_cast<uint16_t>(lin - window_base));
}

void memory::slow_write8(uint32_t lin, uint8_t value) {
    if (const page& p = pages_[lin >> page_bits]; p.marked != nullptr) {
        ++p.counts->written;
        mem_byte& b = p.marked[lin & page_mask];
        if (b != mem_byte{value}) p.marks->note_change(lin & page_mask, static_cast<uint8_t>(b));
        b = mem_byte{value};
        return;
    }
    window_->window_write(static_cast<uint16_t>(lin - window_base), value);
}

mem_byte* memory::direct(uint32_t lin, uint32_t count, bool write) {
    const page& p = pages_[lin >> page_bits];
    // A marked page's bytes go out for reading only: the block operations
    // write there byte by byte, so that the record notes (and the shown
    // picture's log keeps the old bytes of) the bytes they change alone.
    mem_byte* bytes = p.data != nullptr ? p.data : write ? nullptr : p.marked;
    // A run past the page end is refused before anything is counted, so the caller's fallback does
    // its own counting.
    if (bytes == nullptr || (lin & page_mask) + count > page_size) return nullptr;
    (write ? p.counts->written : p.counts->read) += count;
    return bytes + (lin & page_mask);
}

void memory::fill16(uint16_t seg, uint16_t off, uint16_t value, uint16_t count) {
    while (count != 0) {
        const uint32_t lin = linear(seg, off);
        // Whole words before the offset wraps and before the page ends.
        uint32_t n = std::min<uint32_t>({count, (0x10000u - off) / 2, (page_size - (lin & page_mask)) / 2});
        // n is 0 when a word straddles the page or segment end: at offset FFFFh, (10000h - FFFFh)
        // / 2 = 0.
        mem_byte* p = n != 0 ? direct(lin, 2 * n, true) : nullptr;
        const page& marked = pages_[lin >> page_bits];
        if (p == nullptr && n != 0 && marked.marked != nullptr) {
            // A recorded window: each byte the fill changes noted, with
            // what it was.
            const uint32_t o = lin & page_mask;
            marked.counts->written += 2 * n;
            for (uint32_t i = 0; i < 2 * n; ++i) {
                mem_byte& b = marked.marked[o + i];
                const auto v = mem_byte{static_cast<uint8_t>(i % 2 == 0 ? value : value >> 8)};
                if (b == v) continue;
                marked.marks->note_change(o + i, static_cast<uint8_t>(b));
                b = v;
            }
        } else if (p == nullptr) {
            // Writes a single word whatever n was, hence n = 1 below. At offset FFFFh the high
            // byte lands at offset 0 and off moves on to 1.
            write16(seg, off, value);
            n = 1;
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                p[2 * i] = mem_byte{static_cast<uint8_t>(value)};
                p[2 * i + 1] = mem_byte{static_cast<uint8_t>(value >> 8)};
            }
        }
        off = static_cast<uint16_t>(off + 2 * n);
        count = static_cast<uint16_t>(count - n);
    }
}

void memory::move8(uint16_t dst_seg, uint16_t dst_off, uint16_t src_seg, uint16_t src_off, uint16_t count) {
    while (count != 0) {
        const uint32_t dl = linear(dst_seg, dst_off), sl = linear(src_seg, src_off);
        // No term is 0 while count is not, so every pass advances. The page limit also covers the
        // 20-bit wrap, since 1 MiB ends on a page boundary.
        const uint32_t n = std::min<uint32_t>({count, 0x10000u - dst_off, 0x10000u - src_off,
                                               page_size - (dl & page_mask), page_size - (sl & page_mask)});
        const page& sp = pages_[sl >> page_bits];
        const page& dp = pages_[dl >> page_bits];
        if (sp.data != nullptr && dp.data != nullptr) {
            const mem_byte* s = sp.data + (sl & page_mask);
            mem_byte* d = dp.data + (dl & page_mask);
            sp.counts->read += n;
            dp.counts->written += n;
            // With d = s + 1 every byte becomes a copy of s[0]; memmove would shift the run intact
            // instead.
            if (d > s && d < s + n) {
                for (uint32_t i = 0; i < n; ++i) d[i] = s[i];   // a run ahead repeats, as byte moves do
            } else {
                std::memmove(d, s, n);
            }
        } else {
            for (uint32_t i = 0; i < n; ++i) write8(dl + i, read8(sl + i));
        }
        dst_off = static_cast<uint16_t>(dst_off + n);
        src_off = static_cast<uint16_t>(src_off + n);
        count = static_cast<uint16_t>(count - n);
    }
}

void shown_log::make_room(size_t count) {
    constexpr size_t limit = size_t{1} << 21;
    if (n_ + count > limit && n_ > 0) {
        std::vector<uint64_t> seen((size_t{1} << position_bits) / 64);
        size_t kept = 0;
        for (size_t i = 0; i < n_; ++i) {
            const uint32_t position = position_of(entries_[i]);
            uint64_t& w = seen[position / 64];
            const uint64_t bit = uint64_t{1} << (position % 64);
            if ((w & bit) != 0) continue;
            w |= bit;
            // kept never passes i, so trimming in place overwrites no entry still to be read. At
            // most 2^19 = 524288 entries remain, a quarter of the limit.
            entries_[kept++] = entries_[i];
        }
        n_ = kept;
    }
    // Growth may move the entries, so a pointer from an earlier room() is no longer valid. An
    // empty log asked for 1 entry gets max(0, 0 + 65536) = 65536.
    if (entries_.size() - n_ < count) entries_.resize(std::max(2 * entries_.size(), n_ + std::max(count, size_t{65536})));
}

} // namespace pc
