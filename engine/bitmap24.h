// A 24-bit picture: top-down rows of B, G, R bytes, each row padded to a multiple of 4 bytes.
#pragma once

#include "engine/gfx_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rovidiro {

class Bitmap24 {
  public:
    Bitmap24() = default;
    Bitmap24(int width, int height) { Allocate(width, height); }
    Bitmap24(const Bitmap24& other)
        : width_(other.width_), height_(other.height_), stride_(other.stride_), data_(other.data_) {}
    Bitmap24(Bitmap24&& other) noexcept;
    Bitmap24& operator=(const Bitmap24& other);
    Bitmap24& operator=(Bitmap24&& other) noexcept;

    // Resizes to width x height; the content becomes black.
    void Allocate(int width, int height);
    void Clear() { Allocate(0, 0); }
    // Resizes to width x height for a caller that writes every pixel next: the storage is kept when
    // large enough and not cleared, and the generation is renewed as for a new picture.
    void Reuse(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }

    TRGB24* ScanLine(int y) { return reinterpret_cast<TRGB24*>(data_.data() + std::size_t(y) * stride_); }
    const TRGB24* ScanLine(int y) const {
        return reinterpret_cast<const TRGB24*>(data_.data() + std::size_t(y) * stride_);
    }
    TRGB24& Pixel(int x, int y) { return ScanLine(y)[x]; }
    const TRGB24& Pixel(int x, int y) const { return ScanLine(y)[x]; }

    std::uint8_t* Bits() { return data_.data(); }
    const std::uint8_t* Bits() const { return data_.data(); }

    // Same size and same pixels (padding bytes are not compared).
    bool SamePixels(const Bitmap24& other) const;

    // A number no other picture of this process has had: renewed whenever the picture is allocated or
    // assigned, so caches of whole-picture statistics can tell a new source from the old one. Writes
    // through ScanLine or Bits keep it: a picture whose statistics are cached is replaced whole.
    std::uint64_t Generation() const { return generation_; }

  private:
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::vector<std::uint8_t> data_;
    std::uint64_t generation_ = NewGeneration();

    static std::uint64_t NewGeneration();
};

} // namespace rovidiro
