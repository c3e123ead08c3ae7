/*
 * Turns script text into driver calls and checks, one line at a time. A line is split into tokens
 * and matched first against the slot catalogue and then against the command table, which gives a
 * script_line; run_line() hands that to run_slot() or to the command's handler. Parsing needs no
 * machine, so a script can be checked without running it. run_slot() brackets the call with
 * readings of the state, the counters and the picture, from which the traces and warnings are
 * made, and keeps the result for a later `expect result`. Trouble in a line surfaces as a
 * script_error carrying its number.
 */
#include "host/script.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "host/host_format.h"
#include "host/slot_reference.h"

namespace vuv::host {

namespace {

// The range takes in both readings of a 16-bit word, signed and unsigned: -1 and 65535 are both
// accepted and give the same word 0xFFFF.
constexpr int64_t word_min = -32768, word_max = 65535;
constexpr int64_t count_max = 0xFFFFFFFF;
constexpr size_t max_file_name = 4096;   // PATH_MAX: longer names no system opens

// Which fields count depends on the kind: a text literal leaves `s` empty, so error messages have
// to name it in some other way than by quoting `s`. When too_large is set, `value` holds only the
// part read so far and must not be used.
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
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
    if (i >= s.size()) return false;
    int base = 10;
    // The prefix counts only when a digit can follow it: a lone "0x" stays in base 10, fails on
    // its 'x' and so is a word, not a number.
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
        // Adding stops once the limit is passed, so the 64-bit value cannot overflow however long
        // the word is. The scan still goes on to the end, because "99999999999z" has to come out
        // as no number at all rather than as one too large.
        if (!too_large) v = v * base + d;
        if (v > count_max) too_large = true;
    }
    // The size was tested before the sign is applied, so too_large speaks of the magnitude:
    // -4294967295 still passes here and is left for number_in() to refuse.
    out = neg ? -v : v;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A number that must lie in [lo, hi]; `what` names it in the error.
int64_t number_in(const token& t, int64_t lo, int64_t hi, const std::string& what, unsigned n) {
    // too_large is asked first because the value is then unfinished and could happen to lie inside
    // the range.
    if (t.too_large || t.value < lo || t.value > hi) {
        throw script_error(n, outside_range(what, excerpt(t.s), lo, hi));
    }
    return t.value;
}

// A byte that may not stand where it stands, named with its column.
[[noreturn]] void bad_byte(unsigned n, uint8_t c, size_t column, bool in_string) {
    // The hint after the byte depends on where it stands. A NUL anywhere outside a string, or 0xFF
    // or 0xFE as the very first byte of a script, points to a file that is not ASCII text; inside
    // a string the \xHH form is offered instead, since strings may hold such bytes when they are
    // escaped.
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", c);
    std::string what = std::string("byte ") + b + " at column " + std::to_string(column);
    if (in_string) {
        char e[8];
        std::snprintf(e, sizeof e, "\\x%02X", c);
        what += " inside a string; write it as " + std::string(e);
    } else if (c == 0 || ((c == 0xFF || c == 0xFE) && n == 1 && column == 1)) {
        what += " (a binary or UTF-16 file? scripts are ASCII text)";
    } else if (c >= 0x80) {
        what += " outside a string (names and numbers are ASCII)";
    }
    throw script_error(n, what);
}

// A carriage return counts as space so that scripts with CR LF line ends parse: getline removes
// only the LF.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A carriage return is a control byte here, yet tokenize() asks is_space() first, so one at the
// end of a line never gets this far. Inside a string it is refused and has to be written \r.
bool is_control(uint8_t c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Called with `i` on the opening quote; on return `i` stands just past the closing one. The data
// are the bytes after escapes are resolved, without length or NUL: parse_slot() checks them
// against the kind of parameter they are meant for.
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
            // Only bytes written as themselves set the mark; the same byte written \xHH goes
            // through the escape branch and leaves it alone, which is how parse_slot() tells a
            // deliberate byte from pasted text.
            t.raw_high = t.raw_high || ch >= 0x80;
        }
        else {
            // A backslash as the last character of the line leaves the while loop and ends in the
            // unterminated string error below.
            if (i >= line.size()) break;
            const char e = line[i++];
            switch (e) {
            case '\\': t.data.push_back('\\'); break;
            case '"': t.data.push_back('"'); break;
            case 'n': t.data.push_back('\n'); break;
            case 'r': t.data.push_back('\r'); break;
            case 't': t.data.push_back('\t'); break;
            case 'x': {
                // Exactly two digits are taken, so that the next character is free to be a digit
                // itself: \x9C gives 9 * 16 + 12 = 156, and \x414 gives byte 0x41 followed by the
                // character 4. A missing digit reads as -1, also at the end of the line.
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
        // Tested after each byte, so an overlong string is refused as soon as it passes the limit
        // and not after the whole line has been collected.
        if (t.data.size() > max_buffer_bytes) {
            throw script_error(n, "a string holds at most " + std::to_string(max_buffer_bytes) + " bytes");
        }
    }
    throw script_error(n, "unterminated string");
}

// Called with `i` at the start of the word before the parenthesis; on return `i` is just past the
// closing one. Everything up to the first ')' belongs to the literal, so a '#' in there starts no
// comment but becomes part of an item and is refused as a bad value.
token buffer_literal(std::string_view line, std::string_view word, size_t& i, unsigned n) {
    token t;
    t.k = token::kind::bytes;
    t.s = word;
    t.column = i + 1;
    if (word != "bytes" && word != "words") {
        throw script_error(n, "unknown buffer literal " + excerpt(word) + "(...); buffers are bytes(...) or words(...)");
    }
    const size_t open = i + word.size();
    const size_t close = line.find(')', open);
    if (close == std::string_view::npos) throw script_error(n, std::string(word) + "( without )");
    const size_t item_bytes = word == "bytes" ? 1 : 2;
    size_t j = open + 1;
    while (j < close) {
        const auto c = static_cast<uint8_t>(line[j]);
        if (is_space(static_cast<char>(c))) { ++j; continue; }
        size_t k = j;
        // Starts on a character that is not a space, so an item has at least one character and
        // item[0] below is there to read.
        while (k < close && !is_space(line[k])) {
            const auto b = static_cast<uint8_t>(line[k]);
            if (is_control(b) || b >= 0x80) bad_byte(n, b, k + 1, false);
            ++k;
        }
        const std::string_view item = line.substr(j, k - j);
        // The room is tested before the item is stored, with 1 byte for bytes() and 2 for words(),
        // so the data never grow past the limit.
        if (t.data.size() + item_bytes > max_buffer_bytes) {
            throw script_error(n, std::string(word) + "(...) holds at most " + std::to_string(max_buffer_bytes) +
                                      " bytes, the most one host buffer takes");
        }
        if (word == "bytes") {
            // One or two hex digits without a prefix: "7" gives 0x07 and "A5" gives 0xA5. "0x7" is
            // refused for its three characters, and "0x" because x is no digit.
            const int h = hex_digit(item[0]);
            const int l = item.size() == 2 ? hex_digit(item[1]) : 0;
            if (item.size() > 2 || h < 0 || l < 0) {
                throw script_error(n, "bytes() takes hex bytes, not " + excerpt(item));
            }
            t.data.push_back(static_cast<uint8_t>(item.size() == 2 ? h * 16 + l : h));
        } else {
            token w;
            w.s = item;
            if (!parse_number(item, w.value, w.too_large)) {
                throw script_error(n, "words() takes numbers, not " + excerpt(item));
            }
            const auto v = static_cast<uint16_t>(number_in(w, word_min, word_max, "a word of words()", n));
            // Low byte first, the order in which the PC keeps a word in memory: words(0x1234 -1)
            // becomes the bytes 34 12 FF FF.
            t.data.push_back(static_cast<uint8_t>(v));
            t.data.push_back(static_cast<uint8_t>(v >> 8));
        }
        j = k;
    }
    i = close + 1;
    return t;
}

// Gives the tokens of one line, none for a blank line or a comment. A '#' starts a comment
// wherever it stands outside a string or a buffer literal, even in the middle of a word.
std::vector<token> tokenize(std::string_view line, unsigned n) {
    std::vector<token> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (is_space(c)) { ++i; continue; }
        if (c == '#') break;
        if (c == '"') { out.push_back(text_literal(line, i, n)); continue; }
        size_t j = i;
        // A quote, a '(' or a '#' ends a word just as a space does. A bare file name therefore
        // cannot hold them: in `png a#b.png` the name is "a" and the rest is a comment, so such a
        // name has to be quoted.
        while (j < line.size() && !is_space(line[j]) && line[j] != '(' && line[j] != '#' && line[j] != '"') {
            const auto b = static_cast<uint8_t>(line[j]);
            if (is_control(b) || b >= 0x80) bad_byte(n, b, j + 1, false);
            ++j;
        }
        const std::string_view word = line.substr(i, j - i);
        // This is also what keeps the loop moving: the word can be empty only when the line has a
        // '(' at `i`, and buffer_literal() throws for an empty word. Past this point the word has
        // at least one character and `i` advances.
        if (j < line.size() && line[j] == '(') { out.push_back(buffer_literal(line, word, i, n)); continue; }
        token t;
        t.s = word;
        t.column = i + 1;
        if (parse_number(word, t.value, t.too_large)) t.k = token::kind::number;
        out.push_back(std::move(t));
        i = j;
    }
    return out;
}

// "unknown slot drv_lin; did you mean drv_line?"
std::string unknown_name(const std::string& word) {
    // Finding the prefix at position 0 means that the word begins with it; such a word was surely
    // meant as a slot, so the message does not speak of commands.
    const bool slot_like = word.rfind("drv_", 0) == 0;
    return std::string(slot_like ? "unknown slot " : "unknown slot or command ") + excerpt(word) +
           did_you_mean(nearest_names(word));
}

// Fills the line for a slot call. The script gives values for the input parameters only, and
// l.args ends up in the order of input_params(): word_arg() and trace_json() pair names and values
// by that index, so the two orders must stay the same.
void parse_slot(const slot_spec& sig, const std::vector<token>& toks, unsigned n, script_line& l) {
    l.is_slot = true;
    l.slot = &sig;
    const std::vector<const param_desc*> inputs = input_params(sig);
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
            l.args.emplace_back(static_cast<int>(number_in(t, word_min, word_max, what, n)));
        } else if (t.k == token::kind::text) {
            // The length in front of such a string is a single byte, hence 255. A NUL-terminated
            // string has to leave one byte of the buffer for its NUL instead, which is the + 1 in
            // the test below.
            if (p.kind == param_kind::lstr_ptr && t.data.size() > 255) {
                throw script_error(n, what + ": a length-prefixed string holds at most 255 bytes, this one " +
                                          std::to_string(t.data.size()));
            }
            if (p.kind == param_kind::cstr_ptr && t.data.size() + 1 > max_buffer_bytes) {
                throw script_error(n, what + ": a string holds at most " + std::to_string(max_buffer_bytes - 1) +
                                          " bytes before its NUL");
            }
            // A byte from 0x80 written as \xHH is meant (bit 7 bars a cell);
            // written as itself it is most likely UTF-8 or Latin-1 text.
            if (t.raw_high) {
                const std::string text(t.data.begin(), t.data.end());
                l.notes.push_back("non-ASCII bytes in \"" + excerpt(text) +
                                  "\": the fonts are ASCII, and a byte from 0x80 is not the letter it is in "
                                  "UTF-8 or Latin-1 (write \\xHH where such a byte is meant)");
            }
            l.args.push_back(arg::text(std::string(t.data.begin(), t.data.end())));
        } else if (t.k == token::kind::bytes) {
            // Raw bytes may stand for a string parameter too and skip the string checks above.
            // That is how a script writes what text cannot express, such as the empty string
            // followed by 0xFF that warn_after() treats as an escape.
            l.args.push_back(arg::bytes(t.data));
        } else {
            throw script_error(n, what + " is a buffer: \"text\", bytes(..) or words(..)");
        }
    }
}

