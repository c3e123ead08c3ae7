// The I/O port bus: devices claim port ranges; unclaimed ports read 0xFF
// and ignore writes, as on an ISA bus with nothing answering. A table with
// one entry per port finds the device of an access at once.
#pragma once
#include <cstdint>
#include <memory>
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
    static constexpr unsigned port_count = 0x10000;

    io_bus();
    io_bus(const io_bus&) = delete;
    io_bus& operator=(const io_bus&) = delete;

    void attach(uint16_t first, uint16_t last, port_device* dev);
    void detach(port_device* dev);
    // The device that answers `port`, or null.
    port_device* device(uint16_t port) const { return table_[port]; }

    uint8_t in8(uint16_t port) {
        if (port_device* d = table_[port]) return d->in8(port);
        return 0xFF;  // floating ISA data lines
    }
    void out8(uint16_t port, uint8_t value) {
        if (port_device* d = table_[port]) d->out8(port, value);
    }
    uint16_t in16(uint16_t port) {
        if (port_device* d = table_[port]) return d->in16(port);
        return 0xFFFF;
    }
    void out16(uint16_t port, uint16_t value) {
        if (port_device* d = table_[port]) d->out16(port, value);
    }

private:
    struct range { uint16_t first, last; port_device* dev; };
    void rebuild();
    std::vector<range> ranges_;
    std::unique_ptr<port_device*[]> table_;
};

} // namespace pc
