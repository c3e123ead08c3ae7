/*
 * Gives driver tests a fresh simulated machine, calls driver entries by name on it, and reads the
 * resulting picture back from the board. Everything goes through one rig, so pixels and driver
 * state carry over from call to call until reset replaces it. The picture readers return plain
 * strings, lists or counts that tests can compare directly.
 */
#include "tests/support/driver_test.h"

namespace vuv::test {

void driver_test::reset(pc::machine_config cfg) {
    // The old rig is destroyed before its successor is built, so the two never exist together.
    rig_.reset();
    host::rig_options o;
    o.config = cfg;
    // The driver must not lean on registers DOS and the BIOS leave undefined.
    o.strict = true;
    rig_ = std::make_unique<host::rig>(o);
}

vuv::driver& driver_test::drv() {
    vuv::driver* d = runtime().instance_at(host().image().segment);
    if (d == nullptr) throw std::runtime_error("no driver instance yet");
    return *d;
}

void driver_test::guard_on() { rig_->guard_on(); }

void driver_test::expect_no_stray_writes() {
    for (const native::write_finding& f : runtime().guard().findings) {
        ADD_FAILURE() << "slot " << f.slot << " wrote 0x" << std::hex << int(f.value) << " at linear 0x"
                      << f.address << std::dec;
    }
    // Cleared so that a later check reports only writes found after this one.
    runtime().guard().findings.clear();
}

host::call_result driver_test::call(const std::string& name, const std::vector<host::arg>& args) {
    return host().call(name, args);
}

uint8_t driver_test::open(uint16_t max_divisor) {
    host::call_result r = call("drv_open", {max_divisor});
    for (const auto& [k, v] : r.outputs) {
        if (k == "status") return static_cast<uint8_t>(v);
    }
    ADD_FAILURE() << "drv_open wrote no status";
    return 0xFF;
}

// Leaves the scale divisor and the drawing mode as they are.
void driver_test::whole_screen() {
    call("drv_set_window", {0, 0, 1599, 1279});
    call("drv_set_offset", {0, 0});
    call("drv_set_color", {15});
}

// Rows are joined by a newline with none at the end, so column c of row r sits at index r * (w +
// 1) + c: in an 11-wide picture, row 10, column 5 is index 125.
std::string driver_test::art(unsigned x, unsigned y, unsigned w, unsigned h, bool values) const {
    std::string s;
    for (unsigned r = 0; r < h; ++r) {
        if (r != 0) s += '\n';
        for (unsigned c = 0; c < w; ++c) {
            const uint8_t v = rig_->machine().board.pixel(x + c, y + r);
            if (v == 0) s += '.';
            else if (values) s += "0123456789ABCDEF"[v & 15];
            else s += '#';
        }
    }
    return s;
}

std::string driver_test::rows(const std::vector<std::string>& r) {
    std::string s;
    for (size_t i = 0; i < r.size(); ++i) {
        if (i != 0) s += '\n';
        s += r[i];
    }
    return s;
}

// The list runs by row, then by column, so equal pictures give equal vectors. At width 1600, index
// 3205 becomes (5, 2).
std::vector<std::pair<unsigned, unsigned>> driver_test::lit() const {
    std::vector<std::pair<unsigned, unsigned>> out;
    const std::vector<uint8_t> pic = rig_->machine().board.picture();
    const unsigned w = rig_->machine().board.width();
    for (size_t i = 0; i < pic.size(); ++i) {
        if (pic[i] != 0) out.emplace_back(static_cast<unsigned>(i % w), static_cast<unsigned>(i / w));
    }
    return out;
}

unsigned driver_test::nonzero() const {
    unsigned n = 0;
    for (uint8_t v : rig_->machine().board.picture()) n += v != 0;
    return n;
}

// Finds the current position by inverting its pixel with a zero-length XOR line and comparing
// pictures; the second line inverts it back. Normal mode is set afterwards, so a test drawing in
// XOR must select it again. Yields nullopt if no pixel changed.
std::optional<std::pair<unsigned, unsigned>> driver_test::position_pixel() {
    const std::vector<uint8_t> before = rig_->machine().board.picture();
    call("drv_set_xor_mode");
    call("drv_line_rel", {0, 0});
    const std::vector<uint8_t> after = rig_->machine().board.picture();
    call("drv_line_rel", {0, 0});
    call("drv_set_normal_mode");
    const unsigned w = rig_->machine().board.width();
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) return std::make_pair(static_cast<unsigned>(i % w), static_cast<unsigned>(i / w));
    }
    return std::nullopt;
}

} // namespace vuv::test
