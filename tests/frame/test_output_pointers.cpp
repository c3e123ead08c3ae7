// Output pointers a host aims at the driver's own memory: its image (the
// dispatch table, its data), its two DOS blocks and the block headers in
// front of them. Nothing is stored there; the call goes on, and the session
// still works and gives everything back at drv_close.
#include "driver/frame/image_layout.h"
#include "tests/support/driver_test.h"

namespace vuv::test {
namespace {

struct target {
    const char* name;
    uint16_t seg, off;
};

class output_pointers : public driver_test {
protected:
    std::vector<uint8_t> bytes_at(const target& t, unsigned n) {
        std::vector<uint8_t> out(n);
        for (unsigned i = 0; i < n; ++i) out[i] = m().mem.read8(t.seg, static_cast<uint16_t>(t.off + i));
        return out;
    }
};

TEST_F(output_pointers, are_not_written_into_the_drivers_image_blocks_or_their_headers) {
    ASSERT_EQ(open(10), 0);
    const uint16_t code = host().image().segment;
    const uint16_t data = drv().data_seg;
    const uint16_t work = call("drv_get_work_buffer").dx;
    const uint16_t table = drv().session.scale_table_seg;
    ASSERT_NE(table, 0);
    const auto before_blocks = m().dos.chain_summary();
    const target ours[] = {
        {"dispatch table", code, frame::image_layout::table_offset},
        {"data segment", data, 0},
        {"image's block header", static_cast<uint16_t>(code - 1), 0},
        {"a word across into the image's block header", static_cast<uint16_t>(code - 2), 15},
        {"work buffer", work, 0},
        {"work buffer's saved area", work, 16384},
        {"work buffer's last bytes", work, 32890},
        {"work buffer's block header", static_cast<uint16_t>(work - 1), 4},
        {"scale table", table, 100},
        {"scale table's block header", static_cast<uint16_t>(table - 1), 0},
        {"scale table's header through another segment", static_cast<uint16_t>(table - 0x101), 0x1000},
    };
    const host::far_addr mine = host().alloc_buffer(8);
    for (const target& t : ours) {
        const std::vector<uint8_t> kept = bytes_at(t, 6);
        // The status byte and the segment word of drv_open and drv_alloc,
        // both extent words, the three words of the band record.
        host().call_raw(0, {t.seg, t.off, 10, t.seg, t.off});
        host().call_raw(2, {t.seg, t.off, 10, t.seg, t.off});
        host().call_raw(6, {t.seg, t.off, t.seg, static_cast<uint16_t>(t.off + 2)});
        host().call_raw(51, {0, 4, t.seg, t.off});
        ASSERT_EQ(bytes_at(t, 6), kept) << t.name;

        // The call goes on: a pointer of the host's given alongside is written.
        m().mem.write16(mine.seg, mine.off, 0xAAAA);
        host().call_raw(6, {t.seg, t.off, mine.seg, mine.off});
        EXPECT_EQ(m().mem.read16(mine.seg, mine.off), 1279) << t.name;
        host().call_raw(0, {mine.seg, mine.off, 10, t.seg, t.off});
        EXPECT_EQ(m().mem.read16(mine.seg, mine.off), work) << t.name;
    }
    EXPECT_EQ(m().dos.chain_summary(), before_blocks);

    // The session is whole: it draws, and drv_close gives both blocks back.
    whole_screen();
    call("drv_line", {10, 10, 20, 10});
    EXPECT_EQ(nonzero(), 11u);
    call("drv_close");
    EXPECT_TRUE(m().dos.chain_intact()) << m().dos.chain_summary();
    EXPECT_EQ(drv().session.scale_table_seg, 0);
    EXPECT_EQ(call("drv_get_work_buffer").dx, 0);
    const std::string after = m().dos.chain_summary();
    EXPECT_EQ(after.find(std::to_string(work)), std::string::npos) << after;
}

} // namespace
} // namespace vuv::test
