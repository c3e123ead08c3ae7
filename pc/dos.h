// A small MS-DOS: the memory arena as a real MCB chain in simulated memory,
// the print, open, IOCTL-read and close services, a device chain that starts
// at NUL, a 20-slot handle table, and a console for what 09h prints. Every
// service can be made to fail on demand.
#pragma once
#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "char_device.h"
#include "memory.h"
#include "regs.h"
#include "vuv/values.h"

namespace pc {

// One block of the chain as its control block describes it (paragraphs
// not counting the MCB): the library's own type.
using mcb_info = vuv::dos_block;

class dos {
public:
    // Arena from first_mcb up to (not including) top_segment (A000h).
    static constexpr uint16_t default_first_mcb = 0x0700;
    static constexpr uint16_t default_top = 0xA000;

    explicit dos(memory& mem, uint16_t first_mcb = default_first_mcb, uint16_t top = default_top);

    void int21(int_regs& r);

    // Devices are linked after NUL in the order added (the last added first,
    // as installed drivers sit right after NUL).
    void add_device(char_device* dev);
    void remove_device(char_device* dev);

    // The program the machine "runs" (the host): a block with its PSP,
    // owned by itself; becomes the current PSP.
    uint16_t start_program(uint16_t paragraphs, const char* name = "VUVHOST");
    uint16_t current_psp() const { return psp_; }
    void set_current_psp(uint16_t psp) { psp_ = psp; }

    // Fault injection: the next `count` calls of function `ah` (0x44 for
    // IOCTL) fail with `error` (filtered as DOS filters that call's codes).
    // Only the calls with an error return (48h, 49h, 4Ah, 3Dh, 3Eh, 44h)
    // take faults; 48h and 4Ah failing with 8 report in BX the size a real
    // failure would (largest free block, the block's own limit).
    void fail(uint8_t ah, uint16_t error, unsigned count = 1);
    void clear_faults();

    // Read-only decoder of the chain, for assertions: stops at the first bad
    // signature (and reports it through chain_intact()).
    std::vector<mcb_info> chain() const;
    bool chain_intact() const;
    std::string chain_summary() const;  // "0700 M owner=0701 size=0010 | ..."
    uint16_t largest_free() const;      // without merging
    uint16_t first_mcb() const { return first_mcb_; }

    const std::string& console() const { return console_; }
    void clear_console() { console_.clear(); }

    struct trace_entry { uint8_t ah; int_regs in, out; std::string chain; };
    const std::vector<trace_entry>& trace() const { return trace_; }
    void set_trace(bool on) { trace_on_ = on; }
    void clear_trace() { trace_.clear(); }

    unsigned open_handles() const;

    // Which allocation made the block that starts at seg: 1 for the first
    // block this DOS handed out, counting on; 0 if no block handed out
    // starts there or it was released. Host-side bookkeeping (a real DOS
    // keeps nothing like it), so that a block allocated anew at the same
    // place is told apart from the old one.
    uint32_t allocation_number(uint16_t seg) const;

    // Strict mode: the registers DOS leaves undefined are scrambled (AX
    // after 49h and 3Eh, BX after error 7), so that a caller relying on
    // them shows.
    void set_strict(bool on) { strict_ = on; }

    // Where the device chain lives: NUL at device_segment:0000, every
    // header in its own 20h-byte slot after it.
    static constexpr uint16_t device_segment = 0x0070;
    static constexpr unsigned device_slots = 16;
    static constexpr unsigned sft_size = 8;

    // The true reason of the last failed call before DOS's per-call filter
    // turned it into a listed code (what 59h would report).
    uint16_t extended_error() const { return extended_error_; }
    // Diagnostics a real DOS would not show: unfiltered reasons, a 09h string
    // without its '$', an injected fault being taken.
    const std::vector<std::string>& log() const { return log_; }
    void clear_log() { log_.clear(); }

private:
    // CON, AUX, PRN and NUL: the built-in devices, answering nothing but
    // their header.
    class builtin_device : public char_device {
    public:
        builtin_device(const char* n, uint16_t a) : name_(n), attr_(a) {}
        std::string name() const override { return name_; }
        uint16_t attributes() const override { return attr_; }
    private:
        std::string name_;
        uint16_t attr_;
    };

    void fail_call(int_regs& r, uint8_t ah, uint16_t error);
    bool take_fault(int_regs& r);
    void do_allocate(int_regs& r);
    void do_free(int_regs& r);
    void do_resize(int_regs& r);
    void do_print(int_regs& r);
    void do_open(int_regs& r);
    void do_ioctl(int_regs& r);
    void do_close(int_regs& r);
    void do_strategy(int_regs& r);

    // Arena primitives on the bytes in memory; 0 or the DOS error code.
    uint16_t arena_walk(uint16_t want, bool& found, uint16_t& fit, uint16_t& largest);
    uint16_t merge_following(uint16_t mcb, bool write, uint16_t& size);
    void split(uint16_t mcb, uint16_t paragraphs);
    uint16_t allocate(uint16_t paragraphs, uint16_t& seg_or_largest);

    void relink_devices();
    char_device* find_device(const std::string& name8) const;
    uint16_t slot_offset(unsigned slot) const { return static_cast<uint16_t>(slot * 0x20); }

    builtin_device nul_{"NUL     ", 0x8004};
    builtin_device con_{"CON     ", 0x8013};
    builtin_device aux_{"AUX     ", 0x8000};
    builtin_device prn_{"PRN     ", 0xA0C0};
    char_device* slots_[device_slots] = {};
    uint16_t extended_error_ = 0;
    std::vector<std::string> log_;

    memory& mem_;
    uint16_t first_mcb_, top_;
    uint16_t psp_ = 0;
    std::string console_;
    bool trace_on_ = false;
    bool strict_ = false;
    std::vector<trace_entry> trace_;
    struct fault { uint8_t ah; uint16_t error; unsigned count; };
    std::vector<fault> faults_;
    std::vector<char_device*> devices_;
    std::map<uint16_t, uint32_t> allocation_numbers_;
    uint32_t allocations_ = 0;
    struct sft_entry { char_device* dev = nullptr; unsigned refs = 0; };
    std::vector<sft_entry> sft_;          // small system file table
    int handles_[20];                     // index into sft_, -1 free
};

} // namespace pc
