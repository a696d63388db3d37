#include "engine/blend_modes.h"

#include "engine/fade.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace rovidiro {

namespace {

constexpr std::array<std::string_view, kBlendModes.size()> kNames = {
    "normal",     "multiply",   "screen",     "overlay",    "darken",    "lighten",    "color-dodge",
    "color-burn", "hard-light", "soft-light", "difference", "exclusion", "luminosity", "color",
};

constexpr std::size_t kPairs = 256 * 256;

// round(num / den), halves up, for num >= 0 and den > 0.
constexpr std::int64_t RoundRatio(std::int64_t num, std::int64_t den) {
    return (2 * num + den) / (2 * den);
}

// The hard-light formula with x in the backdrop's place and y in the source's, as 255 * B: overlay
// is the same formula with the two swapped.
std::int64_t HardLight255(std::int64_t x, std::int64_t y) {
    if (2 * y <= 255) return RoundRatio(2 * x * y, 255);
    const std::int64_t k = 2 * y - 255;
    return RoundRatio(255 * x + 255 * k - x * k, 255);
}

// Where the source is above one half and the backdrop above a quarter, soft light is
// a + k (sqrt(255 a) - a) / 255 with k = 2 b - 255: n is its rounding exactly when n - 1/2 <= value,
// which multiplied out is L <= 2 k sqrt(255 a) with the integer L below, and that is decided by
// squaring once L is positive.
bool SoftLightReaches(std::int64_t a, std::int64_t k, std::int64_t n) {
    const std::int64_t lhs = 255 * (2 * n - 1 - 2 * a) + 2 * k * a;
    return lhs <= 0 || lhs * lhs <= 4 * k * k * 255 * a;
}

std::int64_t SoftLight255(std::int64_t a, std::int64_t b) {
    if (2 * b <= 255) return RoundRatio(65025 * a - (255 - 2 * b) * a * (255 - a), 65025);
    const std::int64_t k = 2 * b - 255;
    if (4 * a <= 255) {
        // D(cb) = ((16 cb - 12) cb + 4) cb, times 255^3.
        const std::int64_t d = ((16 * a - 3060) * a + 260100) * a;
        return RoundRatio(255 * 65025 * a + k * (d - 65025 * a), 255 * 65025);
    }
    const double estimate = double(a) + double(k) * (std::sqrt(255.0 * double(a)) - double(a)) / 255.0;
    std::int64_t n = std::int64_t(std::floor(estimate + 0.5));
    while (!SoftLightReaches(a, k, n)) --n;
    while (SoftLightReaches(a, k, n + 1)) ++n;
    return n;
}

std::int64_t Separable255(TBlendMode mode, std::int64_t a, std::int64_t b) {
    switch (mode) {
    case TBlendMode::Multiply: return RoundRatio(a * b, 255);
    case TBlendMode::Screen: return RoundRatio(255 * (a + b) - a * b, 255);
    case TBlendMode::Overlay: return HardLight255(b, a);
    case TBlendMode::Darken: return std::min(a, b);
    case TBlendMode::Lighten: return std::max(a, b);
    case TBlendMode::ColorDodge:
        if (a == 0) return 0;
        if (b == 255) return 255;
        return RoundRatio(std::min(255 * (255 - b), 255 * a), 255 - b);
    case TBlendMode::ColorBurn:
        if (a == 255) return 255;
        if (b == 0) return 0;
        return RoundRatio(255 * b - std::min(255 * b, 255 * (255 - a)), b);
    case TBlendMode::HardLight: return HardLight255(a, b);
    case TBlendMode::SoftLight: return SoftLight255(a, b);
    case TBlendMode::Difference: return a > b ? a - b : b - a;
    case TBlendMode::Exclusion: return RoundRatio(255 * (a + b) - 2 * a * b, 255);
    default: return b;
    }
}

// Every separable mode's blend value for each (backdrop, source) pair, index backdrop * 256 + source;
// built once, as it is the same for every picture.
class TSeparableTables {
  public:
    TSeparableTables() : tables_(kBlendModes.size() * kPairs) {
        for (TBlendMode mode : kBlendModes) {
            if (!IsSeparable(mode)) continue;
            std::uint8_t* table = &tables_[std::size_t(mode) * kPairs];
            for (int a = 0; a < 256; ++a)
                for (int b = 0; b < 256; ++b)
                    table[a * 256 + b] =
                        std::uint8_t(std::clamp<std::int64_t>(Separable255(mode, a, b), 0, 255));
        }
    }
    const std::uint8_t* Table(TBlendMode mode) const { return &tables_[std::size_t(mode) * kPairs]; }

