// The tool's pictures: scaling and cropping of every PNG it writes, reading
// them back, and the comparison behind `vuv diff`.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/png.h"
#include "tests/host/script_test.h"

namespace vuv::test {
namespace {

using host::grey_picture;

// A 4 x 3 picture whose every pixel is distinct: value 10 * row + column.
grey_picture fixture() {
    grey_picture p{4, 3, {}};
    // Row by row from the top, so pixel (x, y) is element y * 4 + x: (2,1) is element 6 and holds
    // 12.
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 4; ++x) p.grey.push_back(static_cast<uint8_t>(10 * y + x));
    return p;
}

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("vuv_test_png_" + name)).string();
}

// A picture read back in colour, three bytes a pixel, for the difference pictures, whose meaning
// lies in their colours.
struct rgb_picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> at(unsigned x, unsigned y) const {
        // The size_t makes the sum 64 bits wide before it is multiplied. In a picture 3 wide,
        // pixel (2,1) starts at byte (3 + 2) * 3 = 15.
        const size_t i = (size_t{y} * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Reads through libpng directly, because a grey_picture could not tell red from green. A failure
// throws with libpng's own message.
rgb_picture read_rgb(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) throw std::runtime_error(img.message);
    // Has to come between the two calls: the format is what the read converts to, and
    // PNG_IMAGE_SIZE below works the buffer's size out from it.
    img.format = PNG_FORMAT_RGB;
    rgb_picture p{img.width, img.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(img))};
    if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) throw std::runtime_error(img.message);
    return p;
}

TEST(png_options, crop_and_scale_pick_and_repeat_the_right_pixels) {
    // The braces fill scale, crop x, crop y, crop width and crop height in that order, and the
    // crop comes before the scale. {3, 3, 0, 1, 1} takes pixel (3,0), which holds 3, and repeats
    // it in a 3 x 3 block.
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
    // Crops one column or row too far, empty, or starting at the edge. The two with 0xFFFFFFFF
    // would pass a sum made in 32 bits: 0xFFFFFFFF + 2 wraps to 1, which looks as if it fitted in
    // 4 columns.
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
        // The parser wants argv as main gets it, so the const is cast away. The pointers stay good
        // as long as c.argv is not changed.
        for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
        int i = 0;
        host::png_options o;
        SCOPED_TRACE(c.argv[0] + (c.argv.size() > 1 ? " " + c.argv[1] : ""));
        if (!c.ok) {
            EXPECT_THROW(host::parse_png_option(static_cast<int>(argv.size()), argv.data(), i, o), std::runtime_error);
            continue;
        }
        ASSERT_TRUE(host::parse_png_option(static_cast<int>(argv.size()), argv.data(), i, o));
        // For --crop this is index 4, its fourth number. The caller's own ++i then reaches the
        // next option.
        EXPECT_EQ(i + 1, static_cast<int>(argv.size())) << "left on the option's last value";
        EXPECT_EQ(o.scale, c.scale);
        if (c.argv[0] == "--crop") {
            EXPECT_EQ(o.crop_x, 10u);
            EXPECT_EQ(o.crop_y, 20u);
            EXPECT_EQ(o.crop_width, 30u);
            EXPECT_EQ(o.crop_height, 40u);
        }
    }
    // "--png" is the beginning of "--png-scale", so the parser has to compare whole words. An
    // option that is not its own gives false and no exception.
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
    // Multiplying by 17 spreads 0..15 over the whole range of a byte, with 0 as 0 and 15 as 255.
    for (unsigned v = 0; v < 16; ++v) EXPECT_EQ(back.grey[v], 17 * v) << v;

    // The crop keeps columns 14 and 15, which are 238 and 255 in grey. Scale 2 then repeats each
    // across and down, giving 4 x 2.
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
    // With the file gone, the same path must throw and not give an empty picture.
    EXPECT_THROW(host::read_png(path), std::runtime_error);
}

