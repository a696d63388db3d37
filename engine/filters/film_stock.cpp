// Film stock: the luma goes through a power curve set by the film speed and is then stretched by the
// luma range of the whole picture; the chroma passes through unchanged.
#include "engine/filters/film_stock_pixels.h"

#include "engine/catalogue.h"
#include "engine/color_tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace rovidiro {

namespace {

// The plain path reads the colour tables as the conversions do.
inline TRGB24 FilmStockPixel(TRGB24 p, const std::int32_t* newLuma) {
    TYCrCb t;
    RGBToYCbCr(t, PackPixel(p));
    t.Y = std::uint8_t(newLuma[t.Y]);
    TRGB24 q;
    YCbCrToRGB(q, t);
    return q;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The vector path works the conversions out instead of reading the tables. With S_Y, S_Cb and S_Cr
// the sums of the table entries for (R, G, B):
//   Y = S_Y >> 16 = (19595 R + 38470 G + 7471 B + 32768) >> 16,
//   cb = Cb - 128 = (S_Cb - 128 * 65536) >> 16 = (-11059 R - 21709 G + 32768 B + 32767) >> 16, and
//   cr = Cr - 128 = (32768 R - 27439 G - 5329 B + 32767) >> 16 (S_Cb and S_Cr lie in
//   65535..16777215, so the byte that holds them loses nothing); the back conversion adds to the new
//   luma CrR = (91881 cr + 32768) >> 16, (CbG + CrG) >> 16 = (-22554 cb - 46802 cr + 32768) >> 16
//   and CbB = (116130 cb + 32768) >> 16, and those sums lie in -227..480, inside the clamping table.
// The tests compare every entry of every table the conversions read with these formulas.

// Two 16-bit factors for _mm256_madd_epi16: lo multiplies the low half of each 32-bit lane.
constexpr int MaddPair(int lo, int hi) {
    return int((std::uint32_t(std::uint16_t(hi)) << 16) | std::uint16_t(lo));
}

// Eight pixels (24 bytes) with pixels 0-3 in the low 12 bytes of the low lane and 4-7 in the high.
[[gnu::target("avx2")]] inline __m256i LoadEight(const std::uint8_t* p) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
}

// The luma, and the sums for cb and cr (each in the high 16 bits, as a signed value), of eight
// pixels in 32-bit lanes. Every factor of the luma and chroma sums is split over two of the pairs
// (R, G), (G, B) and (B, R) so that each half fits a signed 16-bit factor; the sums are exact.
struct TEightYCbCr {
    __m256i y, cb, cr;
};
[[gnu::target("avx2")]] inline TEightYCbCr EightYCbCr(__m256i v) {
    const __m256i rg =
        _mm256_shuffle_epi8(v, _mm256_setr_epi8(2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1, 2,
                                                -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1));
    const __m256i gb =
        _mm256_shuffle_epi8(v, _mm256_setr_epi8(1, -1, 0, -1, 4, -1, 3, -1, 7, -1, 6, -1, 10, -1, 9, -1, 1,
                                                -1, 0, -1, 4, -1, 3, -1, 7, -1, 6, -1, 10, -1, 9, -1));
    const __m256i br =
        _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, -1, 2, -1, 3, -1, 5, -1, 6, -1, 8, -1, 9, -1, 11, -1, 0,
                                                -1, 2, -1, 3, -1, 5, -1, 6, -1, 8, -1, 9, -1, 11, -1));
    const __m256i sy = _mm256_add_epi32(_mm256_madd_epi16(rg, _mm256_set1_epi32(MaddPair(19595, 19235))),
                                        _mm256_madd_epi16(gb, _mm256_set1_epi32(MaddPair(19235, 7471))));
    const __m256i scb = _mm256_add_epi32(_mm256_madd_epi16(gb, _mm256_set1_epi32(MaddPair(-21709, 16384))),
                                         _mm256_madd_epi16(br, _mm256_set1_epi32(MaddPair(16384, -11059))));
    const __m256i scr = _mm256_add_epi32(_mm256_madd_epi16(rg, _mm256_set1_epi32(MaddPair(16384, -27439))),
                                         _mm256_madd_epi16(br, _mm256_set1_epi32(MaddPair(-5329, 16384))));
    return {_mm256_srli_epi32(_mm256_add_epi32(sy, _mm256_set1_epi32(32768)), 16),
            _mm256_add_epi32(scb, _mm256_set1_epi32(32767)), _mm256_add_epi32(scr, _mm256_set1_epi32(32767))};
}

