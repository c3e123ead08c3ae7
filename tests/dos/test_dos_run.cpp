// The genuine image on a real DOS: DOSBox runs VUVTEST.COM, which loads the
// image the way a CAD host does and calls what needs no board; the same
// sequence on the simulated PC must print the same lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/frame/image_layout.h"
#include "host/driver_image.h"
#include "host/genuine_image.h"
#include "host/rig.h"

namespace vuv::test {
namespace {

namespace fs = std::filesystem;
namespace L = frame::image_layout;

std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}
std::string hex2(unsigned v) { return hex4(v).substr(2); }

std::string without_cr(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '\r') out += c;
    }
    return out;
}

// What VUVTEST.COM prints, produced by a host on the simulated PC.
class simulated_host {
public:
    // DOSBox has no VUV board and no ZOZAVEV$ device.
    explicit simulated_host(const std::vector<uint8_t>& image)
        : rig_(options(image)), m_(rig_.machine()), s_(rig_.session()) {}

    std::string run() {
        for (uint16_t magic : {0xA55A, 0xA55B, 0x1234, 0xA55B}) handshake(magic);
        out_ << "drv_get_color: al=" << hex2(call(7, {}).ax) << kept();
        out_ << "drv_get_scale: ax=" << hex4(call(9, {}).ax) << kept();
        const host::far_addr a = s_.alloc_buffer(2), b = s_.alloc_buffer(2);
        call(6, {a.seg, a.off, b.seg, b.off});
        out_ << "drv_get_extent: " << hex4(s_.read_word(a)) << " " << hex4(s_.read_word(b)) << kept();

        out_ << "drv_set_color(9), drv_set_color(20): al=";
        call(8, {9});
        call(8, {20});
        out_ << hex2(call(7, {}).ax) << kept();
        out_ << "drv_save_state, drv_set_color(3): al=";
        call(15, {});
        call(8, {3});
        out_ << hex2(call(7, {}).ax) << kept();
        out_ << "drv_restore_state: al=";
        call(16, {});
        out_ << hex2(call(7, {}).ax) << kept();
        out_ << "drv_reserved_18(1, 2, 3):";
        call(18, {1, 2, 3});
        out_ << kept();

        const uint16_t free_before = largest_free();
        out_ << "drv_open(1)";
        session_call(0, 1);
        call(3, {});
        memory_back(free_before);
        out_ << "drv_alloc(4)";
        session_call(2, 4);
        out_ << "drv_set_scale(3): ax=";
        call(10, {3});
        out_ << hex4(call(9, {}).ax) << kept();
        call(3, {});
        memory_back(free_before);
        out_ << "done\n";
        return out_.str();
    }

private:
    // The handshakes are the run's own.
    static host::rig_options options(const std::vector<uint8_t>& image) {
        host::rig_options o;
        o.config.device_present = false;
        o.image = image;
        o.handshake = false;
        return o;
    }

    // Runs one far call and notes whether the registers a host keeps came back.
    template <typename F>
    auto watched(F f) {
        const pc::cpu_state before = m_.cpu.regs;
        auto r = f();
        const pc::cpu_state& after = m_.cpu.regs;
        if (after.sp != before.sp || after.bp != before.bp || after.si != before.si || after.di != before.di ||
            after.ds != before.ds) {
            regs_ok_ = false;
        }
        return r;
    }

    void handshake(uint16_t magic) {
        const host::handshake_result h = watched([&] { return s_.handshake(magic, 0x7777); });
        out_ << m_.dos.console();
        m_.dos.clear_console();
        out_ << "handshake " << hex4(magic) << ": ax=" << hex4(h.ax) << " code=" << hex4(h.code)
             << " table=" << hex4(h.table_off) << " seg=" << (h.table_seg == s_.image().segment ? "image" : "other")
             << " word8=" << hex4(h.word8) << " block=" << hex4(block_size()) << kept();
    }

    host::call_result call(unsigned slot, const std::vector<uint16_t>& words) {
        return watched([&] { return s_.call_raw(slot, words); });
    }

    void session_call(unsigned slot, uint16_t max_divisor) {
        const host::far_addr seg_out = s_.alloc_buffer(2), status = s_.alloc_buffer(1);
        m_.mem.write8(status.seg, status.off, 0xEE);
        const host::call_result r = call(slot, {seg_out.seg, seg_out.off, max_divisor, status.seg, status.off});
        const host::call_result w = call(4, {});
        const uint16_t buffer = s_.read_word(seg_out);
        out_ << ": ax=" << hex4(r.ax) << " status=" << hex2(m_.mem.read8(status.seg, status.off))
             << " buffer=" << (w.dx != 0 && w.dx == buffer && w.ax == 0 ? "yes" : "no") << kept();
    }

