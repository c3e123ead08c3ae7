// The view's server without a browser: who it answers, what it serves, and
// that the picture it publishes is the board's.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <fstream>
#include <sstream>

#include "host/script.h"
#include "host/view/server.h"
#include "host/view/view_host.h"
#include "host/rig.h"

namespace vuv::test {
namespace {

namespace fs = std::filesystem;

// Puts the process id in the name, so test processes running at the same time keep apart, while
// two calls with the same name in one process would overwrite one file. The stream is a temporary
// and closes at the end of its statement, so the text is on disk before the path is handed out.
// Removing the file is the caller's job.
std::string write_temp(const std::string& name, const std::string& text) {
    const fs::path p = fs::temp_directory_path() / ("vuv-view-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(p) << text;
    return p.string();
}

// The picture test probes pixels this script sets: colour 9 at the rectangle's corner (10,20) and
// colour 15 on the line at (800,100). Change the shapes and those probes together.
const char* const script =
    "drv_open 1\n"
    "drv_set_window 0 0 1599 1279\n"
    "drv_set_color 9\n"
    "drv_fill_rect 10 20 49 29\n"
    "drv_set_color 15\n"
    "drv_line 0 100 1599 100\n";

// One view of a script, served on a free port, and a client that speaks
// to it as a page of its own would.
class view_server_test : public ::testing::Test {
protected:
    // Order matters here: the server is built on the host, so the host comes first, and serve()
    // gets a thread of its own because the test must go on while it answers. Waiting for idle
    // means each test body starts with the script already run through.
    void SetUp() override {
        path_ = write_temp("s.vuv", script);
        view::view_options o;
        o.file = path_;
        host_ = std::make_unique<view::view_host>(o);
        server_ = std::make_unique<view::view_server>(*host_, 0);
        host_->start();
        serving_ = std::thread([this] { server_->serve(); });
        ASSERT_TRUE(host_->wait_idle(std::chrono::seconds(20)));
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    }
    // Runs even when an assertion in SetUp failed, so the thread is still joined; destroying a
    // std::thread that is joinable would end the whole test program. The server is stopped before
    // the join because serving_ ends only when serve() returns.
    void TearDown() override {
        host_->stop();
        server_->stop();
        serving_.join();
        fs::remove(path_);
    }
    // Picks the separator by whether a query is already there: "/state" gets "?token=", while
    // "/pixels?y0=-1" gets "&token=".
    std::string with_token(const std::string& path) const {
        return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + server_->token();
    }
    httplib::Result get(const std::string& path) { return client_->Get(with_token(path)); }

    // Members are destroyed in reverse order, so the server, which was given a reference to the
    // host, goes before it.
    std::string path_;
    std::unique_ptr<view::view_host> host_;
    std::unique_ptr<view::view_server> server_;
    std::thread serving_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(view_server_test, answers_only_with_the_token_and_its_own_host_name) {
    struct case_t {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"the page with the token", with_token("/"), {}, 200},
        {"the token in a header", "/state", {{"X-Vuv-Token", server_->token()}}, 200},
        {"no token", "/", {}, 403},
        {"a wrong token", "/?token=" + std::string(32, '0'), {}, 403},
        {"a token one digit short", "/?token=" + server_->token().substr(1), {}, 403},
        {"a foreign host name (DNS rebinding)", with_token("/state"), {{"Host", "evil.example:" + std::to_string(server_->port())}}, 403},
        {"the right name on another port", with_token("/state"), {{"Host", "127.0.0.1:1"}}, 403},
        {"localhost", with_token("/state"), {{"Host", "localhost:" + std::to_string(server_->port())}}, 200},
        {"a path outside", with_token("/../../etc/passwd"), {}, 404},
        {"a file name", with_token("/page.html"), {}, 404},
        {"rows out of range", with_token("/pixels?y0=0&y1=99999"), {}, 400},
        {"rows that are not numbers", with_token("/pixels?y0=-1"), {}, 400},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const httplib::Result r = client_->Get(c.path, c.headers);
        // An empty result means no HTTP answer came at all; it has to be ruled out before r-> is
        // used.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        // Checked on accepted and refused requests alike: without this header a browser does not
        // let a page of another origin read the answer.
        EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));
        // "root:" is how a passwd file typically begins, so this catches file contents leaking
        // through the path that climbs out, whatever the status says.
        EXPECT_EQ(r->body.find("root:"), std::string::npos);
    }
}

TEST_F(view_server_test, refuses_malformed_and_oversized_actions_and_goes_on) {
    struct case_t {
        std::string body;
        int status;
        const char* says;
    } cases[] = {
        {"not json", 400, "not JSON"},
        {"[1,2]", 400, "\"do\""},
        {R"({"do":"format_disk"})", 400, "unknown action"},
        {R"({"do":"mouse","x":1,"y":1})", 400, "unknown action"},   // a script has no mouse
        {std::string(8192, ' '), 413, ""},
        {R"({"do":"run_to","line":"ten"})", 200, ""},   // queued; the machine says why it cannot
        {R"({"do":"step"})", 200, ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        const httplib::Result r = client_->Post(with_token("/action"), c.body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        // An empty says is found at position 0 of any body, so those cases check the status alone.
        EXPECT_NE(r->body.find(c.says), std::string::npos) << r->body;
    }
    // The accepted actions were only queued when their 200 came back, so the status means
    // something only once the host is idle again.
    ASSERT_TRUE(host_->wait_idle(std::chrono::seconds(10)));
    EXPECT_EQ(host_->status(), "finished");
    const httplib::Result page = get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(view_server_test, publishes_the_picture_a_run_of_the_script_leaves) {
    EXPECT_EQ(host_->status(), "finished");
    const httplib::Result r = get("/pixels");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);

    // The same script run by the script runner on a machine of its own.
    host::rig rig;
    std::istringstream in(script);
    std::ostringstream out;
    host::script_runner runner(rig.session(), out);
    runner.run(host::parse_script(in));
    const std::vector<uint8_t> picture = rig.machine().board.picture();
    ASSERT_EQ(r->body.size(), picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), reinterpret_cast<const uint8_t*>(r->body.data())));
    // One byte per pixel, row after row from the top, 1600 to a row: (10,20) is byte 20 * 1600 +
    // 10 = 32010.
    EXPECT_EQ(static_cast<uint8_t>(r->body[20 * 1600 + 10]), 9);
    EXPECT_EQ(static_cast<uint8_t>(r->body[100 * 1600 + 800]), 15);
}

TEST_F(view_server_test, listens_on_127_0_0_1_alone) {
    // Another loopback address reaches the same machine but not the server.
    httplib::Client other("127.0.0.2", server_->port());
    // Two seconds at most, so a system that drops the connection attempt silently cannot hold the
    // test up for long.
    other.set_connection_timeout(2);
    const httplib::Result r = other.Get(with_token("/"));
    EXPECT_FALSE(r) << "answered on 127.0.0.2";
    // Shows that the server is still up, so the failure above comes from the address and not from
    // a dead server.
    EXPECT_TRUE(get("/state"));
}

TEST_F(view_server_test, events_tell_a_late_page_what_it_missed) {
    // A page that starts from nothing hears every event kept, in order.
    const std::vector<view::event> all = host_->events_after(0, std::chrono::milliseconds(100));
    // Must stop the test when empty, since all.back() is read further down.
    ASSERT_FALSE(all.empty());
    // Numbers rise by exactly one; a gap would mean an event was lost, a repeat that one was
    // delivered twice.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].seq, all[i - 1].seq + 1);
    bool rows = false, finished = false;
    for (const view::event& e : all) {
        // A search in the raw text, so it relies on the JSON being written without a space after
        // the colon.
        rows |= e.json.find("\"type\":\"rect\"") != std::string::npos;
        finished |= e.json.find("\"status\":\"finished\"") != std::string::npos;
    }
    EXPECT_TRUE(rows);
    EXPECT_TRUE(finished);
    // One that is up to date waits, and hears nothing new.
    EXPECT_TRUE(host_->events_after(all.back().seq, std::chrono::milliseconds(50)).empty());
}

// A script's Latin-1 bytes (allowed in its strings) reach the page as
// valid JSON, in the listing and in what the script prints.
TEST(view_host_test, latin1_in_a_script_reaches_the_page_as_json) {
    // Byte E9 is an e with acute accent in Latin-1, and on its own it is not valid UTF-8, which
    // JSON requires.
    const std::string path = write_temp("latin1.vuv", "drv_open 1\ndrv_text \"caf\xE9\" 10 10\nprint work 0 2\n");
    view::view_options o;
    o.file = path;
    view::view_host h(o);
    h.start();
    ASSERT_TRUE(h.wait_idle(std::chrono::seconds(20)));
    EXPECT_EQ(h.status(), "finished");
    const nlohmann::json state = nlohmann::json::parse(h.state_json());
    // The listing counts from 0, so entry 1 is the second line; the single byte E9 has become the
    // UTF-8 pair C3 A9.
    EXPECT_EQ(state["listing"][1].get<std::string>(), "drv_text \"caf\xC3\xA9\" 10 10");
    for (const view::event& e : h.events_after(0, std::chrono::milliseconds(10))) {
        EXPECT_NO_THROW(nlohmann::json::parse(e.json)) << e.json;
    }
    h.stop();
    fs::remove(path);
}

// A drawing's host takes any action a page may send, sane or not, and goes
// on: afterwards "Whole drawing" gives the plot's picture again.
TEST(view_host_test, random_actions_on_a_drawing_end_in_the_plot_again) {
    view::view_options o;
    o.file = std::string(VUV_SOURCE_DIR) + "/examples/view/part.dxf";
    view::view_host h(o);
    h.start();
    ASSERT_TRUE(h.wait_idle(std::chrono::seconds(30)));
    // Both corners are inclusive, hence the - 1. This is the reference the last picture is
    // compared with.
    const std::string plotted = h.pixels(0, 0, h.width() - 1, h.height() - 1);
    const char* const kinds[] = {"mouse", "leave", "wheel", "pan", "measure", "menu", "menu_pick", "menu_close"};
    const char* const phases[] = {"start", "move", "end", "sideways"};
    // Ordinary positions mixed with edges and nonsense: 1599 and 1279 are the last column and row
    // of a 1600 x 1280 picture, and 1LL << 40 does not fit in 32 bits.
    const long long values[] = {0, 1, -1, 7, 799, 1279, 1599, 65535, -70000, 1LL << 40};
    // A fixed seed makes each run send the same 400 actions, so a failure can be repeated.
    uint32_t seed = 12345;
    // A linear congruential generator modulo 2^32. Its low bits repeat after short periods, so the
    // lowest eight are dropped before the remainder is taken.
    auto next = [&](uint32_t n) { seed = seed * 1103515245u + 12345u; return (seed >> 8) % n; };
    for (int i = 0; i < 400; ++i) {
        nlohmann::json a = {{"do", kinds[next(8)]}};
        for (const char* k : {"x", "y", "dx", "dy", "notches", "item"}) {
            // Leaves each field out about one time in four, so actions with missing fields are
            // covered as well as ones with odd values.
            if (next(4) != 0) a[k] = values[next(10)];
        }
        if (next(2)) a["phase"] = phases[next(4)];
        h.post(a.dump());   // refused or queued: either way the host goes on
        if (i % 50 == 0) ASSERT_TRUE(h.wait_idle(std::chrono::seconds(30)));
    }
    // Closes any menu and takes the pointer away before going home, so that neither can remain in
    // the picture compared below.
    h.post(R"({"do":"menu_close"})");
    h.post(R"({"do":"leave"})");
    h.post(R"({"do":"home"})");
    ASSERT_TRUE(h.wait_idle(std::chrono::seconds(60)));
    EXPECT_EQ(h.status(), "finished");
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both whole pictures on a
    // mismatch.
    EXPECT_TRUE(h.pixels(0, 0, h.width() - 1, h.height() - 1) == plotted);
    h.stop();
}

// The genuine image on the emulated 386 shows the same board.
TEST(view_host_test, the_x86_cpu_publishes_the_native_picture) {
    const std::string path = write_temp("x86.vuv", script);
    std::string pictures[2];
    for (pc::cpu_kind cpu : {pc::cpu_kind::native, pc::cpu_kind::x86}) {
        view::view_options o;
        o.file = path;
        o.machine.config.cpu = cpu;
        view::view_host h(o);
        h.start();
        ASSERT_TRUE(h.wait_idle(std::chrono::seconds(60)));
        EXPECT_EQ(h.status(), "finished");
        // The comparison serves as index: false puts the native picture in slot 0, true the x86
        // one in slot 1.
        pictures[cpu == pc::cpu_kind::x86] = h.pixels(0, 0, h.width() - 1, h.height() - 1);
        h.stop();
    }
    fs::remove(path);
    // Two empty strings would also be equal, so the size is checked before the pictures are
    // compared.
    EXPECT_EQ(pictures[0].size(), size_t{1600} * 1280);
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

} // namespace
} // namespace vuv::test
