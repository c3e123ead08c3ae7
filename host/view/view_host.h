// The machine behind `vuv view`: one PC with the driver loaded, run on a
// thread of its own behind one queue of host actions (run, step, a mouse
// move that becomes drv_cursor, a wheel turn that becomes a re-plot), and
// what the page is to show published as a picture and a list of events.
//
// Only the machine thread touches the machine. The server's threads read
// the published picture and events under the lock and post actions.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_options.h"

namespace vuv::view {

// One thing the page is told, in order: `seq` counts from 1.
struct event {
    uint64_t seq;
    std::string json;   // {"seq":N,"type":...,...}
};

struct view_options {
    host::machine_options machine;
    std::string file;     // a host script, or a drawing (.dxf)
    bool paused = false;  // a script waits before its first line
};

class view_host {
public:
    // Loads the file and checks it: a script that does not parse, or a
    // drawing dxflib cannot read, throws std::runtime_error with the
    // message `vuv run` or `vuv plot` would give.
    explicit view_host(view_options o);
    ~view_host();
    view_host(const view_host&) = delete;
    view_host& operator=(const view_host&) = delete;

    void start();
    void stop();

    // An action from the page, as JSON text. Returns "" when it is queued,
    // otherwise why it was refused (a malformed action is refused here,
    // before it reaches the machine).
    std::string post(const std::string& action_json);

    // The events after `seq`, waiting up to `wait` for the first one. A
    // reader that fell behind the kept events gets a "gap" event first (the
    // pixels it missed are to be fetched whole), then the events kept.
    std::vector<event> events_after(uint64_t seq, std::chrono::milliseconds wait);
    // Everything the page needs to start: geometry, mode, the script's
    // listing, the status and the last sequence number.
    std::string state_json() const;
    // Columns x0..x1 of rows y0..y1 of the published picture, one byte
    // (0..15) a pixel, row by row.
    std::string pixels(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const;
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

    // For tests: waits until the machine is idle (paused, finished or
    // failed, with nothing queued). False on time-out.
    bool wait_idle(std::chrono::milliseconds limit);
    // The published status line.
    std::string status() const;
    bool stopped() const;

private:
    struct machine_side;   // the machine, the session and what runs on them
    friend struct machine_side;

    void thread_main();
    void thread_loop();
    void emit(const std::string& type, const std::string& fields_json);

    view_options opt_;
    unsigned width_ = 0, height_ = 0;
    std::unique_ptr<machine_side> m_;

    mutable std::mutex lock_;
    std::condition_variable actions_cv_;    // the machine thread waits here
    std::condition_variable events_cv_;     // readers of events wait here
    std::deque<std::string> actions_;
    std::deque<event> events_;
    uint64_t seq_ = 0;
    std::vector<uint8_t> picture_;          // published pixels
    bool text_mode_ = true;
    std::string text_screen_;
    std::string status_;
    std::string view_line_;
    std::string view_fields_;   // the last view event's fields, as a JSON object
    bool busy_ = true;   // the machine thread has work in hand (cleared only while it waits)
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vuv::view
