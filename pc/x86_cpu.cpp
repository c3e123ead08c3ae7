#include "pc/x86_cpu.h"

#include "pc/vuv_board.h"

#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>

namespace pc {

namespace {

// The entry points of libunicorn this file calls. The library is opened
// the first time an emulated CPU is made, not linked, so that a run on the
// native CPU never loads it: its 20 MB and 70,000 relocations would cost
// every start-up some 15 ms.
#define VUV_UNICORN_CALLS(X)                                                                                   \
    X(uc_version) X(uc_open) X(uc_close) X(uc_strerror) X(uc_mem_map_ptr) X(uc_mmio_map) X(uc_hook_add)      \
    X(uc_hook_del) X(uc_ctl) X(uc_reg_read) X(uc_reg_write) X(uc_emu_start) X(uc_emu_stop)

struct unicorn_lib {
#define VUV_UNICORN_MEMBER(f) decltype(&::f) f = nullptr;
    VUV_UNICORN_CALLS(VUV_UNICORN_MEMBER)
#undef VUV_UNICORN_MEMBER
    std::string file;   // the library opened
};

// The Unicorn this build was configured with (VUV_UNICORN_LIBRARY), else
// whichever libunicorn.so.2 the loader finds; the same ABI either way.
unicorn_lib open_unicorn() {
    void* h = nullptr;
    std::string why;
    for (const char* name : {VUV_UNICORN_LIBRARY, "libunicorn.so.2"}) {
        if ((h = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
        why += (why.empty() ? "" : "; ") + std::string(dlerror());
    }
    if (h == nullptr) throw call_error("x86 emulator: cannot load Unicorn (" + why + "); tools/setup.sh installs it");
    unicorn_lib u;
#define VUV_UNICORN_LOOKUP(f)                                                                                  \
    if ((u.f = reinterpret_cast<decltype(&::f)>(dlsym(h, #f))) == nullptr)                                     \
        throw call_error("x86 emulator: the Unicorn library has no " #f);
    VUV_UNICORN_CALLS(VUV_UNICORN_LOOKUP)
#undef VUV_UNICORN_LOOKUP
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(u.uc_open), &info) != 0 && info.dli_fname != nullptr) u.file = info.dli_fname;
    return u;
}

// Opened once for the process (a failed open is tried again next time).
const unicorn_lib& lib() {
    static const unicorn_lib u = open_unicorn();
    return u;
}

std::string hex(unsigned v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

x86_cpu& self_of(void* p) { return *static_cast<x86_cpu*>(p); }

constexpr int reg32[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                          UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
constexpr const char* name32[8] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
// The registers whose upper halves a 386 host may rely on across a call.
constexpr bool upper_kept[8] = {false, false, false, true, true, true, true, true};

constexpr uint32_t carry_flag = 0x0001;

} // namespace

void x86_cpu::check(uc_struct* uc, int err, const char* what) {
    if (err != UC_ERR_OK) {
        if (uc != nullptr && uc != uc_) lib().uc_close(uc);
        throw call_error(std::string("x86 emulator: ") + what + ": " + lib().uc_strerror(static_cast<uc_err>(err)));
    }
}

x86_cpu::x86_cpu(memory& mem, io_bus& io, window_device* window, dos& d, bios& b)
    : mem_(mem), io_(io), window_(window), dos_(d), bios_(b) {
    open_engine();
}

// After a fault Unicorn 2.0.1 keeps some of the stopped run's state (a
// pending exception, a half-done stop request) into the next run, so a
// faulted engine is dropped and a fresh one opened; faults are rare.
void x86_cpu::open_engine() {
    uc_engine* uc = nullptr;
    check(nullptr, lib().uc_open(UC_ARCH_X86, UC_MODE_16, &uc), "open");
    uint8_t* ram = mem_.ram_data();
    const uint32_t wb = memory::window_base, we = memory::window_base + memory::window_size;
    // The RAM by pointer on both sides of the window, so that the host's
    // and DOS's view of memory and the emulated CPU's are the same bytes.
    check(uc, lib().uc_mem_map_ptr(uc, 0, wb, UC_PROT_ALL, ram), "map RAM below the window");
    check(uc, lib().uc_mem_map_ptr(uc, we, memory::size - we, UC_PROT_ALL, ram + we), "map RAM above the window");
    if (window_ != nullptr) {
        check(uc, lib().uc_mmio_map(uc, wb, memory::window_size, &x86_cpu::on_window_read, this, &x86_cpu::on_window_write, this),
              "map the window");
    } else {
        check(uc, lib().uc_mmio_map(uc, wb, memory::window_size, &x86_cpu::on_no_window_read, this,
                                    &x86_cpu::on_no_window_write, this),
              "map the window");
    }
    // FFFF:0010 and up wrap to the bottom of memory, as on a PC with the
    // A20 line off.
    check(uc, lib().uc_mem_map_ptr(uc, memory::size, 0x10000, UC_PROT_ALL, ram), "map the wrap above 1 MiB");

    uc_hook h;
    check(uc, lib().uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&x86_cpu::on_block), this, 1, 0), "block hook");
    forget_block_counts();
    check(uc, lib().uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&x86_cpu::on_interrupt), this, 1, 0),
          "interrupt hook");
    check(uc, lib().uc_hook_add(uc, &h, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&x86_cpu::on_invalid), this, 1, 0),
          "invalid-instruction hook");
    check(uc, lib().uc_hook_add(uc, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&x86_cpu::on_unmapped), this, 1, 0),
          "unmapped-access hook");
    // Unicorn looks for an IN's hook along its list of instruction hooks
    // and stops at the first (an OUT goes along all of them): IN first.
    check(uc, lib().uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&x86_cpu::on_in), this, 1, 0, UC_X86_INS_IN),
          "IN hook");
    check(uc, lib().uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&x86_cpu::on_out), this, 1, 0, UC_X86_INS_OUT),
          "OUT hook");
    uc_ = uc;
    access_hook_ = 0;
    if (access_check_) add_access_hook();
}

