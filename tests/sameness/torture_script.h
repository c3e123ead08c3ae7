// Host scripts of arbitrary behaviour for the lockstep comparison: slot
// calls with any words and buffers sized as each call describes them, DOS
// failures at any service, the host taking memory, repeated handshakes,
// sessions opened and closed in any order. A script is text, so a
// difference can be replayed with `vuv run --cpu x86`.
#pragma once
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace vuv::sameness {

// `calls` lines from `seed`, ending with drv_close. Sizes stay modest (the
// emulated CPU is slow on large fills); the edges of the ranges still come.
std::string torture_script(uint32_t seed, unsigned calls);

// The PC a torture script of `seed` runs on: mostly the real board, often
// none, a refusing or old one, odd plane counts and geometries, a short
// record; mode 7 or 3 at the start.
pc::machine_config torture_config(uint32_t seed);

} // namespace vuv::sameness
