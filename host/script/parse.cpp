// The line parser: reads a script line into a slot call or a host command,
// checking every word, number and literal against what it may be.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_format.h"
#include "host/script/script_internal.h"
#include "host/slot_reference.h"

namespace vuv::host {

namespace {

// A script may write a word signed or unsigned, so the range spans both readings: -1 and 65535
// both become 0xFFFF once cast to 16 bits.
constexpr int64_t word_min = -32768, word_max = 65535;
// The largest magnitude parse_number takes before it marks a number too large, and the top of a
// count argument, so an accepted count fits the uint32_t kept in script_line::numbers.
constexpr int64_t count_max = 0xFFFFFFFF;
constexpr size_t max_file_name = 4096;   // PATH_MAX: longer names no system opens

// One word or literal of a line. k decides which fields mean something: value and too_large belong
// to numbers, data to text and buffer literals, raw_high to text only.
struct token {
    enum class kind { bare, number, text, bytes } k = kind::bare;
    std::string s;               // the word as written (bare, number); the literal's name (bytes)
    std::vector<uint8_t> data;   // text and buffer literals
    int64_t value = 0;           // numbers
    bool too_large = false;      // a number beyond 32 bits
    bool raw_high = false;       // a text literal holds a byte from 0x80 written as itself
    size_t column = 0;           // 1-based
};

// Decimal or 0x hex, with an optional sign. False when the word is not a
// number at all; a number beyond 32 bits is marked too large.
bool parse_number(std::string_view s, int64_t& out, bool& too_large) {
    // out is written only on success. The sign is taken off first and applied at the end, so -0x10
    // is read as -16.
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
    // An empty word or a lone sign is no number; tokenize then leaves it a bare word.
    if (i >= s.size()) return false;
    int base = 10;
    // The prefix needs at least one character after it: a bare "0x" stays in base 10 and fails at
    // the x.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { base = 16; i += 2; }
    int64_t v = 0;
    too_large = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // Adding up stops once the value has passed 32 bits, so v stays within 36 bits and cannot
        // overflow however long the word is. The loop still runs on, because a later character
        // that is no digit makes the whole word a non-number.
        if (!too_large) v = v * base + d;
        if (v > count_max) too_large = true;
    }
    out = neg ? -v : v;
    return true;
}

// Gives -1 for anything but a hex digit, which the callers test as below 0.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A number that must lie in [lo, hi]; `what` names it in the error.
int64_t number_in(const token& t, int64_t lo, int64_t hi, const std::string& what, unsigned n) {
    // The error quotes t.s, so a caller that builds its own token, as buffer_literal does for
    // words(), must fill in s as well as the value.
    if (t.too_large || t.value < lo || t.value > hi) {
        throw script_error(n, outside_range(what, excerpt(t.s), lo, hi));
    }
    return t.value;
}

// A byte that may not stand where it stands, named with its column.
[[noreturn]] void bad_byte(unsigned n, uint8_t c, size_t column, bool in_string) {
    std::string what = "byte 0x" + hex(c, 2) + " at column " + std::to_string(column);
    if (in_string) {
        what += " inside a string; write it as \\x" + hex(c, 2);
    } else if (c == 0 || ((c == 0xFF || c == 0xFE) && n == 1 && column == 1)) {
        what += " (a binary or UTF-16 file? scripts are ASCII text)";
    } else if (c >= 0x80) {
        what += " outside a string (names and numbers are ASCII)";
    }
    throw script_error(n, what);
}

// Carriage return counts as a space, so a line that still ends in CR parses like any other.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Takes a uint8_t because a plain char may be signed, and bytes from 0x80 would then compare as
// below 0x20. Tab is let through, inside strings too.
bool is_control(uint8_t c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// On entry i is at the opening quote; on return it is just past the closing one. The only other
// way out is a script_error.
token text_literal(std::string_view line, size_t& i, unsigned n) {
    token t;
    t.k = token::kind::text;
    t.column = i + 1;
    ++i;
    while (i < line.size()) {
        const auto ch = static_cast<uint8_t>(line[i]);
        if (ch == '"') { ++i; return t; }
        if (is_control(ch)) bad_byte(n, ch, i + 1, true);
        ++i;
        if (ch != '\\') {
            t.data.push_back(ch);
            // Only a byte written as itself sets the mark. The escapes below leave it alone, so
            // \x80 brings no warning while a pasted accented letter does.
            t.raw_high = t.raw_high || ch >= 0x80;
        }
        else {
            // A backslash as the last character of the line leaves the loop and is reported as an
            // unterminated string.
            if (i >= line.size()) break;
            const char e = line[i++];
            switch (e) {
            case '\\': t.data.push_back('\\'); break;
            case '"': t.data.push_back('"'); break;
            case 'n': t.data.push_back('\n'); break;
            case 'r': t.data.push_back('\r'); break;
            case 't': t.data.push_back('\t'); break;
            case 'x': {
                // i already stands on the first digit. Both positions are checked against the
                // line's end before reading, and \x41 gives 4 * 16 + 1 = 65.
                const int h = i < line.size() ? hex_digit(line[i]) : -1;
                const int l = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
                if (h < 0 || l < 0) throw script_error(n, "\\x needs two hex digits");
                t.data.push_back(static_cast<uint8_t>(h * 16 + l));
                i += 2;
                break;
            }
            default: throw script_error(n, "unknown escape \\" + excerpt(std::string_view(&e, 1)));
            }
        }
        // Checked after each byte, so the literal stops growing one byte past the limit instead of
        // taking in the whole line first.
        if (t.data.size() > max_buffer_bytes) {
            throw script_error(n, "a string holds at most " + std::to_string(max_buffer_bytes) + " bytes");
        }
    }
    throw script_error(n, "unterminated string");
}

// On entry i is at the start of word, which the caller has found to be directly followed by '(';
// on return it is past the ')'. An empty list is accepted and gives an empty buffer.
token buffer_literal(std::string_view line, std::string_view word, size_t& i, unsigned n) {
    token t;
    t.k = token::kind::bytes;
    t.s = word;
    t.column = i + 1;
    // An opening bracket with no word before it arrives here with word empty and is refused too.
    if (word != "bytes" && word != "words") {
        throw script_error(n, "unknown buffer literal " + excerpt(word) + "(...); buffers are bytes(...) or words(...)");
    }
    const size_t open = i + word.size();
    // The first ')' closes the literal, and a '#' before it is part of an item, not the start of a
    // comment.
    const size_t close = line.find(')', open);
    if (close == std::string_view::npos) throw script_error(n, std::string(word) + "( without )");
    const size_t item_bytes = word == "bytes" ? 1 : 2;
    size_t j = open + 1;
    while (j < close) {
        const auto c = static_cast<uint8_t>(line[j]);
        if (is_space(static_cast<char>(c))) { ++j; continue; }
        size_t k = j;
        while (k < close && !is_space(line[k])) {
            const auto b = static_cast<uint8_t>(line[k]);
            if (is_control(b) || b >= 0x80) bad_byte(n, b, k + 1, false);
            ++k;
        }
        const std::string_view item = line.substr(j, k - j);
        // Tested before the item is stored, with the two bytes a words() item takes, so data does
        // not pass the limit.
        if (t.data.size() + item_bytes > max_buffer_bytes) {
            throw script_error(n, std::string(word) + "(...) holds at most " + std::to_string(max_buffer_bytes) +
                                      " bytes, the most one host buffer takes");
        }
        if (word == "bytes") {
            const int h = hex_digit(item[0]);
            // A single digit stands for the whole byte: "f" gives 0x0F and "1f" gives 0x1F. The 0
            // put in l only keeps the check below from refusing the short form. Items take no 0x
            // prefix.
            const int l = item.size() == 2 ? hex_digit(item[1]) : 0;
            if (item.size() > 2 || h < 0 || l < 0) {
                throw script_error(n, "bytes() takes hex bytes, not " + excerpt(item));
            }
            t.data.push_back(static_cast<uint8_t>(item.size() == 2 ? h * 16 + l : h));
        } else {
            // A token of its own, so that number_in can check the range and quote the item as
            // written.
            token w;
            w.s = item;
            if (!parse_number(item, w.value, w.too_large)) {
                throw script_error(n, "words() takes numbers, not " + excerpt(item));
            }
            const auto v = static_cast<uint16_t>(number_in(w, word_min, word_max, "a word of words()", n));
            // Low byte first, the order of a word in 8086 memory: 0x1234 is stored as 34 12, and
            // -2 as FE FF.
            t.data.push_back(static_cast<uint8_t>(v));
            t.data.push_back(static_cast<uint8_t>(v >> 8));
        }
        j = k;
    }
    i = close + 1;
    return t;
}

// Cuts a line into tokens; a blank line or one with only a comment gives none. Each pass moves i
// forward or throws, since a word that would come out empty starts with '(' and is refused by
// buffer_literal.
std::vector<token> tokenize(std::string_view line, unsigned n) {
    std::vector<token> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (is_space(c)) { ++i; continue; }
        // The word loop below stops at '#' as well, so a comment may follow a word without a
        // space. Bytes after the '#' are not checked, and a comment may hold any text.
        if (c == '#') break;
        if (c == '"') { out.push_back(text_literal(line, i, n)); continue; }
        size_t j = i;
        while (j < line.size() && !is_space(line[j]) && line[j] != '(' && line[j] != '#' && line[j] != '"') {
            const auto b = static_cast<uint8_t>(line[j]);
            // Names and numbers are checked byte by byte here; strings have their own check in
            // text_literal.
            if (is_control(b) || b >= 0x80) bad_byte(n, b, j + 1, false);
            ++j;
        }
        const std::string_view word = line.substr(i, j - i);
        if (j < line.size() && line[j] == '(') { out.push_back(buffer_literal(line, word, i, n)); continue; }
        token t;
        t.s = word;
        t.column = i + 1;
        // The token stays bare unless the whole word reads as a number, so 10, with a trailing
        // comma is bare, and so is 0x40:0x49.
        if (parse_number(word, t.value, t.too_large)) t.k = token::kind::number;
        out.push_back(std::move(t));
        i = j;
    }
    return out;
}

// "unknown slot drv_lin; did you mean drv_line?"
std::string unknown_name(const std::string& word) {
    // rfind with position 0 tests only the start of the word, which makes this a starts-with test.
    const bool slot_like = word.rfind("drv_", 0) == 0;
    return std::string(slot_like ? "unknown slot " : "unknown slot or command ") + excerpt(word) +
           did_you_mean(nearest_names(word));
}

void parse_slot(const slot_signature& sig, const std::vector<token>& toks, unsigned n, script_line& l) {
    l.is_slot = true;
    l.slot = &sig;
    const std::vector<const param_desc*> inputs = input_params(sig);
    // toks[0] is the keyword, so the arguments number one less. The counts must match exactly
    // before the loop may index toks[i + 1].
    if (toks.size() - 1 != inputs.size()) throw script_error(n, wrong_count(sig, toks.size() - 1));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const token& t = toks[i + 1];
        const param_desc& p = *inputs[i];
        const std::string what = std::string("argument ") + p.name + " of " + l.keyword;
        if (p.kind == param_kind::word) {
            if (t.k != token::kind::number) {
                throw script_error(n, what + " must be a number, not " +
                                          (t.k == token::kind::bare ? excerpt(t.s) : std::string("a buffer")));
            }
            // The value goes in with the sign the script wrote, where parse_command first reduces
            // it to 16 bits.
            l.args.emplace_back(static_cast<int>(number_in(t, word_min, word_max, what, n)));
        } else if (t.k == token::kind::text) {
            // The length prefix is one byte, which can count no further than 255.
            if (p.kind == param_kind::lstr_ptr && t.data.size() > 255) {
                throw script_error(n, what + ": a length-prefixed string holds at most 255 bytes, this one " +
                                          std::to_string(t.data.size()));
            }
            // The closing NUL needs a place in the same host buffer, so the text may fill all but
            // one byte of it.
            if (p.kind == param_kind::cstr_ptr && t.data.size() + 1 > max_buffer_bytes) {
                throw script_error(n, what + ": a string holds at most " + std::to_string(max_buffer_bytes - 1) +
                                          " bytes before its NUL");
            }
            // A byte from 0x80 written as \xHH is meant (bit 7 bars a cell);
            // written as itself it is most likely UTF-8 or Latin-1 text.
            if (t.raw_high) l.notes.push_back(non_ascii_note(t.data));
            l.args.push_back(arg::text(std::string(t.data.begin(), t.data.end())));
        } else if (t.k == token::kind::bytes) {
            // Buffer literals go in as given: the two string limits above apply to quoted text
            // only.
            l.args.push_back(arg::bytes(t.data));
        } else {
            throw script_error(n, what + " is a buffer: \"text\", bytes(..) or words(..)");
        }
    }
}

