// Film stock: worked numbers, a plain per-pixel reading, its invariants; the per-pixel step against
// the colour tables for every colour on every vector level; the whole-picture statistics of film stock and
// histogram equalisation under live switches between the two; and the tiny pictures and range ends of all
// three tonal effects.
#include "engine/color_tables.h"
#include "engine/filters/film_stock_pixels.h"
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kShadowHighlights = EffectId("ShadowHighlights"), kFilmStock = EffectId("FilmStock"),
              kHistogramEqualize = EffectId("HistogramEqualize");

TGfxValues FilmStock(int iso) {
    TGfxValues v = Defaults(kFilmStock);
    v.GfxInt[0] = iso;
    return v;
}

TGfxValues HistogramEqualize(int strength) {
    TGfxValues v = Defaults(kHistogramEqualize);
    v.GfxInt[0] = strength;
    return v;
}

TRGB24 Rgb(int r, int g, int b) {
    return {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)};
}

int Clamp(long v) {
    return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}

// ---- A plain reading: the fixed-point YCbCr formulas written out, the curve evaluated per pixel.

int Luma(const TRGB24& p) {
    return (19595 * p.R + 38470 * p.G + 7471 * p.B + 32768) >> 16;
}

float ExponentOf(int iso) {
    const float e = float((iso - 32) / 1568.0L);
    return float((3 * (long double)e + 0.3L) - 0.3L * (long double)e);
}

Bitmap24 FilmStockReading(const Bitmap24& src, int iso) {
    int lo = 255, hi = 0;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            lo = std::min(lo, Luma(src.Pixel(x, y)));
            hi = std::max(hi, Luma(src.Pixel(x, y)));
        }
    const float f = ExponentOf(iso);
    const float s = float(255 / (long double)float(hi - lo + 1));
    Bitmap24 out = src;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const TRGB24 p = src.Pixel(x, y);
            const int Y = Luma(p);
            const int Cb = (-11059 * p.R - 21709 * p.G + 32768 * p.B + 8421375) >> 16;
            const int Cr = (32768 * p.R - 27439 * p.G - 5329 * p.B + 8421375) >> 16;
            const float curve = float(255 * std::pow(Y / 255.0L, (long double)f));
            const int Y2 = Clamp(long(std::trunc(((long double)curve - lo) * s + 0.5L)));
            const int cr = Cr - 128, cb = Cb - 128;
            out.Pixel(x, y) = Rgb(Clamp(Y2 + ((91881 * cr + 32768) >> 16)),
                                  Clamp(Y2 + ((-22554 * cb + 32768 - 46802 * cr) >> 16)),
                                  Clamp(Y2 + ((116130 * cb + 32768) >> 16)));
        }
    return out;
}

Bitmap24 GreyRamp() {
    Bitmap24 b(256, 1);
    for (int i = 0; i < 256; ++i) b.Pixel(i, 0) = Rgb(i, i, i);
    return b;
}

} // namespace

// ---------------------------------------------------------------- film stock

TEST(FilmStock, ExponentFollowsTheFilmSpeed) {
    EXPECT_EQ(ExponentOf(32), 0.3f);
    EXPECT_EQ(ExponentOf(1600), 3.0f);
    EXPECT_NEAR(ExponentOf(640), 1.3469, 1e-4);

    // A grey ramp spans the luma range 0..255, so lo = 0, r = 256 and the grey stays grey with
    // the luma truncated(curve * 255 / 256 + 0.5).
    const Bitmap24 ramp = GreyRamp();
    for (int iso : {32, 640, 1600}) {
        const float exponent = iso == 32 ? 0.3f : (iso == 1600 ? 3.0f : 1.3469f);
        const Bitmap24 out = RenderOneBlock(ramp, FilmStock(iso));
        for (int i = 0; i < 256; ++i) {
            const TRGB24 q = out.Pixel(i, 0);
            ASSERT_TRUE(q.R == q.G && q.G == q.B) << iso << " at " << i;
            const float curve = float(255 * std::pow(i / 255.0L, (long double)exponent));
            const long double expected = std::trunc(curve * 255.0L / 256 + 0.5L);
            if (iso == 640) // the exponent is known here to four decimals only
                ASSERT_NEAR(q.G, expected, 1.0L) << iso << " at " << i;
            else
                ASSERT_EQ(q.G, expected) << iso << " at " << i;
        }
        EXPECT_EQ(out.Pixel(0, 0).G, 0);
        EXPECT_EQ(out.Pixel(255, 0).G, 254); // 255 * 255 / 256 + 0.5
    }
}

