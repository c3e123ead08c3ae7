#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace pc {

namespace {
constexpr uint16_t dos_owner = 0x0008;
constexpr uint16_t attr_char = 0x8000;
constexpr uint16_t attr_ioctl = 0x4000;
constexpr uint16_t attr_open_close = 0x0800;
constexpr uint16_t status_error = 0x8000;

// Enough hops for any chain that fits below A000h with one-paragraph
// blocks; a walk longer than that is going round in circles.
constexpr unsigned max_walk = 0x10000;

bool good_signature(uint8_t s) { return s == 'M' || s == 'Z'; }

// The codes each call may return, fallback last.
const std::vector<uint16_t>* allowed_codes(uint8_t ah) {
    static const std::vector<uint16_t> alloc = {7, 8}, release = {7, 9}, resize = {7, 9, 8},
                                       open = {3, 2, 0x0C, 4, 0x1A, 5}, close = {6},
                                       ioctl = {0x0F, 0x0D, 1, 6, 5};
    switch (ah) {
    case 0x48: return &alloc;
    case 0x49: return &release;
    case 0x4A: return &resize;
    case 0x3D: return &open;
    case 0x3E: return &close;
    case 0x44: return &ioctl;
    default: return nullptr;
    }
}

std::string hex(unsigned v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}
}  // namespace

dos::dos(memory& mem, uint16_t first_mcb, uint16_t top)
    : mem_(mem), first_mcb_(first_mcb), top_(top), sft_(sft_size) {
    // Until a program is started, whatever is allocated belongs to DOS, so
    // nothing allocated can be mistaken for free.
    psp_ = dos_owner;
    mem_.write8(first_mcb_, 0, 'Z');
    mem_.write16(first_mcb_, 1, 0);
    mem_.write16(first_mcb_, 3, static_cast<uint16_t>(top_ - first_mcb_ - 1));

    slots_[0] = &nul_;
    slots_[1] = &con_;
    slots_[2] = &aux_;
    slots_[3] = &prn_;
    relink_devices();

    // stdin, stdout, stderr share the CON entry; stdaux and stdprn follow.
    sft_[0] = {&con_, 3};
    sft_[1] = {&aux_, 1};
    sft_[2] = {&prn_, 1};
    const int pre[5] = {0, 0, 0, 1, 2};
    for (int i = 0; i < 20; ++i) handles_[i] = i < 5 ? pre[i] : -1;
}

// ---- device chain ---------------------------------------------------------

void dos::relink_devices() {
    // Installed drivers sit right after NUL, the latest first, then the
    // built-in character devices.
    std::vector<unsigned> order = {0};
    for (char_device* d : devices_)
        for (unsigned s = 4; s < device_slots; ++s)
            if (slots_[s] == d) order.push_back(s);
    order.push_back(1);
    order.push_back(2);
    order.push_back(3);
    for (size_t i = 0; i < order.size(); ++i) {
        const uint16_t off = slot_offset(order[i]);
        char_device* d = slots_[order[i]];
        const bool last = i + 1 == order.size();
        mem_.write16(device_segment, off, last ? 0xFFFF : slot_offset(order[i + 1]));
        mem_.write16(device_segment, static_cast<uint16_t>(off + 2), last ? 0xFFFF : device_segment);
        mem_.write16(device_segment, static_cast<uint16_t>(off + 4), d->attributes());
        // Strategy and interrupt entries: no code runs there (the C++ object
        // answers the requests), but a header with zero entries looks damaged.
        mem_.write16(device_segment, static_cast<uint16_t>(off + 6), static_cast<uint16_t>(off + 0x12));
        mem_.write16(device_segment, static_cast<uint16_t>(off + 8), static_cast<uint16_t>(off + 0x12));
        std::string n = d->name();
        n.resize(8, ' ');
        for (unsigned k = 0; k < 8; ++k)
            mem_.write8(device_segment, static_cast<uint16_t>(off + 0x0A + k), static_cast<uint8_t>(n[k]));
    }
}

void dos::add_device(char_device* dev) {
    if (std::find(devices_.begin(), devices_.end(), dev) != devices_.end()) return;
    unsigned s = 4;
    while (s < device_slots && slots_[s]) ++s;
    if (s == device_slots) throw std::length_error("dos: no room for another device header");
    slots_[s] = dev;
    devices_.insert(devices_.begin(), dev);
    relink_devices();
}

