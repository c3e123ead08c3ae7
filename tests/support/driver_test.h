// Test fixture: a fresh simulated PC, the image this build makes loaded by
// the host, the handshake done. Tests talk to the driver only as a host
// would (slot calls through the table) and look at what a user sees: the
// board's pixels and counters, and words in host memory.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/rig.h"

namespace vuv::test {

class driver_test : public ::testing::Test {
protected:
    driver_test() { reset(); }

    // A new machine (and a new load of the image) with this configuration.
    void reset(pc::machine_config cfg = {});

    host::rig& rig() { return *rig_; }
    pc::machine& m() { return rig_->machine(); }
    host::session& host() { return rig_->session(); }
    native::runtime& runtime() { return rig_->runtime(); }
    // The driver instance behind the loaded image (for white-box checks of
    // pure routines; behaviour is asserted through what a host sees).
    vuv::driver& drv();
    pc::vuv_board& board() { return rig_->machine().board; }

    host::call_result call(const std::string& name, const std::vector<host::arg>& args = {});

    // Turns the write guard on: from now on the driver may write only the
    // window, the DOS blocks it takes and each call's output pointers.
    void guard_on();
    // Reports every write the guard stopped as a test failure, and forgets them.
    void expect_no_stray_writes();

    // drv_open with the given max_divisor; returns the status byte.
    uint8_t open(uint16_t max_divisor = 1);
    // Window over the whole 1600 x 1280 screen, offset 0, colour 15.
    void whole_screen();

    uint8_t px(unsigned x, unsigned y) const { return rig_->machine().board.pixel(x, y); }
    // Rows of the rectangle: '.' for 0, '#' for any other value (or the hex
    // digit of the value with values = true), rows joined with '\n'.
    std::string art(unsigned x, unsigned y, unsigned w, unsigned h, bool values = false) const;
    // Builds the expected grid from rows given as a list ("#..#", ".##.").
    static std::string rows(const std::vector<std::string>& r);
    // Every non-zero pixel of the visible picture.
    std::vector<std::pair<unsigned, unsigned>> lit() const;
    unsigned nonzero() const;
    // The pixel the current position maps to, found the way a host could:
    // a one-point line in XOR mode flips exactly that pixel, a second one
    // flips it back. Leaves the normal drawing mode set; empty when the
    // position maps outside the window.
    std::optional<std::pair<unsigned, unsigned>> position_pixel();

private:
    std::unique_ptr<host::rig> rig_;
};

} // namespace vuv::test
