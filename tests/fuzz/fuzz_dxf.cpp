// libFuzzer target: the input is a DXF file. It is read as `vuv plot`
// reads it and, when it is not refused, plotted on a small board under
// the write guard. A refusal is an answer; a crash, a sanitizer report,
// an exception other than a refusal or a stray write is a finding.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/plot/plot.h"
#include "host/guard_feed.h"
#include "native/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vuv;
    plot::drawing d;
    try {
        d = plot::parse_drawing(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const plot::plot_error&) {
        return 0;
    }
    // A fresh machine for every input, so that a finding replays alone.
    pc::machine_config cfg;
    cfg.device.width = 160;
    cfg.device.height = 120;
    pc::machine m(cfg);
    native::runtime rt(m);
    host::session s(m);
    s.handshake(0xA55A);
    rt.guard().enable(true);
    native::guard_feed feed(rt.guard());
    s.set_observer(&feed);
    try {
        plot::plot_drawing(d, s, {}, nullptr);
    } catch (const plot::plot_error&) {
    }
    if (!rt.guard().findings.empty()) {
        for (const native::write_finding& f : rt.guard().findings) {
            std::fprintf(stderr, "finding: slot %d %s linear 0x%X\n", f.slot, f.read ? "read" : "wrote at",
                         unsigned(f.address));
        }
        std::abort();
    }
    return 0;
}
