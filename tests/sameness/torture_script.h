// Host scripts of arbitrary behaviour for the lockstep comparison: slot
// calls with any words and buffers sized as each call describes them, DOS
// failures at any service, the host taking memory, repeated handshakes,
// sessions opened and closed in any order. A script is text, so a
// difference can be replayed with `vuv run --cpu x86`.
#pragma once
#include <cstdint>
#include <string>

namespace vuv::sameness {

// `calls` lines from `seed`, ending with drv_close. Sizes stay modest (the
// emulated CPU is slow on large fills); the edges of the ranges still come.
std::string torture_script(uint32_t seed, unsigned calls);

} // namespace vuv::sameness
