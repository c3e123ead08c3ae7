// Reading a script: a file's first line and the whole of it once for each
// pass, or a pipe's lines one at a time as they arrive and run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "host/script/script_internal.h"

namespace vuv::host {

std::string first_script_line(std::istream& in) {
    line_reader r(in);
    std::string_view v;
    return r.next(v) ? std::string(v) : std::string();
}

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
        if (!seekable_) throw std::logic_error("a script that cannot seek is read once");
        setg(nullptr, nullptr, nullptr);
        ended_ = false;
        if (error_ == 0 && ::lseek(fd_, start_, SEEK_SET) < 0) error_ = errno;
    }
    int error() const { return error_; }
    bool seekable() const { return seekable_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // A terminal gives more after an end of file: the script ends at the first.
        if (ended_ || error_ != 0) return traits_type::eof();
        // A pipe or a terminal answers with what it has, a line as it is
        // typed, so each line is read as soon as it arrives.
        ssize_t got;
        do got = ::read(fd_, chunk_, sizeof chunk_);
        while (got < 0 && errno == EINTR);
        if (got < 0) error_ = errno;
        if (got <= 0) {
            ended_ = true;
            return traits_type::eof();
        }
        setg(chunk_, chunk_, chunk_ + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    bool own_, seekable_;
    off_t start_;
    bool ended_ = false;
    int error_ = 0;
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
}

class line_source::reader : public line_reader {
public:
    using line_reader::line_reader;
};

line_source::line_source(std::istream& in) : r_(std::make_unique<reader>(in)) {}
line_source::~line_source() = default;

bool line_source::next(std::string& line) {
    if (stopped_) return false;
    std::string_view v;
    try {
        if (!r_->next(v)) return false;
    } catch (const script_error&) {
        stopped_ = true;
        throw;
    }
    line.assign(v);
    return true;
}

// Runs lines one at a time as `next` gives them, each parsed and run before
// the next is read: a bad or failed line is reported on standard error
// ("NAME:LINE: message") and the rest still run. `special`, when given,
// takes a line first and returns true for one it handled itself. Returns
// false if any line failed.
bool run_each_line(script_runner& runner, const std::string& name,
                   const std::function<bool(std::string& line)>& next,
                   const std::function<bool(const std::string& line)>& special) {
    bool all_ran = true;
    script_line l;
    std::string text;
    for (unsigned n = 1; next(text); ++n) {
        std::string_view v = text;
        if (n == 1 && v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
        try {
            if (special && special(std::string(v))) continue;
            if (!parse_line(v, n, l)) continue;
            runner.run_line(l);
        } catch (const script_error& e) {
            std::cout.flush();
            std::cerr << name << ":" << n << ": " << e.what() << "\n";
            all_ran = false;
        } catch (const std::exception& e) {
            std::cout.flush();
            std::cerr << name << ":" << n << ": " << e.what() << "\n";
            all_ran = false;
        }
        std::cout.flush();
    }
    return all_ran;
}


} // namespace vuv::host
