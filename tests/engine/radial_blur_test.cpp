// Zoom blur and point blur: worked sample positions, a direct reading of their arithmetic (64-bit
// fixed point for zoom, extended precision with single-precision sums for point) compared picture
// for picture, and their invariants.
#include "engine/cpu_features.h"
#include "engine/filters/point_blur_direction.h"
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kZoom = EffectId("Zoom blur(PaintNET)"), kPoint = EffectId("Point blur(PaintNET)");

TGfxValues Zoom(int quality, int strength, float ox, float oy) {
    TGfxValues v;
    v.GfxId = kZoom;
    v.GfxInt[0] = quality;
    v.GfxInt[1] = strength;
    v.GfxFloat[0] = ox;
    v.GfxFloat[1] = oy;
    return v;
}

TGfxValues Point(int quality, int length, float ox, float oy) {
    TGfxValues v;
    v.GfxId = kPoint;
    v.GfxInt[0] = quality;
    v.GfxInt[1] = length;
    v.GfxFloat[0] = ox;
    v.GfxFloat[1] = oy;
    return v;
}

bool Same(TRGB24 a, TRGB24 b) {
    return a.B == b.B && a.G == b.G && a.R == b.R;
}

// Direct reading of the zoom blur: every sample position in 24.8 fixed point, sums of channel * 256.
Bitmap24 ZoomReference(const Bitmap24& src, const TGfxValues& v) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const long long S = v.GfxInt[1];
    const long long cx = (long long)std::trunc(W * 0.5L * (1 + (long double)v.GfxFloat[0])) * 256;
    const long long cy = (long long)std::trunc(H * 0.5L * (1 + (long double)v.GfxFloat[1])) * 256;
    const int q = v.GfxInt[0] & 255;
    const int n = q == 0 ? 8 : q == 1 ? 32 : q == 2 ? 64 : 4;
    const int s = q == 0 ? 11 : q == 1 ? 13 : q == 2 ? 14 : 10;
    Bitmap24 out(src.Width(), src.Height());
    for (int y = 0; y <= H; ++y)
        for (int x = 0; x <= W; ++x) {
            const long long dy = (S * (cy - 256LL * y)) / (1LL << s);
            const long long dx = (S * (cx - 256LL * x)) / (1LL << s);
            long long px = 256LL * x, py = 256LL * y;
            std::uint32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < n; ++k) {
                const TRGB24 p = src.Pixel(int(std::clamp<long long>(px >> 8, 0, W)),
                                           int(std::clamp<long long>(py >> 8, 0, H)));
                r += p.R * 256u;
                g += p.G * 256u;
                b += p.B * 256u;
                px += dx;
                py += dy;
            }
            out.Pixel(x, y) = {std::uint8_t(b >> s), std::uint8_t(g >> s), std::uint8_t(r >> s)};
        }
    return out;
}

// Direct reading of the point blur: positions and sums in extended precision, each sum and t held
// in single precision after every step.
Bitmap24 PointReference(const Bitmap24& src, const TGfxValues& v) {
    const int W = src.Width() - 1, H = src.Height() - 1;
    const int Q = v.GfxInt[0], L = v.GfxInt[1];
    const long long cx = (long long)std::trunc(W / 2.0L * (1 + (long double)v.GfxFloat[0]));
    const long long cy = (long long)std::trunc(H / 2.0L * (1 + (long double)v.GfxFloat[1]));
    const float delta = float(1.0L / Q);
    Bitmap24 out(src.Width(), src.Height());
    for (int y = 0; y <= H; ++y)
        for (int x = 0; x <= W; ++x) {
            const float theta = float(3 * std::numbers::pi_v<long double> / 2 -
                                      std::atan2((long double)(cx - x), (long double)(cy - y)));
            const float c = float(std::cos((long double)theta)), s = float(std::sin((long double)theta));
            float r = 0, g = 0, b = 0, ws = 0, t = 1;
            while (t < L) {
                const long long col =
                    std::clamp<long long>((long long)std::trunc((long double)c * t + x), 0, W);
                const long long row =
                    std::clamp<long long>((long long)std::trunc((long double)s * t + y), 0, H);
                const TRGB24 p = src.Pixel(int(col), int(row));
                const float w = float((long double)L - t);
                r = float(r + (long double)p.R * w);
                g = float(g + (long double)p.G * w);
                b = float(b + (long double)p.B * w);
                ws = float(ws + (long double)w);
                t = float((long double)t + delta);
            }
            if (ws == 0) {
                out.Pixel(x, y) = src.Pixel(x, y);
                continue;
            }
            auto ch = [&](float sum) { return std::uint8_t(std::trunc((long double)sum / ws)); };
            out.Pixel(x, y) = {ch(b), ch(g), ch(r)};
        }
    return out;
}

