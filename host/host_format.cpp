/*
 * Builds the texts that host tools show: hex words, quoted user input, argument-count and range
 * errors, and suggestions for misspelt names. The functions keep no state and build on each other:
 * unknown_slot quotes the word with excerpt, ranks the slot names with nearest, which scores them
 * by edit_distance, and lets did_you_mean word the result.
 */
#include "host/host_format.h"

#include <algorithm>
#include <cctype>

namespace vuv::host {

std::string hex4(uint16_t v) { return hex(v, 4); }

bool is_buffer(param_kind k) {
    return k == param_kind::lstr_ptr || k == param_kind::cstr_ptr || k == param_kind::data_ptr;
}

bool caller_supplies(param_kind k) { return k == param_kind::word || is_buffer(k); }

std::vector<const param_desc*> input_params(const slot_signature& sig) {
    std::vector<const param_desc*> out;
    // The results point into sig.params and are good only as long as its elements are.
    for (const param_desc& p : sig.params)
        if (caller_supplies(p.kind)) out.push_back(&p);
    return out;
}

size_t input_count(const slot_signature& sig) {
    size_t n = 0;
    for (const param_desc& p : sig.params) n += caller_supplies(p.kind) ? 1 : 0;
    return n;
}

// With want 4 and optional 1 the text says "takes 3 to 4 arguments". The subtraction is unsigned,
// so optional must not exceed want.
std::string wrong_count(const std::string& what, size_t want, size_t optional, const std::string& names, size_t got) {
    std::string s = what;
    if (want == 0) s += " takes no arguments";
    else if (optional == 0) s += " takes " + std::to_string(want) + " argument" + (want == 1 ? "" : "s");
    else s += " takes " + std::to_string(want - optional) + " to " + std::to_string(want) + " arguments";
    if (want > 0) s += " (" + names + ")";
    return s + ", got " + std::to_string(got);
}

std::string wrong_count(const slot_signature& sig, size_t got) {
    std::string names;
    for (const param_desc* p : input_params(sig)) names += std::string(names.empty() ? "" : " ") + p->name;
    return wrong_count(sig.name, input_count(sig), 0, names, got);
}

std::string outside_range(const std::string& what, const std::string& shown, long long lo, long long hi) {
    return what + ": " + shown + " is outside " + std::to_string(lo) + ".." + std::to_string(hi);
}

std::string outside_word(const std::string& what, long long v) { return outside_range(what, std::to_string(v), -32768, 65535); }

// The limit counts input bytes, not output: an escaped byte takes four characters but counts once.
// A backslash is left as it is, so unlike script_literal this text is not meant to be read back.
std::string excerpt(std::string_view word, size_t limit) {
    std::string s;
    const size_t n = std::min(word.size(), limit);
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            s += "\\x" + hex(c, 2);
        }
    }
    if (word.size() > limit) s += "... (" + std::to_string(word.size()) + " bytes)";
    return s;
}

// Counts the single-character insertions, deletions and substitutions between the two, keeping one
// row of the usual table: row[j] is the distance from the part of a taken so far to the first j
// characters of b. "lin" to "line" gives 1.
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // The previous row's value at j - 1, saved because row[j - 1] has already been overwritten
        // when row[j] needs it.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

namespace {

// A name as it is compared for a suggestion: case and the slots' drv_
// prefix do not count, so DRV_LINE and line both find drv_line.
std::string name_key(std::string_view w) {
    std::string k(w);
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (k.rfind("drv_", 0) == 0) k.erase(0, 4);
    return k;
}

} // namespace

std::vector<std::string> nearest(std::string_view raw, const std::vector<std::string>& candidates) {
    std::vector<std::string> out;
    // Past 64 bytes a word is no misspelt name: skip the quadratic distance.
    if (raw.size() > 64) return out;
    const std::string word = name_key(raw);
    std::vector<std::pair<size_t, const std::string*>> scored;
    // The scores point at the caller's strings, and the stable sort below keeps names of equal
    // distance in the caller's order.
    for (const std::string& c : candidates) scored.emplace_back(edit_distance(word, name_key(c)), &c);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Two slips are allowed for short words and a third of the length for longer ones, counted
    // without the drv_ prefix: 5 letters allow 2, 12 allow 4.
    const size_t limit = std::max<size_t>(2, word.size() / 3);
    for (const auto& [d, name] : scored) {
        if (d > limit || out.size() == 3) break;
        // A name that is listed twice among the candidates is offered once and does not use up a
        // second place.
        if (std::find(out.begin(), out.end(), *name) == out.end()) out.push_back(*name);
    }
    return out;
}

std::string did_you_mean(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::string s = "; did you mean ";
    for (size_t k = 0; k < names.size(); ++k) {
        // Two names read "a or b", three read "a, b or c".
        if (k > 0) s += k + 1 == names.size() ? " or " : ", ";
        s += names[k];
    }
    return s + "?";
}

std::string script_literal(const std::vector<uint8_t>& bytes) {
    std::string s = "\"";
    for (uint8_t c : bytes) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            // Two digits every time, so that a digit following in the text is not taken for part
            // of the escape.
            s += "\\x" + hex(c, 2);
        }
    }
    return s + "\"";
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    s.reserve(2 * bytes.size());
    for (uint8_t b : bytes) s += hex(b, 2);
    return s;
}

std::string unknown_slot(std::string_view name) {
    std::vector<std::string> slots;
    for (const slot_signature& s : slot_catalogue()) slots.emplace_back(s.name);
    return "unknown slot " + excerpt(name) + did_you_mean(nearest(name, slots));
}

} // namespace vuv::host
