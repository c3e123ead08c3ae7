// Video BIOS, INT 10h functions 0Fh (get mode) and 00h (set mode). The video
// state lives only in the BIOS data area bytes at 0040h, so direct pokes are
// honoured and 0Fh reads what 00h wrote.
#pragma once
#include <cstdint>

#include "memory.h"
#include "regs.h"

namespace pc {

class bios {
public:
    explicit bios(memory& mem) : mem_(mem) {}
    // Puts the data area in the state of `mode` having been set, and blanks
    // that mode's text screen.
    void init(uint8_t mode);
    void int10(int_regs& r);
    uint8_t mode() const;
    unsigned set_mode_calls() const { return set_mode_calls_; }
    // Strict mode: AX is scrambled after 00h, as some BIOSes return flags in it.
    void set_strict(bool on) { strict_ = on; }

private:
    memory& mem_;
    unsigned set_mode_calls_ = 0;
    bool strict_ = false;
};

} // namespace pc