// The direction's angle 3 pi / 2 - atan2(Y, X) and unit vector in extended precision, read directly.
long double ExactAngle(long long X, long long Y) {
    return 3 * std::numbers::pi_v<long double> / 2 - std::atan2((long double)Y, (long double)X);
}

std::pair<float, float> ExactUnitVector(long long X, long long Y) {
    const float theta = float(ExactAngle(X, Y));
    return {float(std::cos((long double)theta)), float(std::sin((long double)theta))};
}

// How far v lies from the nearest value half-way between float(v) and a neighbour.
long double DistanceToRoundingBoundary(long double v) {
    const float f = float(v);
    const long double up = ((long double)f + std::nextafter(f, INFINITY)) / 2;
    const long double down = ((long double)f + std::nextafter(f, -INFINITY)) / 2;
    return std::min(std::fabs(v - up), std::fabs(v - down));
}

// Whether the double estimate of the angle of (X, Y) cannot decide its rounding: the exact angle lies
// so close to a boundary that an estimate within its bound may lie on either side, or within the
// margin the filter asks for, so the extended-precision path must run.
bool AngleNeedsExactPath(long long X, long long Y) {
    return DistanceToRoundingBoundary(ExactAngle(X, Y)) <
           point_angle::kAngleErr - point_angle::kPointAngleError;
}

// A reproducible spread of offsets below 2^26: small, medium and large magnitudes, every sign.
std::vector<std::pair<long long, long long>> SpreadOfOffsets(int count) {
    std::vector<std::pair<long long, long long>> out;
    std::uint64_t s = 12345;
    auto next = [&s] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return s >> 33;
    };
    for (int i = 0; i < count; ++i) {
        const int bits = 1 + int(next() % 26);
        const long long mask = (1LL << bits) - 1;
        long long X = (long long)(next() & std::uint64_t(mask)),
                  Y = (long long)(next() & std::uint64_t(mask));
        if (next() & 1) X = -X;
        if (next() & 1) Y = -Y;
        out.push_back({X, Y});
    }
    // Axes, diagonals, the octant edges and the points where the reduction changes its table entry.
    const long long big = (1LL << 26) - 1;
    for (long long a : {1LL, 7LL, 4096LL, big})
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                out.push_back({sx * a, 0});
                out.push_back({0, sy * a});
                out.push_back({sx * a, sy * a});
                out.push_back({sx * a, sy * (a - 1)});
                out.push_back({sx * (a - 1), sy * a});
            }
    for (long long k = 0; k <= 16; ++k)
        for (long long scale : {1LL, 1000003LL}) {
            out.push_back({16 * scale, k * scale});
            out.push_back({-k * scale, 16 * scale});
        }
    return out;
}

// Offsets within a window whose angles need the extended-precision path.
std::vector<std::pair<long long, long long>> NearBoundaryOffsets(long long x0, long long y0, int size) {
    std::vector<std::pair<long long, long long>> out;
    for (long long X = x0; X < x0 + size; ++X)
        for (long long Y = y0; Y < y0 + size; ++Y)
            if (AngleNeedsExactPath(X, Y)) out.push_back({X, Y});
    return out;
}

} // namespace

TEST(PointBlurDirection, AngleEstimateStaysWithinItsBound) {
    for (const auto& [X, Y] : SpreadOfOffsets(200000)) {
        if (X == 0 && Y == 0) continue;
        const long double exact = ExactAngle(X, Y);
        ASSERT_LE(std::fabs(point_angle::PointAngleEstimate(double(X), double(Y)) - exact),
                  point_angle::kPointAngleError)
            << X << "," << Y;
    }
}

TEST(PointBlurDirection, VectorEstimatesStayWithinTheBoundInEveryLane) {
    constexpr int kN = point_angle::kWidestDirectionGroup;
    const auto offsets = SpreadOfOffsets(200000);
    for (TIsa isa : LevelsOfThisProcessor()) {
        ScopedIsa level(isa);
        for (const auto& [X, Y] : offsets) {
            if (X == 0 && Y == 0) continue;
            const long double exact = ExactAngle(X, Y);
            // The offset in each lane of the first eight (every lane of a vector of four or eight
            // doubles), its neighbours in the others.
            for (int lane = 0; lane < 8; ++lane) {
                double ys[kN], a[kN];
                for (int l = 0; l < kN; ++l) ys[l] = double(Y + lane - l);
                point_angle::PointAngleEstimates(double(X), ys, a, kN);
                ASSERT_LE(std::fabs(a[lane] - exact), point_angle::kPointAngleError)
                    << IsaName(isa) << " " << X << "," << Y << " lane " << lane;
            }
        }
    }
}

