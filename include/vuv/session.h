// vuv: a host session on a simulated PC carrying the VUV display driver.
//
// A `vuv::session` is one PC (memory, DOS, the video BIOS, the VUV board and
// its ZOZAVEV$ device) with the driver image loaded by a host of its own.
// The host performs the handshake, then far-calls slots through the
// dispatch table the driver returned, exactly as a CAD host would; what the
// board shows can then be read back pixel for pixel.
//
//     vuv::session s;                              // 1600 x 1280 x 4 board
//     s.call("drv_open", {1});                     // by name
//     s.drv_set_window(0, 0, 1599, 1279);          // or as a typed member
//     s.drv_line(0, 0, 100, 100);
//     uint16_t max_x = s.drv_get_extent().max_x;
//     s.write_png("out.png");
//
// Only the standard library is needed to use this header; the machine
// behind it stays private to the library. Sessions are independent and any
// number may live at once; the driver's door to its machine is one per
// process, so calls into the driver from several threads take turns. One
// session is used by one thread at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vuv/values.h"

namespace vuv {

struct session_options {
    // The board; std::nullopt for a PC without one (no ZOZAVEV$ device).
    std::optional<board_options> board = board_options{};
    uint8_t bios_mode = 7;           // video mode active when the host starts
    // What runs the image: "native" (the driver built for this machine,
    // behind the image's gates) or "x86" (the genuine real-mode image on an
    // emulated 386, far slower); see vuv::cpus().
    std::string cpu = "native";
    // The MZ file to load; empty for the image this library was built with
    // for that cpu.
    std::vector<uint8_t> image;
    // Perform the handshake (magic 0xA55A) as soon as the image is loaded.
    bool handshake = true;
};

// A slot as the host describes it.
struct slot_param {
    // word: a number; lstr / cstr: a far pointer to a length-prefixed /
    // NUL-terminated string; data: a far pointer to host data; out_*: a far
    // pointer to what the driver writes (a word, a byte, the band record).
    enum class kind { word, lstr, cstr, data, out_word, out_byte, out_band };
    std::string name;
    kind type = kind::word;
    bool is_input() const { return type == kind::word || type == kind::lstr || type == kind::cstr || type == kind::data; }
};

struct VUV_API slot_info {
    unsigned number = 0;
    std::string name;
    std::vector<slot_param> params;   // in push order
    // The call as a script writes it: "drv_line x1 y1 x2 y2".
    std::string signature() const;
    unsigned inputs() const;          // arguments a call passes
};

// The cpu choices a session takes: "native" and "x86".
VUV_API std::vector<std::string> cpus();

// Every slot of the dispatch table, by number.
VUV_API const std::vector<slot_info>& slots();
// The slot of this name or number; nullptr when there is none.
VUV_API const slot_info* find_slot(const std::string& name);
VUV_API const slot_info* find_slot(unsigned number);
// The reference entry of a slot (by name or number) or host command, as
// `vuv help NAME` prints it: its signature, what it does, each argument's
// meaning and values, an example. Empty when nothing is called that.
VUV_API std::string help(const std::string& name);

// What every typed slot call gives back: the registers; a slot that writes
// or returns values adds them by name (vuv/slot_calls.h).
struct call_registers {
    uint16_t ax = 0, dx = 0;
};

// One line of a diagnostic a session hands to its handler.
using line_handler = std::function<void(const std::string&)>;

} // namespace vuv

#include "vuv/slot_calls.h"

namespace vuv {

// A session calls every slot by name (call) and as a member with typed
// arguments and a result of named fields, generated from the host's slot
// list: s.drv_line(0, 0, 100, 100), s.drv_get_extent().max_x.
class VUV_API session : public slot_calls<session> {
public:
    explicit session(const session_options& options = {});
    ~session();
    // The moved-from session is empty: any use but destroying or assigning
    // it throws vuv::error.
    session(session&&) noexcept;
    session& operator=(session&&) noexcept;
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // False for a session that was moved from.
    bool holds_machine() const noexcept { return p_ != nullptr; }

    // Repeats the handshake (a new session makes it unless told not to).
    handshake_result handshake(uint16_t magic = 0xA55A, uint16_t word8 = 0);
    bool handshake_done() const;

    // Calls a slot by name or number with its input arguments in the order
    // the slot lists them; output pointers are supplied by the host. Throws
    // vuv::error for an unknown slot, a wrong count or kind of argument, a
    // number out of range, or a driver that breaks the calling convention.
    call_result call(const std::string& name, const std::vector<arg>& args = {});
    call_result call(unsigned slot, const std::vector<arg>& args = {});
    // Exactly these words pushed in this order (first pushed first), for
    // calls outside the host's contract.
    call_result call_raw(unsigned slot, const std::vector<uint16_t>& words);

    // What `vuv run --warn` says about a call that cannot do what its
    // author meant ("the line lies wholly outside the window ..."), one
    // warning a call to `handler`; and each call's `--trace=json` line
    // (arguments, registers, outputs, the board's cost, the pixels it
    // changed). Calls are then made as the script runner makes them. The
    // handlers run once the call has left the driver, so they may call the
    // session again. An empty handler turns it off.
    void on_warning(line_handler handler);
    void on_trace(line_handler handler);

    // The visible picture: width() x height() values 0..15, row by row.
    unsigned width() const;
    unsigned height() const;
    // Throws vuv::error off the screen.
    uint8_t pixel(unsigned x, unsigned y) const;
    std::vector<uint8_t> pixels() const;
    // Writes the visible picture as 8-bit greyscale (grey 17 x value).
    void write_png(const std::string& path, const png_options& options = {}) const;
    // The board's 80 x 25 text screen, '\n' after each line.
    std::string text_screen() const;
    // What DOS printed (INT 21h 09h) since the session began.
    std::string console() const;

    vuv::counters counters() const;
    void reset_counters();

    // DOS as the host sees it.
    uint16_t dos_largest();                      // INT 21h 48h with BX=FFFF
    std::vector<dos_block> dos_chain() const;
    std::string dos_chain_summary() const;      // "0700 M owner=0701 size=0010 | ..."
    dos_reply dos_alloc(uint16_t paragraphs);
    dos_reply dos_free(uint16_t segment);
    // The next `count` calls of INT 21h `function` fail with error `code`.
    void dos_fail(uint8_t function, uint16_t code, unsigned count = 1);
    // Sets the video mode through the BIOS, as a host going back to text would.
    void bios_mode(uint8_t mode);

    // Bytes of simulated memory, e.g. the driver's work buffer.
    std::vector<uint8_t> read_memory(uint16_t segment, uint16_t offset, uint16_t count) const;
    // Writes as the host (e.g. its own text screen at B000:0000, character
    // and attribute bytes); the board counts what lands in its window.
    void write_memory(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes);

private:
    struct impl;
    impl& live() const;   // throws vuv::error for a moved-from session
    std::unique_ptr<impl> p_;
};

} // namespace vuv
