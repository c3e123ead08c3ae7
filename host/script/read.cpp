// Reading a script file: its first line, and the whole of it once for each
// pass (from the file again, or from what was kept of a pipe).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

} // namespace vuv::host