TEST(FilmStock, SingleColourPictures) {
    // r = 1 and s = 255: the luma goes to 0 where the curve lies below it and to 255 where it lies
    // at least a level above; the chroma is kept.
    struct Case {
        TRGB24 colour;
        int iso;
        int luma;
    };
    const Case cases[] = {
        {Rgb(0, 0, 0), 32, 0},         {Rgb(0, 0, 0), 1600, 0},       {Rgb(255, 255, 255), 32, 0},
        {Rgb(255, 255, 255), 1600, 0}, {Rgb(128, 128, 128), 32, 255}, {Rgb(128, 128, 128), 1600, 0},
        {Rgb(200, 100, 50), 32, 255},  {Rgb(200, 100, 50), 1600, 0},
    };
    for (const Case& c : cases) {
        const Bitmap24 src = FlatPicture(7, 5, c.colour);
        const Bitmap24 out = RenderWithScheduler(src, FilmStock(c.iso), 4).picture;
        TYCrCb in;
        RGBToYCbCr(in, PackPixel(c.colour));
        TRGB24 expected;
        YCbCrToRGB(expected, {std::uint8_t(c.luma), in.Cr, in.Cb});
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const TRGB24 q = out.Pixel(x, y);
                ASSERT_TRUE(q.R == expected.R && q.G == expected.G && q.B == expected.B)
                    << int(c.colour.R) << "," << int(c.colour.G) << "," << int(c.colour.B) << " iso "
                    << c.iso;
            }
    }
}

TEST(FilmStock, MatchesAPlainReading) {
    Bitmap24 narrow(30, 20); // luma about 100..200: dark curved lumas fall below lo and clamp to 0
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) narrow.Pixel(x, y) = Rgb(100 + 3 * x, 100 + 5 * y, 150 - x);
    const Bitmap24 pictures[] = {TestPicture(43, 31, 4), TestPicture(1, 23, 8), narrow, GreyRamp()};
    for (const Bitmap24& src : pictures)
        for (int iso : {32, 33, 100, 640, 999, 1599, 1600})
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, FilmStock(iso)), FilmStockReading(src, iso)), "")
                << iso;
}

TEST(FilmStock, LumaRangeReachedEarlyOrLate) {
    // Black and white in row 0 complete the range at once; black in row 0 with white only in the
    // last row must not end the search early.
    Bitmap24 early = TestPicture(37, 29, 10), late = early;
    early.Pixel(3, 0) = late.Pixel(3, 0) = Rgb(0, 0, 0);
    early.Pixel(30, 0) = late.Pixel(30, 28) = Rgb(255, 255, 255);
    for (const Bitmap24* src : {&early, &late})
        for (int iso : {32, 640, 1600}) {
            const Bitmap24 expected = FilmStockReading(*src, iso);
            EXPECT_EQ(FirstDifference(RenderOneBlock(*src, FilmStock(iso)), expected), "") << iso;
            EXPECT_EQ(FirstDifference(RenderWithScheduler(*src, FilmStock(iso), 8).picture, expected), "")
                << iso;
        }
}

TEST(FilmStock, SameResultForAnyThreadCountAndLayout) {
    const Bitmap24 src = TestPicture(77, 53, 6);
    for (int iso : {32, 640, 1600}) {
        const Bitmap24 one = RenderWithScheduler(src, FilmStock(iso), 1).picture;
        EXPECT_EQ(FirstDifference(RenderWithScheduler(src, FilmStock(iso), 8).picture, one), "");
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, FilmStock(iso), GridLayout(77, 53, 4, 3)), one), "");
        EXPECT_EQ(FirstDifference(one, FilmStockReading(src, iso)), "");
    }
}

// ---------------------------------------------------------------- the per-pixel step

namespace {

// The per-pixel step as the colour tables give it.
TRGB24 ThroughTheTables(TRGB24 p, const TFilmStockLuma& newLuma) {
    TYCrCb t;
    RGBToYCbCr(t, PackPixel(p));
    t.Y = std::uint8_t(newLuma.Entry[t.Y]);
    TRGB24 q;
    YCbCrToRGB(q, t);
    return q;
}

// Luma tables that reach both ends of the clamping: identity, inverted, all black, all white,
// random, and a steep step.
std::vector<TFilmStockLuma> LumaTables() {
    std::vector<TFilmStockLuma> tables(6);
    std::mt19937 random(20);
    for (int i = 0; i < 256; ++i) {
        tables[0].Entry[i] = i;
        tables[1].Entry[i] = 255 - i;
        tables[2].Entry[i] = 0;
        tables[3].Entry[i] = 255;
        tables[4].Entry[i] = int(random() % 256);
        tables[5].Entry[i] = i < 128 ? 0 : 255;
    }
    return tables;
}

bool SamePixel(TRGB24 a, TRGB24 b) {
    return a.R == b.R && a.G == b.G && a.B == b.B;
}

} // namespace

