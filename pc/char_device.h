// A DOS character device as a C++ object answering request packets.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

class char_device {
public:
    virtual ~char_device() = default;
    // 8 bytes, upper case, blank padded ("ZOZAVEV$").
    virtual std::string name() const = 0;
    // Header attribute word: bit 15 character device, 14 IOCTL, 11 open/close.
    virtual uint16_t attributes() const = 0;
    // Request status words: bit 15 error, bit 8 done, low byte the error code.
    virtual uint16_t open() { return 0x0100; }
    virtual uint16_t close() { return 0x0100; }
    // IOCTL input (command 3): fill up to `count` bytes of `buffer`, set
    // `transferred` to what was sent.
    virtual uint16_t ioctl_read(uint8_t* buffer, uint16_t count, uint16_t& transferred) {
        (void)buffer; (void)count; transferred = 0;
        return 0x8103;  // error, done, unknown command
    }
};

} // namespace pc
