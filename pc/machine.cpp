#include "pc/machine.h"

namespace pc {

machine::machine(machine_config cfg)
    : board(cfg.device.width, cfg.device.height), device(cfg.device), dos(mem), bios(mem), cpu(mem) {
    mem.attach_window(&board);
    io.attach(vuv_board::first_port, vuv_board::last_port, &board);
    set_device_present(cfg.device_present);
    bios.init(cfg.bios_mode);
    if (cfg.cpu == cpu_kind::x86) {
        x86_ = std::make_unique<x86_cpu>(mem, io, &board, dos, bios);
        cpu.set_engine(x86_.get());
    }
    // Power-on work (the BIOS blanking the mono screen) is not the driver's
    // cost; counters start at zero for whoever runs next.
    board.reset_counters();
}

void machine::set_device_present(bool present) {
    if (present == device_present_) return;
    if (present)
        dos.add_device(&device);
    else
        dos.remove_device(&device);
    device_present_ = present;
}

} // namespace pc
