// A session: the scale table and the work buffer at the top of the largest
// free DOS block, the board probe, and the switch to graphics and back.
#include "session.h"

#include "../board/display.h"
#include "../board/probe.h"
#include "../driver.h"
#include "../hw.h"
#include "colors.h"
#include "drawing_state.h"

namespace vuv::frame {
namespace {

constexpr uint16_t dos_not_enough_memory = 8;
constexpr uint8_t status_table_refused = 8;
constexpr uint8_t status_no_board = 10;
constexpr uint16_t max_table_entries = 32768;
// Plugs of no paragraphs (a spacer of size 0) have no room for a link and
// are held here; every other plug links itself.
constexpr uint16_t max_empty_plugs = 16;
// Every try plugs one more lower free block, and DOS's 640 KB hold fewer
// than this many blocks: a bound only against a DOS that answers oddly.
constexpr uint16_t max_tries = 0x8000;

bool dos_alloc(uint16_t paragraphs, uint16_t& seg_or_error, uint16_t& largest) {
    hw::regs r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    hw::int21(r);
    seg_or_error = r.ax;
    largest = r.bx;
    return !r.carry;
}

void dos_free(uint16_t seg) {
    hw::regs r;
    r.ax = 0x4900;
    r.es = seg;
    hw::int21(r);
}

// Paragraphs of the scale table's block for a host's max_divisor.
uint16_t table_paragraphs(uint16_t max_divisor, uint16_t max_dim) {
    uint32_t entries = static_cast<uint32_t>(max_divisor) * max_dim;
    if (entries == 0 || entries >= 65536) entries = 32768;
    return static_cast<uint16_t>(entries / 8 + 1);
}

// Lower free blocks held while we ask DOS again, any number of them. A
// plug is our block for as long as we hold it, so its first word keeps the
// segment of the plug taken before it: the list needs no room of its own.
struct plug_list {
    uint16_t last = 0;
    uint16_t empty[max_empty_plugs];
    uint16_t empty_count = 0;

    // False when the plug cannot be held (no room for an empty one).
    bool hold(uint16_t seg, uint16_t paragraphs) {
        if (paragraphs == 0) {
            if (empty_count == max_empty_plugs) return false;
            empty[empty_count++] = seg;
            return true;
        }
        hw::poke16(seg, 0, last);
        last = seg;
        return true;
    }