void dos::remove_device(char_device* dev) {
    auto it = std::find(devices_.begin(), devices_.end(), dev);
    if (it == devices_.end()) return;
    devices_.erase(it);
    for (unsigned s = 4; s < device_slots; ++s)
        if (slots_[s] == dev) {
            slots_[s] = nullptr;
            // Leave no stale header behind a walk could stumble on.
            for (unsigned k = 0; k < 0x20; ++k)
                mem_.write8(device_segment, static_cast<uint16_t>(slot_offset(s) + k), 0);
        }
    relink_devices();
}

// Walks the headers in memory exactly as DOS does, so a header someone
// overwrote changes what is found.
char_device* dos::find_device(const std::string& name8) const {
    uint16_t seg = device_segment, off = 0;
    for (unsigned hop = 0; hop < 64; ++hop) {
        const uint16_t attr = mem_.read16(seg, static_cast<uint16_t>(off + 4));
        if (attr & attr_char) {
            bool same = true;
            for (unsigned k = 0; k < 8 && same; ++k)
                same = mem_.read8(seg, static_cast<uint16_t>(off + 0x0A + k)) == static_cast<uint8_t>(name8[k]);
            if (same && seg == device_segment && off % 0x20 == 0 && off / 0x20 < device_slots)
                return slots_[off / 0x20];
        }
        const uint16_t next_off = mem_.read16(seg, off);
        const uint16_t next_seg = mem_.read16(seg, static_cast<uint16_t>(off + 2));
        if (next_off == 0xFFFF) break;
        seg = next_seg;
        off = next_off;
    }
    return nullptr;
}

// ---- errors and faults ----------------------------------------------------

void dos::fail_call(int_regs& r, uint8_t ah, uint16_t error) {
    uint16_t code = error;
    if (const auto* list = allowed_codes(ah))
        if (std::find(list->begin(), list->end(), error) == list->end()) code = list->back();
    extended_error_ = error;
    if (code != error)
        log_.push_back("int 21h/" + hex(ah, 2) + ": error " + hex(error, 2) + " reported as " + hex(code, 2));
    r.ax = code;
    r.carry = true;
}

void dos::fail(uint8_t ah, uint16_t error, unsigned count) {
    faults_.push_back({ah, error, count});
}

void dos::clear_faults() { faults_.clear(); }

bool dos::take_fault(int_regs& r) {
    const uint8_t ah = r.ah();
    auto it = std::find_if(faults_.begin(), faults_.end(),
                           [ah](const fault& f) { return f.ah == ah && f.count > 0; });
    if (it == faults_.end()) return false;
    const uint16_t error = it->error;
    if (--it->count == 0) faults_.erase(it);
    log_.push_back("int 21h/" + hex(ah, 2) + ": injected error " + hex(error, 2));
    fail_call(r, ah, error);
    // Error 8 carries a size in BX on the memory calls; give the one a real
    // failure would have given.
    if (r.ax == 8 && ah == 0x48) {
        bool found;
        uint16_t fit, largest;
        r.bx = arena_walk(0xFFFF, found, fit, largest) == 0 ? largest : largest_free();
    } else if (r.ax == 8 && ah == 0x4A) {
        uint16_t limit = 0;
        const uint16_t mcb = static_cast<uint16_t>(r.es - 1);
        if (good_signature(mem_.read8(mcb, 0)) && merge_following(mcb, false, limit) == 0) r.bx = limit;
    }
    return true;
}

// ---- memory arena ---------------------------------------------------------

uint16_t dos::merge_following(uint16_t mcb, bool write, uint16_t& size) {
    uint8_t sig = mem_.read8(mcb, 0);
    uint32_t sz = mem_.read16(mcb, 3);
    for (unsigned n = 0; n < max_walk && sig == 'M'; ++n) {
        const uint32_t next = mcb + sz + 1;
        if (next > 0xFFFF) return 7;  // a size that points beyond 1 MiB
        const auto nseg = static_cast<uint16_t>(next);
        const uint8_t nsig = mem_.read8(nseg, 0);
        if (!good_signature(nsig)) return 7;
        if (mem_.read16(nseg, 1) != 0) break;
        sz += mem_.read16(nseg, 3) + 1u;
        if (sz > 0xFFFF) return 7;
        sig = nsig;
        if (write) {
            mem_.write8(mcb, 0, sig);
            mem_.write16(mcb, 3, static_cast<uint16_t>(sz));
        }
    }
    size = static_cast<uint16_t>(sz);
    return 0;
}