TEST(FilmStockPixels, ArithmeticReproducesEveryTableEntry) {
    // The per-pixel step works the conversions out instead of reading the tables; each entry they
    // would read must be what the arithmetic gives.
    const ColorTables& t = gColorTables;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(t.RY[i], 19595 * i) << i;
        ASSERT_EQ(t.GY[i], 38470 * i) << i;
        ASSERT_EQ(t.BY[i], 7471 * i + 32768) << i;
        ASSERT_EQ(t.RCb[i], -11059 * i) << i;
        ASSERT_EQ(t.GCb[i], -21709 * i) << i;
        ASSERT_EQ(t.BCb[i], 32768 * i + 8421375) << i;
        ASSERT_EQ(t.GCr[i], -27439 * i) << i;
        ASSERT_EQ(t.BCr[i], -5329 * i) << i;
        const int c = i - 128;
        ASSERT_EQ(t.CrR[i], (91881 * c + 32768) >> 16) << i;
        ASSERT_EQ(t.CbB[i], (116130 * c + 32768) >> 16) << i;
        // The vector path's 16-bit forms: mulhrs(c, k) = (2 k c + 32768) >> 16.
        ASSERT_EQ(t.CrR[i], c + ((2 * 13172 * c + 32768) >> 16)) << i;
        ASSERT_EQ(t.CbB[i], c + ((2 * 25297 * c + 32768) >> 16)) << i;
        for (int j = 0; j < 256; ++j) {
            const int e = j - 128;
            ASSERT_EQ(t.CbG[i] + t.CrG[j], -22554 * c - 46802 * e + 32768) << i << "," << j;
            ASSERT_EQ((t.CbG[i] + t.CrG[j]) >> 16, ((-22554 * c + 18734 * e + 32768) >> 16) - e)
                << i << "," << j;
        }
    }
    for (int v = -255; v <= 512; ++v) ASSERT_EQ(ClampTable[v], v < 0 ? 0 : (v > 255 ? 255 : v)) << v;
}

// The sanitizer builds watch memory and threads, not arithmetic, and run this sweep some fifty times
// slower: there every 61st colour stands in for all of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kColourStep = 61;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kColourStep = 61;
#else
constexpr std::size_t kColourStep = 1;
#endif
#else
constexpr std::size_t kColourStep = 1;
#endif

TEST(FilmStockPixels, EveryColourOnEveryLevel) {
    // All 2^24 colours, 4096 to a row, through several luma tables on every vector level.
    constexpr std::size_t kColours = std::size_t(1) << 24, kWidth = 4096;
    std::vector<TRGB24> src((kColours + kColourStep - 1) / kColourStep), expected(src.size()),
        out(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::size_t c = i * kColourStep;
        src[i] = {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)};
    }
    for (const TFilmStockLuma& luma : LumaTables()) {
        for (std::size_t i = 0; i < src.size(); ++i) expected[i] = ThroughTheTables(src[i], luma);
        for (TIsa isa : LevelsOfThisProcessor()) {
            ScopedIsa level(isa);
            for (std::size_t row = 0; row < src.size(); row += kWidth)
                FilmStockRow(src.data() + row, out.data() + row, int(std::min(kWidth, src.size() - row)),
                             luma);
            for (std::size_t i = 0; i < src.size(); ++i)
                ASSERT_TRUE(SamePixel(out[i], expected[i]))
                    << "colour " << i * kColourStep << " on " << IsaName(isa) << " with luma table starting "
                    << luma.Entry[0] << "," << luma.Entry[1] << "," << luma.Entry[255];
        }
    }
}