    void memory_back(uint16_t before) {
        out_ << "drv_free: memory " << (largest_free() == before ? "returned" : "KEPT") << "\n";
    }

    uint16_t largest_free() {
        pc::int_regs r;
        r.ax = 0x4800;
        r.bx = 0xFFFF;
        m_.dos.int21(r);
        return r.bx;
    }

    uint16_t block_size() {
        for (const pc::mcb_info& b : m_.dos.chain()) {
            if (b.mcb + 1 == s_.image().segment) return b.paragraphs;
        }
        return 0;
    }

    std::string kept() {
        const std::string s = regs_ok_ ? " regs=kept\n" : " regs=LOST\n";
        regs_ok_ = true;
        return s;
    }

    host::rig rig_;
    pc::machine& m_;
    host::session& s_;
    std::ostringstream out_;
    bool regs_ok_ = true;
};

bool have_dosbox() { return std::system("command -v dosbox > /dev/null 2>&1") == 0; }

#if defined(VUV_DOS_LOADER)
struct dos_outputs {
    std::string host;      // VUVTEST.COM's lines
    std::string program;   // the image started as a program
    std::string level;     // what the DOS shell saw of its exit code
};

std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return without_cr({std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()});
}

// Under headless DOSBox: `image` started as a program (VUVDRV.EXE), then
// loaded by VUVTEST.COM as VUV.DRV.
dos_outputs run_in_dosbox(const std::vector<uint8_t>& image) {
    const fs::path dir = fs::temp_directory_path() / ("vuv_dos_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(VUV_DOS_LOADER, dir / "VUVTEST.COM");
    for (const char* name : {"VUV.DRV", "VUVDRV.EXE"}) {
        std::ofstream f(dir / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    {
        // A 386 and its plain interpreter: a 486 instruction in the driver
        // is an invalid opcode there (and the run hangs until the timeout).
        std::ofstream conf(dir / "vuv.conf");
        conf << "[cpu]\ncore=normal\ncputype=386\n";
    }
    // DOSBox keeps its settings under HOME: give it the run's own folder.
    const std::string cmd = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                            "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf vuv.conf -c 'mount c " +
                            dir.string() + "' -c c: -c 'VUVDRV.EXE > RUN.TXT'" +
                            " -c 'IF ERRORLEVEL 1 ECHO 1 > LEVEL.TXT' -c 'VUVTEST.COM > OUT.TXT' -c exit > dosbox.log 2>&1";
    const int rc = std::system(cmd.c_str());
    dos_outputs out{read_text(dir / "OUT.TXT"), read_text(dir / "RUN.TXT"), read_text(dir / "LEVEL.TXT")};
    if (rc != 0 || out.host.empty()) ADD_FAILURE() << "DOSBox run failed (exit " << rc << "); see " << dir;
    else fs::remove_all(dir);
    return out;
}
#endif

// The first line where the two differ, or "" when they agree.
std::string first_difference(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int n = 1;; ++n) {
        const bool he = static_cast<bool>(std::getline(e, le));
        const bool ha = static_cast<bool>(std::getline(a, la));
        if (!he && !ha) return "";
        if (!he || !ha || le != la) {
            return "line " + std::to_string(n) + ":\n  simulated PC: " + (he ? le : "<end>") +
                   "\n  DOSBox:       " + (ha ? la : "<end>");
        }
    }
}

TEST(dos_run, genuine_image_answers_on_dosbox_as_the_simulated_pc_does_and_refuses_to_run_alone) {
#if !defined(VUV_DOS_LOADER)
    GTEST_SKIP() << "nasm was not found when the build was configured: no DOS test host (tools/setup.sh installs nasm)";
#else
    if (!have_dosbox()) GTEST_SKIP() << "dosbox is not installed (tools/setup.sh installs it)";
    const std::string expected = without_cr(simulated_host(host::driver_image()).run());
    const dos_outputs dos = run_in_dosbox(host::genuine_image());
    const std::string& actual = dos.host;
    EXPECT_EQ(first_difference(expected, actual), "") << "DOSBox printed:\n" << actual;
    // Started as a program it says what it is and ends with exit code 1.
    EXPECT_EQ(dos.program, without_cr(std::string(L::program_notice, L::text_len(L::program_notice) - 1)));
    EXPECT_EQ(dos.level, "1\n");
    // Agreement is worth little if both went wrong the same way.
    EXPECT_EQ(expected.find("LOST"), std::string::npos);
    EXPECT_EQ(expected.find("KEPT"), std::string::npos);
#endif
}

} // namespace
} // namespace vuv::test