// The names slot results print under (the only names a command takes).
void check_result_name(const std::string& key, const std::string& what, unsigned n) {
    // These names do not come from the parameter list, so they are put in by hand; the loop adds
    // the output parameters, where a band stands for three results.
    std::vector<std::string> names = {"color", "divisor", "ptr"};
    for (const slot_spec& s : slot_catalogue())
        for (const param_desc& p : s.params) {
            if (p.kind == param_kind::out_band) names.insert(names.end(), {"offset", "segment", "pitch"});
            else if (p.kind == param_kind::out_word || p.kind == param_kind::out_byte) names.emplace_back(p.name);
        }
    // A name that is found returns before the sorting: putting the list in order and dropping
    // duplicates serves only the message.
    if (std::find(names.begin(), names.end(), key) != names.end()) return;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string list;
    for (const std::string& k : names) list += (list.empty() ? "" : ", ") + k;
    throw script_error(n, what + ": no slot gives " + excerpt(key) + "; results are " + list);
}

// Finds the table row for the line and checks its arguments against it. One first word may have
// several rows, told apart by the second word, and one row without a second word: `stats reset`
// takes the row with "reset", while a bare `stats` takes the plain one.
void parse_command(const std::vector<token>& toks, unsigned n, script_line& l) {
    const command_def* plain = nullptr;
    const command_def* def = nullptr;
    std::string forms;
    std::vector<std::string> subs;
    bool known = false;
    for (const command_def& c : script_runner::command_table()) {
        if (l.keyword != c.name) continue;
        known = true;
        if (c.sub == nullptr) { plain = &c; continue; }
        forms += std::string(forms.empty() ? "" : ", ") + c.sub;
        subs.emplace_back(c.sub);
        // Only a bare word can choose a form; a quoted "reset" does not.
        if (def == nullptr && toks.size() > 1 && toks[1].k == token::kind::bare && toks[1].s == c.sub) def = &c;
    }
    if (!known) throw script_error(n, unknown_name(l.keyword));
    // Index of the first argument: after two command words, or after one when the plain row is
    // taken below. The token count is at least this large in both cases, so `got` cannot wrap
    // below 0.
    size_t first = 2;
    if (def == nullptr) {
        if (plain == nullptr) {
            if (toks.size() < 2) throw script_error(n, l.keyword + " needs one of: " + forms);
            if (toks[1].k == token::kind::bare) {
                // A near miss gets a suggestion alone; the full list of forms follows only when
                // nothing resembles the word.
                const std::string hint = did_you_mean(nearest(toks[1].s, subs));
                if (!hint.empty()) throw script_error(n, "unknown form " + l.keyword + " " + excerpt(toks[1].s) + hint);
            }
            const std::string word = toks[1].k == token::kind::text ? "a string" : excerpt(toks[1].s);
            throw script_error(n, "unknown form of " + l.keyword + ": " + word + "; " + l.keyword + " takes " + forms);
        }
        // An unknown second word after a command with a plain row is taken as an argument: `stats
        // foo` is then refused for its count, since `stats` takes none.
        def = plain;
        first = 1;
    }
    l.command = def;
    const size_t got = toks.size() - first;
    // Written as a sum because the sizes are unsigned. `dos fail 0x48 8` has 2 arguments and the
    // row 3 parameters, 1 of them optional: 2 + 1 is not below 3, so the line passes. `expect
    // pixel 1 2` gives 2 + 0 < 3 and is refused.
    if (got + def->optional < def->params.size() || got > def->params.size()) {
        throw script_error(n, wrong_count(def->words(), def->params.size(), def->optional, def->param_names(), got));
    }
    for (size_t k = 0; k < got; ++k) {
        const token& t = toks[first + k];
        const auto& [pname, kind] = def->params[k];
        const std::string what = def->words() + " " + pname;
        switch (kind) {
        case command_param::number:
        case command_param::count: {
            if (t.k != token::kind::number) {
                throw script_error(n, what + " must be a number, not " +
                                          (t.k == token::kind::bare ? excerpt(t.s) : std::string("a buffer")));
            }
            const int64_t v = kind == command_param::number ? number_in(t, word_min, word_max, what, n)
                                                            : number_in(t, 0, count_max, what, n);
            // The argument keeps the low 16 bits and l.numbers keeps 32, so a count of 100000 is
            // 34464 in l.args and whole in l.numbers. A handler that needs large counts has to
            // read l.numbers.
            l.args.emplace_back(static_cast<int>(static_cast<uint16_t>(v)));
            l.numbers.push_back(static_cast<uint32_t>(v));
            break;
        }
        case command_param::name:
            if (t.k != token::kind::bare) throw script_error(n, what + " is a name");
            check_result_name(t.s, what, n);
            // Names and files go to l.words and take no place in l.args: in `expect result status
            // 0` the value 0 is l.args[0], not l.args[1].
            l.words.push_back(t.s);
            break;
        case command_param::file:
            // A file called 007 is tokenized as a number, so its name is taken from the word as
            // written and keeps its zeros.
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

// Calls fn(text, number) for every line; a byte-order mark before the
// first line is skipped.
template <typename F>
unsigned each_line(std::istream& in, F fn) {
    // The view passed to fn points into `text` and is good only until the next line is read, so fn
    // must copy what it wants to keep. Blank lines and comments count too, which keeps the numbers
    // those an editor shows.
    std::string text;
    unsigned n = 0;
    while (std::getline(in, text)) {
        ++n;
        std::string_view v = text;
        if (n == 1 && v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
        fn(v, n);
    }
    return n;
}

} // namespace

std::string command_def::words() const { return sub == nullptr ? name : std::string(name) + " " + sub; }

std::string command_def::param_names() const {
    std::string s;
    for (size_t k = 0; k < params.size(); ++k) {
        // The optional parameters are the last ones of a row. With 3 parameters and 1 optional, k
        // = 2 is the first to satisfy 2 + 1 >= 3, which gives "FUNCTION ERROR [COUNT]".
        const bool opt = k + optional >= params.size();
        s += std::string(k ? " " : "") + (opt ? "[" : "") + params[k].first + (opt ? "]" : "");
    }
    return s;
}

std::string command_def::usage() const { return params.empty() ? words() : words() + " " + param_names(); }

bool parse_line(std::string_view text, unsigned n, script_line& l) {
    // Cleared first so that one script_line can serve for a whole script: arguments and notes of
    // the line before must not leak into this one. A blank line returns false with the cleared
    // line, which must not be run.
    l = script_line{};
    const std::vector<token> toks = tokenize(text, n);
    if (toks.empty()) return false;
    if (toks[0].k != token::kind::bare) throw script_error(n, "a line starts with a slot name or a command");
    l.number = n;
    l.keyword = toks[0].s;
    // Slots are looked up before commands, so a slot name would win over a command of the same
    // name.
    if (const slot_spec* sig = find_slot_spec(l.keyword)) parse_slot(*sig, toks, n, l);
    else parse_command(toks, n, l);
    return true;
}

std::vector<script_line> parse_script(std::istream& in) {
    std::vector<script_line> lines;
    script_line l;
    each_line(in, [&](std::string_view text, unsigned n) {
        // Moving the line out is fine because parse_line() builds `l` anew before it is used
        // again.
        if (parse_line(text, n, l)) lines.push_back(std::move(l));
    });
    return lines;
}

// Parses without running anything and throws at the first bad line. The count it returns includes
// blank lines, so it agrees with the numbers run() reports as progress.
unsigned check_script(std::istream& in) {
    script_line l;
    return each_line(in, [&](std::string_view text, unsigned n) { parse_line(text, n, l); });
}

// ---- the host command table -------------------------------------------------

const std::vector<command_def>& script_runner::command_table() {
    using P = command_param;
    using R = script_runner;
    // A row holds the command word, its second word or null, the parameters, how many of the last
    // ones may be left out, the handler, the help text and an example. Handlers read their
    // arguments by position, so a change to a row's parameters needs the same change in its
    // handler. The table is static because each parsed command line keeps a pointer into it.
    static const std::vector<command_def> table = {
        {"expect", "pixel", {{"X", P::number}, {"Y", P::number}, {"V", P::number}}, 0, &R::cmd_expect_pixel,
         "Fails unless the visible pixel (X, Y) has value V (0..15); a pixel off the screen is an error.",
         "expect pixel 100 100 15"},
        {"expect", "nonzero", {{"N", P::count}}, 0, &R::cmd_expect_nonzero,
         "Fails unless exactly N visible pixels are not 0.", "expect nonzero 0"},
        {"expect", "result", {{"KEY", P::name}, {"V", P::number}}, 0, &R::cmd_expect_result,
         "Fails unless the last slot call printed KEY=V (for ptr the segment is compared).",
         "expect result status 0"},
        {"expect", "png", {{"FILE", P::file}}, 0, &R::cmd_expect_png,
         "Fails unless the screen is the picture in FILE, as --png writes it (grey 17 x v), naming how many "
         "pixels differ and their box. A relative FILE is read from the script's folder.",
         "expect png expected.png"},
        {"print", "pixel", {{"X", P::number}, {"Y", P::number}}, 0, &R::cmd_print_pixel,
         "Prints a visible pixel's value: `pixel X Y: V`; a pixel off the screen is an error.", "print pixel 10 20"},
        {"print", "work", {{"OFFSET", P::number}, {"COUNT", P::number}}, 0, &R::cmd_print_work,
         "Prints COUNT work-buffer bytes from OFFSET in hex.", "print work 0 16"},
        {"print", "console", {}, 0, &R::cmd_print_console, "Prints what the driver wrote through DOS.",
         "print console"},
        {"print", "text", {}, 0, &R::cmd_print_text, "Prints the board's 80 x 25 text screen.", "print text"},
        {"print", "state", {}, 0, &R::cmd_print_state,
         "Prints the drawing state in one line of key=value: session, work_buffer, window, offset, divisor, "
         "color, mode, plane_mask, position, cursor.",
         "print state"},
        {"png", nullptr, {{"FILE", P::file}}, 0, &R::cmd_png,
         "Writes the visible screen as a greyscale PNG now (grey 17 x v), with the run's --png-scale and --crop.",
         "png now.png"},
        {"stats", nullptr, {}, 0, &R::cmd_stats,
         "Prints the board's counters: port reads and writes, bank selections, window bytes.", "stats"},
        {"stats", "reset", {}, 0, &R::cmd_stats_reset, "Sets the board's counters to 0.", "stats reset"},
        {"dos", "alloc", {{"PARAS", P::number}}, 0, &R::cmd_dos_alloc,
         "Asks DOS for PARAS paragraphs; prints the segment or the error.", "dos alloc 100"},
        {"dos", "free", {{"SEG", P::number}}, 0, &R::cmd_dos_free,
         "Gives the DOS block at SEG back. The script host's own blocks (its program and the driver's image) "
         "are refused.",
         "dos free 0x2000"},
        {"dos", "largest", {}, 0, &R::cmd_dos_largest, "Prints the largest free DOS block in paragraphs.",
         "dos largest"},
        {"dos", "chain", {}, 0, &R::cmd_dos_chain, "Prints the DOS memory chain.", "dos chain"},
        {"dos", "fail", {{"FUNCTION", P::number}, {"ERROR", P::number}, {"COUNT", P::number}}, 1, &R::cmd_dos_fail,
         "Makes the next COUNT (default 1) calls of INT 21h FUNCTION fail with ERROR.", "dos fail 0x48 8"},
        {"bios", "mode", {{"N", P::number}}, 0, &R::cmd_bios_mode, "Sets the BIOS video mode N.", "bios mode 7"},
        {"driver_entry", nullptr, {{"MAGIC", P::number}, {"WORD", P::number}}, 1, &R::cmd_driver_entry,
         "Repeats the handshake with MAGIC (0xA55A quiet, 0xA55B or other values resize the driver's block and "
         "print its notice), WORD at +8 beforehand; prints the block the driver filled.",
         "driver_entry 0xA55A"},
    };
    return table;
}

// ---- running ----------------------------------------------------------------

namespace {

// Slots that put pixels on the screen.
bool draws(unsigned slot) {
    return slot == 13 || slot == 17 || (slot >= 19 && slot <= 29) || slot == 32 ||
           (slot >= 33 && slot <= 45) || slot == 50;
}

// Drawing slots after which no change is worth a word: the cursor and the
// area restore put back what was there, a clear of a clear screen is normal.
bool should_change(unsigned slot) { return draws(slot) && slot != 13 && slot != 43 && slot != 50; }

// An argument word of a slot line by parameter name.
int16_t word_arg(const script_line& l, const char* name) {
    // Needs l.slot and an argument for every input parameter. A name the slot does not have gives
    // 0 without complaint, so the spelling must match the catalogue: a wrong one would show up
    // merely as a wrong or missing warning.
    const std::vector<const param_desc*> in = input_params(*l.slot);
    for (size_t i = 0; i < in.size(); ++i) {
        if (std::string_view(in[i]->name) == name) return static_cast<int16_t>(l.args[i].value);
    }
    return 0;
}

// The first argument that is not a word, or null when the call has none.
const arg* buffer_arg(const script_line& l) {
    for (const arg& a : l.args)
        if (a.t != arg::type::word) return &a;
    return nullptr;
}

bool is_cell_text(unsigned slot) { return slot == 33 || slot == 34 || slot == 37 || slot == 38; }
bool is_sized_text(unsigned slot) { return slot == 35 || slot == 36 || slot == 39 || slot == 40; }

// The world box a shape covers, when it is plain to tell.
struct world_box { int32_t x0, y0, x1, y1; };

// Works in 32 bits, so that a relative shape near the edge of the 16-bit range does not wrap:
// position 32000 and dx 1000 give 33000, not a negative number. Slots without a case give no box,
// and why_nothing() then makes no claim about where they lie.
std::optional<world_box> shape_box(const script_line& l, const driver_state_view& st) {
    auto box = [](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        return world_box{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    };
    switch (l.slot->number) {
    case 19: case 23: case 28: case 44: case 45:
        return box(word_arg(l, "x1"), word_arg(l, "y1"), word_arg(l, "x2"), word_arg(l, "y2"));
    case 20: case 24: case 29:
        // Relative to the position in `st`, which run_slot() reads before the call; a position
        // read afterwards could already have been moved by it.
        return box(st.pos_x, st.pos_y, st.pos_x + word_arg(l, "dx"), st.pos_y + word_arg(l, "dy"));
    case 21: {
        const int32_t x = word_arg(l, "x"), y = word_arg(l, "y");
        // The half-extents are read without a sign, so 0xFFFF counts as 65535 and not as -1. With
        // x = 100 and rx = 30 the box runs from 70 to 130.
        const auto rx = static_cast<uint16_t>(word_arg(l, "rx")), ry = static_cast<uint16_t>(word_arg(l, "ry"));
        return box(x - rx, y - ry, x + rx, y + ry);
    }
    default: return std::nullopt;
    }
}

// Why a drawing call could change no pixel, when the tool can tell.
std::string why_nothing(const script_line& l, const std::optional<driver_state_view>& st) {
    // The first reason that holds is given, so the order matters: the window and the colour, which
    // stop drawing altogether, come before the arguments of one slot. Reasons that need the
    // driver's state are passed over when there is none, and an empty string means that no cause
    // was found.
    const unsigned slot = l.slot->number;
    if (st && st->window_reversed()) return "the window is reversed (xmin > xmax or ymin > ymax)";
    if (st && (st->plane_mask & 0x0F) == 0) return "colour " + std::to_string(st->color) + " selects no plane";
    if (is_cell_text(slot) && st && st->divisor != 1) {
        return "character-cell text draws only at divisor 1, and the divisor is " + std::to_string(st->divisor);
    }
    if (slot == 35 || slot == 36 || slot == 39 || slot == 40) {
        if (word_arg(l, "size") == 0) return "size 0";
    }
    if (is_cell_text(slot) || is_sized_text(slot)) {
        const arg* s = buffer_arg(l);
        if (s != nullptr && s->data.empty()) return "the string is empty";
        if ((slot == 33 || slot == 34 || slot == 35 || slot == 36) && word_arg(l, "max_index") < 0) {
            return "a max_index below 0 takes no characters";
        }
    }
    if (is_cell_text(slot) && st) {
        // A cell string is drawn only where its 8 rows fit in the window.
        const bool rel = slot == 34 || slot == 38;
        const int32_t y = rel ? st->pos_y + word_arg(l, "dy") : word_arg(l, "y");
        // y is the lowest of the 8 rows, so the top one is y - 7. In a window from 0 to 99, y = 7
        // to 99 can draw, and y = 6 would put the top row at -1.
        if (y - 7 < st->win_ymin || y > st->win_ymax) {
            return "cell text draws only where its 8 rows fit in the window: y from " +
                   std::to_string(st->win_ymin + 7) + " to " + std::to_string(st->win_ymax);
        }
    }
    if ((slot == 21 || slot == 22) && (word_arg(l, "rx") == 0 || word_arg(l, "ry") == 0)) return "a half-extent is 0";
    if (slot == 17 && word_arg(l, "r") <= 0) return "the radius is 0 or less";
    if (slot >= 43 && slot <= 45 && (word_arg(l, "x1") > word_arg(l, "x2") || word_arg(l, "y1") > word_arg(l, "y2"))) {
        return "the corners are reversed (x1 > x2 or y1 > y2)";
    }
    if (slot == 27 && word_arg(l, "count") <= 0) return "the count is 0 or less";
    if (slot == 32 && (word_arg(l, "rows") == 0 || word_arg(l, "row_bytes") == 0)) return "size 0";
    if (st) {
        if (const std::optional<world_box> b = shape_box(l, *st)) {
            // Outside means wholly to one side. The window's edges belong to it: with xmax = 99 a
            // box starting at 99 still touches the window, one starting at 100 does not.
            if (b->x1 < st->win_xmin || b->x0 > st->win_xmax || b->y1 < st->win_ymin || b->y0 > st->win_ymax) {
                return "it lies outside the window " + std::to_string(st->win_xmin) + "," +
                       std::to_string(st->win_ymin) + ".." + std::to_string(st->win_xmax) + "," +
                       std::to_string(st->win_ymax);
            }
        }
    }
    return {};
}

// Text as JSON wants it: every byte a character (bytes from 0x80 read as Latin-1).
std::string latin1_to_utf8(const std::vector<uint8_t>& bytes) {
    // The JSON library throws when it is asked to dump a string that is not valid UTF-8, so raw
    // driver bytes cannot go in as they are. Byte 0xE9 becomes the pair C3 A9: 0xC0 | 3, then 0x80
    // | 0x29.
    std::string s;
    for (uint8_t b : bytes) {
        if (b < 0x80) {
            s += static_cast<char>(b);
        } else {
            s += static_cast<char>(0xC0 | (b >> 6));
            s += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return s;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

} // namespace

// Runs lines that are parsed already; the first one to fail throws and the rest do not run.
void script_runner::run(const std::vector<script_line>& lines) {
    for (const script_line& l : lines) run_line(l);
}

void script_runner::run(std::istream& in, unsigned total_lines) {
    using clock = std::chrono::steady_clock;
    // Here each line is run before the next is parsed, so a syntax error further down is found
    // only after the lines above it have taken effect. check_script() beforehand avoids that.
    const clock::time_point start = clock::now();
    clock::time_point shown{};
    bool showing = false;
    script_line l;
    each_line(in, [&](std::string_view text, unsigned n) {
        if (parse_line(text, n, l)) run_line(l);
        if (opt_.progress == nullptr) return;
        const clock::time_point now = clock::now();
        // Short runs show no progress at all; after the waiting time the line is redrawn at most
        // twice a second, so that the output does not slow the script down.
        if (now - start < std::chrono::duration<double>(opt_.progress_after)) return;
        if (showing && now - shown < std::chrono::milliseconds(500)) return;
        *opt_.progress << "\rvuv: line " << n;
        if (total_lines != 0) *opt_.progress << " of " << total_lines << " (" << (100ull * n / total_lines) << "%)";
        opt_.progress->flush();
        shown = now;
        showing = true;
    });
    // Returns to the start of the line and erases it, but only if progress was shown, so that no
    // control codes reach the stream otherwise.
    if (showing) *opt_.progress << "\r\x1b[K" << std::flush;
}

// The one place where failures get their line number. A script_error has its number already and
// passes unchanged; other standard exceptions, from the driver call or from reading a picture, are
// wrapped with their text.
void script_runner::run_line(const script_line& l) {
    try {
        if (l.is_slot) return run_slot(l);
        if (l.command == nullptr) throw script_error(l.number, "unknown command " + excerpt(l.keyword));
        (this->*(l.command->run))(l);
    } catch (const script_error&) {
        throw;
    } catch (const std::exception& e) {
        throw script_error(l.number, e.what());
    }
}

void script_runner::run_slot(const script_line& l) {
    // Runs one slot call between two readings of the machine. The order is fixed: picture watch,
    // driver state, graphics mode and counters are taken before the call, and the differences
    // after it. The picture watch is started only when warnings or the JSON trace need its answer.
    const slot_spec* found = l.slot != nullptr ? l.slot : find_slot_spec(l.keyword);
    if (found == nullptr) throw script_error(l.number, "unknown slot " + excerpt(l.keyword));
    const slot_spec& sig = *found;
    script_line copy;
    const script_line* line = &l;
    // The helpers below read l.slot without testing it, so a line that has only its keyword is
    // completed in a copy first.
    if (l.slot == nullptr) {   // a line built by hand
        copy = l;
        copy.slot = &sig;
        line = &copy;
    }
    pc::vuv_board& board = s_.machine().board;
    const bool json = opt_.trace == run_options::trace_form::json;
    const bool watch = opt_.warn || json;
    if (watch) watch_.begin_call(board);
    std::optional<driver_state_view> st;
    // Read before the call because the warnings have to explain it by the window, position and
    // colour it started with, not by those it left behind.
    if (opt_.warn && state_) st = state_();
    if (opt_.warn) warn_before(*line, st);
    const bool graphics = board.graphics();
    // Held by value, so that the figures from before the call outlive it and can be subtracted
    // from the new ones.
    const pc::board_counters before = board.counters();
    const call_result r = s_.call(sig.number, l.args);
    const uint64_t window_writes = board.counters().window_write_bytes - before.window_write_bytes;
    picture_diff changed;
    if (watch) changed = watch_.end_call(board);
    if (opt_.trace == run_options::trace_form::text) trace_text(*line, r, before);
    // The JSON object already holds the outputs, so in that form the plain result line is left out
    // and each call gives one line of JSON.
    if (json) trace_json(*line, r, before, changed);
    else if (sig.has_outputs()) out_ << r.format(sig) << "\n";
    if (opt_.warn) warn_after(*line, st, graphics, window_writes, changed);
    // Set only once the call has come back: a call that throws leaves the earlier result in place.
    // The slot is remembered along with it because `expect result` names it in its messages.
    last_ = r;
    last_spec_ = &sig;
}

void script_runner::warn(const script_line& l, const std::string& what) {
    // Warnings may be worked out and yet have no stream to go to; they are dropped here, so
    // callers need not ask.
    if (opt_.warnings == nullptr) return;
    *opt_.warnings << opt_.script_name << ":" << l.number << ": warning: " << what << "\n";
}

// Says what can be told from the arguments alone, plus the untouched window. None of it stops the
// call: a short buffer is reported and then passed on as the script gave it.
void script_runner::warn_before(const script_line& l, const std::optional<driver_state_view>& st) {
    for (const std::string& note : l.notes) warn(l, note);
    const unsigned slot = l.slot->number;
    const arg* buf = buffer_arg(l);
    if (slot == 27 && buf != nullptr) {
        const int16_t count = word_arg(l, "count");
        // A point is two words, 4 bytes: a count of 3 asks for 12 bytes, and a list of 10 bytes
        // holds 2 points. The count is tested for being positive first, since a negative one would
        // turn into a huge size in the cast.
        if (count > 0 && buf->data.size() < size_t{4} * static_cast<size_t>(count)) {
            warn(l, "the point list holds " + std::to_string(buf->data.size() / 4) + " points (" +
                        std::to_string(buf->data.size()) + " bytes), fewer than its count " + std::to_string(count));
        }
    }
    if (slot == 32 && buf != nullptr) {
        // An image with an orientation is read as its source, which the
        // source extents describe.
        const auto w = [&](const char* n) { return uint32_t{static_cast<uint16_t>(word_arg(l, n))}; };
        // Only the low byte of the orientation decides.
        const bool turned = (w("orientation") & 0xFF) != 0;
        // The extents are the last column and row, hence the + 1: src_max_x 15 and src_max_y 7
        // give 8 rows of 2 bytes, 16 in all. The words are widened to 32 bits without a sign, and
        // even 65535 x 65535 fits there.
        const uint32_t need = turned ? (w("src_max_y") + 1) * ((w("src_max_x") >> 3) + 1) : w("rows") * w("row_bytes");
        if (buf->data.size() < need) {
            warn(l, "the image buffer holds " + std::to_string(buf->data.size()) + " bytes; " +
                        (turned ? "(src_max_y + 1) x (src_max_x / 8 + 1)" : "rows x row_bytes") + " asks for " +
                        std::to_string(need));
        }
    }
    // Said once and not for each call, because a script that forgot the window would otherwise
    // repeat it for every shape it draws.
    if (draws(slot) && st && st->window_initial() && !told_window_) {
        told_window_ = true;
        warn(l, "the window is still at its initial value 0,0..0,0, so only world point (0, 0) can draw; set it "
                "with drv_set_window");
    }
}

// Looks for a drawing call that left the picture as it was. `graphics` is the mode from before the
// call, and `changed` compares the visible picture before and after it.
void script_runner::warn_after(const script_line& l, const std::optional<driver_state_view>& st, bool graphics,
                               uint64_t window_writes, const picture_diff& changed) {
    const unsigned slot = l.slot->number;
    if (!draws(slot)) return;
    // Without graphics the reasons below would mislead, so this is the only warning such a call
    // gets here.
    if (!graphics) {
        warn(l, l.keyword + " draws with no open session (drv_open puts the board into graphics)");
        return;
    }
    if (!should_change(slot) || changed.differing > 0) return;
    // The escape (an empty string followed by 0xFF) only selects the
    // larger symbols for the next string.
    const arg* buf = buffer_arg(l);
    // Recognised only in a bytes() literal.
    if ((slot == 39 || slot == 40) && buf != nullptr && buf->t == arg::type::bytes && buf->data.size() >= 2 &&
        buf->data[0] == 0 && buf->data[1] == 0xFF)
        return;
    std::string why = why_nothing(l, st);
    // No known cause, yet the call wrote to the window: it did draw, but nothing visible came of
    // it. Without such writes the warning goes out with no reason attached.
    if (why.empty() && window_writes > 0) {
        why = "the pixels it wrote already had these values, or lie beyond the visible screen";
    }
    warn(l, l.keyword + " changed no pixel" + (why.empty() ? "" : ": " + why));
}

// Prints the call with its cost, which is the counters now less those in `before`. It has to run
// before another call reaches the board, or that call's cost would be counted in.
void script_runner::trace_text(const script_line& l, const call_result& r, const pc::board_counters& before) {
    std::string args;
    for (const arg& a : l.args) {
        if (!args.empty()) args += ", ";
        if (a.t == arg::type::word) {
            // Words are shown signed, so an argument written as 65535 appears as -1.
            args += std::to_string(static_cast<int16_t>(a.value));
        } else if (a.t == arg::type::lstr || a.t == arg::type::cstr) {
            args += "\"";
            for (uint8_t c : a.data) {
                char b[8];
                // Quotes, backslashes and bytes outside printable ASCII are written \xHH, a form
                // that text_literal() reads back, so the string can be pasted into a script.
                if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') args += static_cast<char>(c);
                else { std::snprintf(b, sizeof b, "\\x%02X", c); args += b; }
            }
            args += "\"";
        } else {
            args += "bytes[" + std::to_string(a.data.size()) + "]";
        }
    }
    const pc::board_counters& now = s_.machine().board.counters();
    out_ << "trace: line " << l.number << ": " << l.keyword << "(" << args << ") ax=0x" << hex4(r.ax) << " dx=0x"
         << hex4(r.dx) << " removed=" << s_.machine().cpu.last_bytes_removed()
         << " ports=" << (now.port_reads - before.port_reads) << "r/" << (now.port_writes - before.port_writes)
         << "w banks=" << (now.bank_selects - before.bank_selects)
         << " window=" << (now.window_read_bytes - before.window_read_bytes) << "r/"
         << (now.window_write_bytes - before.window_write_bytes) << "w";
    // Only the emulated 386 runs the driver's own instructions; the gate
    // interpreter's steps say nothing about the driver.
    if (s_.machine().cpu.kind() == pc::cpu_kind::x86) out_ << " instructions=" << s_.machine().cpu.last_instructions();
    out_ << "\n";
}

void script_runner::trace_json(const script_line& l, const call_result& r, const pc::board_counters& before,
                               const picture_diff& changed) {
    using json = nlohmann::ordered_json;
    // The ordered kind of JSON object keeps the keys as they are put in, so arguments appear in
    // the order of the call and not by alphabet.
    json args = json::object();
    const std::vector<const param_desc*> in = input_params(*l.slot);
    // Stops at the shorter of the two lists, so a line with too few arguments is still traced as
    // far as it goes.
    for (size_t i = 0; i < in.size() && i < l.args.size(); ++i) {
        const arg& a = l.args[i];
        // Words are signed numbers and text is a plain string; raw bytes are wrapped as an object
        // with hex digits inside, so that a reader can tell the bytes 41 42 from the text "41 42".
        if (a.t == arg::type::word) args[in[i]->name] = static_cast<int16_t>(a.value);
        else if (a.t == arg::type::bytes) args[in[i]->name] = {{"bytes", hex_bytes(a.data)}};
        else args[in[i]->name] = latin1_to_utf8(a.data);
    }
    json results = json::object();
    results["ax"] = r.ax;
    results["dx"] = r.dx;
    for (const auto& [k, v] : r.outputs) results[k] = v;
    const pc::board_counters& now = s_.machine().board.counters();
    json j;
    j["line"] = l.number;
    j["slot"] = l.keyword;
    j["number"] = l.slot->number;
    j["args"] = std::move(args);
    j["results"] = std::move(results);
    j["removed"] = s_.machine().cpu.last_bytes_removed();
    if (s_.machine().cpu.kind() == pc::cpu_kind::x86) j["instructions"] = s_.machine().cpu.last_instructions();
    j["cost"] = {{"port_reads", now.port_reads - before.port_reads},
                 {"port_writes", now.port_writes - before.port_writes},
                 {"bank_selects", now.bank_selects - before.bank_selects},
                 {"window_read_bytes", now.window_read_bytes - before.window_read_bytes},
                 {"window_write_bytes", now.window_write_bytes - before.window_write_bytes}};
    // Null when nothing changed: the corners are then all 0, which would read as a change at pixel
    // (0, 0).
    json box = nullptr;
    if (changed.differing > 0) box = {changed.min_x, changed.min_y, changed.max_x, changed.max_y};
    j["changed"] = {{"pixels", changed.differing}, {"box", box}};
    out_ << j.dump() << "\n";
}

// Asks the driver itself through the session and not through run_slot(), so last_ stays as it was:
// `print work` may stand between a slot and its `expect result`.
uint16_t script_runner::work_segment() {
    call_result r = s_.call("drv_get_work_buffer", {});
    return r.dx;
}

void script_runner::check_on_screen(const script_line& l, uint16_t x, uint16_t y) {
    const pc::vuv_board& b = s_.machine().board;
    // The coordinates are unsigned here, so a negative one needs no test of its own: -1 arrives as
    // 65535, far beyond the widest screen.
    if (x >= b.width() || y >= b.height()) {
        throw script_error(l.number, "pixel " + std::to_string(x) + " " + std::to_string(y) +
                                         " is off the screen (" + std::to_string(b.width()) + " x " +
                                         std::to_string(b.height()) + ")");
    }
}

void script_runner::cmd_driver_entry(const script_line& l) {
    // The console keeps what was written earlier, so its length is noted first and only the text
    // added by this handshake is printed as the notice. Line ends at its tail are removed to keep
    // the output to one line.
    const size_t console_before = s_.machine().dos.console().size();
    const uint16_t magic = l.args.at(0).value;
    const uint16_t word8 = l.args.size() > 1 ? l.args[1].value : 0;
    handshake_result h = s_.handshake(magic, word8);
    out_ << "driver_entry: code=" << h.code << " table=" << hex4(h.table_seg) << ":" << hex4(h.table_off)
         << " colors=" << h.word8 << " paragraphs=" << h.ax << "\n";
    std::string notice = s_.machine().dos.console().substr(console_before);
    while (!notice.empty() && (notice.back() == '\n' || notice.back() == '\r')) notice.pop_back();
    if (!notice.empty()) out_ << "notice: " << notice << "\n";
}

void script_runner::cmd_expect_pixel(const script_line& l) {
    const uint16_t x = l.args[0].value, y = l.args[1].value, v = l.args[2].value;
    check_on_screen(l, x, y);
    const unsigned got = s_.machine().board.pixel(x, y);
    if (got != v) {
        throw script_error(l.number, "expected pixel " + std::to_string(x) + " " + std::to_string(y) + " to be " +
                                         std::to_string(v) + ", found " + std::to_string(got));
    }
}

void script_runner::cmd_expect_nonzero(const script_line& l) {
    uint64_t count = 0;
    for (uint8_t v : s_.machine().board.picture()) count += v != 0;
    // Compared with the 32-bit number, because the argument word ends at 65535 and a screen of
    // 1024 x 768 has 786432 pixels.
    if (count != l.numbers.at(0)) {
        throw script_error(l.number, "expected " + std::to_string(l.numbers.at(0)) + " non-zero pixels, found " +
                                         std::to_string(count));
    }
}

void script_runner::cmd_expect_result(const script_line& l) {
    const std::string& key = l.words.at(0);
    // The first argument, although V is written second: KEY went to l.words.
    const uint16_t want = l.args.at(0).value;
    if (last_spec_ == nullptr) throw script_error(l.number, "no slot has returned anything yet");
    for (const auto& [name, value] : last_.outputs) {
        if (name != key) continue;
        // For a pointer the segment in DX is compared, not the value listed under "ptr". Both
        // sides are 16-bit words, so `expect result ptr -1` matches 0xFFFF.
        const uint16_t v = name == "ptr" ? last_.dx : value;
        if (v != want) {
            throw script_error(l.number, "expected " + std::string(last_spec_->name) + " " + key + " to be " +
                                             std::to_string(want) + ", found " + std::to_string(v));
        }
        return;
    }
    throw script_error(l.number, std::string(last_spec_->name) + " gave no " + excerpt(key));
}

void script_runner::cmd_expect_png(const script_line& l) {
    std::string path = l.words.at(0);
    // A relative name is joined to the script's folder, so the script finds its pictures from
    // whatever directory it is run. An absolute name is left alone.
    if (!opt_.base_dir.empty() && !path.empty() && path[0] != '/') path = opt_.base_dir + "/" + path;
    const pc::vuv_board& b = s_.machine().board;
    grey_picture screen{b.width(), b.height(), b.picture()};
    // The same step as in the written PNGs, 0 to 15 becoming 0 to 255 (15 x 17 = 255); without it
    // equal pictures would differ wherever a pixel is not 0.
    for (uint8_t& v : screen.grey) v = static_cast<uint8_t>(17 * v);
    const grey_picture want = read_png(path);
    const picture_diff d = compare_pictures(screen, want);
    // The count covers only the overlap, so a picture that matches there but has another size must
    // be caught by same_size.
    if (d.differing != 0 || !d.same_size) {
        throw script_error(l.number, "the screen differs from " + excerpt(l.words[0], 200) + ": " +
                                         describe_diff(d, screen, want));
    }
}

void script_runner::cmd_print_pixel(const script_line& l) {
    const uint16_t x = l.args[0].value, y = l.args[1].value;
    check_on_screen(l, x, y);
    out_ << "pixel " << x << " " << y << ": " << unsigned{s_.machine().board.pixel(x, y)} << "\n";
}

void script_runner::cmd_print_work(const script_line& l) {
    const uint16_t seg = work_segment();
    // Segment 0 means that the driver has no buffer at present; reading on would print the bottom
    // of memory instead.
    if (seg == 0) throw script_error(l.number, "there is no work buffer");
    const uint16_t off = l.args[0].value, count = l.args[1].value;
    out_ << "work " << off << ":";
    for (uint16_t i = 0; i < count; ++i) {
        char b[4];
        // The offset is cut to 16 bits, so a dump that passes 65535 goes on at offset 0 of the
        // same segment.
        std::snprintf(b, sizeof b, "%02X", s_.machine().mem.read8(seg, static_cast<uint16_t>(off + i)));
        out_ << " " << b;
    }
    out_ << "\n";
}

void script_runner::cmd_print_console(const script_line&) { out_ << "console: " << s_.machine().dos.console() << "\n"; }

void script_runner::cmd_print_text(const script_line&) { out_ << s_.machine().board.text_screen(); }

void script_runner::cmd_print_state(const script_line& l) {
    // There may be no reader at all, or a reader that gives nothing for this image; both end in
    // the same error.
    const std::optional<driver_state_view> st = state_ ? state_() : std::nullopt;
    if (!st) throw script_error(l.number, "the driver's state cannot be read here");
    out_ << "state: " << format_state(*st) << "\n";
}

// The name is passed on as written and not joined to the script's folder, unlike the one in
// `expect png`.
void script_runner::cmd_png(const script_line& l) { write_png(l.words.at(0), s_.machine().board, opt_.png); }

void script_runner::cmd_stats(const script_line&) { write_stats(s_.machine().board, out_); }

void script_runner::cmd_stats_reset(const script_line&) { s_.machine().board.reset_counters(); }

void script_runner::cmd_dos_alloc(const script_line& l) {
    const dos_reply r = s_.dos_alloc(l.args[0].value);
    // r.value has two meanings: the DOS error code when the call failed, the segment when it
    // succeeded. A failure is printed and does not stop the script, so that scripts can show what
    // DOS answers.
    if (!r.ok) out_ << "dos alloc: error=" << r.value << " largest=" << r.largest << "\n";
    else out_ << "dos alloc: segment=0x" << hex4(r.value) << "\n";
}

void script_runner::cmd_dos_free(const script_line& l) {
    const uint16_t seg = l.args[0].value;
    // The script host's program block holds its stack and the buffers of
    // every call; the image block holds the driver. Freeing either pulls
    // the floor from under the host itself.
    if (seg == s_.host_seg() || seg == s_.image().segment) {
        throw script_error(l.number, "dos free 0x" + hex4(seg) + " refused: it is the script host's own block (" +
                                         (seg == s_.host_seg() ? "its program" : "the driver's image") + ")");
    }
    const dos_reply r = s_.dos_free(seg);
    if (!r.ok) out_ << "dos free: error=" << r.value << "\n";
    else out_ << "dos free: ok\n";
}

void script_runner::cmd_dos_largest(const script_line&) {
    out_ << "dos largest: paragraphs=" << s_.dos_largest() << "\n";
}

void script_runner::cmd_dos_chain(const script_line&) { out_ << "dos chain: " << s_.machine().dos.chain_summary() << "\n"; }

void script_runner::cmd_dos_fail(const script_line& l) {
    // COUNT is the optional parameter, so l.args has either 2 or 3 entries here.
    const unsigned count = l.args.size() > 2 ? l.args[2].value : 1;
    s_.machine().dos.fail(static_cast<uint8_t>(l.args[0].value), l.args[1].value, count);
}

void script_runner::cmd_bios_mode(const script_line& l) {
    pc::int_regs r;
    // INT 10h takes the function in AH and the mode in AL. The mask keeps AH at 0, which is "set
    // mode"; a larger N would otherwise choose another function. `bios mode 7` gives AX = 0x0007.
    r.ax = static_cast<uint16_t>(l.args[0].value & 0xFF);
    s_.machine().bios.int10(r);
}

void write_pixel_dump(const pc::vuv_board& board, std::ostream& out) {
    const std::vector<uint8_t> pic = board.picture();
    const unsigned w = board.width();
    for (size_t i = 0; i < pic.size(); ++i) {
        // The picture is stored row by row, so at a width of 640 index 1285 is x = 5, y = 2. The
        // value is widened before printing, because a byte would go out as a character.
        if (pic[i] != 0) out << (i % w) << " " << (i / w) << " " << unsigned{pic[i]} << "\n";
    }
}

// One "name value" pair a line, under the names that trace_json() uses for a call's cost; here the
// figures run since the counters were last reset.
void write_stats(const pc::vuv_board& board, std::ostream& out) {
    const pc::board_counters& c = board.counters();
    out << "port_reads " << c.port_reads << "\n"
        << "port_writes " << c.port_writes << "\n"
        << "bank_selects " << c.bank_selects << "\n"
        << "window_read_bytes " << c.window_read_bytes << "\n"
        << "window_write_bytes " << c.window_write_bytes << "\n";
}

} // namespace vuv::host
