// Color halftone's search for the neighbouring dots of a stretch of pixels that must be placed, and
// the merge of their coverages, as vector kernels for every level.
#pragma once

#include <cstdint>

namespace rovidiro {

// What the search reads and the merge writes, for a stretch of up to kSize pixels of one row.
struct HalftoneNeighbours {
    static constexpr int kSize = 64;

    float centreX[kSize], centreY[kSize];   // the own centre on the screen
    std::uint32_t candidate[4][kSize];      // 1 where neighbour k + 1 cannot be left out
    std::uint32_t examined[kSize];          // 1 where r1 >= half: the neighbours count
    std::uint64_t listed[4];                // bit i: neighbour k of pixel i is listed (AVX-512)
    float cover[kSize];                     // the coverage, the smallest of all the dots that count
    std::uint32_t ok[kSize];                // 0 or 1; as bool, they would keep the loops scalar
    struct {                                // the listed neighbours
        std::int32_t pixel[4 * kSize];      // whose
        float tx[4 * kSize], ty[4 * kSize]; // where on the screen
        std::int32_t col[4 * kSize], row[4 * kSize];
        float dot[4 * kSize];
        double dist[4 * kSize]; // the squared distance from the pixel, then the distance
        float cover[4 * kSize];
        std::uint32_t ok[4 * kSize];
    } near;
};

// Lists the neighbours of pixels 0..n-1 that are candidates where they are examined: neighbour by
// neighbour (at tx − g, ty − g, tx + g, ty + g), pixels in order, with their positions on the screen
// (centre + offset, in float arithmetic). Returns how many.
int ListHalftoneNeighbours(HalftoneNeighbours& h, float g, int n);

// Takes the m listed neighbours' coverages and checks into cover and ok: the smallest coverage (the
// listed one where it is less), and ok only where the neighbour's is too.
void MergeHalftoneNeighbours(HalftoneNeighbours& h, int n, int m);

// Bit i is v[i] (0 or 1), for i < n <= 64; v holds HalftoneNeighbours::kSize values.
std::uint64_t HalftoneBits(const std::uint32_t* v, int n);

} // namespace rovidiro
