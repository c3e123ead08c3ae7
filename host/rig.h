// One whole setup a host drives: the PC, the CPU that carries the calls
// (the native build behind the image's gates, or the genuine image on the
// emulated 386), the host session with the image loaded, and the
// handshake. `vuv run`, `vuv plot`, the C++ and Python APIs, the
// benchmarks and the test fixtures all build one, so that a machine means
// the same thing wherever it is made.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "host/driver_state.h"
#include "host/session.h"
#include "host/guard_feed.h"
#include "native/runtime.h"
#include "pc/machine.h"

namespace vuv::host {

struct machine_options;

struct rig_options {
    pc::machine_config config;    // the board, the BIOS mode, the CPU
    // The MZ file to load; empty for the image the CPU runs by default
    // (default_image()).
    std::vector<uint8_t> image;
    // The handshake (magic 0xA55A) as soon as the image is loaded.
    bool handshake = true;
    // The native write guard on from the start, told each call's host bytes
    // by the session (see guard_on()).
    bool guard = false;
    // DOS and the BIOS scramble the registers they leave undefined, so that
    // a driver leaning on them shows it.
    bool strict = false;
};

// The machine options of a command line: its machine and its image.
rig_options rig_options_of(const machine_options& o);

class rig {
public:
    // Throws what loading the image or the handshake throws
    // (host::image_error, pc::cpu_fault, ...).
    explicit rig(const rig_options& o = {});
    rig(const rig&) = delete;
    rig& operator=(const rig&) = delete;

    pc::machine& machine() { return m_; }
    const pc::machine& machine() const { return m_; }
    host::session& session() { return s_; }
    const host::session& session() const { return s_; }
    native::runtime& runtime() { return rt_; }
    pc::cpu& cpu() { return m_.cpu; }
    pc::cpu_kind cpu_kind() const { return m_.cpu.kind(); }
    // The emulated 386 when the rig runs one, else null.
    pc::x86_cpu* x86() { return m_.x86(); }

    // The handshake as the host makes it when the rig is built.
    handshake_result handshake(uint16_t magic = 0xA55A, uint16_t word8 = 0) { return s_.handshake(magic, word8); }

    // Turns the native write guard on: from now on the driver may write
    // only the window while a session shows the planes there, its data, the
    // DOS blocks it takes and each call's output bytes. Throws
    // std::runtime_error on the emulated 386, whose code the native guard
    // does not see.
    void guard_on();

    // The drawing state as `print state` reads it, for this rig's CPU and
    // image (empty readings for an image whose layout the host does not know).
    driver_state_reader state_reader();

private:
    rig(const rig_options& o, const std::vector<uint8_t>& default_file);

    pc::machine m_;
    native::runtime rt_;
    // Outlives the session that holds a pointer to it.
    std::unique_ptr<native::guard_feed> feed_;
    host::session s_;
    bool genuine_ = false;   // the genuine image this build links is loaded
};

} // namespace vuv::host