TEST(PointBlurDirection, EveryPathGivesTheExtendedPrecisionVector) {
    // Far offsets, the origin and the axes (whose tiny components always take the exact path), and
    // offsets whose angles lie next to a rounding boundary, which take it on purpose.
    std::vector<std::pair<long long, long long>> offsets = SpreadOfOffsets(50000);
    const auto near = NearBoundaryOffsets(-300, 200, 400);
    ASSERT_GE(near.size(), 3u);
    offsets.insert(offsets.end(), near.begin(), near.end());
    offsets.push_back({0, 0});
    for (const auto& [X, Y] : offsets) {
        const auto [ec, es] = ExactUnitVector(X, Y);
        float c = 0, s = 0;
        point_angle::PointDirection(X, Y, c, s);
        ASSERT_EQ(c, ec) << X << "," << Y;
        ASSERT_EQ(s, es) << X << "," << Y;
    }
    // Each offset in every lane of a group of the widest vector of floats.
    constexpr int kN = point_angle::kWidestDirectionGroup;
    for (TIsa isa : LevelsOfThisProcessor()) {
        ScopedIsa level(isa);
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const auto [X, Y] = offsets[i];
            const auto [ec, es] = ExactUnitVector(X, Y);
            for (int lane = 0; lane < kN; ++lane) {
                float cs[kN], ss[kN];
                point_angle::PointDirections(X, Y + lane, cs, ss, kN);
                ASSERT_EQ(cs[lane], ec) << IsaName(isa) << " " << X << "," << Y << " lane " << lane;
                ASSERT_EQ(ss[lane], es) << IsaName(isa) << " " << X << "," << Y << " lane " << lane;
            }
        }
    }
}

TEST(PointBlur, PixelsNextToARoundingBoundaryMatchTheReadingOnEveryLevel) {
    // A picture as wide as two groups of sixteen and their reach, with the origin placed off the
    // picture where several of its pixels have angles next to a rounding boundary, and once inside.
    const int w = 48, h = 40;
    const Bitmap24 src = TestPicture(w, h, 21);
    std::vector<TGfxValues> settings;
    for (int i = 0; settings.empty() && i < 4000; ++i) {
        const float ox = 9.0f + 0.37f * float(i % 100), oy = -7.0f - 0.41f * float(i / 100);
        const long long cx = (long long)std::trunc((w - 1) / 2.0L * (1 + (long double)ox));
        const long long cy = (long long)std::trunc((h - 1) / 2.0L * (1 + (long double)oy));
        int hits = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) hits += AngleNeedsExactPath(cy - y, cx - x);
        if (hits >= 2) settings.push_back(Point(1, 4, ox, oy));
    }
    ASSERT_FALSE(settings.empty()) << "no origin puts pixels next to a rounding boundary";
    settings.push_back(Point(2, 9, 0.1f, -0.3f)); // the origin and its axes in the picture
    for (const TGfxValues& v : settings) {
        const Bitmap24 reference = PointReference(src, v);
        for (TIsa isa : LevelsOfThisProcessor()) {
            ScopedIsa level(isa);
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), reference), "")
                << IsaName(isa) << " origin " << v.GfxFloat[0] << "," << v.GfxFloat[1];
        }
    }
}

TEST(ZoomBlur, StrengthZeroCopiesAtEveryQuality) {
    const Bitmap24 src = TestPicture(29, 21);
    for (int q : {0, 1, 2, 7})
        for (float o : {-1.0f, 0.0f, 0.6f})
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, Zoom(q, 0, o, -o)), src), "") << q << " " << o;
}

TEST(ZoomBlur, TheOriginPixelIsUnchanged) {
    const Bitmap24 src = TestPicture(101, 101);
    struct Case {
        float ox, oy;
        int x, y; // the origin: Trunc(100 * 0.5 * (1 + o))
    } cases[] = {{0, 0, 50, 50}, {-1, 0, 0, 50}, {1, -1, 100, 0}, {0.5f, 0.25f, 75, 62}};
    for (const Case& c : cases) {
        const Bitmap24 out = RenderOneBlock(src, Zoom(2, 100, c.ox, c.oy));
        EXPECT_TRUE(Same(out.Pixel(c.x, c.y), src.Pixel(c.x, c.y))) << c.x << "," << c.y;
        // Its neighbours toward the far side are blurred.
        const int nx = c.x < 50 ? c.x + 20 : c.x - 20;
        EXPECT_FALSE(Same(out.Pixel(nx, c.y), src.Pixel(nx, c.y))) << c.x << "," << c.y;
    }
}

