// The host side of a driver session: loads the image into a DOS block it
// owns, performs the handshake with a parameter block in its own memory,
// and far-calls slots through the dispatch table with the stack convention.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "host/image_loader.h"
#include "host/slot_catalogue.h"
#include "pc/machine.h"
#include "vuv/values.h"

namespace vuv::host {

struct far_addr {
    uint16_t off = 0;
    uint16_t seg = 0;
};

// One argument as a caller gives it (a word, text, or the bytes of a
// buffer the host places in its memory and passes by far pointer) and
// what a call gives back: the library's own types.
using arg = vuv::arg;
using call_result = vuv::call_result;

struct handshake_result {
    uint16_t ax = 0;           // resident_paragraphs
    uint16_t code = 0;         // +0
    uint16_t table_off = 0;    // +2
    uint16_t table_seg = 0;    // +4
    uint16_t word8 = 0;        // +8 after the call
};

// What the host refuses or fails at. An argument it refuses says what kind
// of fault that is and names the parameter, as the library reports them.
class host_error : public vuv::error {
public:
    using vuv::error::error;
};

// What DOS answered to a memory call (INT 21h).
using dos_reply = vuv::dos_reply;

// A linear [begin, end) range of host memory.
using host_range = std::pair<uint32_t, uint32_t>;

// Sees every slot call the host makes, with the host bytes the call may
// write (its output pointers) and those it may read (the buffers passed).
class call_observer {
public:
    virtual ~call_observer() = default;
    virtual void before_call(unsigned slot, const std::vector<host_range>& outputs,
                             const std::vector<host_range>& inputs) = 0;
    virtual void after_call(unsigned slot) = 0;
};

// The most bytes one buffer may hold: what the host can place in its
// buffer segment for one call.
constexpr size_t max_buffer_bytes = 0xFFE0;

// Throws host_error (argument_count, argument_type or argument_range, with
// the parameter) for arguments the host refuses before it places anything:
// session::call's own check, for a caller that must know before the call.
void check_args(const slot_signature& sig, const std::vector<arg>& args);

class session {
public:
    static constexpr uint16_t host_paragraphs = 0x1800;   // stack, block, buffers
    static constexpr uint16_t stack_top = 0x1000;          // SP at start (stack below)

    // Loads `image` (an MZ file) into a DOS block of the host's own.
    session(pc::machine& m, const std::vector<uint8_t>& image);
    explicit session(pc::machine& m);   // the image this build makes

    pc::machine& machine() { return m_; }
    const loaded_image& image() const { return image_; }
    uint16_t host_seg() const { return host_seg_; }

    handshake_result handshake(uint16_t magic = 0xA55A, uint16_t word8 = 0);

    // Far call through the table the handshake returned. Throws host_error
    // for an unknown slot, a wrong argument count or kind; pc::call_error
    // when the driver breaks the calling convention or the slot is not
    // built. The buffers of a call are the host's again when it returns or
    // throws.
    call_result call(const std::string& name, const std::vector<arg>& args);
    call_result call(unsigned slot, const std::vector<arg>& args);
    // Raw call: exactly these words pushed in this order.
    call_result call_raw(unsigned slot, const std::vector<uint16_t>& words);

    // Host buffers in simulated memory (freed by reset_buffers()).
    far_addr put_buffer(const std::vector<uint8_t>& bytes);
    far_addr alloc_buffer(uint16_t size);
    void reset_buffers();
    std::vector<uint8_t> read_bytes(far_addr p, uint16_t n);
    uint16_t read_word(far_addr p);

    bool handshake_done() const { return table_seg_ != 0; }

    // The host's own DOS memory calls (INT 21h 48h, 49h; 48h with BX=FFFF).
    dos_reply dos_alloc(uint16_t paragraphs);
    dos_reply dos_free(uint16_t segment);
    uint16_t dos_largest();

    void set_observer(call_observer* o) { observer_ = o; }

private:
    pc::machine& m_;
    loaded_image image_;
    uint16_t host_seg_ = 0;
    uint16_t table_seg_ = 0, table_off_ = 0;
    uint16_t buffer_next_ = 0;
    call_observer* observer_ = nullptr;
    std::vector<host_range> pending_outputs_;
    std::vector<host_range> pending_inputs_;
    std::vector<uint16_t> call_words_;
};

} // namespace vuv::host