// The names slot results print under (the only names a command takes).
void check_result_name(const std::string& key, const std::string& what, unsigned n) {
    // Names that come from no output parameter of a slot; the loop below adds those that do.
    std::vector<std::string> names = {"color", "divisor", "ptr"};
    for (const slot_signature& s : slot_catalogue())
        for (const param_desc& p : s.params) {
            // A band result prints as three values, so it gives three names in place of the
            // parameter's own.
            if (p.kind == param_kind::out_band) names.insert(names.end(), {"offset", "segment", "pitch"});
            else if (p.kind == param_kind::out_word || p.kind == param_kind::out_byte) names.emplace_back(p.name);
        }
    if (std::find(names.begin(), names.end(), key) != names.end()) return;
    // Reached only to build the error's list. Several slots share result names, and std::unique
    // drops only neighbours, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string list;
    for (const std::string& k : names) list += (list.empty() ? "" : ", ") + k;
    throw script_error(n, what + ": no slot gives " + excerpt(key) + "; results are " + list);
}

// The numbers a host command's argument may take.
std::pair<int64_t, int64_t> number_range(command_param kind) {
    // The default serves command_param::word, which allows the signed and the unsigned reading.
    switch (kind) {
    case command_param::u16: return {0, 0xFFFF};
    case command_param::u8: return {0, 0xFF};
    case command_param::level: return {0, 15};
    case command_param::count: return {0, count_max};
    default: return {word_min, word_max};
    }
}