// Sixteen pixels per step, the chroma and the new luma in 16-bit lanes. Lane order after the packs:
// pixels 0-3, 8-11 in the low 128 bits and 4-7, 12-15 in the high; the stores undo it.
//   CbB = (116130 cb + 32768) >> 16 = cb + ((2 * 25297 cb + 32768) >> 16) = cb + mulhrs(cb, 25297);
//   CrR = cr + ((26345 cr + 32768) >> 16) = cr + mulhrs(cr, 13172) for cr = -128..127: the sum
//     26344 cr + 32768 lies |cr| from 26345 cr + 32768, and for none of these 256 values does that
//     cross a multiple of 65536 (the tests check each);
//   (-22554 cb - 46802 cr + 32768) >> 16 = ((-22554 cb + 18734 cr + 32768) >> 16) - cr.
// Returns how many pixels were done; it reads and writes up to 4 bytes past the pixels it finishes.
[[gnu::target("avx2")]] int FilmStockRowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width,
                                             const std::int32_t* newLuma) {
    const __m256i toTriplets = _mm256_setr_epi8(0, 8, 4, 1, 9, 5, 2, 10, 6, 3, 11, 7, -1, -1, -1, -1, 0, 8, 4,
                                                1, 9, 5, 2, 10, 6, 3, 11, 7, -1, -1, -1, -1);
    int x = 0;
    for (; 3 * (x + 16) + 4 <= 3 * width; x += 16) {
        const std::uint8_t* s = src + 3 * std::size_t(x);
        const TEightYCbCr a = EightYCbCr(LoadEight(s)), b = EightYCbCr(LoadEight(s + 24));
        const __m256i luma = _mm256_packs_epi32(_mm256_i32gather_epi32(newLuma, a.y, 4),
                                                _mm256_i32gather_epi32(newLuma, b.y, 4));
        const __m256i cb = _mm256_packs_epi32(_mm256_srai_epi32(a.cb, 16), _mm256_srai_epi32(b.cb, 16));
        const __m256i cr = _mm256_packs_epi32(_mm256_srai_epi32(a.cr, 16), _mm256_srai_epi32(b.cr, 16));

        const __m256i dB = _mm256_add_epi16(cb, _mm256_mulhrs_epi16(cb, _mm256_set1_epi16(25297)));
        const __m256i dR = _mm256_add_epi16(cr, _mm256_mulhrs_epi16(cr, _mm256_set1_epi16(13172)));
        const __m256i gFactors = _mm256_set1_epi32(MaddPair(-22554, 18734)), half = _mm256_set1_epi32(32768);
        const __m256i gLo = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(cb, cr), gFactors), half), 16);
        const __m256i gHi = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(cb, cr), gFactors), half), 16);
        const __m256i dG = _mm256_sub_epi16(_mm256_packs_epi32(gLo, gHi), cr);

        // The sums lie in -227..480; the unsigned saturation of the packs is the clamping table.
        const __m256i red = _mm256_add_epi16(luma, dR);
        const __m256i bg = _mm256_packus_epi16(_mm256_add_epi16(luma, dB), _mm256_add_epi16(luma, dG));
        const __m256i rr = _mm256_packus_epi16(red, red);
        // Per 128 bits: bg = B(0-3) B(8-11) G(0-3) G(8-11), rr = R(0-3) R(8-11) R(0-3) R(8-11).
        const __m256i p1 = _mm256_unpacklo_epi32(bg, rr), p2 = _mm256_unpackhi_epi32(bg, rr);
        const __m256i first = _mm256_shuffle_epi8(_mm256_unpacklo_epi64(p1, p2), toTriplets);
        const __m256i second = _mm256_shuffle_epi8(_mm256_unpackhi_epi64(p1, p2), toTriplets);
        std::uint8_t* d = dst + 3 * std::size_t(x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_extracti128_si256(first, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_castsi256_si128(second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 36), _mm256_extracti128_si256(second, 1));
    }
    return x;
}

// GCC 12's AVX-512 intrinsics start from undefined registers, which its warnings take for reads of
// uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ROVIDIRO_AVX512 [[gnu::target("avx512f,avx512bw")]]

// The AVX-512 path runs the same steps on four 128-bit lanes at once: the byte shuffles, packs and
// unpacks act on each lane as the AVX2 ones do, so every lane holds four pixels where the AVX2 path
// holds them in two.
ROVIDIRO_AVX512 inline __m512i Lanes(__m128i lane) {
    return _mm512_broadcast_i32x4(lane);
}

// Sixteen pixels (48 bytes, starting `first` 32-bit words into v), four to each lane's low 12 bytes.
ROVIDIRO_AVX512 inline __m512i Spread16(__m512i v, int first) {
    const __m512i words = _mm512_add_epi32(
        _mm512_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11), _mm512_set1_epi32(first));
    return _mm512_permutexvar_epi32(words, v);
}

