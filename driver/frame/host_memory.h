// The host's buffers as the driver reads and writes them: by far pointer,
// with the offset wrapping inside its segment exactly as a real-mode CPU
// steps it, whatever the buffer.
#pragma once
#include <cstdint>

#include "../types.h"

namespace vuv {
struct driver;
}

namespace vuv::frame {

// Byte (word) i of the host's buffer at p: offset p.off + i, wrapped at 16 bits.
uint8_t host_byte(far_ptr p, uint32_t i);
uint16_t host_word(far_ptr p, uint32_t i);

// Results written into the host's memory. A pointer aimed at memory that
// is not the host's to hand out is not written through: segment 0 (the
// interrupt vector table), the driver's own image and data, its DOS blocks
// and the block headers in front of them. The call itself goes on.
void put_host_word(const driver& d, far_ptr p, uint16_t value);
void put_host_byte(const driver& d, far_ptr p, uint8_t value);

// Whether a result may be stored at seg:off.
bool host_may_receive(const driver& d, uint16_t seg, uint16_t off);

} // namespace vuv::frame
