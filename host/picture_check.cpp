#include "host/picture_check.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little);

namespace vuv::host {

namespace {
constexpr unsigned bank_rows = 64;         // rows of one plane in one bank
constexpr unsigned bank_row_bytes = 256;
constexpr unsigned banks_per_plane = 32;
constexpr unsigned shown_rows = banks_per_plane * bank_rows;
// The copy by runs of eight byte columns, each run's column top to bottom
// and each run its four planes one after the other (32 bytes): the bytes a
// written run names lie together, where the planes themselves lie 512 KB
// apart, and the runs a line changes row after row lie one after the
// other, which the processor fetches ahead of the comparing.
constexpr unsigned run_bytes = 8;
constexpr unsigned run_copy_bytes = 4 * run_bytes;
constexpr unsigned runs_per_row = bank_row_bytes / run_bytes;
constexpr unsigned copy_column_bytes = shown_rows * run_copy_bytes;
// Run k of screen row y in the copy.
constexpr size_t copy_at(unsigned y, unsigned k) { return size_t{k} * copy_column_bytes + size_t{y} * run_copy_bytes; }

// The run's four planes compared with its copy, which then holds them: the
// pixels that differ, a bit each, in the order of the run's bytes.
uint64_t compare_run(uint8_t* run, const uint8_t* a0, const uint8_t* a1, const uint8_t* a2, const uint8_t* a3) {
#if defined(__SSE2__)
    // Two planes a register: the copy's 32 bytes in two loads and two stores.
    auto pair = [](const uint8_t* lo, const uint8_t* hi) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(hi)));
    };
    const __m128i now01 = pair(a0, a1), now23 = pair(a2, a3);
    auto* const c = reinterpret_cast<__m128i*>(run);
    const __m128i x = _mm_or_si128(_mm_xor_si128(now01, _mm_loadu_si128(c)), _mm_xor_si128(now23, _mm_loadu_si128(c + 1)));
    _mm_storeu_si128(c, now01);
    _mm_storeu_si128(c + 1, now23);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(x)) | static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
#else
    auto load = [](const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    auto store = [](uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); };
    const uint64_t n0 = load(a0), n1 = load(a1), n2 = load(a2), n3 = load(a3);
    const uint64_t d = (n0 ^ load(run)) | (n1 ^ load(run + 8)) | (n2 ^ load(run + 16)) | (n3 ^ load(run + 24));
    store(run, n0);
    store(run + 8, n1);
    store(run + 16, n2);
    store(run + 24, n3);
    return d;
#endif
}
// Bits set, by halves, nibbles and bytes: the build may not assume an
// instruction for it, and the library's call costs more than the sum.
unsigned bits_in(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}
} // namespace

void picture_watch::take_all(pc::vuv_board& board) {
    board.record_changes(true);
    width_ = board.width();
    height_ = board.height();
    copy_.resize(size_t{runs_per_row} * copy_column_bytes);
    for (unsigned y = 0; y < shown_rows; ++y) {
        for (unsigned p = 0; p < 4; ++p) {
            const uint8_t* from = board.bank_data(y / bank_rows + p * banks_per_plane) + (y % bank_rows) * bank_row_bytes;
            for (unsigned k = 0; k < runs_per_row; ++k)
                std::memcpy(copy_.data() + copy_at(y, k) + p * run_bytes, from + k * run_bytes, run_bytes);
        }
    }
    board.take_banks([](bool, uint8_t, unsigned, const uint64_t*) {});
    taken_ = true;
}

void picture_watch::begin_call(pc::vuv_board& board) {
    if (!taken_ || !board.recording_changes() || width_ != board.width() || height_ != board.height()) {
        take_all(board);
        return;
    }
    take_changes(board, false);
}

picture_diff picture_watch::end_call(pc::vuv_board& board) {
    // With the record turned off or the picture resized under it, the copy
    // is no longer known to be true: start again, and report nothing.
    if (!taken_ || !board.recording_changes() || width_ != board.width() || height_ != board.height()) {
        take_all(board);
        return {};
    }
    return take_changes(board, true);
}

