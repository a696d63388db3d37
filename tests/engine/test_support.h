// Small fixtures shared by the engine tests.
#pragma once

#include "engine/bitmap24.h"
#include "engine/catalogue.h"
#include "engine/cpu_features.h"
#include "engine/definitions.h"
#include "engine/gfx_types.h"
#include "engine/headless_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace rovidiro::test {

// A picture whose every pixel is (b, g, r).
inline Bitmap24 FlatPicture(int w, int h, TRGB24 p) {
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.Pixel(x, y) = p;
    return b;
}

// A reproducible picture with gradients, edges and noise in every channel.
inline Bitmap24 TestPicture(int w, int h, std::uint32_t seed = 7) {
    Bitmap24 b(w, h);
    std::uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const int noise = int(s >> 27); // 0..31
            const bool edge = ((x / 7) + (y / 5)) % 3 == 0;
            b.Pixel(x, y) = {std::uint8_t((x * 255 / std::max(1, w - 1) + noise) & 255),
                             std::uint8_t(edge ? 230 - noise : 20 + noise),
                             std::uint8_t((y * 255 / std::max(1, h - 1) + 3 * noise) & 255)};
        }
    return b;
}

// A record for effect `id` with its first integer slots set, the rest zero.
inline TGfxValues Values(int id, std::initializer_list<int> ints) {
    TGfxValues v;
    v.GfxId = id;
    std::size_t i = 0;
    for (int x : ints) v.GfxInt[i++] = x;
    return v;
}

// The filter over the whole picture as one block, without threads.
inline Bitmap24 RenderOneBlock(const Bitmap24& src, const TGfxValues& v) {
    return RenderOverGrid(src, v, GridLayout(src.Width(), src.Height(), 1, 1));
}

// The scheduler's 5 x 5 grid of a picture, the reference layout of effects that depend on it.
inline std::vector<TBlockRect> SchedulerGrid(const Bitmap24& b) {
    const auto grid = TGfxScheduler::LayoutGrid(b.Width(), b.Height());
    return {grid.begin(), grid.end()};
}

// One complete run through the real scheduler; a filter failure fails the test.
inline Bitmap24 Scheduled(const Bitmap24& src, const TGfxValues& v, int threads = 3) {
    const HeadlessResult r = RenderWithScheduler(src, v, threads);
    EXPECT_TRUE(r.failures.empty());
    return r.picture;
}

// A block enlarged by a margin on every side and clipped to the picture, inclusive bounds.
struct Region {
    int left, top, right, bottom;
    int w() const { return right - left + 1; }
    int h() const { return bottom - top + 1; }
};

inline Region RegionAround(const TBlockRect& b, int margin, const Bitmap24& src) {
    return {std::max(b.sX - margin, 0), std::max(b.sY - margin, 0), std::min(b.eX + margin, src.Width() - 1),
            std::min(b.eY + margin, src.Height() - 1)};
}

// The built-in defaults of an effect, as its panel would fill the record.
inline TGfxValues Defaults(int id) {
    return ValuesFromDefinition(FxDefinitions[std::size_t(id)], ',');
}

// Index of the first differing pixel as text, or "" when the pictures are equal.
inline std::string FirstDifference(const Bitmap24& a, const Bitmap24& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TRGB24 p = a.Pixel(x, y), q = b.Pixel(x, y);
            if (p.B != q.B || p.G != q.G || p.R != q.R)
                return "(" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(p.R) + "," +
                       std::to_string(p.G) + "," + std::to_string(p.B) + " vs " + std::to_string(q.R) + "," +
                       std::to_string(q.G) + "," + std::to_string(q.B);
        }
    return "";
}

// Restores the vector level in force when the test started.
struct ScopedIsa {
    explicit ScopedIsa(TIsa isa) : before(ActiveIsa()) { SetActiveIsa(isa); }
    ~ScopedIsa() { SetActiveIsa(before); }
    TIsa before;
};

// Every vector level the processor has, the portable one first. A test that goes through them all
// says EveryLevel (or EveryVectorLevel) in its name: ./test's pass with the level forced skips it.
inline std::vector<TIsa> LevelsOfThisProcessor() {
    std::vector<TIsa> levels;
    for (TIsa isa : {TIsa::Baseline, TIsa::Avx2, TIsa::Avx512})
        if (isa <= CpuIsa()) levels.push_back(isa);
    return levels;
}

} // namespace rovidiro::test
