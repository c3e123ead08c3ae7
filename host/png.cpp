#include "host/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/host_options.h"
#include "pc/vuv_board.h"

namespace vuv::host {

namespace {

// How write_rows compresses. The default: libpng's, an adaptive filter
// for each row and deflate's full search. `runs`, for the board's
// pictures: deflate looks for runs of one byte only (Z_RLE) and rows go
// unfiltered, except that a row repeating the one above (each of a scaled
// row's `repeat` copies after the first) goes as its difference from it,
// all zeros. Several times faster than the default, and smaller on the
// board's pictures unscaled.
struct row_coding {
    bool runs = false;
    unsigned repeat = 1;
};

// One libpng write of 8-bit rows, `channels` 1 (grey) or 3 (RGB); `row(y)`
// gives row y, so a scaled picture is never held whole.
template <typename RowFn>
void write_rows(const std::string& path, unsigned w, unsigned h, int channels, RowFn row, row_coding coding = {}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed writing " + path);
    }
    png_init_io(png, f);
    if (coding.runs) {
        png_set_compression_strategy(png, Z_RLE);
        // Both filters for the first row, so that libpng keeps the row
        // above from the start; each later row names its own.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_UP);
    }
    png_set_IHDR(png, info, w, h, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < h; ++y) {
        if (coding.runs && y != 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE, y % coding.repeat == 0 ? PNG_FILTER_NONE : PNG_FILTER_UP);
        png_write_row(png, row(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

// Board values (0..15) written as grey 17 x v. `values(y)` gives picture
// row y of the crop `c` from its column c.x: c.w values, of which the low
// four bits count. Each source row is asked for once and written `s` times.
template <typename ValuesFn>
void write_values(const std::string& path, const png_crop& c, unsigned s, ValuesFn values) {
    const unsigned w = c.w * s;
    std::vector<uint8_t> grey(w);
    const auto row = [&](unsigned y) {
        if (y % s != 0) return grey.data();
        const uint8_t* v = values(c.y + y / s);
        for (unsigned x = 0; x < c.w; ++x)
            std::fill_n(grey.data() + size_t{x} * s, s, static_cast<uint8_t>(17 * (v[x] & 0x0F)));
        return grey.data();
    };
    write_rows(path, w, c.h * s, 1, row, {true, s});
}

// Eight pixels of one plane byte, a byte each (leftmost pixel, bit 7,
// first in memory on this little-endian host): 1 where the bit is set.
static_assert(std::endian::native == std::endian::little);
struct plane_spread {
    uint64_t of[256];
    constexpr plane_spread() : of() {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned i = 0; i < 8; ++i)
                if (b & (0x80u >> i)) of[b] |= uint64_t{1} << (8 * i);
    }
};
constexpr plane_spread spread;

// Row y of the board's planes as pixel values, a plane byte at a time,
// from byte column `first` to the end of `out`: plane 0 is worth 8, plane
// 3 is worth 1 (as vuv_board::pixel reads them).
void board_row(const pc::vuv_board& b, unsigned y, unsigned first, std::vector<uint8_t>& out) {
    const auto bytes = static_cast<unsigned>(out.size() / 8);
    for (unsigned bx = first; bx < bytes; ++bx) {
        uint64_t v = 0;
        for (unsigned p = 0; p < 4; ++p) v |= spread.of[b.plane_byte(p, y, bx)] << (3 - p);
        std::memcpy(out.data() + size_t{bx} * 8, &v, 8);
    }
}

// The crop `o` asks for (the whole picture without one), checked.
png_crop crop_of(unsigned width, unsigned height, const png_options& o) {
    if (!o.crop) return {0, 0, width, height};
    const png_crop c = *o.crop;
    // Compared without adding, so that no sum wraps past the picture.
    if (c.w == 0 || c.h == 0 || c.x >= width || c.y >= height || c.w > width - c.x || c.h > height - c.y) {
        throw std::runtime_error("the crop " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
                                 std::to_string(c.w) + " " + std::to_string(c.h) + " does not lie inside the " +
                                 std::to_string(width) + " x " + std::to_string(height) + " screen");
    }
    return c;
}

// Row y of the cropped, scaled picture into `out` (c.w * s values).
void scaled_row(const grey_picture& p, const png_crop& c, unsigned s, unsigned y, uint8_t* out) {
    const uint8_t* src = p.grey.data() + size_t{c.y + y / s} * p.width + c.x;
    for (unsigned x = 0; x < c.w * s; ++x) out[x] = src[x / s];
}

unsigned parse_count(const char* s, const char* what, unsigned lowest) {
    unsigned long v = 0;
    if (parse_unsigned(s, v) && v >= lowest && v <= 65535) return static_cast<unsigned>(v);
    throw std::runtime_error(std::string(what) + " wants a number from " + std::to_string(lowest) +
                             " to 65535, not " + s);
}

} // namespace

bool parse_png_option(int argc, char** argv, int& i, png_options& o) {
    const std::string a = argv[i];
    if (a == "--png-scale") {
        if (i + 1 >= argc) throw std::runtime_error("--png-scale needs a value");
        o.scale = parse_count(argv[++i], "--png-scale", 1);
        if (o.scale > 16) throw std::runtime_error("--png-scale wants 1 to 16");
        return true;
    }
    if (a == "--crop") {
        if (i + 4 >= argc) throw std::runtime_error("--crop needs X Y W H");
        png_crop c;
        c.x = parse_count(argv[i + 1], "--crop X", 0);
        c.y = parse_count(argv[i + 2], "--crop Y", 0);
        c.w = parse_count(argv[i + 3], "--crop W", 1);
        c.h = parse_count(argv[i + 4], "--crop H", 1);
        o.crop = c;
        i += 4;
        return true;
    }
    return false;
}

grey_picture apply_png_options(const grey_picture& p, const png_options& o) {
    const png_crop c = crop_of(p.width, p.height, o);
    const unsigned s = o.scale == 0 ? 1 : o.scale;
    grey_picture out;
    out.width = c.w * s;
    out.height = c.h * s;
    out.grey.resize(size_t{out.width} * out.height);
    for (unsigned y = 0; y < out.height; ++y) scaled_row(p, c, s, y, out.grey.data() + size_t{y} * out.width);
    return out;
}

void write_png(const std::string& path, const std::vector<uint8_t>& pixels, unsigned w, unsigned h,
               const png_options& o) {
    if (pixels.size() != size_t{w} * h) throw std::runtime_error("picture size does not match its pixels");
    const png_crop c = crop_of(w, h, o);
    write_values(path, c, o.scale == 0 ? 1 : o.scale,
                 [&](unsigned y) { return pixels.data() + size_t{y} * w + c.x; });
}

void write_png(const std::string& path, const pc::vuv_board& board, const png_options& o) {
    const png_crop c = crop_of(board.width(), board.height(), o);
    // Whole plane bytes up to the crop's right edge.
    std::vector<uint8_t> row((size_t{c.x} + c.w + 7) / 8 * 8);
    write_values(path, c, o.scale == 0 ? 1 : o.scale, [&](unsigned y) {
        board_row(board, y, c.x / 8, row);
        return row.data() + c.x;
    });
}

void write_grey_png(const std::string& path, const grey_picture& p) {
    write_rows(path, p.width, p.height, 1, [&](unsigned y) { return p.grey.data() + size_t{y} * p.width; });
}

grey_picture read_png(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        throw std::runtime_error("cannot read " + path + ": " + img.message);
    }
    img.format = PNG_FORMAT_GRAY;
    grey_picture p;
    p.width = img.width;
    p.height = img.height;
    p.grey.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, p.grey.data(), 0, nullptr)) {
        const std::string why = img.message;
        png_image_free(&img);
        throw std::runtime_error("cannot read " + path + ": " + why);
    }
    return p;
}

