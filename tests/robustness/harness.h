// Drives the driver with arbitrary host behaviour: slot calls with any words,
// host buffers of any content sized as each call says, odd boards, DOS
// failures at any service, with or without a session, in any order. Every
// call runs under the write guard and a bound on its work; the DOS arena
// must stay intact and a closed session must leave no block behind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/rig.h"

namespace vuv::robust {

// Where the harness takes its decisions from.
class source {
public:
    virtual ~source() = default;
    virtual uint8_t byte() = 0;
    virtual bool exhausted() const = 0;
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
};

class byte_source : public source {
public:
    byte_source(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() override { return pos_ < size_ ? data_[pos_++] : 0; }
    bool exhausted() const override { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class random_source : public source {
public:
    explicit random_source(uint32_t seed) : rng_(seed) {}
    uint8_t byte() override { return static_cast<uint8_t>(rng_()); }
    bool exhausted() const override { return false; }

private:
    std::mt19937 rng_;
};

struct finding {
    std::string slot;
    std::string what;
};

struct harness_totals {
    uint64_t calls = 0;
    uint64_t episodes = 0;
    std::vector<finding> findings;
    // The call that took the most processor time, and what it was given.
    double slowest_seconds = 0;
    uint64_t slowest_operations = 0;
    std::string slowest_call;
    // The call with the most processor time (divided by the build's
    // slowdown) that its door operations do not account for (at
    // door_operation_seconds each): time spent walking what it never draws.
    double unexplained_seconds = 0;
    std::string unexplained_call;
};

class harness : public host::call_observer {
public:
    // Bound on the door operations of one call: far above the costliest
    // legitimate call (a dot grid at spacing 1 over a 2048 x 2048 screen,
    // each dot a single-pixel write in four planes: about 90 million).
    static constexpr uint64_t operation_budget = 250'000'000;
    // What one door operation (a port access, a byte of memory) may cost in
    // processor time, generously: a call's bus work explains that much of
    // its time. The plain build spends about 10 ns on one.
    static constexpr double door_operation_seconds = 20e-9;
    // Times are divided by this before they are judged: the sanitizers make
    // every call about ten times slower.
    static const double build_slowdown;

    explicit harness(harness_totals& totals) : totals_(totals) {}

    // Times every call (the torture run). Off for the fuzzer: what a clock
    // says must not steer which inputs it keeps, or no two runs agree.
    void time_calls(bool on) { time_calls_ = on; }

    // One episode: a fresh machine and image, then up to max_calls actions
    // decided by src (stops earlier when src is exhausted).
    void episode(source& src, unsigned max_calls);

    // One episode driven by a host script instead: every slot line is called
    // under the same checks; of the host commands only the DOS ones and the
    // handshake are carried out (the others only look at the screen).
    void script_episode(const std::string& text);

    void before_call(unsigned slot, const std::vector<host::host_range>& outputs,
                     const std::vector<host::host_range>& inputs) override;
    void after_call(unsigned slot) override;

private:
    void setup(source& src);
    void finish();
    void end_episode();
    void act(source& src);
    void call_slot(source& src, unsigned slot);
    void check_after(const std::string& slot);
    void report(const std::string& slot, const std::string& what);
    // s_->call under the clock; the slowest call so far is remembered.
    void timed_call(unsigned slot, const std::vector<host::arg>& args);
    uint16_t coordinate(source& src);

    harness_totals& totals_;
    bool time_calls_ = false;
    std::unique_ptr<host::rig> rig_;
    // The rig's parts, while an episode runs.
    pc::machine* m_ = nullptr;
    native::runtime* rt_ = nullptr;
    host::session* s_ = nullptr;
    std::vector<uint8_t> ivt_;   // the interrupt vector table as the episode began
};

} // namespace vuv::robust