  private:
    std::vector<std::uint8_t> tables_;
};

const TSeparableTables& SeparableTables() {
    static const TSeparableTables tables;
    return tables;
}

// Lum of a pixel times 25500: 0.3 R + 0.59 G + 0.11 B on v / 255.
constexpr int Lum25500(TRGB24 p) {
    return 30 * p.R + 59 * p.G + 11 * p.B;
}

// SetLum(C, lum / 25500) with its ClipColor, rounded to 8 bits, in exact integers. In units of
// 1 / 25500 every coordinate before the clip is the integer 100 v + shift, shift = lum - Lum(C), and
// Lum of the moved colour is lum itself. Unclipped, a coordinate rounds to v + round(shift / 100).
// Clipped, each coordinate times 255 is num / den with den = 100 (lum - n) or 100 (x - lum), shared
// by the three: the channels span at most 25500 (so lum - n and x - lum stay within 51000 and
// 25500, and only one of the two clips can apply), which keeps 2 num + den below 2^32.
TRGB24 SetLum(TRGB24 c, int lum) {
    constexpr int kTop = 25500;
    const int shift = lum - Lum25500(c);
    const int ch[3] = {100 * c.B + shift, 100 * c.G + shift, 100 * c.R + shift};
    const int n = std::min({ch[0], ch[1], ch[2]}), x = std::max({ch[0], ch[1], ch[2]});
    if (n >= 0 && x <= kTop) {
        // floor((shift + 50) / 100), the offset keeping the dividend positive
        const int add = (shift + 50 + kTop) / 100 - 255;
        return {std::uint8_t(c.B + add), std::uint8_t(c.G + add), std::uint8_t(c.R + add)};
    }
    std::uint32_t num[3], den;
    if (n < 0) {
        den = std::uint32_t(100 * (lum - n));
        for (int i = 0; i < 3; ++i) num[i] = std::uint32_t(lum * (ch[i] - n));
    } else {
        den = std::uint32_t(100 * (x - lum));
        for (int i = 0; i < 3; ++i) num[i] = std::uint32_t(lum * (x - lum) + (ch[i] - lum) * (kTop - lum));
    }
    std::uint8_t out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = std::uint8_t(std::min<std::uint32_t>((2 * num[i] + den) / (2 * den), 255));
    return {out[0], out[1], out[2]};
}

TRGB24 NonSeparable(TBlendMode mode, TRGB24 backdrop, TRGB24 source) {
    if (mode == TBlendMode::Luminosity) return SetLum(backdrop, Lum25500(source));
    return SetLum(source, Lum25500(backdrop));
}

using TRowsBody = void (*)(const Bitmap24&, Bitmap24&, TBlendMode, int, const std::uint8_t*, int, int);

void SeparableRows(const Bitmap24& backdrop, Bitmap24& result, TBlendMode, int, const std::uint8_t* table,
                   int y0, int y1) {
    const std::size_t rowBytes = std::size_t(backdrop.Width()) * 3;
    for (int y = y0; y < y1; ++y) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(backdrop.ScanLine(y));
        auto* r = reinterpret_cast<std::uint8_t*>(result.ScanLine(y));
        for (std::size_t i = 0; i < rowBytes; ++i) r[i] = table[std::size_t(s[i]) * 256 + r[i]];
    }
}

// Pixels of a row taken apart into channels, a chunk at a time, so that the arithmetic runs on
// whole vectors.
constexpr int kChunk = 64;
struct TChannelChunk {
    alignas(64) std::int32_t B[kChunk], G[kChunk], R[kChunk];
};

// a or b as c says, without a branch: GCC leaves a loop with a conditional choice that feeds a
// division in doubles unvectorised, as the division might trap.
ROVIDIRO_VECTOR_BODY int Select(bool c, int a, int b) {
    return b ^ ((a ^ b) & -int(c));
}

