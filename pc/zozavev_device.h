// ZOZAVEV$, the VUV board's resident character device: it answers open, a
// control read of up to 36 bytes describing the board, and close.
#pragma once
#include <cstdint>

#include "char_device.h"

namespace pc {

struct zozavev_settings {
    int16_t version = 0x0300;
    uint16_t width = 1600;
    uint16_t height = 1280;
    uint16_t planes = 4;
    bool refuse_read = false;        // the control read ends with an error status
    uint16_t short_count = 36;       // bytes the device actually sends (at most 36)
};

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