// The whole chain to 'Z', as 48h walks it: every free block swallows the
// free blocks after it, the running maximum sees the merged size, and the
// first block that fits is remembered.
uint16_t dos::arena_walk(uint16_t want, bool& found, uint16_t& fit, uint16_t& largest) {
    found = false;
    fit = 0;
    largest = 0;
    uint16_t cur = first_mcb_;
    for (unsigned n = 0; n < max_walk; ++n) {
        if (!good_signature(mem_.read8(cur, 0))) return 7;
        uint16_t size = mem_.read16(cur, 3);
        if (mem_.read16(cur, 1) == 0) {
            if (uint16_t e = merge_following(cur, true, size)) return e;
            largest = std::max(largest, size);
            if (!found && size >= want) {
                found = true;
                fit = cur;
            }
        }
        if (mem_.read8(cur, 0) == 'Z') return 0;
        const uint32_t next = cur + size + 1u;
        if (next > 0xFFFF) return 7;
        cur = static_cast<uint16_t>(next);
    }
    return 7;
}

void dos::split(uint16_t mcb, uint16_t paragraphs) {
    const uint16_t old = mem_.read16(mcb, 3);
    if (old <= paragraphs) return;  // an exact fit is not split
    const auto rest = static_cast<uint16_t>(mcb + paragraphs + 1);
    mem_.write8(rest, 0, mem_.read8(mcb, 0));
    mem_.write16(rest, 1, 0);
    mem_.write16(rest, 3, static_cast<uint16_t>(old - paragraphs - 1));
    mem_.write8(mcb, 0, 'M');
    mem_.write16(mcb, 3, paragraphs);
}

uint16_t dos::allocate(uint16_t paragraphs, uint16_t& seg_or_largest) {
    bool found;
    uint16_t fit, largest;
    if (uint16_t e = arena_walk(paragraphs, found, fit, largest)) return e;
    // Conventional memory never holds FF00h paragraphs, so the size probe
    // fails whatever the arena looks like.
    if (!found || paragraphs >= 0xFF00) {
        seg_or_largest = largest;
        return 8;
    }
    split(fit, paragraphs);
    mem_.write16(fit, 1, psp_);
    seg_or_largest = static_cast<uint16_t>(fit + 1);
    allocation_numbers_[seg_or_largest] = ++allocations_;
    return 0;
}

uint32_t dos::allocation_number(uint16_t seg) const {
    const auto it = allocation_numbers_.find(seg);
    return it == allocation_numbers_.end() ? 0 : it->second;
}

void dos::do_allocate(int_regs& r) {
    uint16_t v = 0;
    const uint16_t e = allocate(r.bx, v);
    if (e == 8) {
        fail_call(r, 0x48, 8);
        r.bx = v;
    } else if (e) {
        fail_call(r, 0x48, e);
    } else {
        r.ax = v;
        r.carry = false;
    }
}

void dos::do_free(int_regs& r) {
    const auto mcb = static_cast<uint16_t>(r.es - 1);
    if (!good_signature(mem_.read8(mcb, 0))) return fail_call(r, 0x49, 9);
    mem_.write16(mcb, 1, 0);
    allocation_numbers_.erase(r.es);
    r.carry = false;
}

void dos::do_resize(int_regs& r) {
    const auto mcb = static_cast<uint16_t>(r.es - 1);
    if (!good_signature(mem_.read8(mcb, 0))) return fail_call(r, 0x4A, 7);
    uint16_t limit = 0;
    if (uint16_t e = merge_following(mcb, true, limit)) return fail_call(r, 0x4A, e);
    if (r.bx > limit) {
        fail_call(r, 0x4A, 8);
        r.bx = limit;
        return;
    }
    split(mcb, r.bx);
    mem_.write16(mcb, 1, psp_);
    r.ax = r.es;
    r.carry = false;
}

