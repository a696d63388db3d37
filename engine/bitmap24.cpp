#include "engine/bitmap24.h"

#include <cstring>
#include <stdexcept>

namespace rovidiro {

void Bitmap24::Allocate(int width, int height) {
    if (width < 0 || height < 0 || width > kMaxRowPixels)
        throw std::invalid_argument("picture size out of range");
    width_ = width;
    height_ = height;
    stride_ = (width * 3 + 3) & ~3;
    data_.assign(std::size_t(stride_) * std::size_t(height), 0);
}

bool Bitmap24::SamePixels(const Bitmap24& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(ScanLine(y), other.ScanLine(y), std::size_t(width_) * 3) != 0) return false;
    return true;
}

} // namespace rovidiro
