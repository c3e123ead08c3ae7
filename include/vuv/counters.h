// The board's counters, the cost model of real ISA hardware: what the
// library's session reports and what the simulated board itself keeps
// (the driver's own build sees them through its door, so this header holds
// plain numbers only).
#pragma once
#include <cstdint>

namespace vuv {

// The board's counters since the machine started or since reset_counters().
struct counters {
    uint64_t port_reads = 0;
    uint64_t port_writes = 0;
    uint64_t bank_selects = 0;       // writes of register 0x20 or 0x22
    uint64_t window_read_bytes = 0;
    uint64_t window_write_bytes = 0;
};

} // namespace vuv