struct TSixteenYCbCr {
    __m512i y, cb, cr;
};
ROVIDIRO_AVX512 inline TSixteenYCbCr SixteenYCbCr(__m512i v) {
    const __m512i rg = _mm512_shuffle_epi8(
        v, Lanes(_mm_setr_epi8(2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1)));
    const __m512i gb =
        _mm512_shuffle_epi8(v, Lanes(_mm_setr_epi8(1, -1, 0, -1, 4, -1, 3, -1, 7, -1, 6, -1, 10, -1, 9, -1)));
    const __m512i br =
        _mm512_shuffle_epi8(v, Lanes(_mm_setr_epi8(0, -1, 2, -1, 3, -1, 5, -1, 6, -1, 8, -1, 9, -1, 11, -1)));
    const __m512i sy = _mm512_add_epi32(_mm512_madd_epi16(rg, _mm512_set1_epi32(MaddPair(19595, 19235))),
                                        _mm512_madd_epi16(gb, _mm512_set1_epi32(MaddPair(19235, 7471))));
    const __m512i scb = _mm512_add_epi32(_mm512_madd_epi16(gb, _mm512_set1_epi32(MaddPair(-21709, 16384))),
                                         _mm512_madd_epi16(br, _mm512_set1_epi32(MaddPair(16384, -11059))));
    const __m512i scr = _mm512_add_epi32(_mm512_madd_epi16(rg, _mm512_set1_epi32(MaddPair(16384, -27439))),
                                         _mm512_madd_epi16(br, _mm512_set1_epi32(MaddPair(-5329, 16384))));
    return {_mm512_srli_epi32(_mm512_add_epi32(sy, _mm512_set1_epi32(32768)), 16),
            _mm512_add_epi32(scb, _mm512_set1_epi32(32767)), _mm512_add_epi32(scr, _mm512_set1_epi32(32767))};
}

// Thirty-two pixels: a holds pixels 0-15, b 16-31, and luma their new lumas in 16-bit lanes in the
// order of _mm512_packs_epi32(a, b) (per lane four pixels of a, then four of b). The colour steps are
// those of FilmStockRowAvx2; writes exactly the 96 bytes of the pixels.
ROVIDIRO_AVX512 inline void Finish32(const TSixteenYCbCr& a, const TSixteenYCbCr& b, __m512i luma,
                                     std::uint8_t* d) {
    const __m512i cb = _mm512_packs_epi32(_mm512_srai_epi32(a.cb, 16), _mm512_srai_epi32(b.cb, 16));
    const __m512i cr = _mm512_packs_epi32(_mm512_srai_epi32(a.cr, 16), _mm512_srai_epi32(b.cr, 16));

    const __m512i dB = _mm512_add_epi16(cb, _mm512_mulhrs_epi16(cb, _mm512_set1_epi16(25297)));
    const __m512i dR = _mm512_add_epi16(cr, _mm512_mulhrs_epi16(cr, _mm512_set1_epi16(13172)));
    const __m512i gFactors = _mm512_set1_epi32(MaddPair(-22554, 18734)), half = _mm512_set1_epi32(32768);
    const __m512i gLo = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(cb, cr), gFactors), half), 16);
    const __m512i gHi = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(cb, cr), gFactors), half), 16);
    const __m512i dG = _mm512_sub_epi16(_mm512_packs_epi32(gLo, gHi), cr);

    const __m512i red = _mm512_add_epi16(luma, dR);
    const __m512i bg = _mm512_packus_epi16(_mm512_add_epi16(luma, dB), _mm512_add_epi16(luma, dG));
    const __m512i rr = _mm512_packus_epi16(red, red);
    const __m512i p1 = _mm512_unpacklo_epi32(bg, rr), p2 = _mm512_unpackhi_epi32(bg, rr);
    const __m512i toTriplets = Lanes(_mm_setr_epi8(0, 8, 4, 1, 9, 5, 2, 10, 6, 3, 11, 7, -1, -1, -1, -1));
    // Lane k of first holds pixels 4k..4k+3, of second 16+4k..; the permute closes the gaps.
    const __m512i pack = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
    const __m512i first =
        _mm512_permutexvar_epi32(pack, _mm512_shuffle_epi8(_mm512_unpacklo_epi64(p1, p2), toTriplets));
    const __m512i second =
        _mm512_permutexvar_epi32(pack, _mm512_shuffle_epi8(_mm512_unpackhi_epi64(p1, p2), toTriplets));
    _mm512_mask_storeu_epi32(d, 0x0fff, first);
    _mm512_mask_storeu_epi32(d + 48, 0x0fff, second);
}

