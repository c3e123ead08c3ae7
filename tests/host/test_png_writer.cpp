// The board's pictures as the tool writes them, read back by two readers:
// grey 17 x v for every pixel value v, whatever the crop and scale, from
// the board's planes and from a list of its values alike.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

} // namespace
} // namespace vuv::test
