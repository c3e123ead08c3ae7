#include "host/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "host/host_format.h"
#include "host/host_options.h"
#include "pc/vuv_board.h"

namespace vuv::host {

namespace {

// What libpng says goes into our exceptions, never onto standard error:
// `message` holds its error, and warnings (a gAMA chunk we ignore, say) are
// dropped.
struct libpng_voice {
    std::string message;
};

[[noreturn]] void libpng_error(png_structp png, png_const_charp what) {
    static_cast<libpng_voice*>(png_get_error_ptr(png))->message = what;
    png_longjmp(png, 1);
}

void libpng_warning(png_structp, png_const_charp) {}

void check_path(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw std::runtime_error("a file name holds no NUL byte: " + excerpt(path));
    }
}

unsigned checked_scale(const png_options& o) {
    if (o.scale < 1 || o.scale > largest_png_scale) {
        throw std::runtime_error("a PNG scale is 1 to " + std::to_string(largest_png_scale) + ", not " +
                                 std::to_string(o.scale));
    }
    return o.scale;
}


// How write_rows compresses. The default: libpng's, an adaptive filter
// for each row and deflate's full search. `runs`, for the board's
// pictures: deflate looks for runs of one byte only (Z_RLE) and rows go
// unfiltered, except that a row repeating the one above (each of a scaled
// row's `repeat` copies after the first) goes as its difference from it,
// all zeros. Several times faster than the default, and smaller on the
// board's pictures unscaled. `quick` trades size for speed: a difference
// picture can be a thousand million pixels, most of them one colour.
struct row_coding {
    bool runs = false;
    unsigned repeat = 1;
    bool quick = false;
};

// One libpng write of 8-bit rows, `channels` 1 (grey) or 3 (RGB); `row(y)`
// gives row y, so a scaled picture is never held whole.
template <typename RowFn>
void write_rows(const std::string& path, unsigned w, unsigned h, int channels, RowFn row, row_coding coding = {}) {
    check_path(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    libpng_voice voice;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &voice, libpng_error, libpng_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed writing " + path + (voice.message.empty() ? "" : ": " + voice.message));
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
    if (coding.quick) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_write_info(png, info);
    for (unsigned y = 0; y < h; ++y) {
        if (coding.runs && y != 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE, y % coding.repeat == 0 ? PNG_FILTER_NONE : PNG_FILTER_UP);
        png_write_row(png, row(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

// Grey 17 x v from eight pixel values v (0..15) a byte each, at once: 17 v
// is v in both halves of the byte, and no half carries into the next byte.
inline uint64_t grey_of_values(uint64_t v) { return v | (v << 4); }

// One grey row widened to `s` pixels a pixel: `in` holds n values, `out`
// n * s. Written a byte at a time, with no call for the copies of one
// pixel (a library fill per pixel cost more than the rest of the writer).
void widen(const uint8_t* in, unsigned n, unsigned s, uint8_t* out) {
    if (s == 2) {
        for (unsigned x = 0; x < n; ++x) out[2 * x] = out[2 * x + 1] = in[x];
        return;
    }
    for (unsigned x = 0; x < n; ++x) {
        const uint8_t g = in[x];
        for (unsigned k = 0; k < s; ++k) out[k] = g;
        out += s;
    }
}

// Grey rows of the crop `c`, scaled by `s`. `grey_row(y)` gives row y of
// the picture from its column c.x: c.w grey values. Each source row is
// asked for once and written `s` times.
template <typename GreyRowFn>
void write_grey_rows(const std::string& path, const png_crop& c, unsigned s, GreyRowFn grey_row) {
    std::vector<uint8_t> grey(s == 1 ? 0 : size_t{c.w} * s);
    const uint8_t* last = nullptr;
    const auto row = [&](unsigned y) {
        if (y % s != 0) return last;
        last = grey_row(c.y + y / s);
        if (s != 1) {
            widen(last, c.w, s, grey.data());
            last = grey.data();
        }
        return last;
    };
    write_rows(path, c.w * s, c.h * s, 1, row, {true, s});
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

// The frame buffer's layout (vuv_board::bank_data): a plane is 32 banks of
// 64 rows of 256 bytes, screen row y in bank 32 p + y / 64, row y % 64.
constexpr unsigned plane_banks = 32, bank_rows = 64, bank_row_bytes = 256;
constexpr unsigned plane_rows = plane_banks * bank_rows;

// Row y of the board's planes as grey 17 x v, from byte column `first` to
// the end of `out` (a whole number of plane bytes): plane 0 is worth 8,
// plane 3 is worth 1 (as vuv_board::pixel reads them). The planes' rows
// are read straight from their banks; columns and rows beyond the planes
// read 0, as vuv_board::plane_byte has them.
void board_grey_row(const pc::vuv_board& b, unsigned y, unsigned first, std::vector<uint8_t>& out) {
    const auto bytes = static_cast<unsigned>(out.size() / 8);
    const unsigned have = y < plane_rows ? std::min(bytes, bank_row_bytes) : 0;
    if (have > first) {
        const uint8_t* plane[4];
        for (unsigned p = 0; p < 4; ++p)
            plane[p] = b.bank_data(plane_banks * p + y / bank_rows) + size_t{y % bank_rows} * bank_row_bytes;
        const auto put = [&](unsigned bx) {
            const uint64_t v = spread.of[plane[0][bx]] << 3 | spread.of[plane[1][bx]] << 2 |
                               spread.of[plane[2][bx]] << 1 | spread.of[plane[3][bx]];
            const uint64_t g = grey_of_values(v);
            std::memcpy(out.data() + size_t{bx} * 8, &g, 8);
        };
        // Most of a drawing is blank paper: 64 pixels at a time where no
        // plane has a bit set.
        unsigned bx = first;
        for (; bx + 8 <= have; bx += 8) {
            uint64_t any = 0;
            for (unsigned p = 0; p < 4; ++p) {
                uint64_t w;
                std::memcpy(&w, plane[p] + bx, 8);
                any |= w;
            }
            if (any == 0) {
                std::memset(out.data() + size_t{bx} * 8, 0, 64);
                continue;
            }
            for (unsigned k = 0; k < 8; ++k) put(bx + k);
        }
        for (; bx < have; ++bx) put(bx);
    }
    const unsigned from = std::max(first, have);
    if (from < bytes) std::memset(out.data() + size_t{from} * 8, 0, size_t{bytes - from} * 8);
}

// The crop `o` asks for (the whole picture without one), checked.
png_crop crop_of(unsigned width, unsigned height, const png_options& o) {
    if (o.crop_width == 0 && o.crop_height == 0) return {0, 0, width, height};
    const png_crop c{o.crop_x, o.crop_y, o.crop_width, o.crop_height};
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

// An option's number: one message for a word that is no number and one,
// naming the range, for a number outside it, as every option says them.
unsigned parse_count(const char* s, const char* what, unsigned lowest, unsigned highest = 65535) {
    unsigned long v = 0;
    if (!parse_unsigned(s, v)) throw std::runtime_error(std::string(what) + " wants a number, not " + excerpt(s));
    if (v < lowest || v > highest) throw std::runtime_error(outside_range(what, excerpt(s), lowest, highest));
    return static_cast<unsigned>(v);
}

} // namespace

bool parse_png_option(int argc, char** argv, int& i, png_options& o) {
    const std::string a = argv[i];
    if (a == "--png-scale") {
        if (i + 1 >= argc) throw std::runtime_error("--png-scale needs a value");
        o.scale = parse_count(argv[++i], "--png-scale", 1, largest_png_scale);
        return true;
    }
    if (a == "--crop") {
        if (i + 4 >= argc) throw std::runtime_error("--crop needs X Y W H");
        o.crop_x = parse_count(argv[i + 1], "--crop X", 0);
        o.crop_y = parse_count(argv[i + 2], "--crop Y", 0);
        o.crop_width = parse_count(argv[i + 3], "--crop W", 1);
        o.crop_height = parse_count(argv[i + 4], "--crop H", 1);
        i += 4;
        return true;
    }
    return false;
}

grey_picture apply_png_options(const grey_picture& p, const png_options& o) {
    const unsigned s = checked_scale(o);
    const png_crop c = crop_of(p.width, p.height, o);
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
    const unsigned s = checked_scale(o);
    const png_crop c = crop_of(w, h, o);
    std::vector<uint8_t> grey(c.w);
    write_grey_rows(path, c, s, [&](unsigned y) {
        const uint8_t* v = pixels.data() + size_t{y} * w + c.x;
        for (unsigned x = 0; x < c.w; ++x) grey[x] = static_cast<uint8_t>(17 * (v[x] & 0x0F));
        return grey.data();
    });
}

void write_png(const std::string& path, const pc::vuv_board& board, const png_options& o) {
    const unsigned s = checked_scale(o);
    const png_crop c = crop_of(board.width(), board.height(), o);
    // Whole plane bytes up to the crop's right edge.
    std::vector<uint8_t> row((size_t{c.x} + c.w + 7) / 8 * 8);
    write_grey_rows(path, c, s, [&](unsigned y) {
        board_grey_row(board, y, c.x / 8, row);
        return row.data() + c.x;
    });
}

void write_grey_png(const std::string& path, const grey_picture& p) {
    write_rows(path, p.width, p.height, 1, [&](unsigned y) { return p.grey.data() + size_t{y} * p.width; });
}

namespace {

// The file a PNG is read from, and how far the reading got, for a message
// that says where a short file ends.
struct png_source {
    FILE* f = nullptr;
    uint64_t bytes_read = 0;
    bool ended = false;
    unsigned row = 0, height = 0;   // height 0 while the header is read
    ~png_source() {
        if (f != nullptr) std::fclose(f);
    }
};

void read_from_source(png_structp png, png_bytep data, size_t n) {
    auto* src = static_cast<png_source*>(png_get_io_ptr(png));
    const size_t got = std::fread(data, 1, n, src->f);
    src->bytes_read += got;
    if (got != n) {
        src->ended = true;
        png_error(png, "the file ends");
    }
}

struct read_struct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~read_struct() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Deflate gives at most 1032 bytes for one it reads (a 258-byte match in
// two bits): a file too short to hold the rows its header announces is cut
// short, whatever it holds.
constexpr uint64_t deflate_most = 1032;

// One pixel of a row of `channels` 8-bit samples (grey, RGB, or either with
// an alpha libpng kept) as grey: the luma of ITU-R BT.601, which leaves a
// grey pixel's value as it is.
uint8_t grey_of(const uint8_t* px, unsigned channels) {
    if (channels < 3) return px[0];
    return static_cast<uint8_t>((299u * px[0] + 587u * px[1] + 114u * px[2] + 500u) / 1000u);
}

} // namespace

grey_picture read_png(const std::string& path) {
    check_path(path);
    png_source src;
    src.f = std::fopen(path.c_str(), "rb");
    if (src.f == nullptr) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    // The file's length, where it has one (not a pipe).
    const long file_bytes = std::fseek(src.f, 0, SEEK_END) == 0 ? std::ftell(src.f) : -1;
    std::rewind(src.f);
    png_byte signature[8] = {};
    const size_t got = std::fread(signature, 1, sizeof signature, src.f);
    if (got == 0) throw std::runtime_error(path + " is empty, not a PNG picture");
    if (png_sig_cmp(signature, 0, got) != 0) throw std::runtime_error(path + " is not a PNG picture (no PNG signature)");
    if (got < sizeof signature) {
        throw std::runtime_error(path + " is a truncated PNG picture: it ends after " + std::to_string(got) +
                                 " bytes, in its signature");
    }
    src.bytes_read = got;

    libpng_voice voice;
    read_struct rs;
    rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &voice, libpng_error, libpng_warning);
    if (rs.png != nullptr) rs.info = png_create_info_struct(rs.png);
    if (rs.info == nullptr) throw std::bad_alloc();
    grey_picture p;
    std::vector<uint8_t> rows;
    uint32_t w = 0, h = 0;
    // Everything above lives across a libpng error, which comes back here.
    if (setjmp(png_jmpbuf(rs.png))) {
        if (voice.message == "Out of Memory" || voice.message == "Out of memory") throw std::bad_alloc();
        const std::string where = src.height == 0 ? "in its header"
                                                  : "in row " + std::to_string(src.row) + " of " + std::to_string(src.height);
        if (src.ended) {
            throw std::runtime_error(path + " is a truncated PNG picture: it ends after " +
                                     std::to_string(src.bytes_read) + " bytes, " + where);
        }
        throw std::runtime_error(path + " is a damaged PNG picture: " + voice.message + ", " + where);
    }
    png_set_read_fn(rs.png, &src, read_from_source);
    png_set_sig_bytes(rs.png, sizeof signature);
    // Our own bound on the size speaks instead of libpng's.
    png_set_user_limits(rs.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(rs.png, rs.info);
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(rs.png, rs.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (uint64_t{w} * h > largest_picture_pixels) {
        throw std::runtime_error(path + ": a " + std::to_string(w) + " x " + std::to_string(h) +
                                 " picture is larger than any the tools write (" +
                                 std::to_string(largest_picture_pixels) + " pixels: a " +
                                 std::to_string(largest_screen_side) + " x " + std::to_string(largest_screen_side) +
                                 " screen at scale " + std::to_string(largest_png_scale) + ")");
    }
    const uint64_t packed = uint64_t{w} * h * png_get_channels(rs.png, rs.info) * static_cast<unsigned>(depth) / 8;
    const uint64_t rest = file_bytes < 0 ? UINT64_MAX / deflate_most
                                         : static_cast<uint64_t>(file_bytes) -
                                               std::min<uint64_t>(static_cast<uint64_t>(file_bytes), src.bytes_read);
    if (packed > rest * deflate_most) {
        throw std::runtime_error(path + " is a truncated PNG picture: its " + std::to_string(file_bytes) +
                                 " bytes cannot hold the " + std::to_string(w) + " x " + std::to_string(h) +
                                 " picture its header announces");
    }
    // Pixel values, not light: no gamma, no colour management (libpng
    // applies neither unless asked). 16-bit samples become v / 257 rounded.
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
    png_set_scale_16(rs.png);
#else
    png_set_strip_16(rs.png);
#endif
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(rs.png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(rs.png);
    png_set_strip_alpha(rs.png);
    const int passes = png_set_interlace_handling(rs.png);
    png_read_update_info(rs.png, rs.info);
    const unsigned channels = png_get_channels(rs.png, rs.info);
    const size_t row_bytes = png_get_rowbytes(rs.png, rs.info);
    p.width = w;
    p.height = h;
    src.height = h;
    if (passes == 1) {
        // Row by row, the picture growing as its rows arrive: a file cut
        // short costs no more memory than the rows it holds.
        rows.resize(row_bytes);
        for (src.row = 0; src.row < h; ++src.row) {
            png_read_row(rs.png, rows.data(), nullptr);
            p.grey.resize(p.grey.size() + w);
            uint8_t* out = p.grey.data() + size_t{src.row} * w;
            for (unsigned x = 0; x < w; ++x) out[x] = grey_of(&rows[size_t{x} * channels], channels);
        }
    } else {
        // Interlaced: every pass visits the whole picture, so it is held
        // whole (the file was long enough for it, above).
        rows.resize(row_bytes * h);
        for (int pass = 0; pass < passes; ++pass) {
            for (src.row = 0; src.row < h; ++src.row) png_read_row(rs.png, rows.data() + src.row * row_bytes, nullptr);
        }
        p.grey.resize(size_t{w} * h);
        for (size_t i = 0; i < p.grey.size(); ++i) p.grey[i] = grey_of(&rows[i * channels], channels);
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
    // Only where both have pixels: a wide picture beside a tall one shares
    // a corner, not the square they span.
    const unsigned w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    for (unsigned y = 0; y < h; ++y) {
        const uint8_t* ra = a.grey.data() + size_t{y} * a.width;
        const uint8_t* rb = b.grey.data() + size_t{y} * b.width;
        for (unsigned x = 0; x < w; ++x) {
            if (ra[x] != rb[x]) d.add(x, y);
        }
    }
    return d;
}

std::string describe_diff(const picture_diff& d, const grey_picture& a, const grey_picture& b) {
    auto size = [](unsigned w, unsigned h) { return std::to_string(w) + " x " + std::to_string(h); };
    std::string s;
    if (!d.same_size) {
        s = "sizes differ: " + size(a.width, a.height) + " and " + size(b.width, b.height) + "; in the " +
            size(std::min(a.width, b.width), std::min(a.height, b.height)) + " they share, ";
        if (d.differing == 0) return s + "the pixels are equal";
    }
    if (d.differing == 0) return "pictures are equal";
    return s + std::to_string(d.differing) + " pixel" + (d.differing == 1 ? " differs" : "s differ") + ", box (" +
           std::to_string(d.min_x) + "," + std::to_string(d.min_y) + ")-(" + std::to_string(d.max_x) + "," +
           std::to_string(d.max_y) + ")";
}

void write_diff_png(const std::string& path, const grey_picture& a, const grey_picture& b) {
    const unsigned w = std::max(a.width, b.width), h = std::max(a.height, b.height);
    // Bounded by what was read: a wide picture beside a tall one would span
    // a square that is mostly neither.
    const uint64_t both = uint64_t{a.width} * a.height + uint64_t{b.width} * b.height;
    const uint64_t spans = uint64_t{w} * h;
    if (spans > largest_picture_pixels || spans > 2 * both) {
        throw std::runtime_error("the difference picture would be " + std::to_string(w) + " x " + std::to_string(h) +
                                 ", mostly outside both pictures (" + std::to_string(both) +
                                 " pixels); compare pictures of one size for one");
    }
    std::vector<uint8_t> rgb(size_t{w} * 3);
    write_rows(path, w, h, 3, [&](unsigned y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* px = &rgb[size_t{x} * 3];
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
        return rgb.data();
    }, {false, 1, true});
}

void check_crop(const png_options& o, unsigned width, unsigned height) {
    crop_of(width, height, o);
}

int diff_command(const std::string& a_path, const std::string& b_path, const std::string& out_path,
                 std::ostream& out, std::ostream& err, const png_options& crop) {
    std::string doing = "reading " + a_path;
    png_options cut = crop;
    cut.scale = 1;
    const auto read_cut = [&](const std::string& path) {
        grey_picture p = read_png(path);
        if (cut.crop_width == 0 && cut.crop_height == 0) return p;
        doing = "cutting " + path + " to the crop";
        return apply_png_options(p, cut);
    };
    try {
        const grey_picture a = read_cut(a_path);
        doing = "reading " + b_path;
        const grey_picture b = read_cut(b_path);
        doing = "comparing the pictures";
        const picture_diff d = compare_pictures(a, b);
        out << describe_diff(d, a, b) << "\n";
        out.flush();
        if (!out_path.empty()) {
            doing = "writing " + out_path;
            write_diff_png(out_path, a, b);
        }
        return d.differing == 0 && d.same_size ? 0 : 1;
    } catch (const std::bad_alloc&) {
        err << "vuv diff: out of memory " << doing << "\n";
    } catch (const std::exception& e) {
        err << "vuv diff: " << e.what() << "\n";
    }
    return 2;
}

} // namespace vuv::host
