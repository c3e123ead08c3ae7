// The native runtime's write guard. The runtime runs every call under it
// while it is on, and the door (hw_native.cpp) asks it about each access.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "pc/memory.h"

namespace vuv::native {

// Where a slot may write: the board's window (while a session shows the
// planes there), the DOS blocks the driver has allocated, its static data,
// and exactly the host bytes its output pointers name. It may read those
// and the host buffers passed to it. Anything else is a finding, and the
// access is not carried out.
struct write_finding {
    int slot;              // -1 for the handshake
    uint32_t address;      // linear
    uint8_t value;
    bool read = false;     // a read outside what the call may read
};

class write_guard {
public:
    write_guard();

    void enable(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // [begin, end) linear ranges the next call may write besides its own.
    void set_call_outputs(std::vector<std::pair<uint32_t, uint32_t>> ranges);
    // [begin, end) ranges of host buffers the next call may read.
    void set_call_inputs(std::vector<std::pair<uint32_t, uint32_t>> ranges);
    // The driver's own static data (its data segment in the image).
    void set_static_data(uint32_t begin, uint32_t end);
    void note_block(uint16_t seg, uint16_t paragraphs);
    void drop_block(uint16_t seg);
    // One bit per byte of the megabyte, kept up to date as the ranges
    // change, so that a check costs a shift and a mask.
    bool allowed(uint32_t lin) const { return bit(write_bits_, lin); }
    bool readable(uint32_t lin) const { return bit(read_bits_, lin); }
    // Blocks the driver holds now (segment, paragraphs).
    const std::vector<std::pair<uint16_t, uint16_t>>& blocks() const { return blocks_; }

    // A window write while no session shows the planes there lands in the
    // host's text screen: a finding unless the board shows the planes now
    // or the call may write the text screen (door_context::may_write_text).
    // On unless a test turns it off.
    void set_text_window_writes_are_findings(bool on) { text_window_rule_ = on; }
    bool text_window_writes_are_findings() const { return text_window_rule_; }

    std::vector<write_finding> findings;

private:
    using range = std::pair<uint32_t, uint32_t>;
    static bool bit(const std::vector<uint64_t>& bits, uint32_t lin) {
        lin &= pc::memory::size - 1;
        return ((bits[lin >> 6] >> (lin & 63)) & 1u) != 0;
    }
    // Recomputes the bits of [begin, end) from the ranges held now.
    void refresh(range r);
    void mark(range r, bool write);

    bool enabled_ = false;
    bool text_window_rule_ = true;
    std::vector<range> outputs_;
    std::vector<range> inputs_;
    std::vector<std::pair<uint16_t, uint16_t>> blocks_;
    range static_{0, 0};
    std::vector<uint64_t> write_bits_, read_bits_;
};

} // namespace vuv::native