TEST(picture_diff, counts_the_differing_pixels_and_their_box) {
    const grey_picture a = fixture();
    // The box spans all changed pixels and need not have one at its corners: (0,2) and (3,0) give
    // (0,0)-(3,2).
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
        // Turning over every bit always gives another value, so each pixel named here does differ.
        for (auto [x, y] : c.changed) b.grey[y * b.width + x] ^= 0xFF;
        host::picture_diff d = host::compare_pictures(a, b);
        EXPECT_TRUE(d.same_size);
        EXPECT_EQ(d.differing, c.count);
        // With no differing pixel there is no box, so its numbers are not checked.
        if (c.count > 0) {
            EXPECT_EQ(d.min_x, c.min_x);
            EXPECT_EQ(d.min_y, c.min_y);
            EXPECT_EQ(d.max_x, c.max_x);
            EXPECT_EQ(d.max_y, c.max_y);
        }
        EXPECT_EQ(host::describe_diff(d, a, b), c.text);
    }
}

TEST(picture_diff, pictures_of_different_sizes_are_compared_where_both_have_pixels) {
    const grey_picture a = fixture();
    // Scale 1 and a 3 x 3 crop from the corner: the same pixels without the last column, so that
    // only the size differs.
    grey_picture b = host::apply_png_options(a, {1, 0, 0, 3, 3});
    host::picture_diff d = host::compare_pictures(a, b);
    EXPECT_FALSE(d.same_size);
    EXPECT_EQ(d.differing, 0u);
    EXPECT_EQ(host::describe_diff(d, a, b), "sizes differ: 4 x 3 and 3 x 3; in the 3 x 3 they share, the pixels are equal");
    // Column 1 of row 2 in a picture three wide, which is why the box is at (1,2).
    b.grey[2 * 3 + 1] = 99;
    d = host::compare_pictures(a, b);
    EXPECT_EQ(host::describe_diff(d, a, b),
              "sizes differ: 4 x 3 and 3 x 3; in the 3 x 3 they share, 1 pixel differs, box (1,2)-(1,2)");
}

