// Switching the board between text and graphics, clearing the planes on the
// way in and blanking the text screen on the way out.
#include "display.h"

#include "../driver.h"
#include "../hw.h"
#include "frame_buffer.h"

namespace vuv::board {
namespace {

constexpr uint8_t reg_window_split = 0x21;
constexpr uint8_t reg_display = 0x32;
constexpr uint8_t reg_control = 0x33;
constexpr uint8_t config_switching = 0x03;

// The part both switches share once register 0x32 is set: hold the
// configuration port, pulse bit 7 of the mode port, let the board settle,
// and give the configuration back.
void pulse_and_wait(uint8_t mode) {
    const uint8_t cfg = hw::in8(port_config);
    hw::out8(port_config, config_switching);
    hw::out8(port_mode, static_cast<uint8_t>(mode ^ 0x80));
    hw::out8(port_mode, mode);
    hw::spin(switch_pause);
    hw::out8(port_config, cfg);
}

uint8_t mode_without_bit3() {
    const uint8_t m = static_cast<uint8_t>(hw::in8(port_mode) & 0xF7);
    hw::out8(port_mode, m);
    return m;
}

} // namespace

void enter_graphics(driver& d) {
    if (d.geo.board_present == 0) return;
    const uint8_t m = mode_without_bit3();
    update_reg(reg_display, 0xBF, 0x80);   // graphics on, "planes clear" off
    pulse_and_wait(m);
    update_reg(reg_control, 0x8F, 0x00);
    clear_planes(d);
    update_reg(reg_display, 0xFF, 0x40);   // the planes are clear now
    d.session.planes_shown = 0xFF;
}

void leave_graphics(driver& d) {
    d.session.planes_shown = 0;
    if (d.geo.board_present == 0) return;
    const uint8_t m = mode_without_bit3();
    update_reg(reg_display, 0x7F, 0x00);
    pulse_and_wait(m);
    blank_text_screen(d);
    hw::out8(port_mode, static_cast<uint8_t>(hw::in8(port_mode) & 0x08));
}

void clear_planes(driver& d) {
    write_reg(reg_bank, 0);
    // With 0x21 at 0 the window's second 16 KB shows the bank after the
    // selected one, so one selection clears two banks.
    write_reg(reg_window_split, 0);
    (void)hw::in8(port_index);
    (void)hw::in8(port_index);
    const uint16_t height = static_cast<uint16_t>(d.geo.max_y + 1);
    const uint16_t banks = static_cast<uint16_t>(static_cast<uint16_t>(height + 63) / 64);
    uint16_t steps = static_cast<uint16_t>((banks + 1) / 2);
    // A plane owns 32 banks; never clear into the next plane's.
    if (steps > 16) steps = 16;
    for (uint16_t p = 0; p < d.geo.plane_count; ++p) {
        for (uint16_t k = 0; k < steps; ++k) {
            write_reg(reg_bank, plane_bank(static_cast<uint8_t>(2 * k), p));
            hw::fill16(window_seg, 0, 0, 16384);
        }
    }
}

void blank_text_screen(driver&) {
    // 80 x 25 cells of a space on attribute 07h.
    hw::fill16(window_seg, 0, 0x0720, 2000);
}

} // namespace vuv::board