void x86_cpu::add_access_hook() {
    // Reads are hooked after they are made: on 2.0.1 a hook before the
    // read corrupts what RETF pops.
    uc_hook h;
    check(uc_, lib().uc_hook_add(uc_, &h, UC_HOOK_MEM_READ_AFTER | UC_HOOK_MEM_WRITE,
                           reinterpret_cast<void*>(&x86_cpu::on_access), this, 1, 0),
          "access hook");
    access_hook_ = h;
}

x86_cpu::~x86_cpu() {
    if (uc_ != nullptr) lib().uc_close(uc_);
}

void x86_cpu::forget_block_counts() {
    if (code_icount_) std::fill_n(code_icount_.get(), code_size_, uint16_t{0});
    for (std::unique_ptr<uint16_t[]>& counts : block_icount_) counts.reset();
}

void x86_cpu::set_code_range(uint32_t begin, uint32_t end) {
    code_begin_ = begin;
    code_size_ = end > begin ? end - begin : 0;
    code_icount_ = code_size_ != 0 ? std::make_unique<uint16_t[]>(code_size_) : nullptr;
}

void x86_cpu::invalidate_code() {
    lib().uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), uint64_t{0}, uint64_t{memory::size + 0x10000});
    forget_block_counts();
}

std::string x86_cpu::emulator() {
    const unicorn_lib& u = lib();
    const unsigned v = u.uc_version(nullptr, nullptr);
    return "Unicorn " + std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
           std::to_string((v >> 8) & 0xFF) + " (" + (u.file.empty() ? "libunicorn.so.2" : u.file) + ")";
}

// Unicorn decides when it translates a block whether its loads and
// stores call the memory hooks (2.1 keeps blocks translated before the
// hook came on the fast path, unseen), so the translated code goes with
// every change of the hook.
void x86_cpu::set_access_check(access_check c) {
    access_check_ = std::move(c);
    if (access_check_ && access_hook_ == 0) {
        add_access_hook();
        invalidate_code();
    } else if (!access_check_ && access_hook_ != 0) {
        lib().uc_hook_del(uc_, access_hook_);
        access_hook_ = 0;
        invalidate_code();
    }
}

std::string x86_cpu::where() const {
    uint16_t cs = 0;
    uint32_t eip = 0;
    lib().uc_reg_read(uc_, UC_X86_REG_CS, &cs);
    lib().uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
    // EIP is exact where the CPU stopped on the instruction (an invalid
    // opcode, an exception); in a block hook it is the block's start. Some
    // hooks of 2.0.1 report it as a linear address.
    const uint32_t base = uint32_t{cs} << 4;
    const uint32_t ip = eip > 0xFFFF ? eip - base : eip;
    return hex(cs, 4) + ":" + hex(ip & 0xFFFF, 4);
}

void x86_cpu::fault(const std::string& what) {
    if (fault_.empty()) fault_ = what;
    lib().uc_emu_stop(uc_);
}

