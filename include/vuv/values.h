// The values a host passes to the driver and gets back from it: slot
// arguments and results, the board's options (and its counters, in
// vuv/counters.h), DOS's blocks and replies, how a picture is written. The
// library's session takes and gives them, and the host and the simulated
// PC inside it use these very types. Only the standard library is needed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vuv/counters.h"

#if defined(__GNUC__)
#define VUV_API __attribute__((visibility("default")))
#else
#define VUV_API
#endif

namespace vuv {

// Every failure the session reports: an unknown slot, a wrong argument, a
// driver that breaks the calling convention, a file that cannot be written.
// It says what kind of failure it is and, for an argument, which parameter.
class VUV_API error : public std::runtime_error {
public:
    enum class kind {
        other,            // a file, an option, a session that was moved from
        unknown_slot,     // no slot of that name or number
        argument_count,   // a call with too few or too many arguments
        argument_type,    // a number where a buffer goes, or a buffer where a number goes
        argument_range,   // a number outside what its parameter takes, a buffer too long
        driver,           // the driver faulted or broke the calling convention
    };
    explicit error(const std::string& what, kind k = kind::other, std::string param = {})
        : std::runtime_error(what), kind_(k), param_(std::move(param)) {}
    explicit error(const char* what) : error(std::string(what)) {}
    kind type() const { return kind_; }
    // The parameter at fault ("x2", "string"), empty when it is no one parameter's.
    const std::string& param() const { return param_; }

private:
    kind kind_;
    std::string param_;
};

// "argument_range", as the Python module names the kinds too.
inline const char* kind_name(error::kind k) {
    switch (k) {
    case error::kind::other: return "other";
    case error::kind::unknown_slot: return "unknown_slot";
    case error::kind::argument_count: return "argument_count";
    case error::kind::argument_type: return "argument_type";
    case error::kind::argument_range: return "argument_range";
    case error::kind::driver: return "driver";
    }
    return "other";
}

// What the board's ZOZAVEV$ device reports, and how it misbehaves on demand.
struct VUV_API board_options {
    uint16_t width = 1600;
    uint16_t height = 1280;
    uint16_t planes = 4;
    uint16_t version = 0x0300;
    bool refuses_read = false;   // its control read ends with an error status
    uint16_t sends = 36;         // bytes of its 36-byte record it actually sends

    // "WxHxP" or "WxHxP@VERSION" (numbers decimal or 0x hex), read as `vuv
    // run --board` reads it. Throws vuv::error for anything else.
    static board_options parse(const std::string& text);
};

// One argument of a slot call: a number, or a buffer the host places in
// its own memory and passes by far pointer.
class VUV_API arg {
public:
    enum class kind { word, bytes, text };

    // A number, -32768 to 65535 (negative numbers are two's complement
    // words). Anything outside is refused when the call is made.
    arg(int v) : kind_(kind::word), number_(v) {}              // NOLINT(implicit)
    arg(long v) : kind_(kind::word), number_(v) {}             // NOLINT(implicit)
    arg(long long v) : kind_(kind::word), number_(v) {}        // NOLINT(implicit)
    arg(unsigned v) : kind_(kind::word), number_(v) {}         // NOLINT(implicit)
    arg(unsigned long v) : kind_(kind::word), number_(static_cast<long long>(v)) {}   // NOLINT(implicit)
    // Text: the host adds the length byte or the NUL, whichever the slot's
    // parameter takes. The bytes are passed as they are (the driver's fonts
    // cover printable ASCII).
    arg(const char* s) : arg(text(s)) {}                       // NOLINT(implicit)
    arg(const std::string& s) : arg(text(s)) {}                // NOLINT(implicit)

