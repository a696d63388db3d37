// Renders between numpy arrays and the engine at the engine's own cost: the scheduler, its workers
// and the pictures' storage are kept between calls (one session for each render running at once),
// the source is converted in bands by the run's thread count, and the workers write their finished
// blocks straight into the result array.
#pragma once

#include "engine/blend_modes.h"
#include "engine/gfx_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rovidiro {

// Where an array's pixels are: any strides, negative and zero ones too, in R, G, B order.
struct TArrayPixels {
    std::uint8_t* data = nullptr; // const for a source
    int width = 0, height = 0;
    std::ptrdiff_t rowStride = 0, pixelStride = 0, channelStride = 0;

    bool PackedRows() const { return pixelStride == 3 && channelStride == 1; }
    std::uint8_t* Row(int y) const { return data + std::ptrdiff_t(y) * rowStride; }
};

struct TArrayRender {
    std::vector<std::string> Failures;
    bool Stopped = false; // `wantsStop` said so; the result array holds part of the picture
};

// What a render is given besides its pictures. wantsStop is asked on the calling thread about every
// 10 ms while the run waits; once it says true the workers end with their blocks in hand.
struct TArrayRun {
    TGfxValues Values;
    int Threads = 1;
    std::uint64_t Seed = 1;
    int Opacity = 100;
    TBlendMode Blend = TBlendMode::Normal;
    std::function<bool()> WantsStop;
};

// Renders run.Values over `source` into `result` (the same size; it may be the same memory, as the
// source is read whole before the first block is written). Throws std::bad_alloc when memory runs
// out.
TArrayRender RenderArrayPixels(const TArrayPixels& source, const TArrayPixels& result, const TArrayRun& run);

// The engine's picture into an array, and an array into one, in bands on `threads` threads.
void CopyPictureToArray(const Bitmap24& picture, const TArrayPixels& to, int threads);
void CopyArrayToPicture(const TArrayPixels& from, Bitmap24& picture, int threads);

} // namespace rovidiro