// Counted a translation block at a time (a hook on every instruction
// costs more than the instructions): the block's instruction count comes
// from Unicorn's cache the first time a block starts at an address, then
// from the table of the driver's code. The hook runs for every block, so
// it only looks the count up and takes it from what the call may still
// run; all else (a block not yet counted, outside the driver, past the
// bound) is done out of line, from the start.
void x86_cpu::on_block(uc_struct* uc, uint64_t address, uint32_t, void* p) {
    x86_cpu& s = self_of(p);
    const uint32_t rel = static_cast<uint32_t>(address) - s.code_begin_;
    if (rel < s.code_size_) [[likely]] {
        const uint64_t n = s.code_icount_[rel];
        // n - 1 wraps round for a block not counted yet.
        if (n - 1 < s.remaining_) [[likely]] {
            s.remaining_ -= n;
            return;
        }
    }
    s.count_block(uc, static_cast<uint32_t>(address));
}

void x86_cpu::count_block(uc_struct* uc, uint32_t at) {
    uint16_t n = 0;
    if (const uint32_t rel = at - code_begin_; rel < code_size_) {
        n = code_icount_[rel];
        if (n == 0) n = code_icount_[rel] = block_instructions(uc, at);
    } else if (code_size_ != 0) {
        return fault_outside();
    } else {
        // No code range: anywhere is code, and the counts are kept by page.
        const uint32_t page = at >> icount_page_bits;
        const uint16_t* counts = page < icount_pages ? block_icount_[page].get() : nullptr;
        n = counts != nullptr ? counts[at & (icount_page_size - 1)] : 0;
        if (n == 0) n = learn_block(uc, at);
    }
    if (n <= remaining_) {
        remaining_ -= n;
        return;
    }
    beyond_ += n - remaining_;
    remaining_ = 0;
    fault_runaway();
}

uint16_t x86_cpu::block_instructions(uc_struct* uc, uint32_t at) {
    uc_tb tb{};
    if (lib().uc_ctl(uc, UC_CTL_READ_WRITE(UC_CTL_TB_REQUEST_CACHE, 2), uint64_t{at}, &tb) == UC_ERR_OK && tb.icount != 0)
        return tb.icount;
    return 1;
}

uint16_t x86_cpu::learn_block(uc_struct* uc, uint32_t at) {
    const uint16_t n = block_instructions(uc, at);
    const uint32_t page = at >> icount_page_bits;
    if (page >= icount_pages) return n;
    std::unique_ptr<uint16_t[]>& counts = block_icount_[page];
    if (!counts) counts = std::make_unique<uint16_t[]>(icount_page_size);
    counts[at & (icount_page_size - 1)] = n;
    return n;
}

void x86_cpu::fault_outside() { fault("ran outside the driver's code, at " + where()); }

void x86_cpu::fault_runaway() {
    fault("no return after " + std::to_string(step_bound_) + " instructions (runaway loop?) at " + where());
}

void x86_cpu::on_interrupt(uc_struct* uc, uint32_t intno, void* p) {
    x86_cpu& s = self_of(p);
    if (intno != 0x21 && intno != 0x10) {
        static const char* const names[] = {"divide error", "debug trap", "NMI", "breakpoint", "overflow trap",
                                            "bound range exceeded", "invalid opcode", "no coprocessor"};
        const std::string name = intno < 8 ? names[intno] : "interrupt " + hex(intno, 2) + "h";
        s.fault(name + " at " + s.where());
        return;
    }
    // The registers a service reads and returns; DS and ES last, as only a
    // service that changes them has them written back.
    static constexpr std::pair<int, uint16_t int_regs::*> service_regs[] = {
        {UC_X86_REG_AX, &int_regs::ax}, {UC_X86_REG_BX, &int_regs::bx}, {UC_X86_REG_CX, &int_regs::cx},
        {UC_X86_REG_DX, &int_regs::dx}, {UC_X86_REG_SI, &int_regs::si}, {UC_X86_REG_DI, &int_regs::di},
        {UC_X86_REG_DS, &int_regs::ds}, {UC_X86_REG_ES, &int_regs::es}};
    int_regs r;
    uint32_t eflags = 0;
    for (const auto& [id, field] : service_regs) lib().uc_reg_read(uc, id, &(r.*field));
    lib().uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags);
    r.carry = (eflags & carry_flag) != 0;
    const int_regs in = r;
    if (intno == 0x21)
        s.dos_.int21(r);
    else
        s.bios_.int10(r);
    // The hook stands in for the whole service: the emulated CPU goes on
    // after the INT instruction with the service's registers and carry.
    for (const auto& [id, field] : service_regs) {
        // A segment register is loaded only when the service changed it.
        if ((id == UC_X86_REG_DS || id == UC_X86_REG_ES) && r.*field == in.*field) continue;
        lib().uc_reg_write(uc, id, &(r.*field));
    }
    eflags = r.carry ? (eflags | carry_flag) : (eflags & ~carry_flag);
    lib().uc_reg_write(uc, UC_X86_REG_EFLAGS, &eflags);
    if (s.int_observer_) s.int_observer_(static_cast<uint8_t>(intno), in, r);
}

