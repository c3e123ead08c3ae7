#include "pc/io_bus.h"

#include <algorithm>

namespace pc {

void io_bus::attach(uint16_t first, uint16_t last, port_device* dev) {
    ranges_.push_back({first, last, dev});
}

void io_bus::detach(port_device* dev) {
    ranges_.erase(std::remove_if(ranges_.begin(), ranges_.end(),
                                 [dev](const range& r) { return r.dev == dev; }),
                  ranges_.end());
}

port_device* io_bus::find(uint16_t port) const {
    // Latest attachment wins, so a device can be overlaid for a test.
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it)
        if (port >= it->first && port <= it->last) return it->dev;
    return nullptr;
}

uint8_t io_bus::in8(uint16_t port) {
    if (auto* d = find(port)) return d->in8(port);
    return 0xFF;  // floating ISA data lines
}

void io_bus::out8(uint16_t port, uint8_t value) {
    if (auto* d = find(port)) d->out8(port, value);
}

uint16_t io_bus::in16(uint16_t port) {
    if (auto* d = find(port)) return d->in16(port);
    return 0xFFFF;
}

void io_bus::out16(uint16_t port, uint16_t value) {
    if (auto* d = find(port)) d->out16(port, value);
}

} // namespace pc