// A chunk of luminosity (the backdrop's hue and saturation, the source's Lum) or color (the other
// way round) with its fade, written for the compiler to vectorise: every branch of SetLum is
// computed and the clip's selected. The arithmetic is SetLum's above, in int32 (each branch's
// products stay within 2^31 in magnitude: the channels and Lum lie within 25500 of one another),
// then one division in doubles. 2 num + den and 2 den are exact integers below 2^32; a quotient
// that is a whole number comes out of the correctly rounded division exactly, and any other lies
// at least 1 / (2 den) > 1e-8 from one, beyond the division's error (about 256 * 2^-53). So its
// truncation (the quotient is not negative) is the rounding at every vector level, whatever lanes
// or fused operations the compiler picks for integers this small.
template <bool KeepBackdropColour>
ROVIDIRO_VECTOR_BODY void NonSeparableChunk(const TChannelChunk& back, TChannelChunk& src, int pixels,
                                            int opacity) {
    constexpr int kTop = 25500;
    for (int x = 0; x < pixels; ++x) {
        const int bB = back.B[x], bG = back.G[x], bR = back.R[x];
        const int sB = src.B[x], sG = src.G[x], sR = src.R[x];
        const int cB = KeepBackdropColour ? bB : sB, cG = KeepBackdropColour ? bG : sG,
                  cR = KeepBackdropColour ? bR : sR;
        const int lum = KeepBackdropColour ? 30 * sR + 59 * sG + 11 * sB : 30 * bR + 59 * bG + 11 * bB;
        const int shift = lum - (30 * cR + 59 * cG + 11 * cB);
        const int chB = 100 * cB + shift, chG = 100 * cG + shift, chR = 100 * cR + shift;
        const int n = std::min(std::min(chB, chG), chR), m = std::max(std::max(chB, chG), chR);
        const bool low = n < 0;
        const bool high = m > kTop;
        const int denLow = 100 * (lum - n), denHigh = 100 * (m - lum);
        const int den = Select(low, denLow, Select(high, denHigh, 100));
        const double twoDen = 2.0 * double(den);
        const int highBase = lum * (m - lum), highScale = kTop - lum;
        const auto channel = [&](int ch, int b) {
            const int numLow = lum * (ch - n), numHigh = highBase + (ch - lum) * highScale;
            const int num = Select(low, numLow, Select(high, numHigh, ch));
            const int blend = std::min(int((2.0 * double(num) + double(den)) / twoDen), 255);
            return (b * (100 - opacity) + blend * opacity + 50) / 100;
        };
        src.B[x] = channel(chB, bB);
        src.G[x] = channel(chG, bG);
        src.R[x] = channel(chR, bR);
    }
}

void Split(const std::uint8_t* bgr, int pixels, TChannelChunk& out) {
    for (int x = 0; x < pixels; ++x) {
        out.B[x] = bgr[3 * x];
        out.G[x] = bgr[3 * x + 1];
        out.R[x] = bgr[3 * x + 2];
    }
}

void Join(const TChannelChunk& in, int pixels, std::uint8_t* bgr) {
    for (int x = 0; x < pixels; ++x) {
        bgr[3 * x] = std::uint8_t(in.B[x]);
        bgr[3 * x + 1] = std::uint8_t(in.G[x]);
        bgr[3 * x + 2] = std::uint8_t(in.R[x]);
    }
}

void NonSeparableRows(const Bitmap24& backdrop, Bitmap24& result, TBlendMode mode, int opacity,
                      const std::uint8_t*, int y0, int y1) {
    TChannelChunk back, src;
    for (int y = y0; y < y1; ++y) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(backdrop.ScanLine(y));
        auto* r = reinterpret_cast<std::uint8_t*>(result.ScanLine(y));
        for (int x0 = 0; x0 < backdrop.Width(); x0 += kChunk) {
            const int pixels = std::min(kChunk, backdrop.Width() - x0);
            Split(b + 3 * x0, pixels, back);
            Split(r + 3 * x0, pixels, src);
            if (mode == TBlendMode::Luminosity)
                Dispatched<NonSeparableChunk<true>, TIsa::Avx512>(back, src, pixels, opacity);
            else
                Dispatched<NonSeparableChunk<false>, TIsa::Avx512>(back, src, pixels, opacity);
            Join(src, pixels, r + 3 * x0);
        }
    }
}

