// Real drawings: a spread of the librecad-data library, every folder,
// plotted under the write guard; the summary agrees with what dxflib
// itself reports of each file.
#include <gtest/gtest.h>

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <filesystem>

#include "tests/plot/plot_test.h"

namespace vuv::test {
namespace {

namespace fs = std::filesystem;

const char* const corpus = "/usr/share/librecad/library";

// Entities of the ENTITIES section as dxflib reports them, by the names
// the summary uses (a polyline record may be either kind of polyline).
class library_count : public DL_CreationAdapter {
public:
    // A type that never occurs has no entry, not a zero one, so comparing this map whole with
    // another also catches a type that only one side knows.
    std::map<std::string, unsigned> n;

    // Entities reported between addBlock and endBlock belong to a block definition; add() drops
    // them, just as the test leaves out the summary's in_block counts.
    void addBlock(const DL_BlockData&) override { in_block_ = true; }
    void endBlock() override { in_block_ = false; }
    void addLine(const DL_LineData&) override { add("LINE"); }
    void addArc(const DL_ArcData&) override { add("ARC"); }
    void addCircle(const DL_CircleData&) override { add("CIRCLE"); }
    void addEllipse(const DL_EllipseData&) override { add("ELLIPSE"); }
    void addPolyline(const DL_PolylineData&) override { add("POLYLINE"); }
    void addSpline(const DL_SplineData&) override { add("SPLINE"); }
    void addPoint(const DL_PointData&) override { add("POINT"); }
    void addText(const DL_TextData&) override { add("TEXT"); }
    void addAttribute(const DL_AttributeData&) override { add("ATTRIB"); }
    void addMText(const DL_MTextData&) override { add("MTEXT"); }
    void addInsert(const DL_InsertData&) override { add("INSERT"); }
    void addHatch(const DL_HatchData&) override { add("HATCH"); }
    void addImage(const DL_ImageData&) override { add("IMAGE"); }
    void addSolid(const DL_SolidData&) override { add("SOLID"); }
    void addLeader(const DL_LeaderData&) override { add("LEADER"); }
    // Linear and aligned dimensions share one name. The adapter's callbacks for other dimension
    // kinds are empty and not overridden, so those add nothing here.
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { add("DIMENSION"); }
    void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { add("DIMENSION"); }

private:
    void add(const char* type) {
        if (!in_block_) ++n[type];
    }
    bool in_block_ = false;
};

// Every folder of the library, a share of its files in name order: every
// file of the small folders, every few of the large ones.
std::vector<std::string> spread(const fs::path& folder) {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // The extension is compared with case, so a file ending in .DXF is passed over.
        if (e.is_regular_file() && e.path().extension() == ".dxf") all.push_back(e.path().string());
    }
    // Directory iteration has no fixed order; sorting first makes the stride pick the same files
    // on every run.
    std::sort(all.begin(), all.end());
    // 20 files are all taken, 21 give 11 (every second), and 101 give 26 (indexes 0, 4, ... 100).
    const size_t stride = all.size() > 100 ? 4 : all.size() > 20 ? 2 : 1;
    std::vector<std::string> out;
    for (size_t i = 0; i < all.size(); i += stride) out.push_back(all[i]);
    return out;
}

class corpus_test : public plot_test, public ::testing::WithParamInterface<const char*> {};

TEST_P(corpus_test, every_drawing_plots_under_the_guard_and_counts_what_dxflib_reads) {
    const fs::path folder = fs::path(corpus) / GetParam();
    if (!fs::exists(folder)) GTEST_SKIP() << folder << " is missing: install librecad-data for the corpus tests";
    const std::vector<std::string> files = spread(folder);
    // A folder that exists but holds no drawings fails here; otherwise the loop would pass without
    // checking anything.
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        // One test body plots many drawings on the same fixture, so each starts from a reset.
        reset();
        plot::summary s;
        // A throw ends the test for the rest of this folder, while the EXPECT checks below let the
        // loop go on to the next file.
        ASSERT_NO_THROW(s = plot_file(f));

        library_count lib;
        DL_Dxf dxf;
        ASSERT_TRUE(dxf.in(f, &lib));
        std::map<std::string, unsigned> ours;
        for (const auto& [k, v] : s.counts) {
            if (k.in_block || k.reason == "the DXF library does not read this type") continue;
            // Added up, not assigned, because several keys can fall on one name: 3 LWPOLYLINE and
            // 2 POLYLINE give POLYLINE 5, and one type may appear under several reasons.
            ours[k.type == "LWPOLYLINE" ? "POLYLINE" : k.type] += v;
        }
        EXPECT_EQ(ours, lib.n);
        unsigned entities = 0;
        for (const auto& [type, v] : lib.n) entities += v;
        // A drawing without entities outside its blocks may rightly draw nothing, so output is
        // demanded only when dxflib reported some.
        if (entities > 0) {
            EXPECT_GT(s.total_drawn(), 0u);
        }
        if (s.total_drawn() > 0) {
            EXPECT_GT(nonzero(), 0u);
        }
    }
}

// The folder name becomes the test name's suffix, where GoogleTest accepts only letters, digits
// and underscores; a folder with other characters needs a different name function.
INSTANTIATE_TEST_SUITE_P(folders, corpus_test,
                         ::testing::Values("algoritm", "block", "elektro", "kinetics", "misc", "plan",
                                           "power_station", "sheets", "templates"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
} // namespace vuv::test