// Picks the command's form, then checks and stores its arguments. A keyword can have forms chosen
// by a second word and a plain form without one; a matching second word wins, and otherwise the
// plain form takes that word as its first argument.
void parse_command(const std::vector<token>& toks, unsigned n, script_line& l) {
    const command_def* plain = nullptr;
    const command_def* def = nullptr;
    std::string forms;
    std::vector<std::string> subs;
    bool known = false;
    // Goes through the whole table even after a match, because the errors below list the forms of
    // the keyword.
    for (const command_def& c : script_runner::command_table()) {
        if (l.keyword != c.name) continue;
        known = true;
        if (c.sub == nullptr) { plain = &c; continue; }
        forms += std::string(forms.empty() ? "" : ", ") + c.sub;
        subs.emplace_back(c.sub);
        if (def == nullptr && toks.size() > 1 && toks[1].k == token::kind::bare && toks[1].s == c.sub) def = &c;
    }
    if (!known) throw script_error(n, unknown_name(l.keyword));
    // Arguments start after the keyword and the form's word; the plain form sets this back to 1.
    size_t first = 2;
    if (def == nullptr) {
        if (plain == nullptr) {
            if (toks.size() < 2) throw script_error(n, l.keyword + " needs one of: " + forms);
            if (toks[1].k == token::kind::bare) {
                const std::string hint = did_you_mean(nearest(toks[1].s, subs));
                if (!hint.empty()) throw script_error(n, "unknown form " + l.keyword + " " + excerpt(toks[1].s) + hint);
            }
            // A text token keeps its content in data and leaves s empty, so it is named in words
            // instead of quoted.
            const std::string word = toks[1].k == token::kind::text ? "a string" : excerpt(toks[1].s);
            throw script_error(n, "unknown form of " + l.keyword + ": " + word + "; " + l.keyword + " takes " + forms);
        }
        def = plain;
        first = 1;
    }
    // Points into the command table, which must therefore outlive the parsed line.
    l.command = def;
    const size_t got = toks.size() - first;
    // Written as a sum because the sizes are unsigned and a difference could wrap. With 3
    // parameters of which 1 is optional, 2 or 3 arguments pass. Arguments fill the parameters from
    // the left, so the optional ones are the last.
    if (got + def->optional < def->params.size() || got > def->params.size()) {
        throw script_error(n, wrong_count(def->words(), def->params.size(), def->optional, def->param_names(), got));
    }
    for (size_t k = 0; k < got; ++k) {
        const token& t = toks[first + k];
        const auto& [pname, kind] = def->params[k];
        const std::string what = def->words() + " " + pname;
        switch (kind) {
        case command_param::word:
        case command_param::u16:
        case command_param::u8:
        case command_param::level:
        case command_param::count: {
            if (t.k != token::kind::number) {
                throw script_error(n, what + " must be a number, not " +
                                          (t.k == token::kind::bare ? excerpt(t.s) : std::string("a buffer")));
            }
            const auto [lo, hi] = number_range(kind);
            const int64_t v = number_in(t, lo, hi, what, n);
            // args gets the low 16 bits and numbers the value as 32 bits: a count of 70000 is
            // stored as 4464 and as 70000. Each numeric or SEG:OFF argument adds to both lists,
            // which keeps their indexes in step; names and files go to words instead.
            l.args.emplace_back(static_cast<int>(static_cast<uint16_t>(v)));
            l.numbers.push_back(static_cast<uint32_t>(v));
            break;
        }
        case command_param::far: {
            // SEG:OFF as one word, each part a number as a script writes one.
            const size_t colon = t.s.find(':');
            int64_t seg = 0, off = 0;
            bool big = false;
            const bool ok = t.k == token::kind::bare && colon != std::string::npos &&
                            parse_number(std::string_view(t.s).substr(0, colon), seg, big) &&
                            parse_number(std::string_view(t.s).substr(colon + 1), off, big);
            if (!ok) throw script_error(n, what + " is SEG:OFF, two numbers such as 0x0040:0x0049, not " + excerpt(t.s));
            // The second parse_number call resets big, so it speaks for the offset alone. A
            // segment beyond 32 bits is still caught, since the value kept for it is already far
            // outside 0 to 0xFFFF.
            if (big || seg < 0 || seg > 0xFFFF || off < 0 || off > 0xFFFF) {
                throw script_error(n, what + ": " + excerpt(t.s) + " is outside 0000:0000..FFFF:FFFF");
            }
            // Segment in the high half, offset in the low: 0x0040:0x0049 becomes 0x00400049.
            const auto v = static_cast<uint32_t>(seg << 16 | off);
            l.args.emplace_back(static_cast<int>(static_cast<uint16_t>(off)));
            l.numbers.push_back(v);
            break;
        }
        case command_param::name:
            if (t.k != token::kind::bare) throw script_error(n, what + " is a name");
            check_result_name(t.s, what, n);
            l.words.push_back(t.s);
            break;
        case command_param::file:
            // Quotes allow a name with spaces or a '#'. A name made of digits arrives as a number
            // token and is taken as it was written, not by its value.
            if (t.k == token::kind::text) l.words.emplace_back(t.data.begin(), t.data.end());
            else if (t.k == token::kind::bare || t.k == token::kind::number) l.words.push_back(t.s);
            else throw script_error(n, what + " is a file name");
            if (l.words.back().size() > max_file_name) {
                throw script_error(n, what + ": a file name holds at most " + std::to_string(max_file_name) +
                                          " bytes, not " + std::to_string(l.words.back().size()));
            }
            break;
        }
    }
}

} // namespace

