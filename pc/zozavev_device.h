// ZOZAVEV$, the VUV board's resident character device: it answers open, a
// control read of up to 36 bytes describing the board, and close.
#pragma once
#include <cstdint>

#include "char_device.h"
#include "vuv/values.h"

namespace pc {

// What the device reports (width, height, planes, version) and how it
// misbehaves on demand (refuses_read, sends): the library's board options.
using zozavev_settings = vuv::board_options;

class zozavev_device : public char_device {
public:
    explicit zozavev_device(zozavev_settings s = {}) : s_(s) {}
    zozavev_settings& settings() { return s_; }

    std::string name() const override { return "ZOZAVEV$"; }
    uint16_t attributes() const override { return 0xC800; }
    uint16_t open() override { ++opens_; return 0x0100; }
    uint16_t close() override { ++closes_; return 0x0100; }
    uint16_t ioctl_read(uint8_t* buffer, uint16_t count, uint16_t& transferred) override;

    // The 36-byte record the device sends.
    void record(uint8_t out[36]) const;

    unsigned opens() const { return opens_; }
    unsigned closes() const { return closes_; }
    unsigned reads() const { return reads_; }

private:
    zozavev_settings s_;
    unsigned opens_ = 0, closes_ = 0, reads_ = 0;
};

} // namespace pc
