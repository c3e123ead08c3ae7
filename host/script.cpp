#include "host/script.h"

#include <png.h>

#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

namespace vuv::host {

namespace {

struct token {
    enum class kind { bare, number, text, bytes } k;
    std::string s;
    std::vector<uint8_t> data;
    uint16_t value = 0;
    uint32_t big = 0;
};

bool parse_number(const std::string& s, uint16_t& out, uint32_t* big = nullptr) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
    if (i >= s.size()) return false;
    int base = 10;
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { base = 16; i += 2; }
    unsigned long long v = 0;
    for (; i < s.size(); ++i) {
        int d;
        const char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = (v * base + d) & 0xFFFFFFFFull;
    }
    if (neg) v = (0x100000000ull - v) & 0xFFFFFFFFull;
    out = static_cast<uint16_t>(v);
    if (big != nullptr) *big = static_cast<uint32_t>(v);
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<token> tokenize(const std::string& line, unsigned n) {
    std::vector<token> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        if (c == '#') break;
        if (c == '"') {
            token t{token::kind::text, {}, {}, 0};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char ch = line[i++];
                if (ch == '"') { closed = true; break; }
                if (ch != '\\') { t.data.push_back(static_cast<uint8_t>(ch)); continue; }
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
                default: throw script_error(n, std::string("unknown escape \\") + e);
                }
            }
            if (!closed) throw script_error(n, "unterminated string");
            out.push_back(std::move(t));
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '(' && line[j] != '#') ++j;
        std::string word = line.substr(i, j - i);
        if (j < line.size() && line[j] == '(') {
            if (word != "bytes" && word != "words") throw script_error(n, "unknown buffer literal " + word + "(...)");
            const size_t close = line.find(')', j);
            if (close == std::string::npos) throw script_error(n, word + "( without )");
            std::istringstream items(line.substr(j + 1, close - j - 1));
            token t{token::kind::bytes, word, {}, 0};
            std::string item;
            while (items >> item) {
                uint16_t v;
                if (word == "bytes") {
                    if (item.size() > 2 || hex_digit(item[0]) < 0 || (item.size() == 2 && hex_digit(item[1]) < 0)) {
                        throw script_error(n, "bytes() takes hex bytes, not " + item);
                    }
                    v = static_cast<uint16_t>(std::stoul(item, nullptr, 16));
                    t.data.push_back(static_cast<uint8_t>(v));
                } else {
                    if (!parse_number(item, v)) throw script_error(n, "words() takes numbers, not " + item);
                    t.data.push_back(static_cast<uint8_t>(v));
                    t.data.push_back(static_cast<uint8_t>(v >> 8));
                }
            }
            out.push_back(std::move(t));
            i = close + 1;
            continue;
        }
        token t{token::kind::bare, word, {}, 0};
        if (parse_number(word, t.value, &t.big)) t.k = token::kind::number;
        out.push_back(std::move(t));
        i = j;
    }
    return out;
}

struct command_shape {
    const char* name;
    const char* sub;        // second word or nullptr
    unsigned min_numbers, max_numbers;
    bool file_argument;     // takes one bare/string file name instead
};

const command_shape commands[] = {
    {"expect", "pixel", 3, 3, false},
    {"expect", "nonzero", 1, 1, false},
    {"expect", "result", 2, 2, false},
    {"print", "pixel", 2, 2, false},
    {"print", "work", 2, 2, false},
    {"print", "console", 0, 0, false},
    {"print", "text", 0, 0, false},
    {"png", nullptr, 0, 0, true},
    {"stats", nullptr, 0, 0, false},
    {"stats", "reset", 0, 0, false},
    {"dos", "alloc", 1, 1, false},
    {"dos", "free", 1, 1, false},
    {"dos", "largest", 0, 0, false},
    {"dos", "chain", 0, 0, false},
    {"dos", "fail", 2, 3, false},
    {"bios", "mode", 1, 1, false},
    {"driver_entry", nullptr, 1, 2, false},
};

std::string hex4(uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v);
    return b;
}