void picture_diff::add(unsigned x, unsigned y) {
    if (differing++ == 0) {
        min_x = max_x = x;
        min_y = max_y = y;
        return;
    }
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
}

picture_diff compare_pictures(const grey_picture& a, const grey_picture& b) {
    picture_diff d;
    d.same_size = a.width == b.width && a.height == b.height;
    const unsigned w = std::max(a.width, b.width), h = std::max(a.height, b.height);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const bool in_a = x < a.width && y < a.height, in_b = x < b.width && y < b.height;
            // A pixel in neither picture (a wide one beside a tall one) is no difference.
            const bool differs = in_a != in_b ||
                                 (in_a && a.grey[size_t{y} * a.width + x] != b.grey[size_t{y} * b.width + x]);
            if (differs) d.add(x, y);
        }
    }
    return d;
}

std::string describe_diff(const picture_diff& d, const grey_picture& a, const grey_picture& b) {
    std::string s;
    if (!d.same_size) {
        s = "sizes differ: " + std::to_string(a.width) + " x " + std::to_string(a.height) + " and " +
            std::to_string(b.width) + " x " + std::to_string(b.height) + "; ";
    }
    if (d.differing == 0) return s + "pictures are equal";
    return s + std::to_string(d.differing) + " pixel" + (d.differing == 1 ? " differs" : "s differ") + ", box (" +
           std::to_string(d.min_x) + "," + std::to_string(d.min_y) + ")-(" + std::to_string(d.max_x) + "," +
           std::to_string(d.max_y) + ")";
}

void write_diff_png(const std::string& path, const grey_picture& a, const grey_picture& b) {
    const unsigned w = std::max(a.width, b.width), h = std::max(a.height, b.height);
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* px = &rgb[(size_t{y} * w + x) * 3];
            const bool in_a = x < a.width && y < a.height, in_b = x < b.width && y < b.height;
            if (!in_a || !in_b) {
                px[0] = 0, px[1] = 0, px[2] = 255;
                continue;
            }
            const uint8_t va = a.grey[size_t{y} * a.width + x], vb = b.grey[size_t{y} * b.width + x];
            if (va == vb) {
                // Faded so that every difference stands out against it.
                const uint8_t g = static_cast<uint8_t>(va / 4);
                px[0] = px[1] = px[2] = g;
            } else if (vb > va) {
                px[0] = 0, px[1] = 255, px[2] = 0;
            } else {
                px[0] = 255, px[1] = 0, px[2] = 0;
            }
        }
    }
    write_rows(path, w, h, 3, [&](unsigned y) { return rgb.data() + size_t{y} * w * 3; });
}

} // namespace vuv::host