    void release_all() {
        while (last != 0) {
            const uint16_t next = hw::peek16(last, 0);
            dos_free(last);
            last = next;
        }
        for (uint16_t i = 0; i < empty_count; ++i) dos_free(empty[i]);
        empty_count = 0;
    }
};

} // namespace

uint16_t alloc_at_top(uint16_t paragraphs, bool& ok) {
    ok = false;
    // DOS allocates first fit: a lower free block with room for us, or with
    // room for the spacer, takes that allocation instead of the largest
    // block. Whichever of the two landed in a lower block is kept there as
    // a plug and we try again; the plugs go back to DOS at the end.
    plug_list plugs;
    uint16_t result = dos_not_enough_memory;
    for (uint16_t tries = 0;; ++tries) {
        uint16_t seg = 0, largest = 0;
        // No real-mode DOS can grant this; its refusal tells us the largest
        // free block.
        if (dos_alloc(0xFF00, seg, largest)) {
            dos_free(seg);
            break;
        }
        if (seg != dos_not_enough_memory) {   // a damaged chain says so here
            result = seg;
            break;
        }
        // The spacer takes the bottom of the largest block and leaves exactly
        // our block and its control paragraph free at the top.
        const uint16_t spacer_size = u16(largest - paragraphs - 2);
        uint16_t spacer = 0, unused = 0;
        if (!dos_alloc(spacer_size, spacer, unused)) {
            result = spacer;
            break;
        }
        uint16_t block = 0;
        if (!dos_alloc(paragraphs, block, unused)) {
            dos_free(spacer);
            result = block;
            break;
        }
        const bool at_top = block == u16(spacer + spacer_size + 1);
        // A lower free block had room for ours, or else the spacer went into
        // a lower, smaller one and ours then landed at the bottom of the
        // largest: hold whichever is low and ask again.
        const bool block_low = block < spacer;
        if (at_top || tries == max_tries ||
            !plugs.hold(block_low ? block : spacer, block_low ? paragraphs : spacer_size)) {
            // At the top of the largest block (or, past every bound, at
            // least a block DOS gave us).
            dos_free(spacer);
            ok = true;
            result = block;
            break;
        }
        dos_free(block_low ? spacer : block);
    }
    plugs.release_all();
    return result;
}

uint8_t alloc_work_buffer(driver& d, far_ptr buffer_seg_out, far_ptr status) {
    session_state& s = d.session;
    if (s.work_buffer_seg == 0) {
        bool ok = false;
        const uint16_t seg = alloc_at_top(work_buffer_paragraphs, ok);
        if (!ok) {
            const auto code = static_cast<uint8_t>(seg);
            put_host_byte(d, status, code);
            return code;
        }
        s.work_buffer_seg = seg;
        s.work_buffer_ptr = far_ptr{0, seg};
        s.work_image_ptr.seg = seg;
    }
    put_host_word(d, buffer_seg_out, s.work_buffer_seg);
    put_host_byte(d, status, 0);
    return 0;
}

void free_work_buffer(driver& d) {
    session_state& s = d.session;
    if (s.work_buffer_seg == 0) return;
    dos_free(s.work_buffer_seg);
    s.work_buffer_seg = 0;
    s.work_buffer_ptr.seg = 0;
    s.work_image_ptr.seg = 0;
}

uint16_t drv_alloc(driver& d, far_ptr buffer_seg_out, uint16_t max_divisor, far_ptr status) {
    session_state& s = d.session;
    if (s.scale_table_seg == 0) {
        d.state.scale_built_for = 0xFFFF;
        if (max_divisor != 1) {
            const uint16_t paragraphs = table_paragraphs(max_divisor, d.geo.max_dim);
            bool ok = false;
            const uint16_t seg = alloc_at_top(paragraphs, ok);
            if (!ok) {
                put_host_byte(d, status, status_table_refused);
                return 0;
            }
            s.scale_table_seg = seg;
            s.scale_table_paragraphs = paragraphs;
            // 16-bit offsets reach 32768 words of the block, no more.
            const uint32_t words = static_cast<uint32_t>(paragraphs) * 8;
            s.scale_table_entries = static_cast<uint16_t>(words < max_table_entries ? words : max_table_entries);
            for (uint16_t i = 0; i < s.scale_table_entries; ++i) hw::poke16(seg, u16(i * 2), i);
        }
    }
    alloc_work_buffer(d, buffer_seg_out, status);
    drv_set_normal_mode(d);
    return 0;
}

uint8_t open_display(driver& d, far_ptr buffer_seg_out, far_ptr status) {
    session_state& s = d.session;
    board::probe_board(d);
    if (d.geo.board_present == 0) {
        put_host_byte(d, status, status_no_board);
        return status_no_board;
    }
    const uint8_t code = alloc_work_buffer(d, buffer_seg_out, status);
    if (code != 0) return code;
    s.area_save_seg = u16(s.work_buffer_seg + area_save_offset / 16);
    s.cursor_save_seg = u16(s.work_buffer_seg + cursor_save_offset / 16);

    hw::regs r;
    r.ax = 0x0F00;
    hw::int10(r);
    s.saved_bios_mode = r.al();

    board::enter_graphics(d);
    put_host_byte(d, status, 0);
    return 0;
}

uint16_t drv_open(driver& d, far_ptr buffer_seg_out, uint16_t max_divisor, far_ptr status) {
    drv_alloc(d, buffer_seg_out, max_divisor, status);
    if (d.session.graphics_active == 0xFF) {
        // Already open (or a failed open not yet closed): report success and
        // probe nothing again.
        put_host_byte(d, status, 0);
    } else {
        d.session.graphics_active = 0xFF;
        open_display(d, buffer_seg_out, status);
    }
    d.state.scale_divisor = 1;
    drv_set_normal_mode(d);
    return 0;
}

void close_display(driver& d) {
    board::leave_graphics(d);
    hw::regs r;
    r.ax = d.session.saved_bios_mode;   // AH = 00h, set mode
    hw::int10(r);
    free_work_buffer(d);
}

void drv_close(driver& d) {
    if (d.session.graphics_active != 0) {
        d.session.graphics_active = 0;
        close_display(d);
    }
    drv_free(d);
}

void drv_free(driver& d) {
    session_state& s = d.session;
    if (s.scale_table_seg != 0) {
        dos_free(s.scale_table_seg);
        s.scale_table_seg = 0;
        s.scale_table_entries = 0;
        s.scale_table_paragraphs = 0;
    }
    d.state.scale_built_for = 0xFFFF;
    free_work_buffer(d);
}

bool planes_shown(const driver& d) { return d.session.planes_shown != 0; }

far_ptr drv_get_work_buffer(driver& d) { return far_ptr{0, d.session.work_buffer_seg}; }

} // namespace vuv::frame
