#include "engine/filters/byte_tables.h"

#include "engine/filters/vector_dispatch.h"

#include <array>

#ifdef ROVIDIRO_HAS_VECTOR_TARGETS
#include <immintrin.h>
#endif

namespace rovidiro {

namespace {

#ifdef ROVIDIRO_HAS_VECTOR_TARGETS

// groups * Channels vectors of 64 bytes, byte i through maps[i % Channels] (one table for plain
// bytes, B, G, R for pixels: a group is then 64 pixels). VBMI's byte permute across two registers
// looks up 128 entries of a table at once; Highway 1.0.3 has no such operation and its AVX3 target
// leaves VBMI out, so this one function is written for the instructions.
template <int Channels>
[[gnu::target(HWY_TARGET_STR_AVX3 ",avx512vbmi")]] void MapGroupsVbmi(const std::uint8_t* from,
                                                                      std::uint8_t* to, std::size_t groups,
                                                                      const std::uint8_t* const* maps) {
    // kLanes[j][c]: the bytes of vector j of a group that take table c.
    static constexpr auto kLanes = [] {
        std::array<std::array<std::uint64_t, Channels>, Channels> lanes{};
        for (int j = 0; j < Channels; ++j)
            for (int i = 0; i < 64; ++i) lanes[j][(64 * j + i) % Channels] |= std::uint64_t(1) << i;
        return lanes;
    }();
    __m512i table[Channels][4];
#pragma GCC unroll 3
    for (int c = 0; c < Channels; ++c)
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) table[c][q] = _mm512_loadu_si512(maps[c] + 64 * q);
    for (std::size_t g = 0; g < groups; ++g)
#pragma GCC unroll 3
        for (int j = 0; j < Channels; ++j) {
            const std::size_t at = 64 * (Channels * g + std::size_t(j));
            const __m512i v = _mm512_loadu_si512(from + at);
            // The low seven bits of each byte index 128 entries; the top bit picks the half.
            const __mmask64 upper = _mm512_movepi8_mask(v);
            __m512i out = v;
#pragma GCC unroll 3
            for (int c = 0; c < Channels; ++c) {
                const __m512i looked =
                    _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(table[c][0], v, table[c][1]),
                                           _mm512_permutex2var_epi8(table[c][2], v, table[c][3]));
                out = c == 0 ? looked : _mm512_mask_blend_epi8(kLanes[j][c], out, looked);
            }
            _mm512_storeu_si512(to + at, out);
        }
}

bool VbmiActive() {
    return IsaActive(TIsa::Avx512) && CpuHasAvx512Vbmi();
}

#else

// Without the vector targets the plain loops do every byte.
template <int Channels>
void MapGroupsVbmi(const std::uint8_t*, std::uint8_t*, std::size_t, const std::uint8_t* const*) {}
bool VbmiActive() {
    return false;
}

#endif

} // namespace

void MapPixelBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels, const std::uint8_t* mapB,
                   const std::uint8_t* mapG, const std::uint8_t* mapR) {
    std::size_t i = 0;
    if (VbmiActive()) {
        const std::uint8_t* const maps[3] = {mapB, mapG, mapR};
        MapGroupsVbmi<3>(from, to, pixels / 64, maps);
        i = pixels / 64 * 64;
    }
    for (; i < pixels; ++i) {
        to[3 * i] = mapB[from[3 * i]];
        to[3 * i + 1] = mapG[from[3 * i + 1]];
        to[3 * i + 2] = mapR[from[3 * i + 2]];
    }
}

void MapBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, const std::uint8_t* map) {
    std::size_t i = 0;
    if (VbmiActive()) {
        MapGroupsVbmi<1>(from, to, bytes / 64, &map);
        i = bytes / 64 * 64;
    }
    for (; i < bytes; ++i) to[i] = map[from[i]];
}

} // namespace rovidiro