bool x86_cpu::on_invalid(uc_struct* uc, void* p) {
    x86_cpu& s = self_of(p);
    // The native build's gates begin with UD2: an image of gates has been
    // given to the wrong CPU.
    uint16_t cs = 0;
    uint32_t eip = 0;
    lib().uc_reg_read(uc, UC_X86_REG_CS, &cs);
    lib().uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    const uint32_t lin = eip > 0xFFFF ? eip : memory::linear(cs, static_cast<uint16_t>(eip));
    bool gate = true;
    for (unsigned i = 0; i < 4; ++i) gate = gate && s.mem_.raw_read8(lin + i) == cpu::gate_bytes[i];
    s.fault(std::string(gate ? "a gate into the native build (an image only the native CPU runs)"
                              : "invalid opcode") + " at " + s.where());
    return false;
}

bool x86_cpu::on_unmapped(uc_struct*, int type, uint64_t address, int size, int64_t, void* p) {
    x86_cpu& s = self_of(p);
    const char* what = type == UC_MEM_WRITE_UNMAPPED ? "write" : type == UC_MEM_FETCH_UNMAPPED ? "jump" : "read";
    s.fault(std::string(what) + " of " + std::to_string(size) + " byte" + (size == 1 ? "" : "s") +
            " at unmapped address " + hex(static_cast<unsigned>(address), 6) + "h in the code from " + s.where());
    return false;
}