TEST(ZoomBlur, SamplesMarchTowardTheOrigin) {
    // 1 x 65 column, origin at the top (Origin Y = -1), Strength 100, Low quality (8 samples): from
    // row 64 the row step is (100 * -16384) / 2048 = -800, so the samples sit at rows 64, 60, 57,
    // 54, 51, 48, 45, 42 (256 * 64 - 800 k, shifted right by 8).
    Bitmap24 src = FlatPicture(1, 65, {0, 0, 0});
    for (int row : {60, 57, 42}) src.Pixel(0, row) = {255, 255, 255};
    src.Pixel(0, 41) = {255, 255, 255}; // just beyond the last sample
    const Bitmap24 out = RenderOneBlock(src, Zoom(0, 100, 0, -1));
    EXPECT_EQ(out.Pixel(0, 64).R, 3 * 255 / 8);
}

TEST(PointBlur, OneSampleAtTruncatedUnitOffsets) {
    // Length 2 and Quality 1 take the one sample at t = 1 with weight 1; origin (5, 5).
    const Bitmap24 src = TestPicture(11, 11);
    const Bitmap24 out = RenderOneBlock(src, Point(1, 2, 0, 0));
    struct Case {
        int x, y, sx, sy;
    } cases[] = {
        {8, 5, 9, 5}, // straight right: an offset of exactly 1 moves a column forward
        {2, 5, 1, 4}, // straight left: the sine of the rounded half turn is a hair below 0
        {5, 8, 4, 9}, // straight below: the cosine of the rounded right angle is a hair below 0
        {5, 2, 5, 1}, // straight above
        {5, 5, 5, 4}, // the origin samples straight upward
        {8, 8, 8, 8}, // positive fractional offsets stay on the pixel
        {2, 2, 1, 1}, // negative ones move to the previous column and row
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Same(out.Pixel(c.x, c.y), src.Pixel(c.sx, c.sy))) << c.x << "," << c.y;
}

TEST(PointBlur, LengthOneTakesNoSampleAndKeepsThePixel) {
    const Bitmap24 src = TestPicture(17, 13);
    for (int q : {1, 3, 5})
        EXPECT_EQ(FirstDifference(RenderOneBlock(src, Point(q, 1, 0.3f, -0.7f)), src), "") << q;
}

TEST(RadialBlurs, MatchADirectReadingAtManySettingsOnEveryLevel) {
    const Bitmap24 src = TestPicture(41, 31, 11);
    const float origins[][2] = {{0, 0}, {-1, -1}, {1, 1}, {-1, 1}, {0.37f, -0.81f}};
    auto expectOnEveryLevel = [](const Bitmap24& picture, const TGfxValues& v, const Bitmap24& reference) {
        for (TIsa isa : LevelsOfThisProcessor()) {
            ScopedIsa level(isa);
            EXPECT_EQ(FirstDifference(RenderOneBlock(picture, v), reference), "")
                << IsaName(isa) << (v.GfxId == kZoom ? " zoom " : " point ") << v.GfxInt[0] << " "
                << v.GfxInt[1] << " " << v.GfxFloat[0] << "," << v.GfxFloat[1];
        }
    };
    for (const auto& o : origins) {
        for (int q : {0, 1, 2, 3})
            for (int strength : {1, 20, 57, 100}) {
                const TGfxValues v = Zoom(q, strength, o[0], o[1]);
                expectOnEveryLevel(src, v, ZoomReference(src, v));
            }
        for (int q : {1, 2, 3, 5})
            for (int length : {2, 3, 20, 77}) {
                const TGfxValues v = Point(q, length, o[0], o[1]);
                expectOnEveryLevel(src, v, PointReference(src, v));
            }
    }
    const Bitmap24 small = TestPicture(23, 17, 4);
    for (int q : {1, 5}) {
        const TGfxValues v = Point(q, 300, 0.1f, 0.2f);
        expectOnEveryLevel(small, v, PointReference(small, v));
    }
}

