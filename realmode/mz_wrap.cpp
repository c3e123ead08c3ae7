// Wraps the linked real-mode driver as an MS-DOS relocatable executable.
//
//   mz_wrap LINKED.elf FLAT.bin STATE.o OUT.exe OUT_layout.h OUT_bytes.inc
//
// FLAT.bin is the load module (objcopy -O binary of LINKED.elf: the code
// segment from image offset 0, the data segment at its paragraph). The
// link names every word that holds a segment with a symbol vuv_fixup_*
// (an offset in the code segment); each becomes a relocation entry. The
// header asks DOS for the paragraphs past the load module (the stack), so
// the block a loader gives the driver holds all it uses.
//
// OUT_layout.h carries the numbers the native build's gate image copies,
// and where the driver instance and each field of its drawing state lie in
// the data segment (the absolute symbols vuv_state_* of STATE.o), for the
// host's reader; OUT_bytes.inc is the file as C++ initialiser text.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

template <typename T>
T at(const std::vector<uint8_t>& f, size_t off) {
    if (off + sizeof(T) > f.size()) throw std::runtime_error("ELF file truncated");
    T v;
    std::memcpy(&v, f.data() + off, sizeof(T));
    return v;
}

// Every symbol of the link by name.
std::map<std::string, uint32_t> symbols(const std::vector<uint8_t>& elf) {
    const auto eh = at<Elf32_Ehdr>(elf, 0);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32) {
        throw std::runtime_error("not a 32-bit ELF file");
    }
    std::map<std::string, uint32_t> out;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const auto sh = at<Elf32_Shdr>(elf, eh.e_shoff + i * sizeof(Elf32_Shdr));
        if (sh.sh_type != SHT_SYMTAB) continue;
        const auto strtab = at<Elf32_Shdr>(elf, eh.e_shoff + sh.sh_link * sizeof(Elf32_Shdr));
        for (uint32_t s = 0; s < sh.sh_size / sizeof(Elf32_Sym); ++s) {
            const auto sym = at<Elf32_Sym>(elf, sh.sh_offset + s * sizeof(Elf32_Sym));
            if (sym.st_name == 0) continue;
            const char* name = reinterpret_cast<const char*>(elf.data() + strtab.sh_offset + sym.st_name);
            out[name] = sym.st_value;
        }
    }
    return out;
}

struct words {
    std::vector<uint8_t>& b;
    void put(size_t off, uint16_t v) {
        b[off] = static_cast<uint8_t>(v);
        b[off + 1] = static_cast<uint8_t>(v >> 8);
    }
};