TEST(picture_diff, the_difference_picture_shows_each_kind_of_change_in_its_colour) {
    // A is one column wider than B, so column 2 has no partner. In the columns they share, each
    // row has one equal pixel and one that is brighter in B.
    grey_picture a{3, 2, {100, 100, 100, 0, 0, 0}};
    grey_picture b{2, 2, {100, 200, 50, 0}};
    const std::string path = temp_path("diff.png");
    // The result is as large as the larger picture. Equal pixels are drawn at a quarter of their
    // grey, 100 as 25, so that the changes stand out.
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
    // B is now the first picture. Against it c falls from 100 to 10 at (0,0) and from 50 to 0 at
    // (0,1), and both must be red.
    host::write_diff_png(path, b, c);
    const rgb_picture e = read_rgb(path);
    EXPECT_EQ(e.at(0, 0), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(e.at(0, 1), (std::vector<uint8_t>{255, 0, 0}));
    std::filesystem::remove(path);
}

// ---- pictures from elsewhere ----------------------------------------------

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VUV_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef VUV_TEST_UNDER_ASAN
// GCC tells of AddressSanitizer through __SANITIZE_ADDRESS__ and Clang through __has_feature. The
// two conditions above are nested because a compiler without __has_feature could not parse its use
// on the same line. This default gives the macro a value in every build.
#define VUV_TEST_UNDER_ASAN 0
#endif

// A PNG written by hand, chunk by chunk, so that a test can say anything a
// file may: any size in the header, any bit depth, chunks the tool never
// writes, a file cut short.
std::string chunk(const std::string& type, const std::string& data) {
    // PNG stores its integers with the most significant byte first.
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The CRC covers the type and the data, while the length before them counts the data alone, so
    // the two are joined here and measured apart below.
    const std::string body = type + data;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(crc);
}

std::string deflated(const std::string& raw) {
    // compressBound gives the most that compress can need. The call then sets n to what it used,
    // and the string is cut to that, so no padding gets into IDAT.
    uLongf n = compressBound(raw.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    out.resize(n);
    return out;
}

// What the header says and what the rows hold are set apart from each other, so a file can
// announce any size over a few bytes of data. The defaults are 8-bit grey, 16 x 1 and not
// interlaced.
struct png_fixture {
    uint32_t w = 16, h = 1;
    int depth = 8, colour = 0, interlace = 0;
    std::string raw;      // the filtered rows, before deflate
    std::string extra;    // chunks between IHDR and IDAT
};

std::string png_bytes(const png_fixture& p) {
    std::string ihdr;
    for (const uint32_t v : {p.w, p.h})
        for (int k = 24; k >= 0; k -= 8) ihdr += static_cast<char>(v >> k);
    // IHDR is 13 bytes: width and height of four each, then depth, colour type, compression,
    // filter and interlace. PNG defines only 0 for compression and filter.
    ihdr += {static_cast<char>(p.depth), static_cast<char>(p.colour), 0, 0, static_cast<char>(p.interlace)};
    // The extra chunks go before IDAT, because PLTE, tRNS, gAMA and sRGB are all required to come
    // before the picture data.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + p.extra + chunk("IDAT", deflated(p.raw)) +
           chunk("IEND", "");
}

void write_bytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes as they are. The temporary closes at the end of the statement,
    // so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Row 0 of the strip the board shows for values 0..15 (filter byte 0
// first), in 8-bit grey 17 v and in 16-bit grey 17 v x 257.
std::string strip8() {
    std::string r(1, '\0');
    for (int v = 0; v < 16; ++v) r += static_cast<char>(17 * v);
    return r;
}
std::string strip16() {
    std::string r(1, '\0');
    // 257 is 256 + 1, so the product is the same byte twice: for v = 3, 51 is 0x33 and the sample
    // 0x3333.
    for (int v = 0; v < 16; ++v) r += {static_cast<char>(17 * v), static_cast<char>(17 * v)};   // 17v x 257
    return r;
}

// What a user of the command would get. Status 0 stands for equal pictures, 1 for a difference and
// 2 for trouble.
struct diff_run {
    int status;
    std::string out, err;
};

// Runs the command inside the test with both of its streams caught, so that each message can be
// compared in full and on the right stream.
diff_run diff(const std::string& a, const std::string& b, const std::string& out_path = "") {
    std::ostringstream out, err;
    const int status = host::diff_command(a, b, out_path, out, err);
    return {status, out.str(), err.str()};
}

// Gives each test a directory named after the process and removes it afterwards with all it holds,
// including pictures the command wrote.
class png_files : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("vuv_png_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Writes the file and returns its full path. A name used again is overwritten, and the loop
    // over the cases relies on that for "other.png".
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        write_bytes(path, bytes);
        return path;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

// Each file against the board's 16-value strip as the tool writes it:
// what `vuv diff` answers, and what it says.
TEST_F(png_files, vuv_diff_answers_every_kind_of_file_with_its_status_and_a_clear_message) {
    png_fixture plain;
    plain.raw = strip8();
    const std::string strip = file("strip.png", png_bytes(plain));
    const std::string whole = png_bytes(plain);

    png_fixture sixteen = plain;
    sixteen.depth = 16;
    sixteen.raw = strip16();
    png_fixture gamma = plain;
    // The chunk holds the gamma times 100000, and 0x000186A0 is 100000. The length is given
    // because the text has a zero byte in it.
    gamma.extra = chunk("gAMA", std::string("\x00\x01\x86\xa0", 4));   // 1.0: a gamma far from the usual 1/2.2
    png_fixture sixteen_gamma = sixteen;
    // 0xB18F is 45455, the usual 1/2.2 in the same units. Neither chunk may change a pixel value.
    sixteen_gamma.extra = chunk("gAMA", std::string("\x00\x00\xb1\x8f", 4)) + chunk("sRGB", std::string(1, '\0'));
    png_fixture grey_alpha = sixteen;   // 16-bit grey and alpha: the alpha dropped
    grey_alpha.colour = 4;
    grey_alpha.raw = std::string(1, '\0');
    // Four bytes a pixel: the grey sample, then an alpha of 0x8000, about half. Were the alpha
    // blended in, the greys would change and the strip would no longer compare equal.
    for (int v = 0; v < 16; ++v) grey_alpha.raw += {static_cast<char>(17 * v), static_cast<char>(17 * v), '\x80', 0};
    png_fixture palette = plain;   // 4 bits a pixel into 16 greys, two of them partly transparent
    palette.depth = 4;
    palette.colour = 3;
    palette.raw = std::string(1, '\0');
    // Two pixels a byte with the left one in the high four bits: i = 3 gives 0x67, pixels 6 and 7.
    for (int i = 0; i < 8; ++i) palette.raw += static_cast<char>((2 * i) << 4 | (2 * i + 1));
    std::string greys;
    for (int v = 0; v < 16; ++v) greys += std::string(3, static_cast<char>(17 * v));
    // tRNS gives alpha to the first palette entries, here 0 and 0x80, and the other 14 stay
    // opaque. The colours of the two must still count in full.
    palette.extra = chunk("PLTE", greys) + chunk("tRNS", std::string("\x00\x80", 2));
    png_fixture interlaced = plain;
    interlaced.interlace = 1;
    // Adam7 on a 16 x 1 picture: passes 1, 2, 4 and 6 hold columns 0 8, 4 12, 2 6 10 14 and the odd ones, each
    // row after its filter byte.
    interlaced.raw.clear();
    // Passes 3, 5 and 7 start at rows 4, 2 and 1, which a picture of one row does not have, so
    // they add no data and no filter byte.
    for (const std::vector<int>& pass : std::vector<std::vector<int>>{{0, 8}, {4, 12}, {2, 6, 10, 14}, {1, 3, 5, 7, 9, 11, 13, 15}}) {
        interlaced.raw += '\0';
        for (const int v : pass) interlaced.raw += static_cast<char>(17 * v);
    }
    png_fixture huge = plain;
    huge.w = huge.h = 65535;
    // Ten bytes of rows under a header that asks for over four thousand million pixels: the
    // refusal has to come from the header, before a buffer of that size is made.
    huge.raw = std::string(10, '\0');
    png_fixture short_for_its_size = huge;
    // 900 million pixels are below the limit of 1073741824, so this one passes the size check and
    // is refused for another reason: deflate shrinks data about 1032 times at best, and 68 bytes
    // cannot hold so much.
    short_for_its_size.w = short_for_its_size.h = 30000;
    std::string bad_crc = whole;
    // The signature takes 8 bytes, the length and type 4 each and the data 13, so the CRC is bytes
    // 29 to 32 and this is its second.
    bad_crc[30] = static_cast<char>(bad_crc[30] ^ 1);   // a byte of IHDR's CRC

    // The cut in the rows takes 20 bytes off the end: the 12 of IEND, the 4 of IDAT's CRC and the
    // last 4 of the compressed data.
    const struct {
        const char* what;
        std::string bytes;
        int status;
        std::string says;   // on standard output for 0 and 1, after "vuv diff: FILE" for 2
    } cases[] = {
        {"the same file", whole, 0, "pictures are equal\n"},
        {"16-bit grey: v / 257", png_bytes(sixteen), 0, "pictures are equal\n"},
        {"a gAMA chunk is not applied", png_bytes(gamma), 0, "pictures are equal\n"},
        {"16-bit with gAMA and sRGB", png_bytes(sixteen_gamma), 0, "pictures are equal\n"},
        {"16-bit grey and alpha", png_bytes(grey_alpha), 0, "pictures are equal\n"},
        {"interlaced", png_bytes(interlaced), 0, "pictures are equal\n"},
        {"a palette with transparency", png_bytes(palette), 0, "pictures are equal\n"},
        {"65535 x 65535 in 68 bytes", png_bytes(huge), 2,
         ": a 65535 x 65535 picture is larger than any the tools write (1073741824 pixels: a 2048 x 2048 screen at "
         "scale 16)\n"},
        {"30000 x 30000 in 68 bytes", png_bytes(short_for_its_size), 2,
         " is a truncated PNG picture: its 68 bytes cannot hold the 30000 x 30000 picture its header announces\n"},
        {"empty", "", 2, " is empty, not a PNG picture\n"},
        {"not a PNG", "P5 16 1 255\n", 2, " is not a PNG picture (no PNG signature)\n"},
        {"cut in its signature", whole.substr(0, 5), 2, " is a truncated PNG picture: it ends after 5 bytes, in its signature\n"},
        {"cut in its header", whole.substr(0, 20), 2, " is a truncated PNG picture: it ends after 20 bytes, in its header\n"},
        {"cut in its rows", whole.substr(0, whole.size() - 20), 2,
         " is a truncated PNG picture: it ends after " + std::to_string(whole.size() - 20) + " bytes, in row 0 of 1\n"},
        {"a damaged header", bad_crc, 2, " is a damaged PNG picture: IHDR: CRC error, in its header\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string other = file("other.png", c.bytes);
        const diff_run r = diff(strip, other);
        EXPECT_EQ(r.status, c.status);
        // Trouble goes to standard error alone and an answer to standard output alone, so a script
        // can use the one without the other.
        if (c.status == 2) {
            EXPECT_EQ(r.err, "vuv diff: " + other + c.says);
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.out, c.says);
            EXPECT_EQ(r.err, "");
        }
    }
    const diff_run missing = diff(strip, path("missing.png"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "vuv diff: cannot read " + path("missing.png") + ": No such file or directory\n");
}

// A wide picture beside a tall one: compared in the corner they share, at
// once; the difference picture they would span is refused, not built.
TEST_F(png_files, a_wide_and_a_tall_picture_are_compared_where_they_meet) {
    png_fixture wide;
    wide.w = 65535;
    // One filter byte and 65535 pixels. The tall picture below instead needs a filter byte for
    // each of its rows, hence two bytes a row.
    wide.raw = std::string(65536, '\0');
    png_fixture tall;
    tall.w = 1;
    tall.h = 65535;
    for (int y = 0; y < 65535; ++y) tall.raw += std::string(2, '\0');
    const std::string a = file("wide.png", png_bytes(wide)), b = file("tall.png", png_bytes(tall));
    // Zeros deflate to almost nothing, so under 2 KB of files announce a span of 65535 x 65535.
    ASSERT_LT(std::filesystem::file_size(a) + std::filesystem::file_size(b), 2048u);

    const diff_run plain = diff(a, b);
    // A difference in size alone is a difference, even when every pixel they share is equal.
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "sizes differ: 65535 x 1 and 1 x 65535; in the 1 x 1 they share, the pixels are equal\n");

    const diff_run drawn = diff(a, b, path("d.png"));
    // The comparison is made and printed first. Only the picture is refused, which turns the
    // status from 1 into 2 and leaves the output as it was.
    EXPECT_EQ(drawn.status, 2);
    EXPECT_EQ(drawn.out, plain.out);
    EXPECT_EQ(drawn.err, "vuv diff: the difference picture would be 65535 x 65535, mostly outside both pictures "
                         "(131070 pixels); compare pictures of one size for one\n");
    EXPECT_FALSE(std::filesystem::exists(path("d.png")));

    // Pictures of nearly one size still get theirs, as wide as the wider and as tall as the taller.
    wide.w = 16;
    wide.raw = strip8();
    png_fixture longer = wide;
    longer.w = 17;
    // The strip and one black pixel more, to fill the 17th column.
    longer.raw = strip8() + '\0';
    EXPECT_EQ(diff(file("a.png", png_bytes(wide)), file("b.png", png_bytes(longer)), path("d.png")).status, 1);
    EXPECT_EQ(host::read_png(path("d.png")).width, 17u);
}

// Out of memory is trouble (2), never a difference (1).
TEST_F(png_files, running_out_of_memory_is_trouble_not_a_difference) {
#if defined(__SANITIZE_ADDRESS__) || VUV_TEST_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
    // One byte a pixel makes 16 MB for each picture, twice what the limit below leaves free.
    const grey_picture big{4096, 4096, std::vector<uint8_t>(size_t{4096} * 4096, 0)};
    const std::string a = path("a.png"), b = path("b.png");
    host::write_grey_png(a, big);
    host::write_grey_png(b, big);
    // Runs in the child process that EXPECT_EXIT starts, so neither the memory limit nor the exit
    // reaches the test program.
    auto run_short_of_memory = [&] {
        // The address space the process has now, and 8 MB more: less than one picture.
        long pages = 0;
        // The first number in statm is the size of the process's address space in pages.
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        // Counts 4096 bytes a page. The limit is set from the present size because a fixed one
        // could already be too small for the process to run at all.
        const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (8u << 20);
        const rlimit lim{limit, limit};
        setrlimit(RLIMIT_AS, &lim);
        const diff_run r = diff(a, b);
        // EXPECT_EXIT matches its pattern against what the child writes to standard error, so the
        // message caught in the string has to be printed there.
        std::fputs(r.err.c_str(), stderr);
        // Ends at once with the command's status, without running exit handlers or static
        // destructors under the tight limit.
        std::_Exit(r.status);
    };
    EXPECT_EXIT(run_short_of_memory(), ::testing::ExitedWithCode(2), "vuv diff: out of memory reading");
#endif
}

// `expect png` reads pictures as `vuv diff` does: pixel values from any
// PNG, and a clear line for a file it cannot take.
class expect_png_test : public script_run_test {
protected:
    void SetUp() override {
        pc::machine_config cfg;
        cfg.device.width = 16;
        cfg.device.height = 1;
        // Replaces the fixture's machine by one with a board of 16 x 1, so that the screen is
        // exactly one strip.
        reset(cfg);
        dir_ = std::filesystem::temp_directory_path() / ("vuv_expect_png_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The scripts name their pictures without a directory, and they are found through this
        // one.
        opt_.base_dir = dir_.string();
        // The 16 values across the screen.
        std::string draw = "drv_open 1\ndrv_set_window 0 0 15 0\n";
        // Column v gets value v. Column 0 is left out, because the test counts on it being 0
        // already.
        for (int v = 1; v < 16; ++v) {
            draw += "drv_set_color " + std::to_string(v) + "\ndrv_line " + std::to_string(v) + " 0 " +
                    std::to_string(v) + " 0\n";
        }
        run(draw, opt_);
        ASSERT_EQ(board().width(), 16u);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Puts the bytes in a file and compares the screen with it through a one-line script. The
    // machine is not reset between scripts, so the strip drawn in SetUp is still on the screen.
    std::string expect(const std::string& name, const std::string& bytes) {
        write_bytes((dir_ / name).string(), bytes);
        return run_error("expect png " + name + "\n", nullptr, opt_);
    }
    std::filesystem::path dir_;
    host::run_options opt_;
};

TEST_F(expect_png_test, pictures_from_elsewhere_match_and_bad_files_say_what_is_wrong) {
    // The screen as another program would save it: 16-bit grey, with a gAMA chunk.
    png_fixture sixteen;
    sixteen.depth = 16;
    sixteen.raw = std::string(1, '\0');
    // Taken from the board itself and not from fixed numbers, with each grey byte doubled as in
    // strip16.
    for (const uint8_t v : board().picture()) sixteen.raw += {static_cast<char>(17 * v), static_cast<char>(17 * v)};
    sixteen.extra = chunk("gAMA", std::string("\x00\x00\xb1\x8f", 4));
    EXPECT_EQ(expect("sixteen.png", png_bytes(sixteen)), "(no error)");
    png_fixture huge;
    huge.w = huge.h = 65535;
    huge.raw = std::string(10, '\0');
    EXPECT_EQ(expect("huge.png", png_bytes(huge)),
              (dir_ / "huge.png").string() +
                  ": a 65535 x 65535 picture is larger than any the tools write (1073741824 pixels: a 2048 x 2048 "
                  "screen at scale 16)");
    EXPECT_EQ(expect("empty.png", ""), (dir_ / "empty.png").string() + " is empty, not a PNG picture");
    // All black and far wider than the screen. Of the 16 shared pixels only the first is also 0 on
    // the screen, which leaves 15 that differ.
    png_fixture wide;
    wide.w = 65535;
    wide.raw = std::string(65536, '\0');
    EXPECT_EQ(expect("wide.png", png_bytes(wide)),
              "the screen differs from wide.png: sizes differ: 16 x 1 and 65535 x 1; in the 16 x 1 they share, "
              "15 pixels differ, box (1,0)-(15,0)");
    // Byte 0 is the filter and pixel 0 takes bytes 1 and 2, so this is the high byte of pixel 1. A
    // change in the low byte could be lost when the sample is brought down to 8 bits.
    sixteen.raw[3] = static_cast<char>(sixteen.raw[3] ^ 0x80);   // pixel 1 another value
    EXPECT_EQ(expect("other.png", png_bytes(sixteen)), "the screen differs from other.png: 1 pixel differs, box (1,0)-(1,0)");
}

// Every writer: a scale the tools take, a file name that names one file.
TEST(png_file, writers_refuse_a_scale_beyond_16_and_a_name_with_a_nul) {
    const std::vector<uint8_t> one(1, 3);
    const std::string path = temp_path("one.png");
    // One below the range, one just above it and one far beyond. The number must come back in the
    // message.
    for (const unsigned scale : {0u, 17u, 100000u}) {
        host::png_options o;
        o.scale = scale;
        try {
            host::write_png(path, one, 1, 1, o);
            ADD_FAILURE() << "scale " << scale << " written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "a PNG scale is 1 to 16, not " + std::to_string(scale));
        }
    }
    // To a C file function the name would end at the NUL, and "one.png" would be written in place
    // of the name given. The check at the end makes sure that no such file appeared.
    const std::string with_nul = path + std::string(1, '\0') + ".txt";
    try {
        host::write_png(with_nul, one, 1, 1);
        ADD_FAILURE() << "a name with a NUL written";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("a file name holds no NUL byte"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace vuv::test
