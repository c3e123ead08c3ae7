#include "host/picture_check.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vuv::host {

void pixel_changes::add(unsigned x, unsigned y) {
    if (count++ == 0) {
        x0 = x1 = x;
        y0 = y1 = y;
        return;
    }
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
}

std::string pixel_changes::box() const {
    return std::to_string(x0) + "," + std::to_string(y0) + ".." + std::to_string(x1) + "," + std::to_string(y1);
}

grey_picture read_png(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&img, path.c_str()) == 0) {
        throw std::runtime_error("cannot read PNG " + path + ": " + img.message);
    }
    img.format = PNG_FORMAT_GRAY;
    grey_picture p;
    p.width = img.width;
    p.height = img.height;
    p.grey.resize(PNG_IMAGE_SIZE(img));
    if (png_image_finish_read(&img, nullptr, p.grey.data(), 0, nullptr) == 0) {
        const std::string why = img.message;
        png_image_free(&img);
        throw std::runtime_error("cannot read PNG " + path + ": " + why);
    }
    return p;
}

pixel_changes compare_picture(const pc::vuv_board& board, const grey_picture& p) {
    if (p.width != board.width() || p.height != board.height()) {
        throw std::runtime_error("the PNG is " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                                 ", the screen " + std::to_string(board.width()) + " x " +
                                 std::to_string(board.height()));
    }
    pixel_changes d;
    const std::vector<uint8_t> pic = board.picture();
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x) {
            const size_t i = size_t{y} * p.width + x;
            if (17 * pic[i] != p.grey[i]) d.add(x, y);
        }
    return d;
}

pixel_changes picture_watch::update(const pc::vuv_board& board) {
    if (!taken_ || width_ != board.width() || height_ != board.height()) {
        width_ = board.width();
        height_ = board.height();
        row_bytes_ = (width_ + 7) / 8;
        planes_.assign(size_t{4} * height_ * row_bytes_, 0);
    }
    pixel_changes d;
    for (unsigned y = 0; y < height_; ++y) {
        for (unsigned bx = 0; bx < row_bytes_; ++bx) {
            unsigned changed = 0;
            for (unsigned p = 0; p < 4; ++p) {
                uint8_t& old = planes_[(size_t{p} * height_ + y) * row_bytes_ + bx];
                const uint8_t now = board.plane_byte(p, y, bx);
                changed |= old ^ now;
                old = now;
            }
            if (!taken_ || changed == 0) continue;
            for (unsigned b = 0; b < 8; ++b) {
                const unsigned x = bx * 8 + b;
                if ((changed & (0x80u >> b)) != 0 && x < width_) d.add(x, y);
            }
        }
    }
    if (!taken_) d = {};
    taken_ = true;
    return d;
}

} // namespace vuv::host
