// One PC: memory, ports, DOS, the video BIOS, the VUV board and its device,
// and the CPU, wired together.
#pragma once
#include <memory>

#include "bios.h"
#include "cpu.h"
#include "dos.h"
#include "io_bus.h"
#include "memory.h"
#include "vuv_board.h"
#include "x86_cpu.h"
#include "zozavev_device.h"

namespace pc {

struct machine_config {
    zozavev_settings device;      // also gives the board's visible geometry
    bool device_present = true;
    uint8_t bios_mode = 7;        // video mode active when the host starts
    cpu_kind cpu = cpu_kind::native;   // x86: the emulated 386 for the genuine image
};

class machine {
public:
    explicit machine(machine_config cfg = {});
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;

    memory mem;
    io_bus io;
    vuv_board board;
    zozavev_device device;
    pc::dos dos;
    pc::bios bios;
    pc::cpu cpu;

    // The emulated x86 when the machine carries one, else null.
    x86_cpu* x86() { return x86_.get(); }

    void set_device_present(bool present);
    bool device_present() const { return device_present_; }

private:
    std::unique_ptr<x86_cpu> x86_;
    bool device_present_ = false;
};

} // namespace pc
