// An emulated 386 in real mode (Unicorn, 16-bit mode) that runs the genuine
// driver image on the same PC as the native build: the RAM of pc::memory
// mapped by pointer, the B000 window as MMIO, IN/OUT to the I/O bus (the
// board's own ports straight to the board), INT 21h and INT 10h to the DOS
// and BIOS models. It carries one far call at a time for pc::cpu and stops
// when control reaches the host's return address.
//
// The emulated code's stores to RAM go straight into the RAM array: the
// memory's access counters do not see them (the access check below is the
// emulated CPU's own watch), and the memory's page map is not consulted for
// RAM. A window byte goes through the page map, as the native door's do:
// the board keeps the bank it shows there, and the count the page bumps is
// the board's, so the MMIO call costs no call into the board.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/bios.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/io_bus.h"
#include "pc/memory.h"

struct uc_struct;

namespace pc {

class vuv_board;

class x86_cpu : public cpu_engine {
public:
    // A call that has not returned after this many instructions is stuck.
    // The costliest call the driver makes (a dot grid at spacing 1 over a
    // 2048 x 2048 screen) takes some hundred million.
    static constexpr uint64_t default_step_bound = 2'000'000'000;

    // What the upper halves of EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI hold
    // when a call starts: a 386 host may keep values there (even in ESP,
    // whose upper half a 16-bit host never looks at), and those of EBX,
    // ESP, EBP, ESI and EDI must come back unchanged. FS and GS start as
    // fs_seed, gs_seed; FS must come back unchanged too.
    static constexpr uint16_t upper_seed[8] = {0xA0A0, 0xC1C1, 0xD2D2, 0xB3B3, 0x0004, 0xB5B5, 0x5151, 0xD7D7};
    static constexpr uint16_t fs_seed = 0xF5F5, gs_seed = 0x6565;

    // window: the device attached to mem's window (its bytes are read
    // through mem), or null, and the window floats.
    x86_cpu(memory& mem, io_bus& io, window_device* window, dos& d, bios& b);
    ~x86_cpu() override;
    x86_cpu(const x86_cpu&) = delete;
    x86_cpu& operator=(const x86_cpu&) = delete;

    void run(cpu& c, uint16_t ret_cs, uint16_t ret_ip) override;
    uint64_t last_instructions() const override { return instructions_; }

    void set_step_bound(uint64_t n) { step_bound_ = n; }

    // Which emulator runs the code: "Unicorn 2.1.1 (FILE)". Opens the
    // library if no emulated CPU has yet; throws call_error if it cannot.
    static std::string emulator();

    // Where the loaded driver's code lies [begin, end), linear: running
    // anything outside it (a return to the wrong place, a wild jump) is a
    // fault. Empty (the default): anywhere.
    void set_code_range(uint32_t begin, uint32_t end);

    // Code under the emulator was replaced from outside (an image loaded
    // where code ran before): forget what was translated from it.
    void invalidate_code();

    // Access check for torture runs: called for each byte the emulated
    // code reads or writes (not for instruction fetches), before the
    // access; the checker keeps its own findings. The call carries on, so
    // that a run shows every stray access, not only the first. An empty
    // check removes the hook (it slows every access down).
    using access_check = std::function<void(uint32_t lin, bool write, uint8_t value)>;
    void set_access_check(access_check check);

    // Sees every INT 21h / INT 10h the emulated code makes, with the
    // registers before and after.
    using interrupt_observer = std::function<void(uint8_t vector, const int_regs& in, const int_regs& out)>;
    void set_interrupt_observer(interrupt_observer obs) { int_observer_ = std::move(obs); }

private:
    static void on_block(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void on_interrupt(uc_struct* uc, uint32_t intno, void* self);
    static bool on_invalid(uc_struct* uc, void* self);
    static bool on_unmapped(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    static void on_access(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    static uint32_t on_in(uc_struct* uc, uint32_t port, int size, void* self);
    static void on_out(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
    static uint64_t on_window_read(uc_struct* uc, uint64_t offset, unsigned size, void* self);
    static void on_window_write(uc_struct* uc, uint64_t offset, unsigned size, uint64_t value, void* self);
    static uint64_t on_no_window_read(uc_struct* uc, uint64_t offset, unsigned size, void* self);
    static void on_no_window_write(uc_struct* uc, uint64_t offset, unsigned size, uint64_t value, void* self);
    [[gnu::noinline]] uint64_t window_read_wide(uint32_t offset, unsigned size);
    [[gnu::noinline]] void window_write_wide(uint32_t offset, unsigned size, uint64_t value);
    [[gnu::always_inline]] inline void prefetch_planes(uint32_t offset);
    [[gnu::noinline]] uint32_t in_at_large(uint16_t port, int size);
    [[gnu::noinline]] void out_at_large(uint16_t port, int size, uint32_t value);

    void open_engine();
    void add_access_hook();
    void fault(const std::string& what);
    std::string where() const;   // CS:IP of the instruction running now
    void check(uc_struct* uc, int err, const char* what);

    memory& mem_;
    io_bus& io_;
    window_device* window_;
    dos& dos_;
    bios& bios_;
    uc_struct* uc_ = nullptr;
    size_t access_hook_ = 0;
    access_check access_check_;
    interrupt_observer int_observer_;

    // The board, while a call may reach its ports with no lookup: it
    // answers all of them and its port trace is off (nothing changes
    // either while a call runs). Null otherwise.
    vuv_board* fast_board_ = nullptr;

    uint64_t step_bound_ = default_step_bound;
    uint32_t code_begin_ = 0, code_size_ = 0;
    // The call's instructions: those it may still run before the bound
    // (counted down by the block hook, which then compares nothing else),
    // and those it ran beyond it.
    uint64_t remaining_ = 0, beyond_ = 0;
    uint64_t instructions_ = 0;   // the last call's, once it has stopped
    // The instructions of the block that starts at each linear address (0:
    // not asked yet): one count for each byte of the driver's code, where
    // all the blocks of a call start, so that the block hook looks once;
    // elsewhere (no code range given) a page of counts for each 4 KB where
    // code ran.
    std::unique_ptr<uint16_t[]> code_icount_;
    static constexpr unsigned icount_page_bits = 12;
    static constexpr uint32_t icount_page_size = 1u << icount_page_bits;
    static constexpr uint32_t icount_pages = (memory::size + 0x10000) >> icount_page_bits;
    std::unique_ptr<uint16_t[]> block_icount_[icount_pages];
    static uint16_t block_instructions(uc_struct* uc, uint32_t at);
    [[gnu::noinline]] uint16_t learn_block(uc_struct* uc, uint32_t at);
    [[gnu::noinline]] void count_block(uc_struct* uc, uint32_t at);
    void forget_block_counts();
    // The row of the picture and the cache line in it whose planes' bytes
    // were last fetched ahead (prefetch_planes).
    uint32_t fetched_ = ~0u;
    [[gnu::noinline, gnu::cold]] void fault_outside();
    [[gnu::noinline, gnu::cold]] void fault_runaway();
    std::string fault_;       // first fault of the call; empty while none
};

} // namespace pc
