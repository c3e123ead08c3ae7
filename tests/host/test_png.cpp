// The tool's pictures: scaling and cropping of every PNG it writes, reading
// them back, and the comparison behind `vuv diff`.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/png.h"

namespace vuv::test {
namespace {

using host::grey_picture;

// A 4 x 3 picture whose every pixel is distinct: value 10 * row + column.
grey_picture fixture() {
    grey_picture p{4, 3, {}};
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 4; ++x) p.grey.push_back(static_cast<uint8_t>(10 * y + x));
    return p;
}

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("vuv_test_png_" + name)).string();
}

struct rgb_picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> at(unsigned x, unsigned y) const {
        const size_t i = (size_t{y} * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

rgb_picture read_rgb(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) throw std::runtime_error(img.message);
    img.format = PNG_FORMAT_RGB;
    rgb_picture p{img.width, img.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(img))};
    if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) throw std::runtime_error(img.message);
    return p;
}

TEST(png_options, crop_and_scale_pick_and_repeat_the_right_pixels) {
    struct case_t {
        const char* what;
        host::png_options o;
        unsigned w, h;
        std::vector<uint8_t> grey;
    } cases[] = {
        {"as it is", {}, 4, 3, fixture().grey},
        {"scale 2", {2}, 8, 6, {0,  0,  1,  1,  2,  2,  3,  3,  0,  0,  1,  1,  2,  2,  3,  3,
                                    10, 10, 11, 11, 12, 12, 13, 13, 10, 10, 11, 11, 12, 12, 13, 13,
                                    20, 20, 21, 21, 22, 22, 23, 23, 20, 20, 21, 21, 22, 22, 23, 23}},
        {"crop to the bottom right corner", {1, 2, 1, 2, 2}, 2, 2, {12, 13, 22, 23}},
        {"crop one pixel, then scale 3", {3, 3, 0, 1, 1}, 3, 3, std::vector<uint8_t>(9, 3)},
        {"crop one column", {1, 1, 0, 1, 3}, 1, 3, {1, 11, 21}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const grey_picture out = host::apply_png_options(fixture(), c.o);
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
        EXPECT_EQ(out.grey, c.grey);
    }
}

TEST(png_options, a_crop_outside_the_picture_is_an_error) {
    for (const host::png_crop& c : {host::png_crop{3, 0, 2, 1}, host::png_crop{0, 2, 1, 2}, host::png_crop{0, 0, 0, 1},
                                    host::png_crop{4, 0, 1, 1}, host::png_crop{0xFFFFFFFFu, 0, 2, 1},
                                    host::png_crop{0, 1, 1, 0xFFFFFFFFu}}) {
        host::png_options o;
        o.crop_x = c.x;
        o.crop_y = c.y;
        o.crop_width = c.w;
        o.crop_height = c.h;
        EXPECT_THROW(host::apply_png_options(fixture(), o), std::runtime_error) << c.x << " " << c.y << " " << c.w;
    }
}

TEST(png_options, command_line_values_are_checked) {
    struct case_t {
        std::vector<std::string> argv;
        bool ok;
        unsigned scale;
    } cases[] = {
        {{"--png-scale", "3"}, true, 3},
        {{"--crop", "10", "20", "30", "40"}, true, 1},
        {{"--png-scale", "0"}, false, 0},
        {{"--png-scale", "-2"}, false, 0},
        {{"--png-scale", "x"}, false, 0},
        {{"--png-scale"}, false, 0},
        {{"--crop", "1", "2", "3"}, false, 0},
        {{"--crop", "1", "2", "0", "4"}, false, 0},
    };
    for (const case_t& c : cases) {
        std::vector<char*> argv;
        for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
        int i = 0;
        host::png_options o;
        SCOPED_TRACE(c.argv[0] + (c.argv.size() > 1 ? " " + c.argv[1] : ""));
        if (!c.ok) {
            EXPECT_THROW(host::parse_png_option(static_cast<int>(argv.size()), argv.data(), i, o), std::runtime_error);
            continue;
        }
        ASSERT_TRUE(host::parse_png_option(static_cast<int>(argv.size()), argv.data(), i, o));
        EXPECT_EQ(i + 1, static_cast<int>(argv.size())) << "left on the option's last value";
        EXPECT_EQ(o.scale, c.scale);
        if (c.argv[0] == "--crop") {
            EXPECT_EQ(o.crop_x, 10u);
            EXPECT_EQ(o.crop_y, 20u);
            EXPECT_EQ(o.crop_width, 30u);
            EXPECT_EQ(o.crop_height, 40u);
        }
    }
    std::string other = "--png";
    char* argv[] = {other.data()};
    int i = 0;
    host::png_options o;
    EXPECT_FALSE(host::parse_png_option(1, argv, i, o));
}

TEST(png_file, board_values_are_written_as_grey_17v_after_the_options) {
    // Values 0..15 in a 16 x 1 strip.
    std::vector<uint8_t> strip(16);
    for (unsigned v = 0; v < 16; ++v) strip[v] = static_cast<uint8_t>(v);
    const std::string path = temp_path("strip.png");
    host::write_png(path, strip, 16, 1);
    grey_picture back = host::read_png(path);
    ASSERT_EQ(back.width, 16u);
    ASSERT_EQ(back.height, 1u);
    for (unsigned v = 0; v < 16; ++v) EXPECT_EQ(back.grey[v], 17 * v) << v;

    host::png_options o;
    o.scale = 2;
    o.crop_x = 14;
    o.crop_width = 2;
    o.crop_height = 1;
    host::write_png(path, strip, 16, 1, o);
    back = host::read_png(path);
    EXPECT_EQ(back.width, 4u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.grey, (std::vector<uint8_t>{238, 238, 255, 255, 238, 238, 255, 255}));
    std::filesystem::remove(path);
    EXPECT_THROW(host::read_png(path), std::runtime_error);
}

TEST(picture_diff, counts_the_differing_pixels_and_their_box) {
    const grey_picture a = fixture();
    struct case_t {
        const char* what;
        std::vector<std::pair<unsigned, unsigned>> changed;
        uint64_t count;
        unsigned min_x, min_y, max_x, max_y;
        const char* text;
    } cases[] = {
        {"equal", {}, 0, 0, 0, 0, 0, "pictures are equal"},
        {"one pixel", {{2, 1}}, 1, 2, 1, 2, 1, "1 pixel differs, box (2,1)-(2,1)"},
        {"two corners", {{0, 2}, {3, 0}}, 2, 0, 0, 3, 2, "2 pixels differ, box (0,0)-(3,2)"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        grey_picture b = a;
        for (auto [x, y] : c.changed) b.grey[y * b.width + x] ^= 0xFF;
        const host::picture_diff d = host::compare_pictures(a, b);
        EXPECT_TRUE(d.same_size);
        EXPECT_EQ(d.differing, c.count);
        if (c.count > 0) {
            EXPECT_EQ(d.min_x, c.min_x);
            EXPECT_EQ(d.min_y, c.min_y);
            EXPECT_EQ(d.max_x, c.max_x);
            EXPECT_EQ(d.max_y, c.max_y);
        }
        EXPECT_EQ(host::describe_diff(d, a, b), c.text);
    }
}

TEST(picture_diff, pictures_of_different_sizes_differ_where_only_one_has_pixels) {
    const grey_picture a = fixture();
    const grey_picture b = host::apply_png_options(a, {1, 0, 0, 3, 3});
    const host::picture_diff d = host::compare_pictures(a, b);
    EXPECT_FALSE(d.same_size);
    EXPECT_EQ(d.differing, 3u);   // the fourth column
    EXPECT_EQ(host::describe_diff(d, a, b), "sizes differ: 4 x 3 and 3 x 3; 3 pixels differ, box (3,0)-(3,2)");
}

TEST(picture_diff, the_difference_picture_shows_each_kind_of_change_in_its_colour) {
    grey_picture a{3, 2, {100, 100, 100, 0, 0, 0}};
    grey_picture b{2, 2, {100, 200, 50, 0}};
    const std::string path = temp_path("diff.png");
    host::write_diff_png(path, a, b);
    const rgb_picture d = read_rgb(path);
    ASSERT_EQ(d.width, 3u);
    ASSERT_EQ(d.height, 2u);
    EXPECT_EQ(d.at(0, 0), (std::vector<uint8_t>{25, 25, 25}));   // same: A faded
    EXPECT_EQ(d.at(1, 0), (std::vector<uint8_t>{0, 255, 0}));    // brighter in B
    EXPECT_EQ(d.at(0, 1), (std::vector<uint8_t>{0, 255, 0}));    // lit only in B
    EXPECT_EQ(d.at(1, 1), (std::vector<uint8_t>{0, 0, 0}));      // same and dark
    EXPECT_EQ(d.at(2, 0), (std::vector<uint8_t>{0, 0, 255}));    // outside B
    EXPECT_EQ(d.at(2, 1), (std::vector<uint8_t>{0, 0, 255}));
    // Darker in B, and lit only in A.
    grey_picture c = b;
    c.grey[0] = 10;
    c.grey[2] = 0;
    host::write_diff_png(path, b, c);
    const rgb_picture e = read_rgb(path);
    EXPECT_EQ(e.at(0, 0), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(e.at(0, 1), (std::vector<uint8_t>{255, 0, 0}));
    std::filesystem::remove(path);
}

} // namespace
} // namespace vuv::test
