#include "engine/filters/byte_tables.h"

#include "engine/filters/vector_dispatch.h"

#ifdef ROVIDIRO_HAS_VECTOR_TARGETS
#include <immintrin.h>
#endif

namespace rovidiro {

namespace {

#ifdef ROVIDIRO_HAS_VECTOR_TARGETS

#define ROVIDIRO_VBMI [[gnu::target("avx512f,avx512bw,avx512vbmi")]]

// A table of 256 bytes in four registers. A byte permute across two registers looks up 128 entries
// by the low seven bits of each index; the top bit chooses between the two halves.
struct TTable512 {
    __m512i q0, q1, q2, q3;

    ROVIDIRO_VBMI explicit TTable512(const std::uint8_t* map)
        : q0(_mm512_loadu_si512(map)), q1(_mm512_loadu_si512(map + 64)), q2(_mm512_loadu_si512(map + 128)),
          q3(_mm512_loadu_si512(map + 192)) {}

    ROVIDIRO_VBMI __m512i Look(__m512i index) const {
        const __m512i low = _mm512_permutex2var_epi8(q0, index, q1);
        const __m512i high = _mm512_permutex2var_epi8(q2, index, q3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
    }
};

// The lanes of the 64-byte vector that starts `offset` bytes into a run of triples and hold the
// channel `channel` (0 B, 1 G, 2 R).
constexpr __mmask64 ChannelLanes(int offset, int channel) {
    __mmask64 m = 0;
    for (int i = 0; i < 64; ++i)
        if ((offset + i) % 3 == channel) m |= __mmask64(1) << i;
    return m;
}

// 64 pixels (three vectors) at a time; the remainder goes to the plain loop.
ROVIDIRO_VBMI std::size_t MapPixelBytesVbmi(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels,
                                            const std::uint8_t* mapB, const std::uint8_t* mapG,
                                            const std::uint8_t* mapR) {
    const TTable512 b(mapB), g(mapG), r(mapR);
    constexpr __mmask64 kG[3] = {ChannelLanes(0, 1), ChannelLanes(64, 1), ChannelLanes(128, 1)};
    constexpr __mmask64 kR[3] = {ChannelLanes(0, 2), ChannelLanes(64, 2), ChannelLanes(128, 2)};
    std::size_t done = 0;
    for (; done + 64 <= pixels; done += 64) {
        for (int j = 0; j < 3; ++j) {
            const std::size_t at = 3 * done + 64 * std::size_t(j);
            const __m512i v = _mm512_loadu_si512(from + at);
            __m512i out = _mm512_mask_blend_epi8(kG[j], b.Look(v), g.Look(v));
            out = _mm512_mask_blend_epi8(kR[j], out, r.Look(v));
            _mm512_storeu_si512(to + at, out);
        }
    }
    return done;
}

ROVIDIRO_VBMI std::size_t MapBytesVbmi(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes,
                                       const std::uint8_t* map) {
    const TTable512 table(map);
    std::size_t done = 0;
    for (; done + 64 <= bytes; done += 64)
        _mm512_storeu_si512(to + done, table.Look(_mm512_loadu_si512(from + done)));
    return done;
}

#undef ROVIDIRO_VBMI

bool VbmiActive() {
    return IsaActive(TIsa::Avx512) && CpuHasAvx512Vbmi();
}

#endif

} // namespace

void MapPixelBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels, const std::uint8_t* mapB,
                   const std::uint8_t* mapG, const std::uint8_t* mapR) {
    std::size_t i = 0;
#ifdef ROVIDIRO_HAS_VECTOR_TARGETS
    if (VbmiActive()) i = MapPixelBytesVbmi(from, to, pixels, mapB, mapG, mapR);
#endif
    for (; i < pixels; ++i) {
        to[3 * i] = mapB[from[3 * i]];
        to[3 * i + 1] = mapG[from[3 * i + 1]];
        to[3 * i + 2] = mapR[from[3 * i + 2]];
    }
}

void MapBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, const std::uint8_t* map) {
    std::size_t i = 0;
#ifdef ROVIDIRO_HAS_VECTOR_TARGETS
    if (VbmiActive()) i = MapBytesVbmi(from, to, bytes, map);
#endif
    for (; i < bytes; ++i) to[i] = map[from[i]];
}

} // namespace rovidiro