uint16_t checked16(uint32_t v, const char* what) {
    if (v > 0xFFFF) throw std::runtime_error(std::string(what) + " does not fit 16 bits");
    return static_cast<uint16_t>(v);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: mz_wrap LINKED.elf FLAT.bin STATE.o OUT.exe OUT_layout.h OUT_bytes.inc\n";
        return 2;
    }
    const char* const out_file = argv[4];
    const char* const out_layout = argv[5];
    const char* const out_bytes = argv[6];
    try {
        const std::map<std::string, uint32_t> sym = symbols(read_file(argv[1]));
        auto need = [&](const char* name) {
            const auto it = sym.find(name);
            if (it == sym.end()) throw std::runtime_error(std::string("the link lacks ") + name);
            return it->second;
        };
        std::vector<uint8_t> module = read_file(argv[2]);
        std::map<std::string, uint32_t> state_fields;
        for (const auto& [name, value] : symbols(read_file(argv[3]))) {
            if (name.rfind("vuv_state_", 0) == 0) state_fields[name.substr(4)] = value;
        }
        if (state_fields.empty()) throw std::runtime_error(std::string(argv[3]) + " names no state field");

        const uint32_t data_paragraph = need("vuv_data_paragraph");
        const uint32_t module_bytes = need("vuv_module_bytes");
        const uint32_t data_end = need("vuv_data_end");
        const uint32_t code_end = need("vuv_code_end");
        const uint32_t constants = need("vuv_constants_end") - need("vuv_constants_start");
        const uint32_t bss = need("vuv_bss_end") - need("vuv_bss_start");
        const uint32_t stack = need("vuv_stack_bytes");
        const uint32_t data = data_end - constants - bss - stack;   // the fixed head and the variables
        // objcopy stops at the last byte it has; the module runs to the end of the data section.
        if (module.size() > module_bytes) throw std::runtime_error("flat binary longer than the load module");
        module.resize(module_bytes, 0);

        std::vector<uint16_t> fixups;
        for (const auto& [name, value] : sym) {
            if (name.rfind("vuv_fixup_", 0) != 0) continue;
            if (value + 2 > code_end) throw std::runtime_error(name + " lies outside the code segment");
            fixups.push_back(static_cast<uint16_t>(value));
        }

        const uint32_t header_bytes = (28 + 4 * static_cast<uint32_t>(fixups.size()) + 15) / 16 * 16;
        const uint32_t file_bytes = header_bytes + module_bytes;
        const uint32_t used_paragraphs = data_paragraph + (data_end + 15) / 16;
        const uint32_t module_paragraphs = (module_bytes + 15) / 16;
        const uint32_t min_extra = used_paragraphs - module_paragraphs;
        const uint32_t resident = data_paragraph + data_end / 16 + 2;

        std::vector<uint8_t> file(header_bytes, 0);
        words h{file};
        file[0] = 'M';
        file[1] = 'Z';
        h.put(2, static_cast<uint16_t>(file_bytes % 512));
        h.put(4, checked16((file_bytes + 511) / 512, "page count"));
        h.put(6, checked16(fixups.size(), "relocation count"));
        h.put(8, checked16(header_bytes / 16, "header size"));
        h.put(10, checked16(min_extra, "extra paragraphs"));
        h.put(12, checked16(min_extra, "extra paragraphs"));   // and no more than that
        h.put(14, checked16(data_paragraph, "stack segment"));
        h.put(16, checked16(need("vuv_stack_top"), "stack pointer"));
        h.put(20, 0);                                          // IP: the near jump
        h.put(22, 0);                                          // CS
        h.put(24, 0x1C);
        for (size_t i = 0; i < fixups.size(); ++i) {
            h.put(0x1C + 4 * i, fixups[i]);
            h.put(0x1E + 4 * i, 0);
        }
        file.insert(file.end(), module.begin(), module.end());

        {
            std::ofstream f(out_file, std::ios::binary);
            f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            if (!f) throw std::runtime_error(std::string("cannot write ") + out_file);
        }
        {
            std::ofstream f(out_layout);
            f << "// Written by mz_wrap from the real-mode link; do not edit.\n"
                 "#pragma once\n#include <cstdint>\n\n"
                 "namespace vuv::frame::genuine_link {\n"
              << "constexpr uint16_t code_bytes = " << code_end << ";\n"
              << "constexpr uint16_t constants_bytes = " << constants << ";\n"
              << "constexpr uint16_t variables_bytes = " << data << ";\n"
              << "constexpr uint16_t bss_bytes = " << bss << ";\n"
              << "constexpr uint16_t stack_bytes = " << stack << ";\n"
              << "constexpr uint16_t data_paragraph = " << data_paragraph << ";\n"
              << "constexpr uint16_t data_bytes = " << data_end << ";\n"
              << "constexpr uint32_t module_bytes = " << module_bytes << ";\n"
              << "constexpr uint16_t min_extra_paragraphs = " << min_extra << ";\n"
              << "constexpr uint16_t resident_paragraphs = " << resident << ";\n"
              << "constexpr uint16_t table_offset = " << need("vuv_table") << ";\n"
              << "constexpr uint16_t relocation_count = " << fixups.size() << ";\n"
              << "// The driver instance's data-segment offset; each field's offset in it and its bytes.\n"
              << "constexpr uint16_t driver_instance = " << checked16(need("vuv_driver_instance"), "driver instance")
              << ";\n";
            for (const auto& [name, value] : state_fields) f << "constexpr uint16_t " << name << " = " << value << ";\n";
            f << "} // namespace vuv::frame::genuine_link\n";
            if (!f) throw std::runtime_error(std::string("cannot write ") + out_layout);
        }
        {
            std::ofstream f(out_bytes);
            for (size_t i = 0; i < file.size(); ++i) f << unsigned{file[i]} << (i % 24 == 23 ? ",\n" : ",");
            f << "\n";
            if (!f) throw std::runtime_error(std::string("cannot write ") + out_bytes);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "mz_wrap: " << e.what() << "\n";
        return 1;
    }
}
