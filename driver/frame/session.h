// A session: the scale table and the work buffer in DOS memory, the board
// probe, and the switch to graphics and back.
#pragma once
#include <cstdint>

#include "../types.h"
#include "host_memory.h"

namespace vuv {
struct driver;
}

namespace vuv::frame {

constexpr uint16_t work_buffer_paragraphs = 2056;   // 32,896 bytes
constexpr uint16_t work_image_offset = 8192;
constexpr uint16_t area_save_offset = 16384;
constexpr uint16_t cursor_save_offset = 32768;
constexpr uint16_t work_buffer_bytes = 32896;

struct session_state {
    uint8_t graphics_active = 0;
    uint16_t scale_table_seg = 0;
    uint16_t scale_table_entries = 0;   // words the table's block holds, up to 32768
    uint16_t scale_table_paragraphs = 0;
    uint16_t work_buffer_seg = 0;
    far_ptr work_buffer_ptr{0, 0};
    far_ptr work_image_ptr{work_image_offset, 0};
    uint16_t area_save_seg = 0;
    uint16_t cursor_save_seg = 0;
    uint8_t saved_bios_mode = 2;
    // 0xFF while a session has the board showing its planes: only then is
    // the window at B000 ours to draw in. Before, after, and when no board
    // answered, it shows the host's text screen.
    uint8_t planes_shown = 0;
};

// Segment of a new block at the top of the largest free block, or the DOS
// error code (with ok = false).
uint16_t alloc_at_top(uint16_t paragraphs, bool& ok);
uint8_t alloc_work_buffer(driver& d, far_ptr buffer_seg_out, far_ptr status);
void free_work_buffer(driver& d);
uint8_t open_display(driver& d, far_ptr buffer_seg_out, far_ptr status);
void close_display(driver& d);

uint16_t drv_open(driver& d, far_ptr buffer_seg_out, uint16_t max_divisor, far_ptr status);
void drv_close(driver& d);
uint16_t drv_alloc(driver& d, far_ptr buffer_seg_out, uint16_t max_divisor, far_ptr status);
void drv_free(driver& d);
far_ptr drv_get_work_buffer(driver& d);

// Whether drawing may touch the window at all.
bool planes_shown(const driver& d);


} // namespace vuv::frame
