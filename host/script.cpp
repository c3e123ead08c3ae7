#include "host/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "host/host_format.h"
#include "host/slot_reference.h"

namespace vuv::host {

namespace {

constexpr int64_t word_min = -32768, word_max = 65535;
constexpr int64_t count_max = 0xFFFFFFFF;
constexpr size_t max_file_name = 4096;   // PATH_MAX: longer names no system opens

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
        if (!too_large) v = v * base + d;
        if (v > count_max) too_large = true;
    }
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
    if (t.too_large || t.value < lo || t.value > hi) {
        throw script_error(n, outside_range(what, excerpt(t.s), lo, hi));
    }
    return t.value;
}

// A byte that may not stand where it stands, named with its column.
[[noreturn]] void bad_byte(unsigned n, uint8_t c, size_t column, bool in_string) {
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

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_control(uint8_t c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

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
            t.raw_high = t.raw_high || ch >= 0x80;
        }
        else {
            if (i >= line.size()) break;
            const char e = line[i++];
            switch (e) {
            case '\\': t.data.push_back('\\'); break;
            case '"': t.data.push_back('"'); break;
            case 'n': t.data.push_back('\n'); break;
            case 'r': t.data.push_back('\r'); break;
            case 't': t.data.push_back('\t'); break;
            case 'x': {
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
        if (t.data.size() > max_buffer_bytes) {
            throw script_error(n, "a string holds at most " + std::to_string(max_buffer_bytes) + " bytes");
        }
    }
    throw script_error(n, "unterminated string");
}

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
        while (k < close && !is_space(line[k])) {
            const auto b = static_cast<uint8_t>(line[k]);
            if (is_control(b) || b >= 0x80) bad_byte(n, b, k + 1, false);
            ++k;
        }
        const std::string_view item = line.substr(j, k - j);
        if (t.data.size() + item_bytes > max_buffer_bytes) {
            throw script_error(n, std::string(word) + "(...) holds at most " + std::to_string(max_buffer_bytes) +
                                      " bytes, the most one host buffer takes");
        }
        if (word == "bytes") {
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
            t.data.push_back(static_cast<uint8_t>(v));
            t.data.push_back(static_cast<uint8_t>(v >> 8));
        }
        j = k;
    }
    i = close + 1;
    return t;
}

std::vector<token> tokenize(std::string_view line, unsigned n) {
    std::vector<token> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (is_space(c)) { ++i; continue; }
        if (c == '#') break;
        if (c == '"') { out.push_back(text_literal(line, i, n)); continue; }
        size_t j = i;
        while (j < line.size() && !is_space(line[j]) && line[j] != '(' && line[j] != '#' && line[j] != '"') {
            const auto b = static_cast<uint8_t>(line[j]);
            if (is_control(b) || b >= 0x80) bad_byte(n, b, j + 1, false);
            ++j;
        }
        const std::string_view word = line.substr(i, j - i);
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
    const bool slot_like = word.rfind("drv_", 0) == 0;
    return std::string(slot_like ? "unknown slot " : "unknown slot or command ") + excerpt(word) +
           did_you_mean(nearest_names(word));
}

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
            l.args.push_back(arg::bytes(t.data));
        } else {
            throw script_error(n, what + " is a buffer: \"text\", bytes(..) or words(..)");
        }
    }
}

// The names slot results print under (the only names a command takes).
void check_result_name(const std::string& key, const std::string& what, unsigned n) {
    std::vector<std::string> names = {"color", "divisor", "ptr"};
    for (const slot_spec& s : slot_catalogue())
        for (const param_desc& p : s.params) {
            if (p.kind == param_kind::out_band) names.insert(names.end(), {"offset", "segment", "pitch"});
            else if (p.kind == param_kind::out_word || p.kind == param_kind::out_byte) names.emplace_back(p.name);
        }
    if (std::find(names.begin(), names.end(), key) != names.end()) return;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string list;
    for (const std::string& k : names) list += (list.empty() ? "" : ", ") + k;
    throw script_error(n, what + ": no slot gives " + excerpt(key) + "; results are " + list);
}