void dos::do_strategy(int_regs& r) {
    if (r.al() == 0) {
        r.ax = 0;  // first fit
        r.carry = false;
    } else if (r.al() == 1) {
        if (r.bx != 0)
            throw std::logic_error("dos: allocation strategy " + std::to_string(r.bx) +
                                   " requested; only first fit is modelled");
        r.carry = false;
    } else {
        fail_call(r, 0x58, 1);
    }
}

// ---- console, files and devices ---------------------------------------------

void dos::do_print(int_regs& r) {
    uint16_t off = r.dx;
    for (;;) {
        const uint8_t c = mem_.read8(r.ds, off);
        if (c == '$') break;
        console_.push_back(static_cast<char>(c));
        if (off == 0xFFFF) {
            log_.push_back("int 21h/09: no '$' before the end of segment " + hex(r.ds, 4));
            break;
        }
        ++off;
    }
    r.set_al(0x24);
}

void dos::do_open(int_regs& r) {
    const uint8_t access = r.al() & 0x07;
    const uint8_t sharing = (r.al() >> 4) & 0x07;
    if (access > 2 || sharing > 4) return fail_call(r, 0x3D, 0x0C);

    std::string path;
    for (uint16_t k = 0; k < 128; ++k) {
        const uint8_t c = mem_.read8(r.ds, static_cast<uint16_t>(r.dx + k));
        if (c == 0) break;
        path.push_back(static_cast<char>(std::toupper(c)));
    }
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);  // the drive does not matter to a device

    const auto cut = path.find_last_of('\\');
    const std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    // No directories exist on this machine but the root and the DEV
    // pseudo-directory, so any other path (a device name mid-path included)
    // is a path that is not found.
    if (!(dir.empty() || dir == "\\" || dir == "\\DEV\\")) return fail_call(r, 0x3D, 3);
    if (last.empty()) return fail_call(r, 0x3D, 3);
    if (last.find_first_of("*?") != std::string::npos) return fail_call(r, 0x3D, 2);
    std::string name = last.substr(0, last.find('.'));
    name.resize(8, ' ');

    char_device* dev = find_device(name);
    if (!dev) return fail_call(r, 0x3D, 2);  // and there are no files to fall back on

    auto entry = std::find_if(sft_.begin(), sft_.end(), [](const sft_entry& e) { return e.refs == 0; });
    int handle = -1;
    for (int h = 0; h < 20 && handle < 0; ++h)
        if (handles_[h] < 0) handle = h;
    if (entry == sft_.end() || handle < 0) return fail_call(r, 0x3D, 4);

    if (dev->attributes() & attr_open_close) {
        const uint16_t st = dev->open();
        if (st & status_error) return fail_call(r, 0x3D, static_cast<uint16_t>(0x13 + (st & 0xFF)));
    }
    *entry = {dev, 1};
    handles_[handle] = static_cast<int>(entry - sft_.begin());
    r.ax = static_cast<uint16_t>(handle);
    r.carry = false;
}

void dos::do_ioctl(int_regs& r) {
    if (r.al() != 0x02) return fail_call(r, 0x44, 1);
    if (r.bx >= 20 || handles_[r.bx] < 0) return fail_call(r, 0x44, 6);
    char_device* dev = sft_[static_cast<size_t>(handles_[r.bx])].dev;
    if (!(dev->attributes() & attr_char) || !(dev->attributes() & attr_ioctl)) return fail_call(r, 0x44, 1);

    std::vector<uint8_t> buffer(r.cx, 0);
    uint16_t transferred = 0;
    const uint16_t st = dev->ioctl_read(buffer.data(), r.cx, transferred);
    transferred = std::min(transferred, r.cx);
    // The driver writes straight into the caller's buffer, so whatever it
    // sent before an error is there too.
    for (uint16_t k = 0; k < transferred; ++k)
        mem_.write8(r.ds, static_cast<uint16_t>(r.dx + k), buffer[k]);
    if (st & status_error) return fail_call(r, 0x44, static_cast<uint16_t>(0x13 + (st & 0xFF)));
    r.ax = transferred;
    r.carry = false;
}

void dos::do_close(int_regs& r) {
    if (r.bx >= 20 || handles_[r.bx] < 0) return fail_call(r, 0x3E, 6);
    sft_entry& e = sft_[static_cast<size_t>(handles_[r.bx])];
    handles_[r.bx] = -1;
    if (e.refs > 0 && --e.refs == 0) {
        if (e.dev->attributes() & attr_open_close) e.dev->close();  // status ignored: the slot is gone anyway
        e.dev = nullptr;
    }
    r.carry = false;  // AX keeps AH=3Eh, as MS-DOS leaves it
}