void x86_cpu::on_access(uc_struct*, int type, uint64_t address, int size, int64_t value, void* p) {
    x86_cpu& s = self_of(p);
    const bool write = type == UC_MEM_WRITE;
    // The value of a read is known only after it: on a read the checker gets the byte read.
    for (int i = 0; i < size; ++i)
        s.access_check_(static_cast<uint32_t>(address + i) & (memory::size - 1), write,
                        static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

// The board's ports straight to the board while the call may (its fast
// view: no lookup, no virtual call for the index port); anything else
// through the bus.
uint32_t x86_cpu::on_in(uc_struct*, uint32_t port, int size, void* p) {
    x86_cpu& s = self_of(p);
    const auto pt = static_cast<uint16_t>(port);
    if (s.fast_board_ != nullptr && vuv_board::owns(pt)) [[likely]] {
        if (size == 1) return s.fast_board_->fast().in8(pt);
        if (size == 2) return s.fast_board_->fast().in16(pt);
    }
    return s.in_at_large(pt, size);
}

uint32_t x86_cpu::in_at_large(uint16_t pt, int size) {
    if (size == 1) return io_.in8(pt);
    if (size == 2) return io_.in16(pt);
    return io_.in16(pt) | (uint32_t{io_.in16(static_cast<uint16_t>(pt + 2))} << 16);
}

void x86_cpu::on_out(uc_struct*, uint32_t port, int size, uint32_t value, void* p) {
    x86_cpu& s = self_of(p);
    const auto pt = static_cast<uint16_t>(port);
    if (s.fast_board_ != nullptr && vuv_board::owns(pt)) [[likely]] {
        if (size == 2) return s.fast_board_->fast().out16(pt, static_cast<uint16_t>(value));
        if (size == 1) return s.fast_board_->fast().out8(pt, static_cast<uint8_t>(value));
    }
    s.out_at_large(pt, size, value);
}

void x86_cpu::out_at_large(uint16_t pt, int size, uint32_t value) {
    if (size == 1) {
        io_.out8(pt, static_cast<uint8_t>(value));
    } else if (size == 2) {
        io_.out16(pt, static_cast<uint16_t>(value));
    } else {
        io_.out16(pt, static_cast<uint16_t>(value));
        io_.out16(static_cast<uint16_t>(pt + 2), static_cast<uint16_t>(value >> 16));
    }
}

// The drawing changes a byte in all four planes, one after the other (a
// bank selection, a read and a write each), and every step is a call
// through Unicorn's MMIO path, which leaves the processor nothing else to
// do while a plane's byte comes from memory. A read of a cache line not
// read just before fetches the same byte of the other three planes ahead,
// and, while the drawing goes from row to row, the byte below (or above)
// in all four, so that their reads find them in the cache. Banks 32 apart
// are the planes of one row of the picture, and bank b + 1 goes on where
// bank b ends (vuv_board::plane_byte). Only a hint: nothing is read.
inline void x86_cpu::prefetch_planes(uint32_t off) {
    if (fast_board_ == nullptr) [[unlikely]] return;
    constexpr unsigned plane_bits = 0x60;   // bits 5 and 6 of a bank: its plane
    const unsigned bank = (fast_board_->window_bank() + (off >> 14)) & 0xFF;
    // The byte's row of the picture (its bank but the plane, its row in
    // the bank) and its cache line in the row.
    const uint32_t row = ((bank & ~plane_bits) << 6) | ((off >> 8) & 0x3F);
    const uint32_t line = (row << 8) | (off & 0xC0);
    if (line == fetched_) return;
    const uint32_t step = row - (fetched_ >> 8);
    fetched_ = line;
    for (unsigned plane = 0x20; plane <= plane_bits; plane += 0x20)
        __builtin_prefetch(fast_board_->bank_data(bank ^ plane) + (off & 0x3FFF));
    if (step + 1 > 2 || step == 0) return;   // not a row up or down
    const uint32_t next = row + step;
    if ((next >> 11) != (row >> 11)) return;   // past the planes' first or last bank
    const unsigned at = ((next & 0x3F) << 8) | (off & 0xFF);
    for (unsigned plane = 0; plane <= plane_bits; plane += 0x20)
        __builtin_prefetch(fast_board_->bank_data(((next >> 6) & 0xFF) | plane) + at);
}

// A word or dword access of the window is that many byte accesses, lowest
// address first, as the ISA bus splits it; the offset wraps inside the
// window. Each byte is what the memory shows there: the bank the board
// maps (or the text memory), its count bumped, its row marked while the
// board keeps its change record; a byte of a page the board does not map
// reaches the board itself.
uint64_t x86_cpu::on_window_read(uc_struct*, uint64_t offset, unsigned size, void* p) {
    x86_cpu& s = self_of(p);
    const auto off = static_cast<uint32_t>(offset) & (memory::window_size - 1);
    if (size != 1) [[unlikely]] return s.window_read_wide(off, size);
    s.prefetch_planes(off);
    return s.mem_.read8(memory::window_base + off);
}

void x86_cpu::on_window_write(uc_struct*, uint64_t offset, unsigned size, uint64_t value, void* p) {
    x86_cpu& s = self_of(p);
    const auto off = static_cast<uint32_t>(offset) & (memory::window_size - 1);
    if (size != 1) [[unlikely]] return s.window_write_wide(off, size, value);
    s.mem_.write8(memory::window_base + off, static_cast<uint8_t>(value));
}

uint64_t x86_cpu::window_read_wide(uint32_t off, unsigned size) {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v |= uint64_t{mem_.read8(memory::window_base + ((off + i) & (memory::window_size - 1)))} << (8 * i);
    return v;
}

void x86_cpu::window_write_wide(uint32_t off, unsigned size, uint64_t value) {
    for (unsigned i = 0; i < size; ++i)
        mem_.write8(memory::window_base + ((off + i) & (memory::window_size - 1)), static_cast<uint8_t>(value >> (8 * i)));
}


// With no window device the window's bytes float.
uint64_t x86_cpu::on_no_window_read(uc_struct*, uint64_t, unsigned size, void*) {
    return size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
}

void x86_cpu::on_no_window_write(uc_struct*, uint64_t, unsigned, uint64_t, void*) {}

void x86_cpu::run(cpu& c, uint16_t ret_cs, uint16_t ret_ip) {
    cpu_state& r = c.regs;
    const uint16_t low[8] = {r.ax, r.cx, r.dx, r.bx, r.sp, r.bp, r.si, r.di};
    for (int i = 0; i < 8; ++i) {
        const uint32_t v = (uint32_t{upper_seed[i]} << 16) | low[i];
        lib().uc_reg_write(uc_, reg32[i], &v);
    }
    const std::pair<int, uint16_t> segs[] = {{UC_X86_REG_CS, r.cs}, {UC_X86_REG_DS, r.ds}, {UC_X86_REG_ES, r.es},
                                             {UC_X86_REG_SS, r.ss}, {UC_X86_REG_FS, fs_seed}, {UC_X86_REG_GS, gs_seed}};
    for (const auto& [reg, v] : segs) lib().uc_reg_write(uc_, reg, &v);
    const uint32_t eflags = r.flags;
    lib().uc_reg_write(uc_, UC_X86_REG_EFLAGS, &eflags);
    const uint32_t eip = r.ip;
    lib().uc_reg_write(uc_, UC_X86_REG_EIP, &eip);

    instructions_ = 0;
    remaining_ = step_bound_;
    beyond_ = 0;
    fetched_ = ~0u;
    fault_.clear();
    fast_board_ = nullptr;
    if (auto* b = dynamic_cast<vuv_board*>(io_.device(vuv_board::first_port)); b != nullptr && !b->port_trace_on()) {
        bool all = true;
        for (unsigned pt = vuv_board::first_port; pt <= vuv_board::last_port; ++pt) all = all && io_.device(static_cast<uint16_t>(pt)) == b;
        if (all) fast_board_ = b;
    }
    const uint64_t begin = memory::linear(r.cs, r.ip);
    const uint64_t until = memory::linear(ret_cs, ret_ip);
    const uc_err err = lib().uc_emu_start(uc_, begin, until, 0, 0);
    instructions_ = step_bound_ - remaining_ + beyond_;

    uint32_t now[8];
    for (int i = 0; i < 8; ++i) lib().uc_reg_read(uc_, reg32[i], &now[i]);
    uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0;
    uint32_t flags = 0;
    lib().uc_reg_read(uc_, UC_X86_REG_CS, &cs);
    lib().uc_reg_read(uc_, UC_X86_REG_DS, &ds);
    lib().uc_reg_read(uc_, UC_X86_REG_ES, &es);
    lib().uc_reg_read(uc_, UC_X86_REG_SS, &ss);
    lib().uc_reg_read(uc_, UC_X86_REG_FS, &fs);
    lib().uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
    r.ax = static_cast<uint16_t>(now[0]);
    r.cx = static_cast<uint16_t>(now[1]);
    r.dx = static_cast<uint16_t>(now[2]);
    r.bx = static_cast<uint16_t>(now[3]);
    r.sp = static_cast<uint16_t>(now[4]);
    r.bp = static_cast<uint16_t>(now[5]);
    r.si = static_cast<uint16_t>(now[6]);
    r.di = static_cast<uint16_t>(now[7]);
    r.cs = cs;
    r.ds = ds;
    r.es = es;
    r.ss = ss;
    r.flags = static_cast<uint16_t>(flags);

    // Unicorn also stops, without an error, at HLT: anywhere but the
    // return address is a stop the driver made.
    uint32_t at = 0;
    lib().uc_reg_read(uc_, UC_X86_REG_EIP, &at);
    const uint32_t stopped = at > 0xFFFF ? at : memory::linear(cs, static_cast<uint16_t>(at));
    if (fault_.empty() && err == UC_ERR_OK && stopped != until)
        fault_ = "stopped without returning (HLT?) at " + hex(cs, 4) + ":" + hex((stopped - (uint32_t{cs} << 4)) & 0xFFFF, 4);

    // (On a fault the caller puts the host's registers back.)
    if (!fault_.empty() || err != UC_ERR_OK) {
        const std::string what = !fault_.empty() ? fault_ : std::string(lib().uc_strerror(err)) + " at " + where();
        lib().uc_close(uc_);
        uc_ = nullptr;
        open_engine();
        throw cpu_fault(what);
    }
    // Stopped at the return address's linear address: the host checks that
    // it came back through its own segment too.
    const uint32_t base = uint32_t{cs} << 4;
    r.ip = static_cast<uint16_t>(until - base);
    if (memory::linear(cs, r.ip) != until) r.ip = static_cast<uint16_t>(until);
    if (fs != fs_seed)
        throw call_error("the call changed FS: " + hex(fs_seed, 4) + " before the call, " + hex(fs, 4) + " after");
    for (int i = 0; i < 8; ++i) {
        if (!upper_kept[i]) continue;
        const auto upper = static_cast<uint16_t>(now[i] >> 16);
        if (upper != upper_seed[i])
            throw call_error("the upper half of " + std::string(name32[i]) + " changed: " + hex(upper_seed[i], 4) +
                             " before the call, " + hex(upper, 4) + " after");
    }
}

} // namespace pc
