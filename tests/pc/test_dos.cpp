/*
 * Drives the emulated DOS through its INT 21h entry: memory blocks, device lookup, handles,
 * control reads, console output and injected faults. A test loads registers, makes the call and
 * checks what comes back, often together with chain_summary, a text picture of the memory blocks,
 * or the device's counters. arena_test uses a bare pc::dos over a tiny range so that segments can
 * be worked out by hand; dos_test uses a whole machine with a program already started. Within a
 * test the calls build on each other, so expected segments and handle numbers depend on the order
 * of the earlier calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

// A tiny arena (1000h-10FFh, one free block of FFh paragraphs) so that
// chain pictures stay short enough to read.
class arena_test : public ::testing::Test {
protected:
    // The owner word that blocks allocated in this fixture must carry. SetUp makes it the current
    // PSP before any call, because 48h stamps new blocks with that value.
    static constexpr uint16_t host = 0x0500;
    pc::memory mem;
    // The end segment is exclusive: the MCB sits at 1000h and its FFh paragraphs run from 1001h to
    // 10FFh. The sizes expected below all follow from this.
    pc::dos d{mem, 0x1000, 0x1100};

    void SetUp() override { d.set_current_psp(host); }

    // For 48h and 4Ah, BX is a size in paragraphs; for 49h and 4Ah, ES names a block by its first
    // data paragraph, one above its MCB. CX carries a marker value so that a call which disturbs
    // it is noticed.
    pc::int_regs call(uint8_t ah, uint16_t bx, uint16_t es = 0) {
        pc::int_regs r;
        r.ax = static_cast<uint16_t>(ah << 8);
        r.bx = bx;
        r.es = es;
        r.cx = 0xC0C0;
        d.int21(r);
        EXPECT_EQ(r.cx, 0xC0C0) << "CX is not an output of the memory calls";
        return r;
    }
    // A failed allocation is recorded but does not stop the test; the error code then comes back
    // in place of a segment.
    uint16_t alloc_ok(uint16_t paragraphs) {
        const auto r = call(0x48, paragraphs);
        EXPECT_FALSE(r.carry) << "48h " << paragraphs << ": error " << r.ax;
        return r.ax;
    }
    void free_ok(uint16_t seg) { EXPECT_FALSE(call(0x49, 0, seg).carry); }
    // Only the signature byte is overwritten, so the block's owner and size stay readable and the
    // damage lies in the missing 'M' or 'Z' alone.
    void damage(uint16_t mcb) { mem.write8(mcb, 0, 'X'); }
};

TEST_F(arena_test, allocation_is_first_fit_and_splits_the_block) {
    EXPECT_EQ(d.chain_summary(), "1000 Z owner=0000 size=00FF");
    EXPECT_TRUE(d.chain_intact());

    const auto r = call(0x48, 0x10);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0x1001);
    EXPECT_EQ(r.bx, 0x10) << "BX unchanged on success";
    // A block costs its paragraphs plus one for the MCB. The first takes 1000h-1010h, so the next
    // MCB is at 1011h and its data at 1012h; after 20h more, the rest starts at 1033h and holds
    // 1100h - 1033h = CDh.
    const uint16_t b = alloc_ok(0x20);
    EXPECT_EQ(b, 0x1012);
    EXPECT_EQ(d.chain_summary(),
              "1000 M owner=0500 size=0010 | 1011 M owner=0500 size=0020 | 1032 Z owner=0000 size=00CD");

    free_ok(0x1001);
    // Taking 8 out of the freed 10h leaves 10h - 8 - 1 = 7 paragraphs behind a new MCB at 1009h,
    // which the next request uses up without a split.
    EXPECT_EQ(alloc_ok(0x08), 0x1001) << "the lowest block that fits";
    EXPECT_EQ(alloc_ok(0x07), 0x100A) << "an exact fit";
    // Even an empty block needs its own MCB, so the free block at the end shrinks from CDh to CCh.
    EXPECT_EQ(alloc_ok(0x00), 0x1033) << "zero paragraphs is a valid request";
    EXPECT_EQ(d.chain_summary(),
              "1000 M owner=0500 size=0008 | 1009 M owner=0500 size=0007 | 1011 M owner=0500 size=0020 | "
              "1032 M owner=0500 size=0000 | 1033 Z owner=0000 size=00CC");
    EXPECT_TRUE(d.chain_intact());
}

TEST_F(arena_test, size_probe_fails_with_the_largest_block_after_merging) {
    const uint16_t a = alloc_ok(0x10), b = alloc_ok(0x10), c = alloc_ok(0xC0);
    free_ok(a);
    free_ok(b);
    EXPECT_EQ(d.chain_summary(),
              "1000 M owner=0000 size=0010 | 1011 M owner=0000 size=0010 | 1022 M owner=0500 size=00C0 | "
              "10E3 Z owner=0000 size=001C")
        << "49h does not merge";
    // largest_free judges the blocks as they stand, unmerged: 10h, 10h and 1Ch.
    EXPECT_EQ(d.largest_free(), 0x1C);

    // Neither size can ever fit, yet the call changes the chain: 48h joins neighbouring free
    // blocks while it walks. The MCB between them becomes usable space, hence 10h + 1 + 10h = 21h.
    for (uint16_t probe : {0xFF00, 0xFFFF}) {
        const auto r = call(0x48, probe);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 8);
        EXPECT_EQ(r.bx, 0x21) << "the two freed blocks and the MCB between them";
    }
    EXPECT_EQ(d.chain_summary(),
              "1000 M owner=0000 size=0021 | 1022 M owner=0500 size=00C0 | 10E3 Z owner=0000 size=001C");

    // A free block that merges into the last one takes over its 'Z'.
    free_ok(c);
    // Everything is free again and the request is one paragraph more than the arena can give.
    // Merging yields 21h + 1 + C0h + 1 + 1Ch = FFh.
    EXPECT_EQ(call(0x48, 0x100).bx, 0xFF);
    EXPECT_EQ(d.chain_summary(), "1000 Z owner=0000 size=00FF");
}

TEST_F(arena_test, too_big_request_reports_the_largest_free_block) {
    alloc_ok(0x80);
    const auto r = call(0x48, 0x80);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 8);
    // The first block ends at 1080h and the next MCB is at 1081h, leaving 1082h-10FFh, which is
    // 7Eh paragraphs. Asking for exactly the reported size must then succeed.
    EXPECT_EQ(r.bx, 0x7E);
    EXPECT_EQ(alloc_ok(0x7E), 0x1082);
}

TEST_F(arena_test, damaged_chain_gives_error_7_even_after_a_fit) {
    const uint16_t a = alloc_ok(0x10), b = alloc_ok(0x10);
    alloc_ok(0x10);
    free_ok(a);
    damage(0x1022);  // the third block's MCB
    EXPECT_FALSE(d.chain_intact());
    EXPECT_EQ(d.chain_summary().substr(d.chain_summary().size() - 8), "1022 bad");

    // The first block is free with 10h paragraphs and would satisfy this request, but the damaged
    // third MCB lies further along the walk.
    auto r = call(0x48, 0x04);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 7) << "the walk goes on to 'Z' after finding a fit";
    EXPECT_EQ(r.bx, 0x04);
    // The word at offset 1 of an MCB is its owner; zero means the fitting block is still free.
    EXPECT_EQ(mem.read16(0x1000, 1), 0) << "nothing was allocated";

    // Resize of B reads the damaged MCB right after it while looking for
    // free space to merge.
    free_ok(b);
    // B has only 10h paragraphs, so a request for 30h forces a look at the block behind it. That B
    // was just freed does not matter to 4Ah.
    r = call(0x4A, 0x30, b);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 7);

    r = call(0x4A, 0x10, 0x1023);  // ES-1 is the damaged paragraph
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 7) << "not 9, whatever the books say";

    // The same damaged block gives 9 here, not 7: 49h looks only at the paragraph before ES and
    // reports a bad block address.
    r = call(0x49, 0, 0x1023);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 9);
}

TEST_F(arena_test, free_checks_only_the_signature) {
    const uint16_t a = alloc_ok(0x40);
    free_ok(a);
    free_ok(a);  // a double free succeeds
    // 1005h points into the middle of the freed block, and the paragraph before it starts with
    // neither 'M' nor 'Z'.
    EXPECT_EQ(call(0x49, 0, 0x1005).ax, 9);
    EXPECT_TRUE(call(0x49, 0, 0x1005).carry);

    // Any paragraph that starts with 'M' passes: the owner word there is
    // zeroed although it is not an MCB of the chain.
    mem.write8(0x1030, 0, 'M');
    // A nonzero owner is planted first so that the zeroing by 49h can be seen.
    mem.write16(0x1030, 1, 0xABCD);
    free_ok(0x1031);
    EXPECT_EQ(mem.read16(0x1030, 1), 0);
}

TEST_F(arena_test, resize_merges_following_free_blocks_and_splits) {
    const uint16_t a = alloc_ok(0x10), b = alloc_ok(0x10);
    alloc_ok(0x10);
    free_ok(b);
    d.set_current_psp(0x0600);

    // The freed neighbour is absorbed first, giving 10h + 1 + 10h = 21h. Keeping 18h leaves 21h -
    // 18h - 1 = 8 paragraphs behind a new MCB at 1019h.
    auto r = call(0x4A, 0x18, a);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, a);
    EXPECT_EQ(d.chain_summary(),
              "1000 M owner=0600 size=0018 | 1019 M owner=0000 size=0008 | 1022 M owner=0500 size=0010 | "
              "1033 Z owner=0000 size=00CC")
        << "owner becomes the current PSP";

    // With the PSP back at 0500h, an owner that stays 0600h after the next call proves that a
    // failing resize does not restamp the block.
    d.set_current_psp(host);
    // A failing resize still alters the chain: the free block behind has been merged in and stays
    // merged, and BX gives the size that was reached.
    r = call(0x4A, 0x40, a);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, 0x21) << "this block's own limit, not the largest free block (CCh)";
    EXPECT_EQ(d.chain_summary(),
              "1000 M owner=0600 size=0021 | 1022 M owner=0500 size=0010 | 1033 Z owner=0000 size=00CC")
        << "grown as far as it could, owner kept";

    // A shrink of a free block still hands it to the caller.
    free_ok(a);
    // Cutting 21h down to 5 leaves 21h - 5 - 1 = 1Bh free at 1006h, and the success stamps the
    // current PSP as owner.
    r = call(0x4A, 0x05, a);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(d.chain_summary(),
              "1000 M owner=0500 size=0005 | 1006 M owner=0000 size=001B | 1022 M owner=0500 size=0010 | "
              "1033 Z owner=0000 size=00CC");
}

TEST_F(arena_test, injected_faults_are_filtered_like_real_errors) {
    // AX gets only codes that the function itself can return, while extended_error keeps the
    // injected one. For example, 1Fh injected into 44h shows as 5 in AX but remains 1Fh in the
    // extended error.
    struct fault_case { uint8_t ah; uint16_t injected; uint16_t want_ax; };
    const fault_case cases[] = {
        {0x48, 8, 8}, {0x48, 2, 8}, {0x48, 7, 7}, {0x49, 8, 9}, {0x49, 7, 7},
        {0x4A, 9, 9}, {0x4A, 6, 8}, {0x3D, 0x20, 5}, {0x3D, 2, 2}, {0x3D, 0x0C, 0x0C},
        {0x3E, 5, 6}, {0x44, 0x1F, 5}, {0x44, 0x0D, 0x0D}, {0x44, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ah) + "/" + std::to_string(c.injected));
        d.fail(c.ah, c.injected);
        pc::int_regs r;
        r.ax = static_cast<uint16_t>(c.ah << 8 | 0x02);
        r.bx = 0x1234;
        d.int21(r);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, c.want_ax);
        EXPECT_EQ(d.extended_error(), c.injected);
    }
    // The injected failures came before any real work: no block was allocated, freed or resized.
    EXPECT_EQ(d.chain_summary(), "1000 Z owner=0000 size=00FF");
}

TEST_F(arena_test, fault_count_runs_out_and_48h_error_8_reports_largest_block) {
    alloc_ok(0x30);
    // The third argument is how many calls fail. Both failures must still report the true largest
    // block, 1100h - 1032h = CEh, and the third call goes through.
    d.fail(0x48, 8, 2);
    for (int k = 0; k < 2; ++k) {
        const auto r = call(0x48, 0x01);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 8);
        EXPECT_EQ(r.bx, 0xCE);
    }
    EXPECT_EQ(alloc_ok(0x01), 0x1032);

    // Five failures are armed and then dropped; if one survived, the free below would fail.
    d.fail(0x49, 9, 5);
    d.clear_faults();
    free_ok(0x1032);
}

// ---- services on a whole machine -----------------------------------------

class dos_test : public ::testing::Test {
protected:
    pc::machine m;
    uint16_t host = 0;
    static constexpr uint16_t name_off = 0x0100, buf_off = 0x0200;

    // The returned segment is the program's PSP. It serves as DS for the names and buffers below,
    // so they lie inside memory the program owns.
    void SetUp() override { host = m.dos.start_program(0x1000, "VUVHOST"); }

    // Takes the registers by value, so a test can write them in place and the result holds the
    // state after the call.
    pc::int_regs int21(pc::int_regs r) {
        m.dos.int21(r);
        return r;
    }
    pc::int_regs open(const std::string& name, uint8_t access = 0) {
        // The loop runs one step past the last character to store the terminating zero that DOS
        // expects after a path.
        for (size_t k = 0; k <= name.size(); ++k)
            m.mem.write8(host, static_cast<uint16_t>(name_off + k), k < name.size() ? name[k] : 0);
        return int21({.ax = static_cast<uint16_t>(0x3D00 | access), .dx = name_off, .ds = host});
    }
    pc::int_regs ioctl_read(uint16_t handle, uint16_t count) {
        return int21({.ax = 0x4402, .bx = handle, .cx = count, .dx = buf_off, .ds = host});
    }
    pc::int_regs close(uint16_t handle) { return int21({.ax = 0x3E00, .bx = handle}); }
    // Fills 64 bytes, more than the 36-byte record, so bytes that a read leaves alone can be told
    // from bytes it delivered.
    void fill_buffer(uint8_t v) {
        for (uint16_t k = 0; k < 64; ++k) m.mem.write8(host, static_cast<uint16_t>(buf_off + k), v);
    }
    uint16_t buf16(uint16_t at) { return m.mem.read16(host, static_cast<uint16_t>(buf_off + at)); }
};

TEST_F(dos_test, start_program_owns_its_block_and_names_it) {
    EXPECT_EQ(host, 0x0701);
    EXPECT_EQ(m.dos.current_psp(), host);
    const auto c = m.dos.chain();
    // Two blocks: the program's own and the one behind it.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].owner, host);
    EXPECT_EQ(c[0].paragraphs, 0x1000);
    char name[9] = {};
    // The block's name occupies the last 8 bytes of the 16-byte MCB, which lies one paragraph
    // below the PSP.
    for (uint16_t k = 0; k < 8; ++k) name[k] = static_cast<char>(m.mem.read8(0x0700, static_cast<uint16_t>(8 + k)));
    EXPECT_STREQ(name, "VUVHOST");
    const auto r = int21({.ax = 0x4800, .bx = 0x10});
    EXPECT_EQ(m.mem.read16(static_cast<uint16_t>(r.ax - 1), 1), host) << "later blocks belong to the program";
}

TEST_F(dos_test, device_is_found_by_its_name_in_any_accepted_spelling) {
    struct name_case { const char* path; uint16_t error; };  // 0 = opens
    const name_case cases[] = {
        {"ZOZAVEV$", 0},
        {"zozavev$", 0},
        {"\\DEV\\ZOZAVEV$", 0},
        {"/dev/zozavev$", 0},
        {"ZOZAVEV$.TXT", 0},
        {"C:ZOZAVEV$", 0},
        {"A:\\DEV\\ZozaVev$", 0},
        {"\\ZOZAVEV$", 0},
        {"ZOZAVEV$X", 0},  // cut to 8 characters
        {"C:\\X\\ZOZAVEV$", 3},
        {"ZOZAVEV$\\X", 3},  // a device mid-path is not a directory
        {"ZOZAVEV", 2},
        {"ZOZ*", 2},
        {"", 3},
        {"README.TXT", 2},  // no files on this machine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = open(c.path);
        if (c.error == 0) {
            ASSERT_FALSE(r.carry) << "error " << r.ax;
            EXPECT_EQ(r.ax, 5) << "lowest free slot after the five pre-opened";
            // Closing at once frees slot 5 for the next spelling and keeps the opens and closes
            // equal, nine each for the nine accepted names.
            EXPECT_FALSE(close(r.ax).carry);
        } else {
            EXPECT_TRUE(r.carry);
            EXPECT_EQ(r.ax, c.error);
        }
    }
    EXPECT_EQ(m.device.opens(), 9u);
    EXPECT_EQ(m.device.closes(), 9u);
    EXPECT_EQ(m.dos.open_handles(), 5u);
}

TEST_F(dos_test, bad_access_code_is_refused_before_the_lookup) {
    const auto r = open("ZOZAVEV$", 0x03);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x0C);
    EXPECT_EQ(m.device.opens(), 0u);
}

TEST_F(dos_test, control_read_delivers_the_board_record) {
    const auto h = open("ZOZAVEV$");
    ASSERT_FALSE(h.carry);
    fill_buffer(0xAA);
    const auto r = ioctl_read(h.ax, 36);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 36);
    EXPECT_EQ(buf16(0x00), 0x0300);
    EXPECT_EQ(buf16(0x0C), 1600);
    EXPECT_EQ(buf16(0x0E), 1280);
    EXPECT_EQ(buf16(0x14), 4);
    EXPECT_EQ(m.mem.read8(host, buf_off + 36), 0xAA) << "nothing beyond the record";
    EXPECT_EQ(r.bx, h.ax);
    EXPECT_EQ(r.cx, 36);

    // Fewer bytes asked, or fewer sent by the device: AX says how many.
    fill_buffer(0xAA);
    EXPECT_EQ(ioctl_read(h.ax, 0x0D).ax, 0x0D);
    // 0Dh bytes cover offsets 0 to 0Ch. The width 1600 is 0640h, so its low byte 40h arrives while
    // the AAh filler remains above it.
    EXPECT_EQ(buf16(0x0C), 0xAA40) << "only the low byte of the width arrived";
    // Twenty bytes cover offsets 0 to 13h: the word at 0Eh is complete and the one at 14h is
    // untouched.
    m.device.settings().sends = 20;
    fill_buffer(0xAA);
    EXPECT_EQ(ioctl_read(h.ax, 36).ax, 20);
    EXPECT_EQ(buf16(0x0E), 1280);
    EXPECT_EQ(buf16(0x14), 0xAAAA);
    EXPECT_EQ(m.device.reads(), 3u);
    EXPECT_FALSE(close(h.ax).carry);
}

TEST_F(dos_test, refused_control_read_is_error_5_and_close_still_works) {
    m.device.settings().refuses_read = true;
    const auto h = open("ZOZAVEV$");
    ASSERT_FALSE(h.carry);
    fill_buffer(0xAA);
    const auto r = ioctl_read(h.ax, 36);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 5);
    // The sum is 1Fh, the fuller code; AX carries only the 5 it is reduced to, as with injected
    // faults.
    EXPECT_EQ(m.dos.extended_error(), 0x13 + 0x0C);
    EXPECT_EQ(buf16(0), 0xAAAA);
    const auto c = close(h.ax);
    EXPECT_FALSE(c.carry);
    EXPECT_EQ(m.device.closes(), 1u);
    EXPECT_EQ(m.dos.open_handles(), 5u);
}

TEST_F(dos_test, absent_device_is_not_found) {
    m.set_device_present(false);
    auto r = open("ZOZAVEV$");
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 2);
    EXPECT_FALSE(open("NUL").carry) << "the built-in devices stay";

    pc::machine_config cfg;
    cfg.device_present = false;
    // The reverse order: a machine built without the device gets it later. No program has been
    // started on it, so the name goes into plain memory at 8000:0000.
    pc::machine bare(cfg);
    bare.set_device_present(true);
    EXPECT_TRUE(bare.device_present());
    pc::int_regs o{.ax = 0x3D00, .dx = 0x0000, .ds = 0x8000};
    const char* n = "ZOZAVEV$";
    for (uint16_t k = 0; k <= 8; ++k) bare.mem.write8(0x8000, k, static_cast<uint8_t>(n[k]));
    bare.dos.int21(o);
    EXPECT_FALSE(o.carry);
}

TEST_F(dos_test, device_chain_is_real_headers_from_nul) {
    const uint16_t seg = pc::dos::device_segment;
    auto name_at = [&](uint16_t s, uint16_t off) {
        std::string n;
        for (uint16_t k = 0; k < 8; ++k) n.push_back(static_cast<char>(m.mem.read8(s, static_cast<uint16_t>(off + 10 + k))));
        return n;
    };
    EXPECT_EQ(name_at(seg, 0), "NUL     ");
    EXPECT_EQ(m.mem.read16(seg, 4), 0x8004);
    std::vector<std::string> names;
    uint16_t s = seg, o = 0;
    // Each header begins with the offset and segment of the next, and offset FFFFh marks the last.
    // The hop limit keeps a chain that loops from hanging the test; the check for FFFFh below
    // would then fail.
    for (int hop = 0; hop < 20 && o != 0xFFFF; ++hop) {
        names.push_back(name_at(s, o));
        const uint16_t no = m.mem.read16(s, o), ns = m.mem.read16(s, static_cast<uint16_t>(o + 2));
        o = no;
        s = ns;
    }
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[1], "ZOZAVEV$") << "installed drivers sit right after NUL";
    EXPECT_EQ(o, 0xFFFF) << "the chain ends";

    // The lookup reads the headers, not a list on the side.
    uint16_t zo = m.mem.read16(seg, 0), zs = m.mem.read16(seg, 2);
    // Changes the first letter of the driver's name in emulated memory, so the old name must
    // vanish and the new one must open.
    m.mem.write8(zs, static_cast<uint16_t>(zo + 10), 'X');
    EXPECT_EQ(open("ZOZAVEV$").ax, 2);
    EXPECT_FALSE(open("XOZAVEV$").carry);
}

TEST_F(dos_test, handles_run_out_at_the_system_file_table) {
    std::vector<uint16_t> got;
    for (;;) {
        const auto r = open("ZOZAVEV$");
        if (r.carry) {
            EXPECT_EQ(r.ax, 4);
            break;
        }
        got.push_back(r.ax);
        // Ends the test if opening never fails, since the loop has no other exit.
        ASSERT_LT(got.size(), 20u);
    }
    EXPECT_EQ(got, (std::vector<uint16_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(m.dos.open_handles(), 10u);
    EXPECT_FALSE(close(7).carry);
    EXPECT_EQ(open("NUL").ax, 7) << "the lowest free slot again";
}

TEST_F(dos_test, ioctl_and_close_errors) {
    struct ioctl_case { uint16_t ax; uint16_t bx; uint16_t error; };
    const ioctl_case cases[] = {
        {0x4402, 12, 6},   // never opened
        {0x4402, 20, 6},   // beyond the table
        {0x4402, 1, 1},    // CON has no IOCTL strings
        {0x4400, 5, 1},    // only subfunction 02h exists here
    };
    ASSERT_EQ(open("ZOZAVEV$").ax, 5);
    // Handle 5 is open throughout, so the last case fails for its subfunction and not for its
    // handle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bx);
        const auto r = int21({.ax = c.ax, .bx = c.bx, .cx = 36, .dx = buf_off, .ds = host});
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, c.error);
    }
    EXPECT_FALSE(close(5).carry);
    const auto again = close(5);
    EXPECT_TRUE(again.carry);
    EXPECT_EQ(again.ax, 6);
    EXPECT_EQ(ioctl_read(5, 36).ax, 6) << "a closed handle";
    EXPECT_EQ(m.device.closes(), 1u);
}

TEST_F(dos_test, device_is_closed_on_the_last_close_only) {
    // Handles 0-2 share one entry; closing two of them leaves CON open.
    EXPECT_FALSE(close(0).carry);
    EXPECT_FALSE(close(2).carry);
    EXPECT_EQ(m.dos.open_handles(), 3u);
    // Error 1 is CON refusing control strings; a closed handle would have given 6.
    EXPECT_EQ(ioctl_read(1, 1).ax, 1) << "handle 1 still reaches CON";
}

TEST_F(dos_test, print_string_goes_to_the_console) {
    const char* s = "VUV 1.0\r\n$tail";
    for (uint16_t k = 0; s[k]; ++k) m.mem.write8(host, static_cast<uint16_t>(0x40 + k), static_cast<uint8_t>(s[k]));
    const auto r = int21({.ax = 0x0900, .bx = 7, .dx = 0x40, .ds = host});
    EXPECT_EQ(m.dos.console(), "VUV 1.0\r\n");
    // AL comes back as 24h, the '$' that ended the string.
    EXPECT_EQ(r.ax, 0x0924);
    EXPECT_EQ(r.bx, 7);
    EXPECT_EQ(r.dx, 0x40);

    // No '$' before the segment ends: stop there rather than run on.
    m.dos.clear_console();
    // The string starts two bytes before the end of segment 2000h. The 'C' at 3000:0000 would show
    // up if printing ran on into the next segment, and the '$' at 2000:0000 lies where a wrapped
    // offset would land.
    m.mem.write8(0x2000, 0xFFFE, 'A');
    m.mem.write8(0x2000, 0xFFFF, 'B');
    m.mem.write8(0x2000, 0x0000, '$');
    m.mem.write8(0x3000, 0x0000, 'C');
    int21({.ax = 0x0900, .dx = 0xFFFE, .ds = 0x2000});
    EXPECT_EQ(m.dos.console(), "AB");
    ASSERT_FALSE(m.dos.log().empty());
    EXPECT_NE(m.dos.log().back().find('$'), std::string::npos);
}

TEST_F(dos_test, unknown_function_clears_al_and_leaves_carry) {
    // Carry is set on entry here and clear in the second call, which shows that the flag is passed
    // through and not written.
    auto r = int21({.ax = 0x30FF, .bx = 0x1234, .carry = true});
    EXPECT_EQ(r.ax, 0x3000);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.bx, 0x1234);
    r = int21({.ax = 0x30FF});
    EXPECT_FALSE(r.carry);
}

TEST_F(dos_test, trace_records_registers_and_the_chain) {
    m.dos.set_trace(true);
    const auto r = int21({.ax = 0x4800, .bx = 0x20});
    ASSERT_EQ(m.dos.trace().size(), 1u);
    const auto& t = m.dos.trace()[0];
    EXPECT_EQ(t.ah, 0x48);
    EXPECT_EQ(t.in.bx, 0x20);
    EXPECT_EQ(t.out.ax, r.ax);
    // The chain is recorded after the call has done its work, so the new block is already in it.
    EXPECT_EQ(t.chain, m.dos.chain_summary());
    EXPECT_NE(t.chain.find("owner=0701 size=0020"), std::string::npos);
}

} // namespace

// AX has no defined value after a successful 49h. Strict mode overwrites it with DEADh so that
// code relying on it is exposed; otherwise it keeps the 4900h that went in.
TEST(dos_strict_test, undefined_registers_are_scrambled_only_in_strict_mode) {
    for (bool strict : {false, true}) {
        pc::memory mem;
        pc::dos d(mem, 0x1000, 0x1100);
        d.set_strict(strict);
        pc::int_regs r;
        r.ax = 0x4800;
        r.bx = 0x10;
        d.int21(r);
        ASSERT_FALSE(r.carry);
        const uint16_t seg = r.ax;
        pc::int_regs f;
        f.ax = 0x4900;
        f.es = seg;
        d.int21(f);
        ASSERT_FALSE(f.carry);
        if (strict) EXPECT_EQ(f.ax, 0xDEAD);
        else EXPECT_EQ(f.ax, 0x4900);
    }
}