TEST(FilmStockPixels, EveryRowLengthStaysInsideItsRowOnEveryLevel) {
    // Short rows take the plain tail only, longer ones whole vector steps and a tail: on the AVX-512
    // level up to four steps of 32 pixels, then at most one of 16 and one of 8 and the plain
    // remainder (on the AVX2 level steps of 16, at most one of 8, the remainder), so every split of a
    // row among them is met. Nothing may be written past the
    // row's end, and rows may start at any byte alignment. Each source row is a buffer of its own that
    // ends with the row, so that the address sanitizer build sees a read past it.
    const Bitmap24 picture = TestPicture(140, 3, 21);
    const TFilmStockLuma luma = LumaTables()[4];
    const TRGB24 canary = {1, 2, 3};
    for (TIsa isa : LevelsOfThisProcessor()) {
        ScopedIsa level(isa);
        for (int offset : {0, 1, 5})
            for (int width = 0; width <= 140; ++width) {
                std::vector<TRGB24> row(std::size_t(offset + width));
                for (int x = 0; x < width; ++x) row[std::size_t(offset + x)] = picture.Pixel(x, 1);
                const TRGB24* src = row.data() + offset;
                std::vector<TRGB24> out(std::size_t(width) + 16, canary);
                FilmStockRow(src, out.data(), width, luma);
                for (int x = 0; x < width; ++x)
                    ASSERT_TRUE(SamePixel(out[std::size_t(x)], ThroughTheTables(src[x], luma)))
                        << IsaName(isa) << " width " << width << " at " << x;
                for (std::size_t x = std::size_t(width); x < out.size(); ++x)
                    ASSERT_TRUE(SamePixel(out[x], canary))
                        << IsaName(isa) << " width " << width << " wrote " << x;
            }
    }
}

// ---------------------------------------------------------------- whole-picture statistics

