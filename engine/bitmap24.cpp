/*
 * Keeps a picture's size, stride and pixel storage in step through allocation, copying and moving,
 * and draws a fresh generation number for the picture at each of these. Sizes are checked before
 * anything changes, and a moved-from picture is left empty at 0 x 0.
 */
#include "engine/bitmap24.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace rovidiro {

std::uint64_t Bitmap24::NewGeneration() {
    // Relaxed order is enough: the atomic increment alone makes the numbers unique across threads,
    // and no other data depends on it.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// generation_ is not in the initializer list, so its default initializer draws a new number
// instead of taking the source's.
Bitmap24::Bitmap24(Bitmap24&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)), data_(std::move(other.data_)) {
    other.data_.clear();
    other.generation_ = NewGeneration();
}

Bitmap24& Bitmap24::operator=(const Bitmap24& other) {
    // Self-assignment keeps the generation, as the pixels stay the same.
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    data_ = other.data_;
    generation_ = NewGeneration();
    return *this;
}

Bitmap24& Bitmap24::operator=(Bitmap24&& other) noexcept {
    if (this == &other) return *this;
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
    data_ = std::move(other.data_);
    other.data_.clear();
    generation_ = NewGeneration();
    other.generation_ = NewGeneration();
    return *this;
}

void Bitmap24::Allocate(int width, int height) {
    if (width < 0 || height < 0 || width > kMaxRowPixels)
        throw std::invalid_argument("picture size out of range");
    // Rounds the row up to a multiple of 4: width 5 gives 15 bytes, stored as 16.
    const int stride = (width * 3 + 3) & ~3;
    // First, as it may throw: a picture refused its memory keeps its old size and pixels.
    data_.assign(std::size_t(stride) * std::size_t(height), 0);
    width_ = width;
    height_ = height;
    stride_ = stride;
    generation_ = NewGeneration();
}

void Bitmap24::Reuse(int width, int height) {
    if (width < 0 || height < 0 || width > kMaxRowPixels)
        throw std::invalid_argument("picture size out of range");
    const int stride = (width * 3 + 3) & ~3;
    // Old bytes keep their offsets, so under a new stride they no longer form the old rows.
    data_.resize(std::size_t(stride) * std::size_t(height)); // first, as it may throw
    width_ = width;
    height_ = height;
    stride_ = stride;
    generation_ = NewGeneration();
}

bool Bitmap24::SamePixels(const Bitmap24& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    // Row by row, since padding may hold leftovers after Reuse.
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(ScanLine(y), other.ScanLine(y), std::size_t(width_) * 3) != 0) return false;
    return true;
}

} // namespace rovidiro
