// 1 MiB of real-mode memory with 20-bit address wrap. The 32 KB at
// B000:0000-B000:7FFF belong to whichever window device is attached (the
// VUV board); everything else is plain RAM.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

class window_device {
public:
    virtual ~window_device() = default;
    virtual uint8_t window_read(uint16_t offset) = 0;
    virtual void window_write(uint16_t offset, uint8_t value) = 0;
};

class memory {
public:
    static constexpr uint32_t size = 1u << 20;
    static constexpr uint32_t window_base = 0xB0000;
    static constexpr uint32_t window_size = 0x8000;

    memory();

    static uint32_t linear(uint16_t seg, uint16_t off) {
        return ((static_cast<uint32_t>(seg) << 4) + off) & (size - 1);
    }

    uint8_t read8(uint32_t lin);
    void write8(uint32_t lin, uint8_t value);
    // Little-endian; each byte's address wraps at 20 bits on its own.
    uint16_t read16(uint32_t lin);
    void write16(uint32_t lin, uint16_t value);

    uint8_t read8(uint16_t seg, uint16_t off) { return read8(linear(seg, off)); }
    void write8(uint16_t seg, uint16_t off, uint8_t v) { write8(linear(seg, off), v); }
    // The second byte is at off + 1 within the same segment (16-bit wrap).
    uint16_t read16(uint16_t seg, uint16_t off);
    void write16(uint16_t seg, uint16_t off, uint16_t v);

    void attach_window(window_device* dev) { window_ = dev; }

    // Observer of every write that goes through write8/write16 (the write
    // guard hooks in here). Loader-side raw stores bypass it.
    using write_observer = std::function<void(uint32_t lin, uint8_t value)>;
    void set_write_observer(write_observer obs) { observer_ = std::move(obs); }

    // Direct RAM access for loaders and inspection: no window routing, no observer.
    uint8_t raw_read8(uint32_t lin) const { return ram_[lin & (size - 1)]; }
    void raw_write8(uint32_t lin, uint8_t v) { ram_[lin & (size - 1)] = v; }
    // The whole 1 MiB, for an emulated CPU that maps it by pointer.
    uint8_t* ram_data() { return ram_.data(); }

private:
    std::vector<uint8_t> ram_;
    window_device* window_ = nullptr;
    write_observer observer_;
};

} // namespace pc
