// Helpers shared by the frame and board tests: reading a call's outputs,
// the driver's blocks in the DOS chain, and running one internal routine
// against the machine the way a slot would.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "native/runtime.h"
#include "tests/support/driver_test.h"

namespace vuv::test {

// The driver's door wired to the machine for the life of the scope, as the
// runtime does for one slot call.
class door_scope {
public:
    explicit door_scope(pc::machine& m) : saved_(native::current_door()) {
        native::current_door() = native::door_context{&m, &stats_, 0};
    }
    ~door_scope() { native::current_door() = saved_; }
    door_scope(const door_scope&) = delete;
    door_scope& operator=(const door_scope&) = delete;

private:
    native::door_stats stats_;
    native::door_context saved_;
};

inline uint16_t output(const host::call_result& r, const std::string& name) {
    for (const auto& [k, v] : r.outputs) {
        if (k == name) return v;
    }
    ADD_FAILURE() << "no output named " << name;
    return 0xDEAD;
}

class frame_test : public driver_test {
protected:
    using pixels = std::vector<std::pair<unsigned, unsigned>>;
    // The pixels a one-point line at (x, y) lights, on a cleared screen.
    pixels dot(int16_t x, int16_t y) {
        for (const auto& [px_x, px_y] : lit()) board().set_pixel(px_x, px_y, 0);
        call("drv_line", {x, y, x, y});
        return lit();
    }

    // The driver's port writes exactly as listed; its reads by kind and port
    // only (what the board answers is the board's own business).
    static void expect_trace(const std::vector<pc::port_event>& got, const std::vector<pc::port_event>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, want[i].kind) << "event " << i;
            EXPECT_EQ(got[i].port, want[i].port) << "event " << i;
            if (want[i].kind == pc::port_event::out8 || want[i].kind == pc::port_event::out16) {
                EXPECT_EQ(got[i].value, want[i].value) << "event " << i;
            }
        }
    }

    uint8_t open_status(const std::string& slot, uint16_t max_divisor) {
        return static_cast<uint8_t>(output(call(slot, {max_divisor}), "status"));
    }
    uint16_t work_buffer() { return call("drv_get_work_buffer").dx; }

    // Blocks in use, as "segment:size" (segment = MCB + 1).
    std::vector<std::pair<uint16_t, uint16_t>> used_blocks() {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const pc::mcb_info& b : m().dos.chain()) {
            if (b.owner != 0) out.emplace_back(static_cast<uint16_t>(b.mcb + 1), b.paragraphs);
        }
        return out;
    }
    // Blocks in use now that were not in use in `before`.
    std::vector<std::pair<uint16_t, uint16_t>> new_blocks(const std::vector<std::pair<uint16_t, uint16_t>>& before) {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const auto& b : used_blocks()) {
            bool old = false;
            for (const auto& o : before) old = old || o == b;
            if (!old) out.push_back(b);
        }
        return out;
    }
    // Size of the driver's new block other than the work buffer (0 if none).
    uint16_t table_block(const std::vector<std::pair<uint16_t, uint16_t>>& before, uint16_t* seg = nullptr) {
        const uint16_t wb = work_buffer();
        for (const auto& [s, size] : new_blocks(before)) {
            if (s != wb) {
                if (seg != nullptr) *seg = s;
                return size;
            }
        }
        return 0;
    }
    uint16_t word_at(uint16_t seg, uint16_t off) { return m().mem.read16(seg, off); }
};

} // namespace vuv::test