unsigned dos::open_handles() const {
    return static_cast<unsigned>(std::count_if(std::begin(handles_), std::end(handles_), [](int h) { return h >= 0; }));
}

// ---- dispatcher -------------------------------------------------------------

void dos::int21(int_regs& r) {
    const int_regs in = r;
    const uint8_t ah = r.ah();
    if (allowed_codes(ah) == nullptr || !take_fault(r)) {
        switch (ah) {
        case 0x09: do_print(r); break;
        case 0x3D: do_open(r); break;
        case 0x3E: do_close(r); break;
        case 0x44: do_ioctl(r); break;
        case 0x48: do_allocate(r); break;
        case 0x49: do_free(r); break;
        case 0x4A: do_resize(r); break;
        case 0x58: do_strategy(r); break;
        default: r.set_al(0); break;  // unknown function: AL=0, CF as it was
        }
    }
    if (strict_) {
        constexpr uint16_t junk = 0xDEAD;
        if ((ah == 0x49 && !r.carry) || (ah == 0x3E && !r.carry)) r.ax = junk;
        if ((ah == 0x48 || ah == 0x4A) && r.carry && r.ax == 7) r.bx = junk;
    }
    if (trace_on_) trace_.push_back({ah, in, r, chain_summary()});
}

uint16_t dos::start_program(uint16_t paragraphs, const char* name) {
    uint16_t seg = 0;
    if (allocate(paragraphs, seg) != 0) return 0;
    const auto mcb = static_cast<uint16_t>(seg - 1);
    mem_.write16(mcb, 1, seg);  // a program's block is owned by its own PSP
    const std::string n = name ? name : "";
    for (uint16_t k = 0; k < 8; ++k)
        mem_.write8(mcb, static_cast<uint16_t>(8 + k), k < n.size() ? static_cast<uint8_t>(n[k]) : 0);
    psp_ = seg;
    return seg;
}

// ---- read-only decoders -----------------------------------------------------

std::vector<mcb_info> dos::chain() const {
    std::vector<mcb_info> out;
    uint32_t cur = first_mcb_;
    for (unsigned n = 0; n < max_walk && cur <= 0xFFFF; ++n) {
        const auto seg = static_cast<uint16_t>(cur);
        const uint8_t sig = mem_.raw_read8(memory::linear(seg, 0));
        if (!good_signature(sig)) break;
        const uint16_t owner = static_cast<uint16_t>(mem_.raw_read8(memory::linear(seg, 1)) |
                                                     (mem_.raw_read8(memory::linear(seg, 2)) << 8));
        const uint16_t size = static_cast<uint16_t>(mem_.raw_read8(memory::linear(seg, 3)) |
                                                    (mem_.raw_read8(memory::linear(seg, 4)) << 8));
        out.push_back({seg, static_cast<char>(sig), owner, size});
        if (sig == 'Z') break;
        cur += size + 1u;
    }
    return out;
}

bool dos::chain_intact() const {
    const auto c = chain();
    // Intact means the walk reached 'Z' and that block ends at the top of
    // the arena, as every DOS operation leaves it.
    return !c.empty() && c.back().signature == 'Z' && c.back().mcb + c.back().paragraphs + 1u == top_;
}

std::string dos::chain_summary() const {
    std::string s;
    const auto c = chain();
    for (const auto& m : c) {
        if (!s.empty()) s += " | ";
        s += hex(m.mcb, 4) + " " + m.signature + " owner=" + hex(m.owner, 4) + " size=" + hex(m.paragraphs, 4);
    }
    if (c.empty() || c.back().signature != 'Z') {
        const uint32_t at = c.empty() ? first_mcb_ : c.back().mcb + c.back().paragraphs + 1u;
        if (!s.empty()) s += " | ";
        s += hex(at & 0xFFFF, 4) + " bad";
    }
    return s;
}

uint16_t dos::largest_free() const {
    uint16_t best = 0;
    for (const auto& m : chain())
        if (m.owner == 0) best = std::max(best, m.paragraphs);
    return best;
}

} // namespace pc