// parse_slot stores this text in the line's notes, and warn_before prints it as a warning, so such
// a line is still accepted.
std::string non_ascii_note(const std::vector<uint8_t>& text) {
    return "non-ASCII bytes in \"" + excerpt(std::string(text.begin(), text.end())) +
           "\": the fonts are ASCII, and a byte from 0x80 is not the letter it is in "
           "UTF-8 or Latin-1 (write \\xHH where such a byte is meant)";
}

namespace {

// A slot or command written as a call in another language, drv_line(10,20)
// or drv_line 10, 20: what went wrong with it and the line as a script
// writes it; empty when the line is not such a call.
std::string call_syntax_hint(std::string_view text, const std::string& error) {
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) return {};
    size_t end = at;
    while (end < text.size() && !is_space(text[end]) && text[end] != '(' && text[end] != ',') ++end;
    const std::string name(text.substr(at, end - at));
    // Only a known name earns the hint; for any other word the parser's own error says more.
    bool known = find_slot_signature(name) != nullptr;
    for (const command_def& c : script_runner::command_table()) known = known || name == c.name;
    // Only the words before any string: a comma or bracket inside "..." is text.
    std::string_view rest = text.substr(end);
    // With neither a quote nor a '#', find_first_of gives npos and substr keeps the whole rest.
    rest = rest.substr(0, rest.find_first_of("\"#"));
    const size_t first = rest.find_first_not_of(" \t");
    const bool call = first != std::string_view::npos && rest[first] == '(';
    // Commas in a bytes(..) or words(..) literal are that literal's trouble.
    std::string words(rest);
    // Literals are cut from a copy used only for the comma test. One without its ')' is cut to the
    // end of the line. The search resumes at the same place, because the text after the cut has
    // moved there.
    for (const char* lit : {"bytes(", "words("}) {
        for (size_t at = words.find(lit); at != std::string::npos; at = words.find(lit, at)) {
            words.erase(at, words.find(')', at) == std::string::npos ? std::string::npos : words.find(')', at) - at + 1);
        }
    }
    if (!known || (!call && words.find(',') == std::string::npos)) return {};
    std::string fixed = name;
    std::string word;
    // Brackets, commas and spaces all end a word, so drv_line(10,20) becomes "drv_line 10 20". The
    // space added at the end flushes the last word.
    for (const char c : std::string(rest) + " ") {
        if (is_space(c) || c == '(' || c == ')' || c == ',') {
            if (!word.empty()) fixed += " " + word;
            word.clear();
        } else {
            word += c;
        }
    }
    // For a call with brackets the parser's error is dropped, since it would complain of an
    // unknown buffer literal named after the slot. With commas alone it names the bad argument, so
    // it is kept in front.
    return (call ? name + " is not called with parentheses" : error) +
           "; arguments are separated by spaces: " + excerpt(fixed);
}