int BlendThreads(int threads, const Bitmap24& picture) {
    if (threads <= 0) threads = int(std::thread::hardware_concurrency());
    // A band smaller than this costs more to start than it saves.
    constexpr std::int64_t kMinBandPixels = 1 << 16;
    const std::int64_t pixels = std::int64_t(picture.Width()) * picture.Height();
    const int useful = int(std::max<std::int64_t>(1, pixels / kMinBandPixels));
    return std::clamp(std::min(threads, useful), 1,
                      std::min(kMaxBlendThreads, std::max(1, picture.Height())));
}

// Bands of rows, one per thread; the calling thread takes the first. A thread the system refuses
// leaves its band to the calling thread, which gives the same bytes.
void RunBands(TRowsBody body, const Bitmap24& backdrop, Bitmap24& result, TBlendMode mode, int opacity,
              const std::uint8_t* table, int threads) {
    const int height = backdrop.Height();
    const auto bandStart = [&](int i) { return int(std::int64_t(height) * i / threads); };
    // Reserved before any thread starts, so that no allocation can fail with threads running.
    std::vector<std::thread> workers;
    std::vector<int> refused;
    workers.reserve(std::size_t(threads));
    refused.reserve(std::size_t(threads));
    for (int i = 1; i < threads; ++i) {
        try {
            workers.emplace_back(body, std::cref(backdrop), std::ref(result), mode, opacity, table,
                                 bandStart(i), bandStart(i + 1));
        } catch (const std::exception&) { // a thread or its state refused: system_error, bad_alloc
            refused.push_back(i);
        }
    }
    body(backdrop, result, mode, opacity, table, 0, bandStart(1));
    for (int i : refused) body(backdrop, result, mode, opacity, table, bandStart(i), bandStart(i + 1));
    for (std::thread& t : workers) t.join();
}

} // namespace

std::string_view BlendModeName(TBlendMode mode) {
    const auto i = std::size_t(mode);
    return i < kNames.size() ? kNames[i] : std::string_view("normal");
}

std::optional<TBlendMode> ParseBlendMode(std::string_view name) {
    for (TBlendMode mode : kBlendModes)
        if (kNames[std::size_t(mode)] == name) return mode;
    return std::nullopt;
}

std::string BlendModeNames() {
    std::string out;
    for (std::string_view name : kNames) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::uint8_t BlendChannel(TBlendMode mode, std::uint8_t backdrop, std::uint8_t source) {
    if (!IsSeparable(mode)) return source;
    return SeparableTables().Table(mode)[std::size_t(backdrop) * 256 + source];
}

TRGB24 BlendPixel(TBlendMode mode, TRGB24 backdrop, TRGB24 source) {
    if (!IsSeparable(mode)) return NonSeparable(mode, backdrop, source);
    return {BlendChannel(mode, backdrop.B, source.B), BlendChannel(mode, backdrop.G, source.G),
            BlendChannel(mode, backdrop.R, source.R)};
}

void BlendInto(const Bitmap24& backdrop, Bitmap24& result, TBlendMode mode, int opacity, int threads) {
    if (backdrop.Width() != result.Width() || backdrop.Height() != result.Height())
        throw std::invalid_argument("blend: the result and its backdrop differ in size");
    opacity = std::clamp(opacity, 0, kFullOpacity);
    if (mode == TBlendMode::Normal || backdrop.IsEmpty()) {
        FadeInto(backdrop, result, opacity);
        return;
    }
    threads = BlendThreads(threads, backdrop);
    if (!IsSeparable(mode)) {
        RunBands(NonSeparableRows, backdrop, result, mode, opacity, nullptr, threads);
        return;
    }
    // The fade folded into the blend's table: one lookup per byte.
    const std::uint8_t* blend = SeparableTables().Table(mode);
    std::vector<std::uint8_t> faded(kPairs);
    for (std::size_t a = 0; a < 256; ++a)
        for (std::size_t b = 0; b < 256; ++b)
            faded[a * 256 + b] = FadeChannel(std::uint8_t(a), blend[a * 256 + b], opacity);
    RunBands(SeparableRows, backdrop, result, mode, opacity, faded.data(), threads);
}

} // namespace rovidiro