uint16_t number_of(const script_line& l, size_t i) { return l.args.at(i).value; }

} // namespace

std::vector<script_line> parse_script(std::istream& in) {
    std::vector<script_line> lines;
    std::string text;
    unsigned n = 0;
    while (std::getline(in, text)) {
        ++n;
        std::vector<token> toks = tokenize(text, n);
        if (toks.empty()) continue;
        if (toks[0].k != token::kind::bare) throw script_error(n, "a line starts with a slot name or a command");
        script_line l;
        l.number = n;
        l.keyword = toks[0].s;
        if (const slot_spec* sig = find_slot_spec(l.keyword)) {
            l.is_slot = true;
            std::vector<const param_desc*> inputs;
            for (const param_desc& p : sig->params) {
                if (p.kind == param_kind::word || p.kind == param_kind::lstr_ptr ||
                    p.kind == param_kind::cstr_ptr || p.kind == param_kind::data_ptr)
                    inputs.push_back(&p);
            }
            if (toks.size() - 1 != inputs.size()) {
                throw script_error(n, l.keyword + " takes " + std::to_string(inputs.size()) + " argument" +
                                          (inputs.size() == 1 ? "" : "s") + ", got " +
                                          std::to_string(toks.size() - 1));
            }
            for (size_t i = 0; i < inputs.size(); ++i) {
                const token& t = toks[i + 1];
                const bool wants_word = inputs[i]->kind == param_kind::word;
                if (wants_word) {
                    if (t.k != token::kind::number) {
                        throw script_error(n, std::string("argument ") + inputs[i]->name + " of " + l.keyword +
                                                  " must be a number, not " + (t.s.empty() ? "a buffer" : t.s));
                    }
                    l.args.emplace_back(t.value);
                } else if (t.k == token::kind::text) {
                    l.args.push_back(arg::text(std::string(t.data.begin(), t.data.end())));
                } else if (t.k == token::kind::bytes) {
                    l.args.push_back(arg::bytes(t.data));
                } else {
                    throw script_error(n, std::string("argument ") + inputs[i]->name + " of " + l.keyword +
                                              " is a buffer: \"text\", bytes(..) or words(..)");
                }
            }
            lines.push_back(std::move(l));
            continue;
        }
        // Host command.
        size_t first_arg = 1;
        const command_shape* shape = nullptr;
        for (const command_shape& c : commands) {
            if (l.keyword != c.name) continue;
            if (c.sub == nullptr) {
                if (shape == nullptr) shape = &c;
                continue;
            }
            if (toks.size() > 1 && toks[1].k == token::kind::bare && toks[1].s == c.sub) {
                shape = &c;
                first_arg = 2;
                break;
            }
        }
        if (shape == nullptr) {
            bool known = false;
            for (const command_shape& c : commands) known = known || l.keyword == c.name;
            if (known) throw script_error(n, "unknown form of " + l.keyword);
            throw script_error(n, "unknown slot or command " + l.keyword);
        }
        if (shape->sub != nullptr) l.words.push_back(shape->sub);
        if (shape->file_argument) {
            if (toks.size() != 2 || (toks[1].k != token::kind::bare && toks[1].k != token::kind::text)) {
                throw script_error(n, l.keyword + " takes one file name");
            }
            l.words.push_back(toks[1].k == token::kind::text ? std::string(toks[1].data.begin(), toks[1].data.end())
                                                              : toks[1].s);
        } else if (l.keyword == "expect" && shape->sub != nullptr && std::string(shape->sub) == "result") {
            if (toks.size() != 4 || toks[2].k != token::kind::bare || toks[3].k != token::kind::number) {
                throw script_error(n, "expect result takes a name and a number");
            }
            l.words.push_back(toks[2].s);
            l.args.emplace_back(toks[3].value);
            l.numbers.push_back(toks[3].big);
        } else {
            const size_t count = toks.size() - first_arg;
            if (count < shape->min_numbers || count > shape->max_numbers) {
                throw script_error(n, "wrong number of arguments for " + l.keyword +
                                          (shape->sub ? std::string(" ") + shape->sub : std::string()));
            }
            for (size_t i = first_arg; i < toks.size(); ++i) {
                if (toks[i].k != token::kind::number) throw script_error(n, "expected a number, not " + toks[i].s);
                l.args.emplace_back(toks[i].value);
                l.numbers.push_back(toks[i].big);
            }
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

void script_runner::run(const std::vector<script_line>& lines) {
    for (const script_line& l : lines) run_line(l);
}

void script_runner::run_line(const script_line& l) {
    try {
        if (l.is_slot) {
            const slot_spec* sig = find_slot_spec(l.keyword);
            const pc::board_counters before = s_.machine().board.counters();
            call_result r = s_.call(sig->number, l.args);
            if (trace_) trace_call(l, *sig, r, before);
            if (sig->has_outputs()) out_ << r.format(*sig) << "\n";
            last_ = r;
            last_spec_ = sig;
            return;
        }
        host_command(l);
    } catch (const script_error&) {
        throw;
    } catch (const std::exception& e) {
        throw script_error(l.number, e.what());
    }
}

void script_runner::trace_call(const script_line& l, const slot_spec& sig, const call_result& r,
                               const pc::board_counters& before) {
    std::string args;
    for (const arg& a : l.args) {
        if (!args.empty()) args += ", ";
        if (a.t == arg::type::word) {
            args += std::to_string(static_cast<int16_t>(a.value));
        } else if (a.t == arg::type::lstr || a.t == arg::type::cstr) {
            args += "\"";
            for (uint8_t c : a.data) {
                char b[8];
                if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') args += static_cast<char>(c);
                else { std::snprintf(b, sizeof b, "\\x%02X", c); args += b; }
            }
            args += "\"";
        } else {
            args += "bytes[" + std::to_string(a.data.size()) + "]";
        }
    }
    const pc::board_counters& now = s_.machine().board.counters();
    out_ << "trace: " << sig.name << "(" << args << ") ax=0x" << hex4(r.ax) << " dx=0x" << hex4(r.dx)
         << " removed=" << s_.machine().cpu.last_bytes_removed() << " ports=" << (now.port_reads - before.port_reads)
         << "r/" << (now.port_writes - before.port_writes) << "w banks=" << (now.bank_selects - before.bank_selects)
         << " window=" << (now.window_read_bytes - before.window_read_bytes) << "r/"
         << (now.window_write_bytes - before.window_write_bytes) << "w\n";
}

uint16_t script_runner::work_segment() {
    call_result r = s_.call("drv_get_work_buffer", {});
    return r.dx;
}

void script_runner::handshake(const script_line& l) {
    const size_t console_before = s_.machine().dos.console().size();
    const uint16_t magic = number_of(l, 0);
    const uint16_t word8 = l.args.size() > 1 ? number_of(l, 1) : 0;
    handshake_result h = s_.handshake(magic, word8);
    out_ << "driver_entry: code=" << h.code << " table=" << hex4(h.table_seg) << ":" << hex4(h.table_off)
         << " colors=" << h.word8 << " paragraphs=" << h.ax << "\n";
    std::string notice = s_.machine().dos.console().substr(console_before);
    while (!notice.empty() && (notice.back() == '\n' || notice.back() == '\r')) notice.pop_back();
    if (!notice.empty()) out_ << "notice: " << notice << "\n";
}

void script_runner::host_command(const script_line& l) {
    pc::machine& m = s_.machine();
    const std::string& k = l.keyword;
    const std::string sub = l.words.empty() ? std::string() : l.words[0];
    if (k == "driver_entry") return handshake(l);
    if (k == "expect" && sub == "pixel") {
        const uint16_t x = number_of(l, 0), y = number_of(l, 1), v = number_of(l, 2);
        const unsigned got = m.board.pixel(x, y);
        if (got != v) {
            throw script_error(l.number, "expected pixel " + std::to_string(x) + " " + std::to_string(y) + " to be " +
                                             std::to_string(v) + ", found " + std::to_string(got));
        }
        return;
    }
    if (k == "expect" && sub == "nonzero") {
        unsigned count = 0;
        for (uint8_t v : m.board.picture()) count += v != 0;
        if (count != l.numbers.at(0)) {
            throw script_error(l.number, "expected " + std::to_string(l.numbers.at(0)) + " non-zero pixels, found " +
                                             std::to_string(count));
        }
        return;
    }
    if (k == "expect" && sub == "result") {
        const std::string& key = l.words.at(1);
        if (last_spec_ == nullptr) throw script_error(l.number, "no slot has returned anything yet");
        for (const auto& [name, value] : last_.outputs) {
            if (name != key) continue;
            const uint16_t v = name == "ptr" ? last_.dx : value;
            if (v != number_of(l, 0)) {
                throw script_error(l.number, "expected " + std::string(last_spec_->name) + " " + key + " to be " +
                                                 std::to_string(number_of(l, 0)) + ", found " + std::to_string(v));
            }
            return;
        }
        throw script_error(l.number, std::string(last_spec_->name) + " gave no " + key);
    }
    if (k == "print" && sub == "pixel") {
        out_ << "pixel " << number_of(l, 0) << " " << number_of(l, 1) << ": "
             << unsigned{m.board.pixel(number_of(l, 0), number_of(l, 1))} << "\n";
        return;
    }
    if (k == "print" && sub == "work") {
        const uint16_t seg = work_segment();
        if (seg == 0) throw script_error(l.number, "there is no work buffer");
        const uint16_t off = number_of(l, 0), count = number_of(l, 1);
        out_ << "work " << off << ":";
        for (uint16_t i = 0; i < count; ++i) {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", m.mem.read8(seg, static_cast<uint16_t>(off + i)));
            out_ << " " << b;
        }
        out_ << "\n";
        return;
    }
    if (k == "print" && sub == "console") {
        out_ << "console: " << m.dos.console() << "\n";
        return;
    }
    if (k == "print" && sub == "text") {
        out_ << m.board.text_screen();
        return;
    }
    if (k == "png") return write_png(m.board, l.words.at(0));
    if (k == "stats" && sub == "reset") return m.board.reset_counters();
    if (k == "stats") return write_stats(m.board, out_);
    if (k == "dos") {
        pc::int_regs r;
        if (sub == "alloc") {
            r.ax = 0x4800;
            r.bx = number_of(l, 0);
            m.dos.int21(r);
            if (r.carry) out_ << "dos alloc: error=" << r.ax << " largest=" << r.bx << "\n";
            else out_ << "dos alloc: segment=0x" << hex4(r.ax) << "\n";
        } else if (sub == "free") {
            r.ax = 0x4900;
            r.es = number_of(l, 0);
            m.dos.int21(r);
            if (r.carry) out_ << "dos free: error=" << r.ax << "\n";
            else out_ << "dos free: ok\n";
        } else if (sub == "largest") {
            r.ax = 0x4800;
            r.bx = 0xFFFF;
            m.dos.int21(r);
            out_ << "dos largest: paragraphs=" << r.bx << "\n";
        } else if (sub == "chain") {
            out_ << "dos chain: " << m.dos.chain_summary() << "\n";
        } else if (sub == "fail") {
            const unsigned count = l.args.size() > 2 ? number_of(l, 2) : 1;
            m.dos.fail(static_cast<uint8_t>(number_of(l, 0)), number_of(l, 1), count);
        }
        return;
    }
    if (k == "bios" && sub == "mode") {
        pc::int_regs r;
        r.ax = static_cast<uint16_t>(number_of(l, 0) & 0xFF);
        m.bios.int10(r);
        return;
    }
    throw script_error(l.number, "unknown command " + k);
}

void write_png(const pc::vuv_board& board, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed writing " + path);
    }
    const unsigned w = board.width(), h = board.height();
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> pic = board.picture();
    for (uint8_t& v : pic) v = static_cast<uint8_t>(17 * v);
    for (unsigned y = 0; y < h; ++y) png_write_row(png, pic.data() + size_t{y} * w);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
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