// Thirty-two pixels per step with the new lumas gathered. Returns how many pixels were done; it reads
// and writes nothing past them. (Byte permutes of the table packed to bytes measured no faster than
// the gathers on a processor with VBMI, so the one path serves every AVX-512 processor.)
ROVIDIRO_AVX512 int FilmStockRowAvx512(const std::uint8_t* src, std::uint8_t* dst, int width,
                                       const std::int32_t* newLuma) {
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const std::uint8_t* s = src + 3 * std::size_t(x);
        const TSixteenYCbCr a = SixteenYCbCr(Spread16(_mm512_loadu_si512(s), 0));
        const TSixteenYCbCr b = SixteenYCbCr(Spread16(_mm512_loadu_si512(s + 32), 4));
        const __m512i luma = _mm512_packs_epi32(_mm512_i32gather_epi32(a.y, newLuma, 4),
                                                _mm512_i32gather_epi32(b.y, newLuma, 4));
        Finish32(a, b, luma, dst + 3 * std::size_t(x));
    }
    return x;
}

#undef ROVIDIRO_AVX512
#pragma GCC diagnostic pop
#endif

// Entry i of the power curve, 255 (i / 255)^f held in single precision, taken in extended precision.
// For i >= 1 and an exponent f of 0.3..3 (`quick`) it is first taken in double: the rounding
// of i / 255 to double moves the power by at most f 2^-53 relative to it, the power and the product
// by 255 err by less than an ulp each, so the double curve lies within 2^-49 of the extended one and
// both round to the same float, unless the double curve lies within 2^-48 of a midpoint between two
// floats. Only there the extended power is needed.
float CurveEntry(int i, float f, bool quick) {
    if (quick) {
        const double curve = 255 * std::pow(double(i) / 255, double(f));
        const float c = float(curve);
        const double margin = std::ldexp(curve, -48);
        const double below = (double(c) + double(std::nextafter(c, 0.0f))) / 2;
        const double above =
            (double(c) + double(std::nextafter(c, std::numeric_limits<float>::infinity()))) / 2;
        if (curve - below > margin && above - curve > margin) return c;
    }
    return float(255 * std::pow(static_cast<long double>(i) / 255, static_cast<long double>(f)));
}

} // namespace

void FilmStockRow(const TRGB24* src, TRGB24* dst, int width, const TFilmStockLuma& newLuma, TIsa road) {
    int x = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    const auto* from = reinterpret_cast<const std::uint8_t*>(src);
    auto* to = reinterpret_cast<std::uint8_t*>(dst);
    if (road >= TIsa::Avx512) x = FilmStockRowAvx512(from, to, width, newLuma.Entry);
    if (road >= TIsa::Avx2)
        x += FilmStockRowAvx2(from + 3 * std::size_t(x), to + 3 * std::size_t(x), width - x, newLuma.Entry);
#else
    (void)road;
#endif
    for (; x < width; ++x) dst[x] = FilmStockPixel(src[x], newLuma.Entry);
}

void GfxFilmStock(const TGfxBlockView& view, TGfxScratch& scratch, const Bitmap24& src, int iso) {
    // Computed from a long double so that no ISO value can overflow the subtraction.
    const float e = float((static_cast<long double>(iso) - 32) / 1568);
    const float f = float((3 * static_cast<long double>(e) + 0.3L) - 0.3L * static_cast<long double>(e));

    if (view.Statistics) {
        view.Statistics->LumaRange(view.SRow, src, scratch.n1, scratch.n2);
    } else if (!scratch.LumaRangeGathered) {
        GatherLumaRange(view.SRow, src.Width(), src.Height(), scratch.n1, scratch.n2);
        scratch.LumaRangeGathered = true;
    }

    const int lo = scratch.n1;
    const float r = float(scratch.n2 - lo + 1);
    const float s = float(255.0L / r);

    // The new luma depends on the old one alone, so the curve and the stretch fold into one table.
    const bool quick = f >= 0.3f && f <= 3.0f;
    TFilmStockLuma newLuma;
    for (int i = 0; i < 256; ++i) {
        // 0 stays 0 even for an exponent of 0 or below (outside the control's range).
        const float curve = i == 0 ? 0.0f : CurveEntry(i, f, quick);
        const long double v = std::trunc((static_cast<long double>(curve) - lo) * s + 0.5L);
        newLuma.Entry[i] = !(v > 0) ? 0 : (v > 255 ? 255 : int(v));
    }

    const int width = view.eX - view.sX + 1;
    const TIsa road = ActiveIsa();
    for (int y = view.sY; y <= view.eY; ++y)
        FilmStockRow(view.SRow[std::size_t(y)] + view.sX, view.DRow[std::size_t(y - view.sY)], width, newLuma,
                     road);
}

} // namespace rovidiro
