// The driver's data segment: every record of every subsystem, owned by one
// object per loaded image. Routines are free functions taking this object.
#pragma once
#include <cstdint>

#include "areas/areas_state.h"
#include "board/frame_buffer.h"
#include "frame/colors.h"
#include "frame/drawing_state.h"
#include "frame/session.h"
#include "lines/lines_state.h"
#include "lines/shapes_state.h"
#include "text/text_state.h"

namespace vuv {

struct driver {
    // Segments of the loaded image, learned on entry to every slot.
    uint16_t code_seg = 0;
    uint16_t data_seg = 0;

    frame::session_state session;
    frame::drawing_state state;
    frame::saved_state saved;
    frame::color_state colors;

    board::geometry geo;
    board::pixel_address pix;
    board::plane_state planes;

    lines::lines_state lines;
    lines::shapes_state shapes;
    text::text_state text;
    areas::areas_state areas;
};

} // namespace vuv
