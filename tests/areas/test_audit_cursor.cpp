// Only the low byte of the cursor's `show` and `style` words counts: a
// host that leaves rubbish in the high byte still hides with 0 and still
// gets the arrow with style 0.
#include <string>
#include <vector>

#include "tests/areas/areas_test.h"

namespace vuv::test {
namespace {

class audit_cursor : public areas_test {};

TEST_F(audit_cursor, high_bytes_of_show_and_style_are_ignored) {
    paint(250, 150, 100, 100);
    const std::vector<uint8_t> before = picture();

    // show 0x0100 is "hide": the arrow drawn first comes off, none is drawn.
    call("drv_cursor", {1, 300, 200});
    EXPECT_NE(picture(), before);
    call("drv_cursor", {0x0100, 260, 160});
    EXPECT_EQ(picture(), before);

    // style 0x0100 is the arrow: a show draws the arrow's white tip at the
    // hot spot (a cross-hair would leave the centre as it was).
    call("drv_set_cursor_style", {0x0100, 10});
    call("drv_cursor", {0x0001, 300, 200});
    EXPECT_EQ(px(300, 200), 15);
    EXPECT_EQ(px(301, 200), 0);   // the outline beside it
    EXPECT_EQ(px(300, 195), before[195 * 1600 + 300]);   // no vertical bar above

    // style 0x0201 is a cross-hair, and show 0xFF00 hides it exactly.
    call("drv_set_cursor_style", {0x0201, 10});
    EXPECT_EQ(picture(), before);
    call("drv_cursor", {0x0101, 300, 200});
    EXPECT_EQ(px(300, 195), before[195 * 1600 + 300] ^ 15);
    EXPECT_EQ(px(300, 200), before[200 * 1600 + 300]);
    call("drv_cursor", {0xFF00, 0, 0});
    EXPECT_EQ(picture(), before);
}

} // namespace
} // namespace vuv::test
