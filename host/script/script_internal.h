// What the parts of the script host share: reading a script line by line,
// and the one note the parser gives a line.
#pragma once
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/script.h"

namespace vuv::host {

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

// What --warn says of a text literal that holds bytes from 0x80 written as
// themselves. The parser gives it, and a checked line's record keeps only
// that it was given.
std::string non_ascii_note(const std::vector<uint8_t>& text);

} // namespace vuv::host
