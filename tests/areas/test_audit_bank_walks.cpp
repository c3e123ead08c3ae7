// What the arrow cursor and the screen area cost the board: each walks its
// rows plane by plane, selecting a plane's bank once and again only where
// the rows cross into the next 64-row bank, and moves two bytes (arrow) or
// the area's bytes (area) per row and plane, nothing more.
#include <ostream>
#include <string>
#include <vector>

#include "tests/areas/areas_test.h"

namespace vuv::test {
namespace {

struct cost {
    uint64_t banks, reads, writes;
    bool operator==(const cost&) const = default;
};

std::ostream& operator<<(std::ostream& os, const cost& c) {
    return os << "{banks " << c.banks << ", reads " << c.reads << ", writes " << c.writes << "}";
}

class audit_bank_walks : public areas_test {
protected:
    cost measure(const std::string& slot, const std::vector<host::arg>& args) {
        board().reset_counters();
        call(slot, args);
        const auto& c = board().counters();
        return cost{c.bank_selects, c.window_read_bytes, c.window_write_bytes};
    }
};

TEST_F(audit_bank_walks, the_arrow_walks_each_plane_once_per_pass) {
    // Showing is three passes (save, clear, set) over 15 rows of 2 bytes in
    // four planes; hiding is one pass that only writes.
    struct arrow_case {
        const char* what;
        int x, y;
        unsigned banks_per_plane;   // 2 when the rows reach into the next bank
    };
    const arrow_case cases[] = {
        {"inside one bank", 100, 20, 1},
        {"rows 58..72 cross into bank 1", 101, 58, 2},
        {"rows 127..141 cross into bank 2", 107, 127, 2},
    };
    for (const arrow_case& c : cases) {
        start();
        paint(80, 0, 48, 160);
        const unsigned b = c.banks_per_plane, bytes = 15 * 2 * 4;
        EXPECT_EQ(measure("drv_cursor", {1, c.x, c.y}), (cost{3 * 4 * b, 3 * bytes, 2 * bytes})) << c.what;
        EXPECT_EQ(measure("drv_cursor", {0, 0, 0}), (cost{4 * b, 0, bytes})) << c.what;
    }
}

TEST_F(audit_bank_walks, the_screen_area_walks_each_plane_once_each_way) {
    struct area_case {
        const char* what;
        int x1, y1, x2, y2;
        unsigned rows, bytes_per_row, banks_per_plane;
    };
    const area_case cases[] = {
        {"rows 10..20, 3 bytes", 13, 10, 30, 20, 11, 3, 1},
        {"rows 60..70 cross into bank 1", 0, 60, 63, 70, 11, 8, 2},
        {"rows 50..200 cross into banks 1, 2 and 3", 8, 50, 15, 200, 151, 1, 4},
    };
    for (const area_case& c : cases) {
        start();
        paint(0, 0, 80, 210);
        const unsigned b = c.banks_per_plane, bytes = c.rows * c.bytes_per_row * 4;
        EXPECT_EQ(measure("drv_save_area", {c.x1, c.y1, c.x2, c.y2}), (cost{4 * b, bytes, 0})) << c.what;
        EXPECT_EQ(measure("drv_restore_area", {}), (cost{4 * b, 0, bytes})) << c.what;
        // Nothing waits any more: a second restore costs nothing.
        EXPECT_EQ(measure("drv_restore_area", {}), (cost{0, 0, 0})) << c.what;
    }
}

} // namespace
} // namespace vuv::test
