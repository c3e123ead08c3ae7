// Plotting DXF drawings through the driver on a fresh machine, under the
// write guard, as `vuv plot` does.
#pragma once
#include <sstream>
#include <string>

#include "host/plot/plot.h"
#include "tests/host/script_test.h"

namespace vuv::test {

class plot_test : public script_run_test {
protected:
    // A 96 x 64 board: pictures small enough to check pixel by pixel.
    void small_board() {
        pc::machine_config cfg;
        cfg.device.width = 96;
        cfg.device.height = 64;
        reset(cfg);
    }

    static std::string data(const std::string& name) { return std::string(VUV_SOURCE_DIR) + "/tests/plot/data/" + name; }

    // With this window on the small board one drawing unit is one pixel:
    // x_s = x + 16, y_s = 48 - y.
    static plot::plot_options unit_view() {
        plot::plot_options o;
        o.window = std::make_tuple(0.0, 0.0, 64.0, 32.0);
        return o;
    }

    plot::summary plot_file(const std::string& path, const plot::plot_options& o = {}) {
        return plot(plot::read_drawing(path), o);
    }
    // The same for a drawing given as the file's text.
    plot::summary plot_text(const std::string& dxf, const plot::plot_options& o = {}) {
        return plot(plot::parse_drawing(dxf), o);
    }

    std::string script_;   // the calls of the last plot, as a host script

private:
    plot::summary plot(const plot::drawing& d, const plot::plot_options& o) {
        guard_on();
        std::ostringstream script;
        plot::summary s = plot::plot_drawing(d, host(), o, &script);
        script_ = script.str();
        expect_no_stray_writes();
        return s;
    }
};

} // namespace vuv::test