namespace {

// The effect's own filter, run only for as many blocks as the test allows; the workers wait at the
// start of any further block until the allowance is lifted.
const Bitmap24* gAllowanceSource = nullptr;
std::atomic<int> gBlocksAllowed{0}, gBlocksStarted{0};
std::atomic<bool> gAllowanceLifted{false};
void RenderWithinAllowance(const TGfxBlockView& view, TGfxScratch& scratch, const TGfxValues& values) {
    if (gBlocksStarted.fetch_add(1) >= gBlocksAllowed)
        while (!gAllowanceLifted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EffectCatalogue()[std::size_t(values.GfxId)].Run(view, scratch, *gAllowanceSource, values);
}

// Renders `blocks` blocks of `first`, switches live to `second` while every worker is waiting in a
// block of `first`, and runs to the end.
Bitmap24 SwitchLive(const Bitmap24& src, const TGfxValues& first, const TGfxValues& second, int threads,
                    int blocks, int* workersUsed = nullptr) {
    HeadlessSession s(src);
    gAllowanceSource = &s.scheduler.GfxSource;
    gBlocksAllowed = blocks;
    gBlocksStarted = 0;
    gAllowanceLifted = false;
    s.scheduler.FilterOverride = RenderWithinAllowance;
    s.StartRun(first, threads);
    while (gBlocksStarted < blocks + threads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.StartRun(second, threads);
    gAllowanceLifted = true;
    s.WaitUntilIdle();
    if (workersUsed) *workersUsed = s.doneNotices;
    return s.picture;
}

} // namespace

TEST(WholePictureStatistics, OneWorkerSwitchedLiveGathersTheStatisticItUses) {
    // A single worker renders blocks of the first effect, then every block of the second: it has
    // gathered only the first effect's statistic when it meets the second.
    const Bitmap24 src = TestPicture(60, 45, 12);
    const struct {
        TGfxValues first, second;
    } switches[] = {
        {FilmStock(640), HistogramEqualize(30)},
        {HistogramEqualize(30), FilmStock(640)},
        {FilmStock(32), HistogramEqualize(100)},
        {HistogramEqualize(1), FilmStock(1600)},
    };
    for (const auto& sw : switches)
        for (int blocks : {1, 4, 9}) {
            int workers = 0;
            const Bitmap24 out = SwitchLive(src, sw.first, sw.second, 1, blocks, &workers);
            EXPECT_EQ(workers, 1) << "the switch must happen inside one worker";
            EXPECT_EQ(FirstDifference(out, RenderWithScheduler(src, sw.second, 1).picture), "")
                << sw.first.GfxId << " -> " << sw.second.GfxId << " after " << blocks << " blocks";
        }
}

TEST(WholePictureStatistics, ManyWorkersSwitchedBackAndForth) {
    const Bitmap24 src = TestPicture(90, 70, 13);
    const TGfxValues film = FilmStock(900), histogram = HistogramEqualize(45);
    for (int threads : {2, 4, 8})
        for (int blocks : {1, 3, 12}) {
            EXPECT_EQ(FirstDifference(SwitchLive(src, film, histogram, threads, blocks),
                                      RenderWithScheduler(src, histogram, threads).picture),
                      "")
                << threads << " threads, " << blocks << " blocks, film stock to histogram";
            EXPECT_EQ(FirstDifference(SwitchLive(src, histogram, film, threads, blocks),
                                      RenderWithScheduler(src, film, threads).picture),
                      "")
                << threads << " threads, " << blocks << " blocks, histogram to film stock";
        }

    // Several switches in a row, ending on either effect.
    for (int last = 0; last < 2; ++last) {
        HeadlessSession s(src);
        for (int i = 0; i < 6 + last; ++i) {
            s.StartRun(i % 2 == 0 ? film : histogram, 3);
            for (int d = 0; d < 2 && !s.scheduler.Idle(); ++d) s.ui.DispatchOne();
        }
        s.WaitUntilIdle();
        const TGfxValues& final = last == 0 ? histogram : film;
        EXPECT_EQ(FirstDifference(s.picture, RenderWithScheduler(src, final, 3).picture), "") << last;
    }
}

TEST(WholePictureStatistics, LumaRangeIsThatOfTheCurrentSource) {
    // Both statistics are gathered over one picture; after Apply the next run reads another.
    const Bitmap24 src = TestPicture(50, 40, 14);
    HeadlessSession s(src);
    s.StartRun(FilmStock(100), 4);
    s.WaitUntilIdle();
    s.StartRun(HistogramEqualize(80), 4);
    s.WaitUntilIdle();
    s.Apply();
    const Bitmap24 applied = s.picture;
    s.StartRun(FilmStock(640), 4);
    s.WaitUntilIdle();
    EXPECT_EQ(FirstDifference(s.picture, FilmStockReading(applied, 640)), "");
}

// ---------------------------------------------------------------- all three tonal effects

TEST(TonalEffects, TinyPicturesAndRangeEnds) {
    std::vector<TGfxValues> settings;
    for (int bits = 0; bits < 32; ++bits) {
        TGfxValues v = Defaults(kShadowHighlights);
        for (int k = 0; k < 4; ++k) v.GfxInt[std::size_t(k)] = (bits >> k) & 1 ? 100 : -100;
        v.GfxBool[0] = (bits >> 4) & 1;
        settings.push_back(v);
    }
    for (int strength : {1, 100}) settings.push_back(HistogramEqualize(strength));
    for (int iso : {32, 1600}) settings.push_back(FilmStock(iso));
    settings.push_back(Defaults(kShadowHighlights));
    settings.push_back(Defaults(kHistogramEqualize));
    settings.push_back(Defaults(kFilmStock));

    const int sizes[][2] = {{1, 1}, {1, 13}, {13, 1}, {4, 4}, {6, 5}};
    for (const auto& wh : sizes) {
        const Bitmap24 src = TestPicture(wh[0], wh[1], 3);
        for (const TGfxValues& v : settings) {
            const HeadlessResult r = RenderWithScheduler(src, v, 4);
            EXPECT_TRUE(r.failures.empty());
            EXPECT_EQ(FirstDifference(r.picture, RenderOneBlock(src, v)), "")
                << v.GfxId << " on " << wh[0] << "x" << wh[1];
        }
        for (int iso : {32, 1600})
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, FilmStock(iso)), FilmStockReading(src, iso)), "");
    }
}

TEST(TonalEffects, ValuesBeyondTheRangesStaySound) {
    // The panel never sends them; the filters must still give a picture without undefined behaviour.
    const Bitmap24 src = TestPicture(9, 7, 5);
    const int extremes[] = {std::numeric_limits<int>::min(), -100000, -101, 0, 101, 100000,
                            std::numeric_limits<int>::max()};
    for (int x : extremes) {
        RenderOneBlock(src, FilmStock(x));
        RenderOneBlock(src, HistogramEqualize(x));
        // Curve strengths beyond 100 act as 100.
        for (bool useHsv : {false, true}) {
            TGfxValues beyond = Defaults(kShadowHighlights), end = beyond;
            const int clamped = x > 100 ? 100 : (x < -100 ? -100 : x);
            for (std::size_t k = 0; k < 4; ++k) {
                beyond.GfxInt[k] = x;
                end.GfxInt[k] = clamped;
            }
            beyond.GfxBool[0] = end.GfxBool[0] = useHsv;
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, beyond), RenderOneBlock(src, end)), "") << x;
        }
    }
}