    static arg text(std::string s) { return arg(kind::text, {s.begin(), s.end()}); }
    // Exactly these bytes, nothing added (a point list, an image, or a
    // string whose length byte or NUL the caller supplies).
    static arg bytes(std::vector<uint8_t> b) { return arg(kind::bytes, std::move(b)); }
    // 16-bit little-endian words, each -32768 to 65535; throws vuv::error
    // for one outside.
    static arg words(const std::vector<long long>& w) {
        std::vector<uint8_t> b;
        b.reserve(2 * w.size());
        for (long long v : w) {
            if (v < -32768 || v > 65535) {
                throw error("a word of a word list: " + std::to_string(v) + " is outside -32768..65535");
            }
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(static_cast<unsigned long long>(v) >> 8));
        }
        return bytes(std::move(b));
    }

    kind type() const { return kind_; }
    long long number() const { return number_; }
    // The number as the 16-bit word pushed.
    uint16_t word() const { return static_cast<uint16_t>(number_); }
    const std::vector<uint8_t>& data() const { return data_; }

private:
    arg(kind k, std::vector<uint8_t> d) : kind_(k), data_(std::move(d)) {}
    kind kind_;
    long long number_ = 0;
    std::vector<uint8_t> data_;
};

// `v` as `digits` upper-case hex digits, no prefix ("8F3A"): how every
// number the tools print in hex is written.
inline std::string hex(unsigned long v, int digits) {
    static const char names[] = "0123456789ABCDEF";
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = names[v & 15];
    return s;
}

// What a slot call gave back.
struct VUV_API call_result {
    std::string slot;
    uint16_t ax = 0, dx = 0;
    // What the driver wrote through the output pointers and what the slot
    // returns in registers, by name, in a reading order: "status", "buffer",
    // "max_x", "max_y", "offset", "segment", "pitch"; "color" (AL),
    // "divisor" (AX), "ptr" (the offset; DX holds the segment).
    std::vector<std::pair<std::string, uint16_t>> outputs;

    bool has(const std::string& name) const {
        for (const auto& o : outputs) if (o.first == name) return true;
        return false;
    }
    // Throws vuv::error when the call gave no such value.
    uint16_t get(const std::string& name) const {
        for (const auto& o : outputs) if (o.first == name) return o.second;
        throw error(slot + " gave no " + name);
    }
    // One line as `vuv run` prints it: "drv_open: status=0 buffer=0x8F3A";
    // a far pointer the slot returns as "ptr=SEGMENT:OFFSET".
    std::string format() const {
        const auto hex4 = [](unsigned v) { return hex(v & 0xFFFFu, 4); };
        std::string s = slot + ":";
        for (const auto& [k, v] : outputs) {
            s += " " + k + "=";
            if (k == "buffer" || k == "segment") s += "0x" + hex4(v);
            else if (k == "ptr") s += hex4(dx) + ":" + hex4(ax);
            else s += std::to_string(v);
        }
        return s;
    }
};

struct handshake_result {
    uint16_t code = 0;           // driver kind (13)
    uint16_t table_seg = 0;      // the dispatch table
    uint16_t table_off = 0;
    uint16_t colors = 0;         // word 8 of the block after the call
    uint16_t paragraphs = 0;     // AX: paragraphs the driver keeps resident
    std::string notice;          // what the driver printed, if anything
};

// One block of the DOS memory chain.
struct dos_block {
    uint16_t mcb = 0;        // segment of its control block
    char signature = 'Z';    // 'M', or 'Z' for the last
    uint16_t owner = 0;      // 0 when free
    uint16_t paragraphs = 0;
};

// The result of a DOS service called as the host: carry clear, or the error.
struct dos_reply {
    bool ok = false;
    uint16_t value = 0;      // the segment allocated, or the error code
    uint16_t largest = 0;    // allocation refused for want of memory (8): the largest block
};

// How a PNG is written: a part of the screen (all of it when the crop is
// 0 x 0), every pixel as scale x scale pixels.
struct png_options {
    unsigned scale = 1;
    unsigned crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;
};

} // namespace vuv
