// The board's pictures as the tool writes them, read back by two readers:
// grey 17 x v for every pixel value v, whatever the crop and scale, from
// the board's planes and from a list of its values alike.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/png.h"
#include "pc/vuv_board.h"

namespace vuv::test {
namespace {

using host::grey_picture;

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("vuv_test_png_writer_" + std::to_string(::getpid()) + name))
        .string();
}

// libpng's own reading, not its simplified one: samples expanded to 8 bits.
grey_picture read_expanded(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        throw std::runtime_error("libpng failed reading " + path);
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16, nullptr);
    grey_picture p{png_get_image_width(png, info), png_get_image_height(png, info), {}};
    const bool one_channel = png_get_channels(png, info) == 1;
    png_bytepp rows = png_get_rows(png, info);
    for (unsigned y = 0; y < p.height; ++y) p.grey.insert(p.grey.end(), rows[y], rows[y] + p.width);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    if (!one_channel) throw std::runtime_error(path + " is not greyscale");
    return p;
}

// What the picture must show: 17 x v of the crop, every pixel s x s.
grey_picture expected(const pc::vuv_board& b, const host::png_options& o) {
    const host::png_crop c = o.crop_width == 0 ? host::png_crop{0, 0, b.width(), b.height()}
                                                : host::png_crop{o.crop_x, o.crop_y, o.crop_width, o.crop_height};
    grey_picture p{c.w * o.scale, c.h * o.scale, {}};
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x)
            p.grey.push_back(static_cast<uint8_t>(17 * b.pixel(c.x + x / o.scale, c.y + y / o.scale)));
    return p;
}

TEST(png_writer, every_value_reads_back_as_17v_through_any_crop_and_scale) {
    // An odd width that ends inside a plane byte; every value on every row.
    pc::vuv_board board(37, 5);
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 37; ++x) board.set_pixel(x, y, static_cast<uint8_t>((x * 7 + y * 3) % 16));
    struct case_t {
        const char* what;
        unsigned scale;
        std::optional<host::png_crop> crop;
    } cases[] = {
        {"whole", 1, {}},
        {"scaled by 2", 2, {}},
        {"crop from an odd column to an odd width", 1, host::png_crop{3, 1, 9, 3}},
        {"crop inside one plane byte, scaled by 3", 3, host::png_crop{9, 0, 5, 5}},
        {"crop to the last column", 1, host::png_crop{36, 2, 1, 3}},
    };
    const std::string path = temp_path("case.png");
    for (const case_t& k : cases) {
        host::png_options o;
        o.scale = k.scale;
        if (k.crop) {
            o.crop_x = k.crop->x;
            o.crop_y = k.crop->y;
            o.crop_width = k.crop->w;
            o.crop_height = k.crop->h;
        }
        const grey_picture want = expected(board, o);
        // The board's planes and the list of its values make the same picture.
        for (bool from_board : {true, false}) {
            if (from_board)
                host::write_png(path, board, o);
            else
                host::write_png(path, board.picture(), board.width(), board.height(), o);
            const std::string where = std::string(k.what) + (from_board ? ", from the board" : ", from the values");
            const grey_picture simple = host::read_png(path), expanded = read_expanded(path);
            ASSERT_EQ(simple.width, want.width) << where;
            ASSERT_EQ(simple.height, want.height) << where;
            EXPECT_EQ(simple.grey, want.grey) << where;
            EXPECT_EQ(expanded.width, want.width) << where;
            EXPECT_EQ(expanded.grey, want.grey) << where;
        }
    }
    std::filesystem::remove(path);
}

// The zlib stream of a PNG's IDAT chunks inflated by zlib itself, which
// checks the stream's Adler-32 sum (libpng need not); every chunk's CRC
// is checked on the way.
std::vector<uint8_t> inflated_idat(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 8) throw std::runtime_error(path + " is too short");
    std::string idat;
    uint64_t raw_size = 0;
    for (size_t i = 8; i + 12 <= d.size();) {
        const auto be32 = [&](size_t at) {
            return uint32_t{uint8_t(d[at])} << 24 | uint32_t{uint8_t(d[at + 1])} << 16 |
                   uint32_t{uint8_t(d[at + 2])} << 8 | uint8_t(d[at + 3]);
        };
        const uint32_t n = be32(i);
        const std::string type = d.substr(i + 4, 4);
        if (i + 12 + n > d.size()) throw std::runtime_error(path + ": a chunk runs past the end");
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(d.data() + i + 4), n + 4);
        if (crc != be32(i + 8 + n)) throw std::runtime_error(path + ": bad CRC in " + type);
        if (type == "IHDR") raw_size = uint64_t{be32(i + 8)} * be32(i + 12) + be32(i + 12);   // a filter byte a row
        if (type == "IDAT") idat += d.substr(i + 8, n);
        i += 12 + n;
    }
    std::vector<uint8_t> raw(raw_size + 1);
    uLongf got = raw.size();
    const int z = uncompress(raw.data(), &got, reinterpret_cast<const Bytef*>(idat.data()), idat.size());
    if (z != Z_OK) throw std::runtime_error(path + ": zlib says " + std::to_string(z));
    raw.resize(got);
    return raw;
}

// Values whose runs are of every length from 1 to past a deflate match
// (258) and a row, crossing rows, of every value, then noise: far more
// symbols than one deflate block holds.
std::vector<uint8_t> runs_then_noise(unsigned w, unsigned h) {
    std::vector<uint8_t> v;
    v.reserve(size_t{w} * h);
    for (unsigned len = 1, value = 0; v.size() < size_t{w} * h / 2; ++len, value = (value + 7) % 16)
        v.insert(v.end(), std::min<size_t>(len, size_t{w} * h / 2 - v.size()), static_cast<uint8_t>(value));
    uint32_t x = 12345;
    while (v.size() < size_t{w} * h) {
        x = x * 1103515245u + 12345u;
        v.push_back(static_cast<uint8_t>(x >> 28));
    }
    return v;
}

TEST(png_writer, runs_of_any_length_and_noise_come_back_with_a_sound_zlib_stream) {
    struct case_t {
        const char* what;
        unsigned w, h, scale;
    } cases[] = {
        {"runs and noise, far more than a block of symbols", 700, 200, 1},
        {"scaled by 3", 120, 60, 3},
        {"the widest row, 2048 pixels at scale 16", 2048, 3, 16},
        {"one pixel", 1, 1, 1},
        {"one blank row as wide as a screen", 2048, 1, 1},
    };
    const std::string path = temp_path("runs.png");
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<uint8_t> values = runs_then_noise(k.w, k.h);
        host::png_options o;
        o.scale = k.scale;
        host::write_png(path, values, k.w, k.h, o);
        grey_picture want{k.w * k.scale, k.h * k.scale, {}};
        for (unsigned y = 0; y < want.height; ++y)
            for (unsigned x = 0; x < want.width; ++x)
                want.grey.push_back(static_cast<uint8_t>(17 * values[size_t{y / k.scale} * k.w + x / k.scale]));
        const grey_picture got = read_expanded(path);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        EXPECT_EQ(got.grey, want.grey);
        std::vector<uint8_t> raw;
        ASSERT_NO_THROW(raw = inflated_idat(path));
        EXPECT_EQ(raw.size(), size_t{want.width + 1} * want.height) << "a filter byte and the pixels of each row";
    }
    std::filesystem::remove(path);
}

} // namespace
} // namespace vuv::test