// The numbers a host command's argument may take.
std::pair<int64_t, int64_t> number_range(command_param kind) {
    switch (kind) {
    case command_param::u16: return {0, 0xFFFF};
    case command_param::u8: return {0, 0xFF};
    case command_param::level: return {0, 15};
    case command_param::count: return {0, count_max};
    default: return {word_min, word_max};
    }
}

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
        if (def == nullptr && toks.size() > 1 && toks[1].k == token::kind::bare && toks[1].s == c.sub) def = &c;
    }
    if (!known) throw script_error(n, unknown_name(l.keyword));
    size_t first = 2;
    if (def == nullptr) {
        if (plain == nullptr) {
            if (toks.size() < 2) throw script_error(n, l.keyword + " needs one of: " + forms);
            if (toks[1].k == token::kind::bare) {
                const std::string hint = did_you_mean(nearest(toks[1].s, subs));
                if (!hint.empty()) throw script_error(n, "unknown form " + l.keyword + " " + excerpt(toks[1].s) + hint);
            }
            const std::string word = toks[1].k == token::kind::text ? "a string" : excerpt(toks[1].s);
            throw script_error(n, "unknown form of " + l.keyword + ": " + word + "; " + l.keyword + " takes " + forms);
        }
        def = plain;
        first = 1;
    }
    l.command = def;
    const size_t got = toks.size() - first;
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
            l.args.emplace_back(static_cast<int>(static_cast<uint16_t>(v)));
            l.numbers.push_back(static_cast<uint32_t>(v));
            break;
        }
        case command_param::name:
            if (t.k != token::kind::bare) throw script_error(n, what + " is a name");
            check_result_name(t.s, what, n);
            l.words.push_back(t.s);
            break;
        case command_param::file:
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

// Reads a script line by line, no line longer than max_line_bytes.
class line_reader {
public:
    explicit line_reader(std::istream& in) : in_(in), buf_(new char[max_line_bytes + 1]) {}

    // The next line without its end; false at the end of the input (or at
    // a failed read, which the stream's owner reports).
    bool next(std::string_view& line) {
        if (done_) return false;
        in_.getline(buf_.get(), static_cast<std::streamsize>(max_line_bytes + 1));
        const auto got = static_cast<size_t>(in_.gcount());
        if (in_.bad() || (got == 0 && in_.fail())) return false;
        // getline stops short of the limit at a line end or the input's end.
        if (in_.fail() && !in_.eof()) {
            throw script_error(n_ + 1, "a line holds at most " + std::to_string(max_line_bytes) +
                                           " bytes, and this one is longer (a binary file? scripts are text)");
        }
        const bool ended = !in_.eof();   // the line end was taken, and counted
        done_ = !ended;
        ++n_;
        line = std::string_view(buf_.get(), ended ? got - 1 : got);
        return true;
    }
    unsigned number() const { return n_; }

private:
    std::istream& in_;
    std::unique_ptr<char[]> buf_;
    unsigned n_ = 0;
    bool done_ = false;
};

// Calls fn(text, number) for every line; a byte-order mark before the
// first line is skipped.
template <typename F>
unsigned each_line(std::istream& in, F fn) {
    line_reader r(in);
    std::string_view v;
    while (r.next(v)) {
        if (r.number() == 1 && v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
        fn(v, r.number());
    }
    return r.number();
}

} // namespace

std::string command_def::words() const { return sub == nullptr ? name : std::string(name) + " " + sub; }

std::string command_def::param_names() const {
    std::string s;
    for (size_t k = 0; k < params.size(); ++k) {
        const bool opt = k + optional >= params.size();
        s += std::string(k ? " " : "") + (opt ? "[" : "") + params[k].first + (opt ? "]" : "");
    }
    return s;
}

std::string command_def::usage() const { return params.empty() ? words() : words() + " " + param_names(); }

bool parse_line(std::string_view text, unsigned n, script_line& l) {
    l = script_line{};
    const std::vector<token> toks = tokenize(text, n);
    if (toks.empty()) return false;
    if (toks[0].k != token::kind::bare) throw script_error(n, "a line starts with a slot name or a command");
    l.number = n;
    l.keyword = toks[0].s;
    if (const slot_spec* sig = find_slot_spec(l.keyword)) parse_slot(*sig, toks, n, l);
    else parse_command(toks, n, l);
    return true;
}

std::vector<script_line> parse_script(std::istream& in) {
    std::vector<script_line> lines;
    script_line l;
    each_line(in, [&](std::string_view text, unsigned n) {
        if (parse_line(text, n, l)) lines.push_back(std::move(l));
    });
    return lines;
}

unsigned check_script(std::istream& in) {
    script_line l;
    return each_line(in, [&](std::string_view text, unsigned n) { parse_line(text, n, l); });
}

std::string first_script_line(std::istream& in) {
    line_reader r(in);
    std::string_view v;
    return r.next(v) ? std::string(v) : std::string();
}