picture_diff picture_watch::take_changes(pc::vuv_board& board, bool report) {
    const unsigned row_bytes = std::min((width_ + 7) / 8, bank_row_bytes);
    const unsigned rows = std::min(height_, shown_rows);
    // The shown bits of the run that holds the last shown byte.
    const unsigned edge_run = (row_bytes - 1) / run_bytes;
    const unsigned edge_byte = (row_bytes - 1) % run_bytes;
    const unsigned edge_bits = width_ >= 8 * bank_row_bytes || width_ % 8 == 0 ? 8 : width_ % 8;
    const uint64_t edge_mask = (edge_byte == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * edge_byte)) |
                               uint64_t{0xFFu << (8 - edge_bits) & 0xFFu} << (8 * edge_byte);
    // The runs that hold a shown byte, a bit each.
    const uint32_t shown_runs = edge_run == 31 ? ~uint32_t{0} : (uint32_t{1} << (edge_run + 1)) - 1;
    uint64_t count = 0;
    // The columns changed in any row, a bit each, 64 to a run in the order
    // of its bytes (byte j is bits 8 j .. 8 j + 7, its leftmost pixel the
    // highest bit): the box's sides are read from it once, at the end.
    uint64_t columns[runs_per_row] = {};
    unsigned min_y = ~0u, max_y = 0;
    board.take_banks([&](bool text, uint8_t b, unsigned, const uint64_t* marks) {
        // A shown row comes once, named by plane 0's bank, for all four
        // planes: bank b + 32 p holds rows 64 b .. 64 b + 63 of plane p.
        if (text || b >= banks_per_plane || b * bank_rows >= rows) return;
        const unsigned y0 = b * bank_rows, bank_end = std::min(bank_rows, rows - y0);
        const uint8_t *p0 = board.bank_data(b), *p1 = board.bank_data(b + banks_per_plane),
                      *p2 = board.bank_data(b + 2 * banks_per_plane), *p3 = board.bank_data(b + 3 * banks_per_plane);
        uint8_t* const copy = copy_.data() + copy_at(y0, 0);
        uint64_t changed_rows = 0;   // bit r: row r of the bank changed
        unsigned column = 0;
        uint64_t gathered = 0;
        // Word i of the record is rows 2 i and 2 i + 1, and its bit j is
        // byte 512 i + 8 j of the bank: each set bit is a run to compare,
        // with no branch on what the comparing finds.
        auto compare_word = [&](unsigned i, uint64_t w) {
            for (; w != 0; w &= w - 1) {
                const unsigned bit = static_cast<unsigned>(std::countr_zero(w));
                const unsigned r = 2 * i + bit / 32, k = bit % 32;
                uint8_t* run = copy + copy_at(r, k);
                const unsigned at = 512 * i + run_bytes * bit;
                // Bytes of a run that were not changed are as the copy has
                // them (the record names every change), so whole runs compare.
                uint64_t d = compare_run(run, p0 + at, p1 + at, p2 + at, p3 + at);
                d &= k == edge_run ? edge_mask : ~uint64_t{0};
                count += bits_in(d);
                // The column in hand gathers in a register (a line down the
                // screen changes the same one row after row).
                if (k != column) {
                    columns[column] |= gathered;
                    column = k;
                    gathered = 0;
                }
                gathered |= d;
                changed_rows |= uint64_t{d != 0} << r;
            }
        };
        // The words wholly in the picture, then the first row of the one the
        // picture's last row ends in.
        const unsigned whole_words = bank_end / 2;
        const uint64_t shown_pair = uint64_t{shown_runs} << 32 | shown_runs;
        for (unsigned i = 0; i < whole_words; ++i)
            if (const uint64_t w = marks[i] & shown_pair; w != 0) compare_word(i, w);
        if (bank_end % 2 != 0) compare_word(whole_words, marks[whole_words] & shown_runs);
        columns[column] |= gathered;
        if (changed_rows != 0) {
            min_y = std::min(min_y, y0 + static_cast<unsigned>(std::countr_zero(changed_rows)));
            max_y = std::max(max_y, y0 + 63 - static_cast<unsigned>(std::countl_zero(changed_rows)));
        }
    });
    picture_diff d;
    if (!report || count == 0) return d;
    d.differing = count;
    d.min_y = min_y;
    d.max_y = max_y;
    unsigned left = 0, right = runs_per_row - 1;
    while (columns[left] == 0) ++left;
    while (columns[right] == 0) --right;
    const unsigned lo = static_cast<unsigned>(std::countr_zero(columns[left])) / 8;
    const unsigned hi = 7 - static_cast<unsigned>(std::countl_zero(columns[right])) / 8;
    const auto at_lo = static_cast<uint8_t>(columns[left] >> (8 * lo));
    const auto at_hi = static_cast<uint8_t>(columns[right] >> (8 * hi));
    d.min_x = 8 * (run_bytes * left + lo) + static_cast<unsigned>(std::countl_zero(at_lo));
    d.max_x = 8 * (run_bytes * right + hi) + 7 - static_cast<unsigned>(std::countr_zero(at_hi));
    return d;
}

} // namespace vuv::host
