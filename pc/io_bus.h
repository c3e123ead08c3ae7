// The I/O port bus: devices claim port ranges; unclaimed ports read 0xFF
// and ignore writes, as on an ISA bus with nothing answering.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

class port_device {
public:
    virtual ~port_device() = default;
    virtual uint8_t in8(uint16_t port) = 0;
    virtual void out8(uint16_t port, uint8_t value) = 0;
    virtual uint16_t in16(uint16_t port) = 0;
    virtual void out16(uint16_t port, uint16_t value) = 0;
};

class io_bus {
public:
    void attach(uint16_t first, uint16_t last, port_device* dev);
    void detach(port_device* dev);
    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint16_t in16(uint16_t port);
    void out16(uint16_t port, uint16_t value);

private:
    struct range { uint16_t first, last; port_device* dev; };
    port_device* find(uint16_t port) const;
    std::vector<range> ranges_;
};

} // namespace pc
