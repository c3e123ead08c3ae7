// The options every host tool that builds a machine takes: what the board
// reports, which CPU runs which image, and where the picture goes. `vuv
// run`, `vuv plot` and the C++ API read them with the same code so that a
// board written one way means the same thing everywhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/png.h"
#include "pc/machine.h"

namespace vuv::host {

// A number as a user writes one on a command line: decimal or 0x hex, no
// sign, no blanks. False for anything else or for more than 32 bits.
bool parse_unsigned(const std::string& s, unsigned long& v);

// "WxHxP" or "WxHxP@VERSION", each a 16-bit number; fills the size,
// planes and version of `dev` and leaves the rest. False (and `dev`
// untouched) for anything else.
bool parse_board(const std::string& s, pc::zozavev_settings& dev);
// Why a board of w x h pixels cannot be made, or "" when it can: the
// frame buffer holds largest_screen_side pixels each way. (The driver takes
// whatever the device reports; the tools make only boards that exist.)
std::string board_size_problem(unsigned w, unsigned h);

// "native" or "x86".
bool parse_cpu(const std::string& s, pc::cpu_kind& cpu);

// The image a CPU runs when none is given: the build's own image behind
// gates on the native CPU, the genuine real-mode image on the emulated 386.
std::vector<uint8_t> default_image(pc::cpu_kind cpu);

// The largest image file taken: the real-mode address space. No host can
// load a larger one, and nothing past it is read.
constexpr size_t max_image_bytes = size_t{1} << 20;

// Reads a driver image file as --image names one: refused (std::runtime_error
// naming the file) when it cannot be read, is empty, is larger than
// max_image_bytes or is not an MZ executable.
std::vector<uint8_t> read_image_file(const std::string& path);

struct machine_options {
    pc::machine_config config;
    std::vector<uint8_t> image;   // --image; empty: default_image(config.cpu)
    std::string png_path;         // --png
    png_options png;              // --png-scale, --crop

    // The image to load: the one given or the CPU's own.
    std::vector<uint8_t> image_to_load() const;
    // The options, as written on a command line, that give the same
    // machine (empty for the default one); --image is left out.
    std::string command_line() const;
};

// The value after the option at argv[i]: moves i onto it. Throws
// std::runtime_error ("--png needs a value") when there is none.
std::string option_value(int argc, char** argv, int& i);

// The usage text of those options, for a tool's usage message.
extern const char* const machine_options_usage;

// Parses the machine option at argv[i] (--board, --no-board,
// --board-refuses-read, --board-sends, --bios-mode, --cpu, --image, --png,
// --png-scale, --crop); on a match fills `o`, moves i past its values and
// returns true. Throws std::runtime_error for a bad or missing value.
bool parse_machine_option(int argc, char** argv, int& i, machine_options& o);

// Parses a list of words that hold machine options only (as
// parse_machine_option reads them); throws std::runtime_error ("unknown
// option X") at the first word that is not one.
void parse_machine_options(const std::vector<std::string>& words, machine_options& o);

// The machine a script asks for on its first line, "# options: --board
// 800x600x4@0x0300 --cpu x86" (what command_line() writes, and so what
// `vuv plot --script` puts at the top), applied to `o`; any other first
// line leaves `o` alone. Only options that shape the machine are taken: a
// script does not choose a file to read or write (--image, --png) or how a
// picture is written. Throws std::runtime_error naming one it refuses.
void apply_script_options(const std::string& first_line, machine_options& o);

} // namespace vuv::host
