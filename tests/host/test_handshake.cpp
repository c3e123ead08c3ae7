// The handshake and the calling convention, as a host sees them.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/frame/image_layout.h"
#include "host/driver_image.h"
#include "host/genuine_image.h"
#include "host/image_loader.h"
#include "host/rig.h"
#include "host/slot_catalogue.h"
#include "tests/support/driver_test.h"

namespace vuv::test {
namespace {

namespace L = frame::image_layout;

// Adds two readings to driver_test: the present size of the image's memory block, and the banner
// as the console should hold it. Tests take the first before and after a handshake to see whether
// the driver resized its own block.
class handshake_test : public driver_test {
protected:
    // Size of the DOS block the image was loaded into.
    uint16_t image_block_size() {
        // A memory control block lies one paragraph below the block it describes, so the image's
        // block is the one whose control block is at the load segment less one: an image at 0x1000
        // has it at 0x0FFF.
        for (const pc::mcb_info& b : m().dos.chain()) {
            if (b.mcb + 1 == host().image().segment) return b.paragraphs;
        }
        // ADD_FAILURE and not an ASSERT, which can only return from a void function. The test
        // still fails, and the 0 merely lets it run on.
        ADD_FAILURE() << "image block not in the chain";
        return 0;
    }
    const std::string banner_line() const {
        // The '$' ends a string for DOS's print function and is not printed itself, so it must
        // come off before the text is compared with the console.
        std::string b = L::banner_text;
        b.pop_back();  // '$'
        return b;
    }
};

// The magic makes two separate choices. 0xA55A and 0xA55B set word 8 to 16 while the others leave
// it as passed, and every case but 0xA55A prints the banner and resizes the block. The code, the
// table address and AX do not depend on the magic.
TEST_F(handshake_test, magic_cases_write_the_block_resize_and_print_as_each_asks) {
    const uint16_t expected_paragraphs = L::resident_paragraphs_for(L::data_paragraph);
    struct case_t {
        uint16_t magic;
        uint16_t word8_in;
        uint16_t word8_out;
        bool loud;
    } cases[] = {
        {0xA55A, 0x7777, 16, false},
        {0xA55B, 0x7777, 16, true},
        {0x1234, 0x7777, 0x7777, true},
        {0x0000, 0x0042, 0x0042, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.magic);
        // A loud handshake changes the block and the console, so each case starts over and takes
        // its sizes only after the reset.
        reset();
        m().dos.clear_console();
        const uint16_t loaded_size = image_block_size();
        const std::string chain_before = m().dos.chain_summary();

        const host::handshake_result h = host().handshake(c.magic, c.word8_in);
        EXPECT_EQ(h.code, 13);
        EXPECT_EQ(h.table_seg, host().image().segment);
        EXPECT_EQ(h.table_off, L::table_offset);
        EXPECT_EQ(h.word8, c.word8_out);
        EXPECT_EQ(h.ax, expected_paragraphs);
        if (c.loud) {
            EXPECT_EQ(m().dos.console(), banner_line());
            EXPECT_EQ(image_block_size(), expected_paragraphs);
        } else {
            // Quiet means that the whole chain of blocks stays as it was, not just the image's
            // own, although AX still tells the size.
            EXPECT_EQ(m().dos.console(), "");
            EXPECT_EQ(image_block_size(), loaded_size);
            EXPECT_EQ(m().dos.chain_summary(), chain_before);
        }
    }
}

TEST_F(handshake_test, resident_paragraphs_cover_the_whole_image) {
    const host::handshake_result h = host().handshake(0xA55A);
    // This holds although data_bytes / 16 drops a remainder, because two paragraphs are added: 100
    // bytes of data would count as 6 + 2 = 8 paragraphs, which is 128 bytes.
    EXPECT_GE(h.ax * 16u, host().image().info.module_bytes);
    // The rule: distance to the data segment, its whole paragraphs, plus 2.
    EXPECT_EQ(h.ax, L::data_paragraph + L::data_bytes / 16 + 2);
}

// 0xA55B resizes the block on both calls. The second asks for the size it already has, so neither
// the chain nor an answer may change.
TEST_F(handshake_test, repeated_handshake_gives_the_same_answers) {
    const host::handshake_result a = host().handshake(0xA55B, 1);
    const std::string chain = m().dos.chain_summary();
    const host::handshake_result b = host().handshake(0xA55B, 1);
    EXPECT_EQ(a.ax, b.ax);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.table_off, b.table_off);
    EXPECT_EQ(a.table_seg, b.table_seg);
    EXPECT_EQ(a.word8, b.word8);
    EXPECT_EQ(m().dos.chain_summary(), chain);
}

// A resize that DOS refuses is not passed on to the host: the code, word 8 and the banner come as
// usual, and only the block keeps its loaded size.
TEST_F(handshake_test, refused_resize_still_completes) {
    const uint16_t loaded_size = image_block_size();
    // Function 4Ah of interrupt 21h resizes a memory block, and error 8 is DOS's "insufficient
    // memory".
    m().dos.fail(0x4A, 8);
    const host::handshake_result h = host().handshake(0xA55B);
    EXPECT_EQ(h.code, 13);
    EXPECT_EQ(h.word8, 16);
    EXPECT_EQ(image_block_size(), loaded_size);
    EXPECT_EQ(m().dos.console(), banner_line());
}

TEST_F(handshake_test, handshake_removes_its_four_bytes_and_keeps_registers) {
    // A copy, unlike the reference taken after the call. A reference here would follow the
    // registers and compare them with themselves.
    const pc::cpu_state before = m().cpu.regs;
    host().handshake(0xA55A);
    const pc::cpu_state& after = m().cpu.regs;
    EXPECT_EQ(after.sp, before.sp);
    EXPECT_EQ(m().cpu.last_bytes_removed(), 4);
    EXPECT_EQ(after.bp, before.bp);
    EXPECT_EQ(after.si, before.si);
    EXPECT_EQ(after.di, before.di);
    EXPECT_EQ(after.ds, before.ds);
}

// Reads the return instruction from the loaded image instead of calling the slots, so none needs
// its arguments or state prepared. 0xCA is a far return that removes the number of bytes in the
// word after it, and 0xCB one that removes none. A slot of three words must therefore end in 0xCA
// with 6.
TEST_F(handshake_test, every_slot_removes_the_bytes_of_its_parameters) {
    // The host's idea of each slot against the image's own returns.
    const uint16_t seg = host().image().segment;
    for (const host::slot_signature& s : host::slot_catalogue()) {
        SCOPED_TRACE(s.name);
        // The table holds one word a slot, an offset in the image's segment: slot 18 is read at
        // table_offset + 36.
        const uint16_t entry = m().mem.read16(seg, static_cast<uint16_t>(L::table_offset + 2 * s.number));
        // Each gate has its return opcode six bytes in, with the count, if there is one, at byte
        // 7. Moving the return inside a gate means changing both reads.
        const uint8_t op = m().mem.read8(seg, static_cast<uint16_t>(entry + 6));
        const unsigned removed = op == 0xCA ? m().mem.read16(seg, static_cast<uint16_t>(entry + 7)) : 0;
        EXPECT_TRUE(op == 0xCA || op == 0xCB);
        EXPECT_EQ(removed, 2 * s.words());
    }
}

TEST_F(handshake_test, reserved_slot_takes_three_words_and_does_nothing) {
    const pc::cpu_state before = m().cpu.regs;
    const std::string chain = m().dos.chain_summary();
    host().call_raw(18, {1, 2, 3});
    EXPECT_EQ(m().cpu.last_bytes_removed(), 6);
    EXPECT_EQ(m().cpu.regs.sp, before.sp);
    EXPECT_EQ(m().cpu.regs.si, before.si);
    EXPECT_EQ(m().cpu.regs.di, before.di);
    EXPECT_EQ(m().cpu.regs.bp, before.bp);
    EXPECT_EQ(m().cpu.regs.ds, before.ds);
    EXPECT_EQ(m().dos.chain_summary(), chain);
    // Compared with zero and not with an earlier reading, so this also needs the fixture to have
    // written no port before the call.
    EXPECT_EQ(board().counters().port_writes, 0u);
}

TEST_F(handshake_test, extent_pointers_are_taken_in_push_order) {
    // First argument deepest: max_x goes through the first pointer.
    host::call_result r = call("drv_get_extent", {});
    ASSERT_EQ(r.outputs.size(), 2u);
    EXPECT_EQ(r.outputs[0].first, "max_x");
    // These are the largest coordinates and not the sizes: a screen of 1600 x 1280 ends at
    // (1599,1279).
    EXPECT_EQ(r.outputs[0].second, 1599);
    EXPECT_EQ(r.outputs[1].first, "max_y");
    EXPECT_EQ(r.outputs[1].second, 1279);
}

// Gives a failed call's message as text, so that a loop can compare it. Only host_error is caught;
// another exception goes through to the test.
std::string host_error_of(host::session& s, const std::string& slot, const std::vector<host::arg>& args) {
    try {
        s.call(slot, args);
    } catch (const host::host_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST_F(handshake_test, wrong_argument_count_is_refused_by_the_host) {
    EXPECT_THROW(call("drv_line", {1, 2, 3}), host::host_error);
    EXPECT_THROW(call("drv_no_such_slot", {}), host::host_error);
}

TEST_F(handshake_test, a_call_that_fails_after_placing_its_buffers_gives_them_back) {
    call("drv_open", {1});
    whole_screen();
    // The string is placed before the bad last argument is seen: 256 bytes
    // a call, far more in all than the host's buffer segment holds.
    const host::arg long_text = host::arg::text(std::string(250, 'W'));
    // A leak shows only by repetition. A thousand calls of 256 bytes ask for 256,000, while a
    // real-mode segment holds 65,536, so buffers that were kept would run out after about 256
    // calls.
    for (int k = 0; k < 1000; ++k) {
        // The text is compared, not just the failure, so that an error about buffer space is not
        // taken for the expected refusal.
        ASSERT_EQ(host_error_of(host(), "drv_text", {long_text, 10, host::arg::text("y")}),
                  "argument y of drv_text is a number, not a buffer")
            << "after " << k << " failed calls";
    }
    // After all the refusals a proper call must still find room for its string and draw something.
    call("drv_text", {host::arg::text("AB"), 100, 100});
    EXPECT_GT(nonzero(), 0u);
}

// The native build's gate image and the genuine real-mode image, as a host gets them.
struct image_case {
    const char* name;
    std::vector<uint8_t> bytes;
};
std::vector<image_case> both_images() { return {{"gates", host::driver_image()}, {"genuine", host::genuine_image()}}; }

// Reads a string up to its zero byte, but at most 200 characters, so that a wrong offset cannot
// run on through memory. The cast wraps the offset at 64K, as a real-mode segment does.
std::string cstr_at(pc::machine& m, uint16_t seg, uint16_t off) {
    std::string s;
    for (uint16_t i = 0; m.mem.read8(seg, static_cast<uint16_t>(off + i)) != 0 && i < 200; ++i) {
        s += static_cast<char>(m.mem.read8(seg, static_cast<uint16_t>(off + i)));
    }
    return s;
}

// Both images have a single relocation, the segment half of the far pointer to the description.
// The offset word comes first, so the word to adjust is two bytes on, and after loading it must
// hold the load segment plus data_paragraph.
TEST(image_loader_test, relocation_puts_the_data_segment_after_the_load_segment) {
    for (const image_case& c : both_images()) {
        SCOPED_TRACE(c.name);
        const host::mz_info info = host::parse_mz(c.bytes);
        ASSERT_EQ(info.relocations.size(), 1u);
        EXPECT_EQ(info.relocations[0].first, L::description_ptr_offset + 2);
        // The second round takes 0x123 paragraphs first, so the image lands elsewhere and a
        // pointer that fitted only one address is found out.
        for (uint16_t extra : {0, 0x123}) {
            pc::machine m;
            if (extra != 0) {
                pc::int_regs r;
                // Function 48h of interrupt 21h allocates BX paragraphs; 0x123 of them are 4656
                // bytes.
                r.ax = 0x4800;
                r.bx = extra;
                m.dos.int21(r);
                ASSERT_FALSE(r.carry);
            }
            const host::loaded_image img = host::load_image(m, c.bytes);
            const auto data_seg = static_cast<uint16_t>(img.segment + L::data_paragraph);
            EXPECT_EQ(m.mem.read16(img.segment, L::description_ptr_offset), L::description_offset);
            EXPECT_EQ(m.mem.read16(img.segment, L::description_ptr_offset + 2), data_seg);
            EXPECT_EQ(m.mem.read8(img.segment, 0), 0xE9);
            EXPECT_EQ(cstr_at(m, data_seg, L::description_offset), "Radur Ivizivu/VUV Ctrlr - Var. Res. 4 bit Mono");
            EXPECT_EQ(cstr_at(m, data_seg, L::version_offset), "   V4.02   12-FEB-91\r\n");
            EXPECT_EQ(cstr_at(m, data_seg, L::device_name_offset), "ZOZAVEV$");
        }
    }
}

TEST(image_loader_test, both_builds_take_the_same_dos_blocks_and_keep_what_the_driver_uses) {
    const host::genuine_layout& g = host::genuine_image_layout();
    std::vector<std::string> chains;
    for (const image_case& c : both_images()) {
        SCOPED_TRACE(c.name);
        pc::machine m;
        const host::loaded_image img = host::load_image(m, c.bytes);
        chains.push_back(m.dos.chain_summary());
        EXPECT_EQ(img.info.module_bytes, g.module_bytes);
        EXPECT_EQ(img.info.min_extra_paragraphs, g.min_extra_paragraphs);
        // The block reaches past the stack, and what the driver keeps covers it.
        EXPECT_GE(img.paragraphs * 16u, g.data_paragraph * 16u + g.data_segment_bytes);
        EXPECT_GE(g.resident_paragraphs * 16u, g.data_paragraph * 16u + g.data_segment_bytes);
    }
    // Equal chains mean that a host finds the same memory blocks whichever of the two images it
    // loads.
    EXPECT_EQ(chains[0], chains[1]);
    EXPECT_EQ(g.data_paragraph, L::data_paragraph);
    EXPECT_EQ(g.data_segment_bytes, L::data_bytes);
    EXPECT_EQ(g.table_offset, L::table_offset);
    EXPECT_LE(g.code, g.data_paragraph * 16u);
    // The gate image's handshake answers what the genuine driver answers.
    host::rig_options o;
    // The rig must not shake hands by itself, so that the call below is the first and its AX can
    // be read.
    o.handshake = false;
    host::rig rig(o);
    EXPECT_EQ(rig.handshake().ax, g.resident_paragraphs);
}

TEST(image_loader_test, every_genuine_entry_point_removes_the_bytes_of_its_parameters) {
    pc::machine m;
    const host::loaded_image img = host::load_image(m, host::genuine_image());
    std::vector<uint16_t> entries;
    for (const host::slot_signature& s : host::slot_catalogue()) {
        SCOPED_TRACE(s.name);
        const uint16_t entry = m.mem.read16(img.segment, static_cast<uint16_t>(L::table_offset + 2 * s.number));
        const uint8_t op = m.mem.read8(img.segment, static_cast<uint16_t>(entry + L::entry_return_at));
        const unsigned removed = op == 0xCA ? m.mem.read16(img.segment, static_cast<uint16_t>(entry + 7)) : 0;
        EXPECT_TRUE(op == 0xCA || op == 0xCB);
        EXPECT_EQ(removed, 2 * s.words());
        // PUSH imm16 names the slot.
        EXPECT_EQ(m.mem.read8(img.segment, entry), 0x68);
        // The word pushed is stored low byte first, so this byte is the slot number; the high byte
        // is not looked at.
        EXPECT_EQ(m.mem.read8(img.segment, static_cast<uint16_t>(entry + 1)), s.number);
        EXPECT_LT(entry, host::genuine_image_layout().code);
        entries.push_back(entry);
    }
    // adjacent_find compares neighbours only, so the sort is what brings equal entries together.
    // No two slots may share one.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end());
}

TEST(image_loader_test, damaged_images_are_refused) {
    std::vector<uint8_t> image = host::driver_image();
    std::vector<uint8_t> not_mz = image;
    not_mz[0] = 'X';
    std::vector<uint8_t> truncated(image.begin(), image.begin() + 100);
    // A relocation entry is an offset word and then a segment word, so with the first entry at
    // 0x1C its segment is at 0x1E. 0xFFFF paragraphs are almost 1 MB.
    std::vector<uint8_t> bad_reloc = image;
    bad_reloc[0x1E] = bad_reloc[0x1F] = 0xFF;   // relocation segment far outside the module
    for (const auto* f : {&not_mz, &truncated, &bad_reloc}) {
        EXPECT_THROW(host::parse_mz(*f), host::image_error);
    }
}

} // namespace
} // namespace vuv::test
