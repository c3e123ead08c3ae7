// A checked script kept for its run: the check parses each line once and
// packs what it found, and the run unpacks it instead of parsing again.
//
// One record a line that does something:
//   varint   the line's number less the previous record's
//   byte     the slot's number, or 0x80 + the host command's index
//   byte     how many arguments follow
//   a slot's argument, one varint h each:
//     h & 1 == 0   a word: h >> 1 is the number as given, zigzag-coded
//     h & 1 == 1   a buffer of h >> 3 bytes, which follow; bit 1: text
//                  (else bytes), bit 2: the parser's note on non-ASCII text
//   a host command's argument, as its table entry says:
//     a number     varint, the number as given
//     a name/file  varint length, then the bytes
#include <algorithm>
#include <stdexcept>

#include "host/script/script_internal.h"

namespace vuv::host {

namespace {

constexpr size_t block_bytes = size_t{1} << 20;
constexpr uint8_t command_tag = 0x80;
constexpr uint64_t word_bit = 0, buffer_bit = 1, text_bit = 2, note_bit = 4;

void put_varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

uint64_t get_varint(const uint8_t*& p) {
    uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        v |= uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80) return v;
    }
}

uint64_t zigzag(long long n) { return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63); }
long long unzigzag(uint64_t v) { return static_cast<long long>(v >> 1) ^ -static_cast<long long>(v & 1); }

void put_bytes(std::vector<uint8_t>& out, const uint8_t* data, size_t n) { out.insert(out.end(), data, data + n); }

bool is_number(command_param k) { return k != command_param::name && k != command_param::file; }

// The i-th argument of a reused line, made if the line had fewer: its data
// keeps its room from line to line.
arg& arg_at(script_line& l, size_t i) {
    if (i == l.args.size()) l.args.emplace_back(0);
    return l.args[i];
}

} // namespace

size_t checked_script::bytes() const {
    size_t n = blocks_.capacity() * sizeof(blocks_[0]) + record_.capacity();
    for (const std::vector<uint8_t>& b : blocks_) n += b.capacity();
    return n;
}

void checked_script::add(const script_line& l) {
    std::vector<uint8_t>& r = record_;
    r.clear();
    put_varint(r, l.number - last_number_);
    last_number_ = l.number;
    if (l.is_slot) {
        if (l.slot->number >= command_tag) throw std::logic_error("a slot number has no place in a record");
        r.push_back(static_cast<uint8_t>(l.slot->number));
        r.push_back(static_cast<uint8_t>(l.args.size()));
        size_t note = 0;   // the next of the line's notes
        for (const arg& a : l.args) {
            if (a.type() == arg::kind::word) {
                put_varint(r, zigzag(a.number()) << 1 | word_bit);
                continue;
            }
            uint64_t h = uint64_t{a.data().size()} << 3 | buffer_bit;
            if (a.type() != arg::kind::bytes) {
                h |= text_bit;
                if (note < l.notes.size() && l.notes[note] == non_ascii_note(a.data())) {
                    h |= note_bit;
                    ++note;
                }
            }
            put_varint(r, h);
            put_bytes(r, a.data().data(), a.data().size());
        }
        // A note the record cannot rebuild would be lost without a word.
        if (note != l.notes.size()) throw std::logic_error("a line's note has no place in its record");
    } else {
        const std::vector<command_def>& table = script_runner::command_table();
        r.push_back(static_cast<uint8_t>(command_tag + (l.command - table.data())));
        const size_t given = l.numbers.size() + l.words.size();
        r.push_back(static_cast<uint8_t>(given));
        size_t number = 0, word = 0;
        for (size_t k = 0; k < given; ++k) {
            if (is_number(l.command->params[k].second)) {
                put_varint(r, l.numbers[number++]);
            } else {
                const std::string& w = l.words[word++];
                put_varint(r, w.size());
                put_bytes(r, reinterpret_cast<const uint8_t*>(w.data()), w.size());
            }
        }
    }
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < r.size()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(block_bytes, r.size()));
    }
    blocks_.back().insert(blocks_.back().end(), r.begin(), r.end());
    ++records_;
}

bool checked_script::reader::next(script_line& l) {
    while (block_ < s_.blocks_.size() && at_ == s_.blocks_[block_].size()) {
        ++block_;
        at_ = 0;
    }
    if (block_ == s_.blocks_.size()) return false;
    const std::vector<uint8_t>& b = s_.blocks_[block_];
    const uint8_t* p = b.data() + at_;
    number_ += static_cast<unsigned>(get_varint(p));
    l.number = number_;
    const uint8_t tag = *p++;
    const size_t given = *p++;
    l.notes.clear();
    l.numbers.clear();
    l.words.clear();
    size_t args = 0;
    if (tag < command_tag) {
        l.is_slot = true;
        l.slot = find_slot_signature(tag);
        l.command = nullptr;
        l.keyword.assign(l.slot->name);
        for (size_t i = 0; i < given; ++i) {
            arg& a = arg_at(l, args++);
            const uint64_t h = get_varint(p);
            if ((h & buffer_bit) == 0) {
                a = arg(unzigzag(h >> 1));
                continue;
            }
            const size_t size = h >> 3;
            std::vector<uint8_t> bytes(p, p + size);
            a = (h & text_bit) != 0 ? arg::text(std::string(bytes.begin(), bytes.end())) : arg::bytes(std::move(bytes));
            p += size;
            if ((h & note_bit) != 0) l.notes.push_back(non_ascii_note(a.data()));
        }
    } else {
        const command_def& def = script_runner::command_table()[tag - command_tag];
        l.is_slot = false;
        l.slot = nullptr;
        l.command = &def;
        l.keyword.assign(def.name);
        for (size_t k = 0; k < given; ++k) {
            if (is_number(def.params[k].second)) {
                const auto n = static_cast<uint32_t>(get_varint(p));
                // As the parser gives it: the word the number's low 16 bits make.
                arg& a = arg_at(l, args++);
                a = arg(static_cast<int>(static_cast<uint16_t>(n)));
                l.numbers.push_back(n);
            } else {
                const size_t size = get_varint(p);
                l.words.emplace_back(reinterpret_cast<const char*>(p), size);
                p += size;
            }
        }
    }
    l.args.erase(l.args.begin() + static_cast<std::ptrdiff_t>(args), l.args.end());
    at_ = static_cast<size_t>(p - b.data());
    return true;
}

checked_script check_script(std::istream& in) {
    checked_script out;
    script_line l;
    out.lines_ = each_line(in, [&](std::string_view text, unsigned n) {
        if (parse_line(text, n, l)) out.add(l);
    });
    return out;
}

} // namespace vuv::host
