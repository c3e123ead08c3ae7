#include "pc/io_bus.h"

#include <algorithm>

namespace pc {

io_bus::io_bus() : table_(new port_device*[port_count]()) {}

void io_bus::rebuild() {
    std::fill(table_.get(), table_.get() + port_count, nullptr);
    // Later attachments overlay earlier ones, so a device can be overlaid
    // for a test and the one beneath answers again once it is detached.
    for (const range& r : ranges_)
        for (uint32_t p = r.first; p <= r.last; ++p) table_[p] = r.dev;
}

void io_bus::attach(uint16_t first, uint16_t last, port_device* dev) {
    ranges_.push_back({first, last, dev});
    rebuild();
}

void io_bus::detach(port_device* dev) {
    ranges_.erase(std::remove_if(ranges_.begin(), ranges_.end(),
                                 [dev](const range& r) { return r.dev == dev; }),
                  ranges_.end());
    rebuild();
}

} // namespace pc
