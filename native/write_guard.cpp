/*
 * Keeps two bitmaps, one bit per byte of memory, telling which addresses the driver may write and
 * which it may read. Granting a range just sets its bits. Withdrawing one first changes the held
 * ranges, then has refresh rebuild those bits from what is still held.
 */
#include "native/write_guard.h"

#include <algorithm>
#include <utility>

namespace vuv::native {

namespace {
constexpr uint32_t bit_words = pc::memory::size / 64;
constexpr std::pair<uint32_t, uint32_t> window_range{pc::memory::window_base,
                                                     pc::memory::window_base + pc::memory::window_size};

std::pair<uint32_t, uint32_t> clamp(std::pair<uint32_t, uint32_t> r) {
    r.second = std::min(r.second, pc::memory::size);
    // Limiting the start to the clamped end turns a reversed or out-of-memory range into an empty
    // one.
    r.first = std::min(r.first, r.second);
    return r;
}

void set_bits(std::vector<uint64_t>& bits, std::pair<uint32_t, uint32_t> r, bool on) {
    for (uint32_t i = r.first; i < r.second;) {
        const uint32_t w = i >> 6, b = i & 63;
        const uint32_t n = std::min<uint32_t>(64 - b, r.second - i);
        // A full word needs its own case, since shifting a 64-bit value by 64 is undefined. Range
        // 60 to 70 takes bits 60-63 of word 0, then bits 0-5 of word 1.
        const uint64_t mask = (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << b;
        bits[w] = on ? (bits[w] | mask) : (bits[w] & ~mask);
        i += n;
    }
}

std::pair<uint32_t, uint32_t> block_range(uint16_t seg, uint16_t paragraphs) {
    const uint32_t begin = uint32_t{seg} << 4;
    return clamp({begin, begin + (uint32_t{paragraphs} << 4)});
}
} // namespace

write_guard::write_guard() : write_bits_(bit_words, 0), read_bits_(bit_words, 0) { mark(window_range, true); }

void write_guard::mark(range r, bool write) {
    r = clamp(r);
    if (write) set_bits(write_bits_, r, true);
    set_bits(read_bits_, r, true);
}

// Ranges may overlap, so a byte given up by one holder may still belong to another: clear
// everything, then mark again each held range's share.
void write_guard::refresh(range r) {
    r = clamp(r);
    set_bits(write_bits_, r, false);
    set_bits(read_bits_, r, false);
    auto overlap = [&](range o, bool write) {
        o = clamp(o);
        const range both{std::max(o.first, r.first), std::min(o.second, r.second)};
        if (both.first < both.second) mark(both, write);
    };
    overlap(window_range, true);
    overlap(static_, true);
    for (const auto& [seg, paras] : blocks_) overlap(block_range(seg, paras), true);
    for (const range& o : outputs_) overlap(o, true);
    for (const range& i : inputs_) overlap(i, false);
}

void write_guard::set_call_outputs(std::vector<range> ranges) {
    // After the swap the parameter holds the old ranges, and refresh already sees the new ones.
    std::swap(outputs_, ranges);
    for (const range& old : ranges) refresh(old);
    for (const range& r : outputs_) mark(r, true);
}

void write_guard::set_call_inputs(std::vector<range> ranges) {
    std::swap(inputs_, ranges);
    for (const range& old : ranges) refresh(old);
    for (const range& r : inputs_) mark(r, false);
}

void write_guard::set_static_data(uint32_t begin, uint32_t end) {
    if (static_ == range{begin, end}) return;
    const range old = static_;
    static_ = {begin, end};
    refresh(old);
    mark(static_, true);
}

void write_guard::note_block(uint16_t seg, uint16_t paragraphs) {
    // Noting a segment again replaces its old length, so no stale tail stays writable.
    drop_block(seg);
    blocks_.emplace_back(seg, paragraphs);
    mark(block_range(seg, paragraphs), true);
}

void write_guard::drop_block(uint16_t seg) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].first == seg) {
            const range old = block_range(seg, blocks_[i].second);
            // Erase before refresh, which would otherwise mark the block again.
            blocks_.erase(blocks_.begin() + static_cast<long>(i));
            refresh(old);
            return;
        }
    }
}

} // namespace vuv::native
