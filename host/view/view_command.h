// `vuv view [MACHINE OPTIONS] [--port N] [--paused] FILE`: serves the board
// to a browser while a host script or a drawing runs on it.
#pragma once

namespace vuv::view {

// argv[1] is "view". Returns the exit status.
int view_command(int argc, char** argv);

} // namespace vuv::view