TEST(ZoomBlur, EveryLevelMatchesTheReadingInEveryKindOfGroup) {
    // Wider than a strip of columns, and cut into blocks whose widths are no multiple of a vector:
    // groups that shuffle near samples, gather them, clamp them, stop short of the last column or
    // end in spare lanes. Origins in the middle, a few columns from the right edge (where the
    // shuffled loads would reach past the row), on it and beyond it.
    const Bitmap24 src = TestPicture(150, 9, 5);
    const float originXs[] = {0.0f, 0.93f, 0.95f, 0.97f, 1.0f, 1.3f, -1.2f};
    for (float ox : originXs)
        for (int q : {0, 1, 2, 3})
            for (int strength : {1, 57, 100}) {
                const TGfxValues v = Zoom(q, strength, ox, 0.4f);
                const Bitmap24 reference = ZoomReference(src, v);
                for (TIsa isa : LevelsOfThisProcessor()) {
                    ScopedIsa level(isa);
                    EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), reference), "")
                        << IsaName(isa) << " " << q << " " << strength << " " << ox;
                    EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(150, 9, 7, 2)), reference),
                              "")
                        << IsaName(isa) << " " << q << " " << strength << " " << ox << " in blocks";
                }
            }
}

TEST(PointBlur, EveryLevelMatchesTheReadingInBlocksOfOddWidths) {
    // Groups that straddle the inside of the picture and its edges, and end in spare lanes.
    const Bitmap24 src = TestPicture(71, 29, 8);
    for (const TGfxValues& v :
         {Point(2, 6, 0.2f, -0.1f), Point(1, 30, 0.98f, 0.9f), Point(3, 4, -1.3f, 0.0f)}) {
        const Bitmap24 reference = PointReference(src, v);
        for (TIsa isa : LevelsOfThisProcessor()) {
            ScopedIsa level(isa);
            EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(71, 29, 7, 3)), reference), "")
                << IsaName(isa) << " " << v.GfxInt[0] << " " << v.GfxInt[1];
        }
    }
}

TEST(ZoomBlur, OriginsOutsideThePictureClampTheSampleColumns) {
    // Origins beyond the edges put samples outside the picture; their columns and rows are clamped.
    const Bitmap24 src = TestPicture(67, 23, 2);
    const float origins[][2] = {{1.6f, 0.2f}, {-3, -1}, {2.5f, 3}, {0, -2.2f}};
    for (const auto& o : origins)
        for (int q : {0, 2, 3}) {
            const TGfxValues v = Zoom(q, 100, o[0], o[1]);
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), ZoomReference(src, v)), "")
                << q << " " << o[0] << "," << o[1];
        }
}

TEST(RadialBlurs, SameResultForAnyThreadCountAndLayout) {
    const Bitmap24 src = TestPicture(79, 57);
    for (const TGfxValues& v :
         {Defaults(kZoom), Defaults(kPoint), Zoom(1, 77, -0.4f, 0.9f), Point(5, 9, 0.8f, -0.2f)}) {
        const Bitmap24 one = RenderWithScheduler(src, v, 1).picture;
        EXPECT_EQ(FirstDifference(one, v.GfxId == kZoom ? ZoomReference(src, v) : PointReference(src, v)),
                  "");
        EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 8).picture, one), "");
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(79, 57, 3, 8)), one), "");
    }
}

TEST(RadialBlurs, FlatPicturesStayFlatUnderZoom) {
    const Bitmap24 flat = FlatPicture(31, 23, {9, 140, 255});
    for (int q : {0, 1, 2})
        EXPECT_EQ(FirstDifference(RenderOneBlock(flat, Zoom(q, 100, 0.5f, 0.5f)), flat), "");
    // Point blur divides single-precision sums, so only black is sure to stay as it is.
    const Bitmap24 black = FlatPicture(31, 23, {0, 0, 0});
    EXPECT_EQ(FirstDifference(RenderOneBlock(black, Point(5, 50, 0, 0)), black), "");
}

TEST(RadialBlurs, TinyPicturesAndRangeEndsRenderCleanly) {
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {4, 4}};
    for (const auto& wh : sizes) {
        const Bitmap24 src = TestPicture(wh[0], wh[1]);
        for (float o : {-1.0f, 1.0f}) {
            for (int q : {0, 2})
                for (int strength : {0, 100}) {
                    const TGfxValues v = Zoom(q, strength, o, -o);
                    const HeadlessResult r = RenderWithScheduler(src, v, 4);
                    EXPECT_TRUE(r.failures.empty());
                    EXPECT_EQ(FirstDifference(r.picture, ZoomReference(src, v)), "") << wh[0] << "x" << wh[1];
                }
            for (int q : {1, 5})
                for (int length : {1, 300}) {
                    const TGfxValues v = Point(q, length, o, -o);
                    const HeadlessResult r = RenderWithScheduler(src, v, 4);
                    EXPECT_TRUE(r.failures.empty());
                    EXPECT_EQ(FirstDifference(r.picture, PointReference(src, v)), "")
                        << wh[0] << "x" << wh[1];
                }
        }
    }
}