// ---- reading a script file ----------------------------------------------

class script_file::buffer : public std::streambuf {
public:
    // `start`: where the script begins in a file that can seek (standard
    // input may have been read from already); -1 for one that cannot.
    buffer(int fd, bool own, off_t start) : fd_(fd), own_(own), seekable_(start >= 0), start_(start) {}
    ~buffer() override {
        if (own_) ::close(fd_);
    }
    buffer(const buffer&) = delete;
    buffer& operator=(const buffer&) = delete;

    void rewind() {
        setg(nullptr, nullptr, nullptr);
        if (!seekable_) {
            replay_ = 0;
            return;
        }
        ended_ = false;
        if (error_ == 0 && ::lseek(fd_, start_, SEEK_SET) < 0) error_ = errno;
    }
    int error() const { return error_; }
    bool seekable() const { return seekable_; }
    bool over_limit() const { return over_limit_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (!seekable_ && replay_ < kept_.size()) {
            setg(kept_.data(), kept_.data() + replay_, kept_.data() + kept_.size());
            replay_ = kept_.size();
            return traits_type::to_int_type(*gptr());
        }
        // A terminal gives more after an end of file: the script ends at the first.
        if (ended_ || error_ != 0 || over_limit_) return traits_type::eof();
        size_t at = 0;
        char* into = chunk_;
        if (!seekable_) {
            if (kept_.size() + sizeof chunk_ > max_kept_script_bytes) {
                over_limit_ = true;
                return traits_type::eof();
            }
            // The bytes handed out so far are all used: kept_ may move.
            at = kept_.size();
            kept_.resize(at + sizeof chunk_);
            into = kept_.data() + at;
        }
        ssize_t got;
        do got = ::read(fd_, into, sizeof chunk_);
        while (got < 0 && errno == EINTR);
        if (got < 0) error_ = errno;
        if (got <= 0) {
            ended_ = true;
            if (!seekable_) kept_.resize(at);
            return traits_type::eof();
        }
        if (!seekable_) {
            kept_.resize(at + static_cast<size_t>(got));
            replay_ = kept_.size();
        }
        setg(into, into, into + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    bool own_, seekable_;
    off_t start_;
    bool ended_ = false, over_limit_ = false;
    int error_ = 0;
    std::string kept_;   // all read so far, when the input cannot seek
    size_t replay_ = 0;  // how much of kept_ this pass has handed out
    char chunk_[65536];
};

script_file::script_file(const std::string& path) : path_(path == "-" ? "standard input" : path), in_(nullptr) {
    const bool is_stdin = path == "-";
    const int fd = is_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path_ + ": " + std::strerror(errno));
    struct stat st{};
    const off_t start = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : -1;
    buf_ = std::make_unique<buffer>(fd, !is_stdin, start);
    in_.rdbuf(buf_.get());
}

script_file::~script_file() = default;

bool script_file::is_file() const { return buf_->seekable(); }

void script_file::rewind() {
    buf_->rewind();
    in_.clear();
}

void script_file::check_read() const {
    if (buf_->error() != 0) throw std::runtime_error("cannot read " + path_ + ": " + std::strerror(buf_->error()));
    if (buf_->over_limit()) {
        throw std::runtime_error("cannot read " + path_ + ": a script that cannot be read twice (a pipe, a device) "
                                 "is kept in memory, up to " + std::to_string(max_kept_script_bytes) +
                                 " bytes; give a longer one as a file");
    }
}

// ---- the host command table -------------------------------------------------

const std::vector<command_def>& script_runner::command_table() {
    using P = command_param;
    using R = script_runner;
    static const std::vector<command_def> table = {
        {"expect", "pixel", {{"X", P::u16}, {"Y", P::u16}, {"V", P::level}}, 0, &R::cmd_expect_pixel,
         "Fails unless the visible pixel (X, Y) has value V (0..15); a pixel off the screen is an error.",
         "expect pixel 100 100 15"},
        {"expect", "nonzero", {{"N", P::count}}, 0, &R::cmd_expect_nonzero,
         "Fails unless exactly N visible pixels are not 0.", "expect nonzero 0"},
        {"expect", "result", {{"KEY", P::name}, {"V", P::u16}}, 0, &R::cmd_expect_result,
         "Fails unless the last slot call printed KEY=V (for ptr the segment is compared).",
         "expect result status 0"},
        {"expect", "png", {{"FILE", P::file}}, 0, &R::cmd_expect_png,
         "Fails unless the screen is the picture in FILE, as --png writes it (grey 17 x v), naming how many "
         "pixels differ and their box. A relative FILE lies beside the script.",
         "expect png expected.png"},
        {"print", "pixel", {{"X", P::u16}, {"Y", P::u16}}, 0, &R::cmd_print_pixel,
         "Prints a visible pixel's value: `pixel X Y: V`; a pixel off the screen is an error.", "print pixel 10 20"},
        {"print", "work", {{"OFFSET", P::u16}, {"COUNT", P::u16}}, 0, &R::cmd_print_work,
         "Prints COUNT work-buffer bytes from OFFSET in hex.", "print work 0 16"},
        {"print", "console", {}, 0, &R::cmd_print_console, "Prints what the driver wrote through DOS.",
         "print console"},
        {"print", "text", {}, 0, &R::cmd_print_text, "Prints the board's 80 x 25 text screen.", "print text"},
        {"print", "state", {}, 0, &R::cmd_print_state,
         "Prints the drawing state in one line of key=value: session, work_buffer, window, offset, divisor, "
         "color, mode, plane_mask, position, cursor.",
         "print state"},
        {"png", nullptr, {{"FILE", P::file}}, 0, &R::cmd_png,
         "Writes the visible screen as a greyscale PNG now (grey 17 x v), with the run's --png-scale and --crop. "
         "A relative FILE lies beside the script; only a PNG is written over, never the script itself.",
         "png now.png"},
        {"stats", nullptr, {}, 0, &R::cmd_stats,
         "Prints the board's counters: port reads and writes, bank selections, window bytes.", "stats"},
        {"stats", "reset", {}, 0, &R::cmd_stats_reset, "Sets the board's counters to 0.", "stats reset"},
        {"dos", "alloc", {{"PARAS", P::u16}}, 0, &R::cmd_dos_alloc,
         "Asks DOS for PARAS paragraphs; prints the segment or the error.", "dos alloc 100"},
        {"dos", "free", {{"SEG", P::u16}}, 0, &R::cmd_dos_free,
         "Gives the DOS block at SEG back. The script host's own blocks (its program and the driver's image) "
         "are refused.",
         "dos free 0x2000"},
        {"dos", "largest", {}, 0, &R::cmd_dos_largest, "Prints the largest free DOS block in paragraphs.",
         "dos largest"},
        {"dos", "chain", {}, 0, &R::cmd_dos_chain, "Prints the DOS memory chain.", "dos chain"},
        {"dos", "fail", {{"FUNCTION", P::u8}, {"ERROR", P::u16}, {"COUNT", P::count}}, 1, &R::cmd_dos_fail,
         "Makes the next COUNT (default 1) calls of INT 21h FUNCTION (0..255) fail with ERROR (0..65535).", "dos fail 0x48 8"},
        {"bios", "mode", {{"N", P::u8}}, 0, &R::cmd_bios_mode, "Sets the BIOS video mode N (0..255).", "bios mode 7"},
        {"driver_entry", nullptr, {{"MAGIC", P::word}, {"WORD", P::word}}, 1, &R::cmd_driver_entry,
         "Repeats the handshake with MAGIC (0xA55A quiet, 0xA55B or other values resize the driver's block and "
         "print its notice), WORD at +8 beforehand; prints the block the driver filled.",
         "driver_entry 0xA55A"},
    };
    return table;
}

// ---- running ----------------------------------------------------------------

namespace {

// Drawing calls after which no change is worth a word: the cursor and the
// area restore put back what was there, a clear of a clear screen is normal.
bool should_change(const slot_spec& s) { return s.effect == slot_effect::draws; }

// Calls whose coordinates are world units, clipped by the window (the
// banner and the area restore work in pixels or take nothing).
bool uses_window(const slot_spec& s) { return s.changes_pixels() && !s.params.empty(); }

// An argument word of a slot line by parameter name.
int16_t word_arg(const script_line& l, const char* name) {
    const std::vector<const param_desc*> in = input_params(*l.slot);
    for (size_t i = 0; i < in.size(); ++i) {
        if (std::string_view(in[i]->name) == name) return static_cast<int16_t>(l.args[i].word());
    }
    return 0;
}

const arg* buffer_arg(const script_line& l) {
    for (const arg& a : l.args)
        if (a.type() != arg::kind::word) return &a;
    return nullptr;
}

bool is_relative(const slot_spec& s) { return s.has_param("dx"); }

// Rectangles draw nothing with reversed corners; lines take their points in
// any order.
bool is_rect(const slot_spec& s) { return std::string_view(s.name).ends_with("_rect"); }

// The world box a shape covers, when it is plain to tell.
struct world_box { int32_t x0, y0, x1, y1; };

std::optional<world_box> shape_box(const script_line& l, const driver_state_view& st) {
    auto box = [](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        return world_box{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    };
    const slot_spec& s = *l.slot;
    // Only shapes that lie within their points: a width, a string or a
    // pattern reaches further than the points tell.
    const bool plain = !s.has_param("width") && s.text == text_kind::none;
    if (!s.changes_pixels() || !plain) return std::nullopt;
    if (s.has_param("x1") && s.has_param("y2"))
        return box(word_arg(l, "x1"), word_arg(l, "y1"), word_arg(l, "x2"), word_arg(l, "y2"));
    if (s.has_param("rx")) {
        const int32_t x = is_relative(s) ? st.pos_x + word_arg(l, "dx") : word_arg(l, "x");
        const int32_t y = is_relative(s) ? st.pos_y + word_arg(l, "dy") : word_arg(l, "y");
        const auto rx = static_cast<uint16_t>(word_arg(l, "rx")), ry = static_cast<uint16_t>(word_arg(l, "ry"));
        return box(x - rx, y - ry, x + rx, y + ry);
    }
    if (is_relative(s) && s.params.size() == 2)
        return box(st.pos_x, st.pos_y, st.pos_x + word_arg(l, "dx"), st.pos_y + word_arg(l, "dy"));
    return std::nullopt;
}

// Why a drawing call could change no pixel, when the tool can tell.
std::string why_nothing(const script_line& l, const std::optional<driver_state_view>& st) {
    const slot_spec& s = *l.slot;
    const bool text = s.text != text_kind::none;
    if (st && st->window_reversed()) return "the window is reversed (xmin > xmax or ymin > ymax)";
    if (st && (st->plane_mask & 0x0F) == 0) return "colour " + std::to_string(st->color) + " selects no plane";
    if (s.text == text_kind::cell && st && st->divisor != 1) {
        return "character-cell text draws only at divisor 1, and the divisor is " + std::to_string(st->divisor);
    }
    if (s.text == text_kind::sized && word_arg(l, "size") == 0) return "size 0";
    if (text) {
        const arg* b = buffer_arg(l);
        if (b != nullptr && b->data().empty()) return "the string is empty";
        if (s.has_param("max_index") && word_arg(l, "max_index") < 0) {
            return "a max_index below 0 takes no characters";
        }
    }
    if (s.text == text_kind::cell && st) {
        // A cell string is drawn only where its 8 rows fit in the window.
        const int32_t y = is_relative(s) ? st->pos_y + word_arg(l, "dy") : word_arg(l, "y");
        if (y - 7 < st->win_ymin || y > st->win_ymax) {
            return "cell text draws only where its 8 rows fit in the window: y from " +
                   std::to_string(st->win_ymin + 7) + " to " + std::to_string(st->win_ymax);
        }
    }
    if (s.has_param("rx") && (word_arg(l, "rx") == 0 || word_arg(l, "ry") == 0)) return "a half-extent is 0";
    if (s.has_param("r") && word_arg(l, "r") <= 0) return "the radius is 0 or less";
    if (is_rect(s) && (word_arg(l, "x1") > word_arg(l, "x2") || word_arg(l, "y1") > word_arg(l, "y2"))) {
        return "the corners are reversed (x1 > x2 or y1 > y2)";
    }
    if (s.has_param("count") && word_arg(l, "count") <= 0) return "the count is 0 or less";
    if (s.has_param("rows") && (word_arg(l, "rows") == 0 || word_arg(l, "row_bytes") == 0)) return "size 0";
    if (st) {
        if (const std::optional<world_box> b = shape_box(l, *st)) {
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

void script_runner::run(const std::vector<script_line>& lines) {
    for (const script_line& l : lines) run_line(l);
}

void script_runner::run(std::istream& in, unsigned total_lines) {
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    clock::time_point shown{};
    bool showing = false;
    script_line l;
    each_line(in, [&](std::string_view text, unsigned n) {
        if (parse_line(text, n, l)) run_line(l);
        if (opt_.progress == nullptr) return;
        const clock::time_point now = clock::now();
        if (now - start < std::chrono::duration<double>(opt_.progress_after)) return;
        if (showing && now - shown < std::chrono::milliseconds(500)) return;
        *opt_.progress << "\rvuv: line " << n;
        if (total_lines != 0) *opt_.progress << " of " << total_lines << " (" << (100ull * n / total_lines) << "%)";
        opt_.progress->flush();
        shown = now;
        showing = true;
    });
    if (showing) *opt_.progress << "\r\x1b[K" << std::flush;
}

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
    const slot_spec* found = l.slot != nullptr ? l.slot : find_slot_spec(l.keyword);
    if (found == nullptr) throw script_error(l.number, "unknown slot " + excerpt(l.keyword));
    const slot_spec& sig = *found;
    script_line copy;
    const script_line* line = &l;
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
    if (opt_.warn && state_) st = state_();
    if (opt_.warn) warn_before(*line, st);
    const bool graphics = board.graphics();
    const pc::board_counters before = board.counters();
    call_result r;
    try {
        r = s_.call(sig.number, l.args);
    } catch (...) {
        if (watch) watch_.end_call(board, true);   // stop following the port trace
        throw;
    }
    const uint64_t window_writes = board.counters().window_write_bytes - before.window_write_bytes;
    picture_diff changed;
    if (watch) changed = watch_.end_call(board, window_writes > 0);
    if (opt_.trace == run_options::trace_form::text) trace_text(*line, r, before);
    if (json) trace_json(*line, r, before, changed);
    else if (sig.has_outputs()) out_ << r.format() << "\n";
    if (opt_.warn) warn_after(*line, st, graphics, window_writes, changed);
    last_ = r;
    last_spec_ = &sig;
}

void script_runner::warn(const script_line& l, const std::string& what) {
    if (opt_.warnings == nullptr) return;
    *opt_.warnings << opt_.script_name << ":" << l.number << ": warning: " << what << "\n";
}

void script_runner::warn_before(const script_line& l, const std::optional<driver_state_view>& st) {
    for (const std::string& note : l.notes) warn(l, note);
    const slot_spec& s = *l.slot;
    const arg* buf = buffer_arg(l);
    if (s.has_param("points") && buf != nullptr) {
        const int16_t count = word_arg(l, "count");
        if (count > 0 && buf->data().size() < size_t{4} * static_cast<size_t>(count)) {
            warn(l, "the point list holds " + std::to_string(buf->data().size() / 4) + " points (" +
                        std::to_string(buf->data().size()) + " bytes), fewer than its count " + std::to_string(count));
        }
    }
    if (s.has_param("image") && buf != nullptr) {
        // An image with an orientation is read as its source, which the
        // source extents describe.
        const auto w = [&](const char* n) { return uint32_t{static_cast<uint16_t>(word_arg(l, n))}; };
        const bool turned = (w("orientation") & 0xFF) != 0;
        const uint32_t need = turned ? (w("src_max_y") + 1) * ((w("src_max_x") >> 3) + 1) : w("rows") * w("row_bytes");
        if (buf->data().size() < need) {
            warn(l, "the image buffer holds " + std::to_string(buf->data().size()) + " bytes; " +
                        (turned ? "(src_max_y + 1) x (src_max_x / 8 + 1)" : "rows x row_bytes") + " asks for " +
                        std::to_string(need));
        }
    }
    if (uses_window(s) && st && st->window_initial() && !told_window_) {
        told_window_ = true;
        warn(l, "the window is still at its initial value 0,0..0,0, so only world point (0, 0) can draw; set it "
                "with drv_set_window");
    }
}

void script_runner::warn_after(const script_line& l, const std::optional<driver_state_view>& st, bool graphics,
                               uint64_t window_writes, const picture_diff& changed) {
    const slot_spec& s = *l.slot;
    if (!s.changes_pixels()) return;
    if (!graphics) {
        warn(l, l.keyword + " draws with no open session (drv_open puts the board into graphics)");
        return;
    }
    if (!should_change(s) || changed.differing > 0) return;
    // The escape (an empty string followed by 0xFF) only selects the
    // larger symbols for the next string.
    const arg* buf = buffer_arg(l);
    if (s.text == text_kind::sized && s.param("string")->kind == param_kind::lstr_ptr && buf != nullptr &&
        buf->type() == arg::kind::bytes && buf->data().size() >= 2 && buf->data()[0] == 0 && buf->data()[1] == 0xFF)
        return;
    std::string why = why_nothing(l, st);
    if (why.empty() && window_writes > 0) {
        why = "the pixels it wrote already had these values, or lie beyond the visible screen";
    }
    warn(l, l.keyword + " changed no pixel" + (why.empty() ? "" : ": " + why));
}

void script_runner::trace_text(const script_line& l, const call_result& r, const pc::board_counters& before) {
    std::string args;
    for (const arg& a : l.args) {
        if (!args.empty()) args += ", ";
        if (a.type() == arg::kind::word) {
            args += std::to_string(static_cast<int16_t>(a.word()));
        } else if (a.type() == arg::kind::text) {
            args += "\"";
            for (uint8_t c : a.data()) {
                char b[8];
                if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') args += static_cast<char>(c);
                else { std::snprintf(b, sizeof b, "\\x%02X", c); args += b; }
            }
            args += "\"";
        } else {
            args += "bytes[" + std::to_string(a.data().size()) + "]";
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
    json args = json::object();
    const std::vector<const param_desc*> in = input_params(*l.slot);
    for (size_t i = 0; i < in.size() && i < l.args.size(); ++i) {
        const arg& a = l.args[i];
        if (a.type() == arg::kind::word) args[in[i]->name] = static_cast<int16_t>(a.word());
        else if (a.type() == arg::kind::bytes) args[in[i]->name] = {{"bytes", hex_bytes(a.data())}};
        else args[in[i]->name] = latin1_to_utf8(a.data());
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
    json box = nullptr;
    if (changed.differing > 0) box = {changed.min_x, changed.min_y, changed.max_x, changed.max_y};
    j["changed"] = {{"pixels", changed.differing}, {"box", box}};
    out_ << j.dump() << "\n";
}

uint16_t script_runner::work_segment() {
    call_result r = s_.call("drv_get_work_buffer", {});
    return r.dx;
}

void script_runner::check_on_screen(const script_line& l, uint16_t x, uint16_t y) {
    const pc::vuv_board& b = s_.machine().board;
    if (x >= b.width() || y >= b.height()) {
        throw script_error(l.number, "pixel " + std::to_string(x) + " " + std::to_string(y) +
                                         " is off the screen (" + std::to_string(b.width()) + " x " +
                                         std::to_string(b.height()) + ")");
    }
}

void script_runner::cmd_driver_entry(const script_line& l) {
    const size_t console_before = s_.machine().dos.console().size();
    const uint16_t magic = l.args.at(0).word();
    const uint16_t word8 = l.args.size() > 1 ? l.args[1].word() : 0;
    handshake_result h = s_.handshake(magic, word8);
    out_ << "driver_entry: code=" << h.code << " table=" << hex4(h.table_seg) << ":" << hex4(h.table_off)
         << " colors=" << h.word8 << " paragraphs=" << h.ax << "\n";
    std::string notice = s_.machine().dos.console().substr(console_before);
    while (!notice.empty() && (notice.back() == '\n' || notice.back() == '\r')) notice.pop_back();
    if (!notice.empty()) out_ << "notice: " << notice << "\n";
}

void script_runner::cmd_expect_pixel(const script_line& l) {
    const uint16_t x = l.args[0].word(), y = l.args[1].word(), v = l.args[2].word();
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
    if (count != l.numbers.at(0)) {
        throw script_error(l.number, "expected " + std::to_string(l.numbers.at(0)) + " non-zero pixels, found " +
                                         std::to_string(count));
    }
}

void script_runner::cmd_expect_result(const script_line& l) {
    const std::string& key = l.words.at(0);
    const uint16_t want = l.args.at(0).word();
    if (last_spec_ == nullptr) throw script_error(l.number, "no slot has returned anything yet");
    for (const auto& [name, value] : last_.outputs) {
        if (name != key) continue;
        const uint16_t v = name == "ptr" ? last_.dx : value;
        if (v != want) {
            throw script_error(l.number, "expected " + std::string(last_spec_->name) + " " + key + " to be " +
                                             std::to_string(want) + ", found " + std::to_string(v));
        }
        return;
    }
    throw script_error(l.number, std::string(last_spec_->name) + " gave no " + excerpt(key));
}

std::string script_runner::beside_script(const std::string& file) const {
    if (opt_.base_dir.empty() || opt_.base_dir == "." || file.empty() || file[0] == '/') return file;
    return opt_.base_dir + "/" + file;
}

void script_runner::cmd_expect_png(const script_line& l) {
    const std::string path = beside_script(l.words.at(0));
    const pc::vuv_board& b = s_.machine().board;
    grey_picture screen{b.width(), b.height(), b.picture()};
    for (uint8_t& v : screen.grey) v = static_cast<uint8_t>(17 * v);
    const grey_picture want = read_png(path);
    const picture_diff d = compare_pictures(screen, want);
    if (d.differing != 0 || !d.same_size) {
        throw script_error(l.number, "the screen differs from " + excerpt(l.words[0], 200) + ": " +
                                         describe_diff(d, screen, want));
    }
}

void script_runner::cmd_print_pixel(const script_line& l) {
    const uint16_t x = l.args[0].word(), y = l.args[1].word();
    check_on_screen(l, x, y);
    out_ << "pixel " << x << " " << y << ": " << unsigned{s_.machine().board.pixel(x, y)} << "\n";
}

void script_runner::cmd_print_work(const script_line& l) {
    const uint16_t seg = work_segment();
    if (seg == 0) throw script_error(l.number, "there is no work buffer");
    const uint16_t off = l.args[0].word(), count = l.args[1].word();
    out_ << "work " << off << ":";
    for (uint16_t i = 0; i < count; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", s_.machine().mem.read8(seg, static_cast<uint16_t>(off + i)));
        out_ << " " << b;
    }
    out_ << "\n";
}

void script_runner::cmd_print_console(const script_line&) { out_ << "console: " << s_.machine().dos.console() << "\n"; }

void script_runner::cmd_print_text(const script_line&) { out_ << s_.machine().board.text_screen(); }

void script_runner::cmd_print_state(const script_line& l) {
    const std::optional<driver_state_view> st = state_ ? state_() : std::nullopt;
    if (!st) throw script_error(l.number, "the driver's state cannot be read here");
    out_ << "state: " << format_state(*st) << "\n";
}

void script_runner::cmd_png(const script_line& l) {
    const std::string path = beside_script(l.words.at(0));
    check_png_target(path, opt_.script_path);
    write_png(path, s_.machine().board, opt_.png);
}

void script_runner::cmd_stats(const script_line&) { write_stats(s_.machine().board, out_); }

void script_runner::cmd_stats_reset(const script_line&) { s_.machine().board.reset_counters(); }

void script_runner::cmd_dos_alloc(const script_line& l) {
    const dos_reply r = s_.dos_alloc(l.args[0].word());
    if (!r.ok) out_ << "dos alloc: error=" << r.value << " largest=" << r.largest << "\n";
    else out_ << "dos alloc: segment=0x" << hex4(r.value) << "\n";
}

void script_runner::cmd_dos_free(const script_line& l) {
    const uint16_t seg = l.args[0].word();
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
    const unsigned count = l.numbers.size() > 2 ? l.numbers[2] : 1;
    s_.machine().dos.fail(static_cast<uint8_t>(l.args[0].word()), l.args[1].word(), count);
}

void script_runner::cmd_bios_mode(const script_line& l) {
    pc::int_regs r;
    r.ax = l.args[0].word();   // AH 0: set the mode in AL
    s_.machine().bios.int10(r);
}

void check_png_target(const std::string& path, const std::string& script_path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return;
    const std::string refused = excerpt(path, 200) + " refused: ";
    if (!script_path.empty() && fs::equivalent(path, script_path, ec)) {
        throw std::runtime_error(refused + "it is the script being run");
    }
    if (!fs::is_regular_file(st)) throw std::runtime_error(refused + "it exists and is not a regular file");
    // Only a picture is written over: the eight bytes every PNG starts with.
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    char head[8] = {};
    std::ifstream f(path, std::ios::binary);
    if (!f.read(head, sizeof head) || !std::equal(head, head + 8, signature)) {
        throw std::runtime_error(refused + "the file exists and is not a PNG");
    }
}

void write_pixel_dump(const pc::vuv_board& board, std::ostream& out) {
    const std::vector<uint8_t> pic = board.picture();
    const unsigned w = board.width();
    for (size_t i = 0; i < pic.size(); ++i) {
        if (pic[i] != 0) out << (i % w) << " " << (i / w) << " " << unsigned{pic[i]} << "\n";
    }
}

void write_stats(const pc::vuv_board& board, std::ostream& out) {
    const pc::board_counters& c = board.counters();
    out << "port_reads " << c.port_reads << "\n"
        << "port_writes " << c.port_writes << "\n"
        << "bank_selects " << c.bank_selects << "\n"
        << "window_read_bytes " << c.window_read_bytes << "\n"
        << "window_write_bytes " << c.window_write_bytes << "\n";
}

} // namespace vuv::host