bool parse_line_as_written(std::string_view text, unsigned n, script_line& l) {
    // Callers reuse one script_line, so it is cleared before anything else; otherwise arguments
    // and notes of the line before would remain.
    l = script_line{};
    const std::vector<token> toks = tokenize(text, n);
    if (toks.empty()) return false;
    if (toks[0].k != token::kind::bare) throw script_error(n, "a line starts with a slot name or a command");
    l.number = n;
    l.keyword = toks[0].s;
    // Slots are looked up first, so a slot would win over a command of the same name.
    if (const slot_signature* sig = find_slot_signature(l.keyword)) parse_slot(*sig, toks, n, l);
    else parse_command(toks, n, l);
    return true;
}

} // namespace

// True when l holds a slot call or a command, false for a blank or comment line. After a
// script_error l may be half filled and must not be used.
bool parse_line(std::string_view text, unsigned n, script_line& l) {
    try {
        return parse_line_as_written(text, n, l);
    } catch (const script_error& e) {
        // The hint is worked out only once a line has failed, so it cannot turn down a line that
        // parses.
        const std::string hint = call_syntax_hint(text, e.what());
        if (hint.empty()) throw;
        throw script_error(n, hint);
    }
}


std::vector<script_line> parse_script(std::istream& in) {
    std::vector<script_line> lines;
    script_line l;
    each_line(in, [&](std::string_view text, unsigned n) {
        // l is moved from here and used again for the next line, which works because parse_line
        // resets it first. Blank lines are left out, so a line's place in the list is not its line
        // number; that is in l.number.
        if (parse_line(text, n, l)) lines.push_back(std::move(l));
    });
    return lines;
}

} // namespace vuv::host
