// Color halftone, Glass tiles and Kalediscope: worked numbers, a plain per-pixel reading of their
// arithmetic compared picture for picture, coordinates beyond the integer range near the poles of
// the tangent, the layout invariants, and the exact paths behind the vector estimates, taken on
// purpose on every vector level.
#include "engine/cpu_features.h"
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace rovidiro {
// Redoes every stride-th estimate of the geometric effects as written (0: none); defined with them.
void SetGeometricExactStride(int stride);
} // namespace rovidiro

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

using LD = long double;

constexpr int kHalftone = EffectId("Color halftone"), kGlass = EffectId("Glass tiles"),
              kKaleido = EffectId("Kalediscope");
constexpr LD kPi = 3.141592653589793238462643383279502884L;
constexpr LD kDeg = 0.017453292519943296L;

TGfxValues Halftone(float radius, int cyan, int magenta, int yellow) {
    TGfxValues v = Defaults(kHalftone);
    v.GfxFloat[0] = radius;
    v.GfxInt[0] = cyan;
    v.GfxInt[1] = magenta;
    v.GfxInt[2] = yellow;
    return v;
}

TGfxValues Ints(int id, std::initializer_list<int> ints) {
    TGfxValues v = Defaults(id);
    int i = 0;
    for (int x : ints) v.GfxInt[std::size_t(i++)] = x;
    return v;
}

// clamp(truncated(v)) as written: truncate, then limit to 0..last. Not a number lands on 0.
int ClampCoordinate(LD v, int last) {
    if (std::isnan(v)) return 0;
    const LD t = std::trunc(v);
    return t < 0 ? 0 : (t > last ? last : int(t));
}

// ---- Independent readings, one output pixel at a time ----

float Snap(float t, float half, float g) {
    float u = float(t - LD(half));
    u = float(u - std::trunc(u / LD(g)) * g);
    if (u < 0) u = float(u + LD(g));
    return float(t - LD(u) + half);
}

float Step(float rr, LD r, LD r1) {
    if (rr < r) return 1;
    if (rr >= r1) return 0;
    return float(1 - (rr - r) / (r1 - r));
}

Bitmap24 HalftoneReference(const Bitmap24& src, float g, std::array<int, 3> angles) {
    const int w = src.Width(), h = src.Height();
    Bitmap24 out(w, h);
    const float half = float(g / 2.0L);
    const float maxR = float(half * std::sqrt(2.0L));
    auto dotRadius = [&](int v) {
        float l = float(v / 255.0L);
        l = float(1 - LD(l) * l);
        return float(LD(l) * maxR);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const float a = float(float(angles[ch]) * kDeg);
                const float sn = float(std::sin(LD(a))), cs = float(std::cos(LD(a)));
                const float tx = Snap(float(x * LD(cs) + y * LD(sn)), half, g);
                const float ty = Snap(float(-x * LD(sn) + y * LD(cs)), half, g);
                auto channel = [&](float cx, float cy) {
                    const TRGB24 p = src.Pixel(ClampCoordinate(cx, w - 1), ClampCoordinate(cy, h - 1));
                    return ch == 0 ? p.B : ch == 1 ? p.G : p.R;
                };
                const float nx = float(tx * LD(cs) - ty * LD(sn));
                const float ny = float(tx * LD(sn) + ty * LD(cs));
                const float r1 =
                    float(std::sqrt((x - LD(nx)) * (x - LD(nx)) + (y - LD(ny)) * (y - LD(ny))) + 1);
                const float r = float(r1 - 1.0L);
                float f = Step(dotRadius(channel(nx, ny)), r, r1);
                if (r1 >= half) {
                    const float d[4][2] = {{-g, 0}, {0, -g}, {g, 0}, {0, g}};
                    for (const auto& o : d) {
                        const float ttx = float(tx + LD(o[0])), tty = float(ty + LD(o[1]));
                        const float mx = float(ttx * LD(cs) - tty * LD(sn));
                        const float my = float(ttx * LD(sn) + tty * LD(cs));
                        const float rn =
                            float(std::sqrt((x - LD(mx)) * (x - LD(mx)) + (y - LD(my)) * (y - LD(my))));
                        f = std::min(f, Step(dotRadius(channel(mx, my)), rn, rn + 1.0L));
                    }
                }
                // A Radius of 0 (outside the range) makes f not a number: 0.
                const auto byte = std::isnan(f) ? std::uint8_t(0) : std::uint8_t(std::trunc(255 * LD(f)));
                TRGB24& q = out.Pixel(x, y);
                (ch == 0 ? q.B : ch == 1 ? q.G : q.R) = byte;
            }
    return out;
}

// Also reports the largest magnitude of a sample coordinate met (not a number counts as infinite).
Bitmap24 GlassReference(const Bitmap24& src, int angle, int size, int curvature, LD* largest = nullptr) {
    const int w = src.Width(), h = src.Height();
    Bitmap24 out(w, h);
    const float a = float(-angle * kDeg);
    const float sn = float(std::sin(LD(a))), cs = float(std::cos(LD(a)));
    const float scale = float(kPi / size);
    const int c = curvature == 0 ? 1 : curvature;
    const float k = float((LD(c) * c / 10) * (std::fabs(LD(c)) / c));
    const LD hw = w / 2.0L, hh = h / 2.0L;
    LD big = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum[3] = {0, 0, 0};
            for (int i = 0; i <= 10; ++i) {
                float p = float(4 * i / 11.0L);
                const float q = float(i / 11.0L);
                p = float(p - std::trunc(LD(p)));
                const float ox = float(cs * LD(p) + sn * LD(q));
                const float oy = float(cs * LD(q) - sn * LD(p));
                LD u = (x - hw) + ox, v = (y - hh) - oy;
                LD s = cs * u + sn * v, t = -sn * u + cs * v;
                s = s + k * std::tan(s * scale);
                t = t + k * std::tan(t * scale);
                u = cs * s - sn * t;
                v = sn * s + cs * t;
                for (LD m : {hw + u, hh + v}) big = std::isnan(m) ? INFINITY : std::max(big, std::fabs(m));
                const TRGB24 px = src.Pixel(ClampCoordinate(hw + u, w - 1), ClampCoordinate(hh + v, h - 1));
                sum[0] += px.B;
                sum[1] += px.G;
                sum[2] += px.R;
            }
            auto avg = [](int s) { return std::uint8_t(std::clamp<LD>(std::trunc(s / 11.0L), 0, 255)); };
            out.Pixel(x, y) = {avg(sum[0]), avg(sum[1]), avg(sum[2])};
        }
    if (largest) *largest = big;
    return out;
}

float Tri(LD z) {
    const LD n = std::trunc(z);
    float m = float(z - n);
    if (m < 0) m = float(m + 1.0L);
    return m < 0.5 ? m : float(1 - LD(m));
}

Bitmap24 KaleidoReference(const Bitmap24& src, int mirrors, int primary, int secondary, int radius) {
    const int w = src.Width(), h = src.Height();
    Bitmap24 out(w, h);
    const int cx = w / 2, cy = h / 2;
    const float rad = float((std::sqrt(LD(w - 1) * (w - 1) + LD(h - 1) * (h - 1)) / 2) * (radius / 100.0L));
    const float a1 = float(-primary * kDeg), a2 = float(-secondary * kDeg);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = float(x - cx), dy = float(y - cy);
            float r = float(std::sqrt(LD(dx) * dx + LD(dy) * dy));
            const float theta = float(std::atan2(LD(dx), LD(dy)));
            float z = float(theta - LD(a1));
            z = float(z - LD(a2));
            z = float(z / kPi);
            z = float(z * LD(mirrors));
            z = float(z * 0.5L);
            const float t1 = Tri(z);
            if (rad != 0) {
                const float rc = float(rad / std::cos(LD(t1)));
                r = float(Tri(r / LD(rc)) * rc);
            }
            const LD t2 = t1 + LD(a1);
            const float px = float(r * std::cos(t2) + cx), py = float(r * std::sin(t2) + cy);
            const int ix = ClampCoordinate(px, w - 1), iy = ClampCoordinate(py, h - 1);
            const TRGB24 p00 = src.Pixel(ix, iy);
            const TRGB24 p10 = ix + 1 <= w - 1 ? src.Pixel(ix + 1, iy) : p00;
            const TRGB24 p01 = iy + 1 <= h - 1 ? src.Pixel(ix, iy + 1) : p00;
            const TRGB24 p11 = ix + 1 <= w - 1 && iy + 1 <= h - 1 ? src.Pixel(ix + 1, iy + 1) : p00;
            const long long fx = (long long)std::trunc(LD(px) * 4096) & 4095;
            const long long fy = (long long)std::trunc(LD(py) * 4096) & 4095;
            const long long w00 = (4096 - fx) * (4096 - fy) / 4096, w10 = fx * (4096 - fy) / 4096;
            const long long w01 = (4096 - fx) * fy / 4096, w11 = fx * fy / 4096;
            auto mix = [&](int a, int b, int c, int d) {
                return std::uint8_t((a * w00 + b * w10 + c * w01 + d * w11) / 4096);
            };
            out.Pixel(x, y) = {mix(p00.B, p10.B, p01.B, p11.B), mix(p00.G, p10.G, p01.G, p11.G),
                               mix(p00.R, p10.R, p01.R, p11.R)};
        }
    return out;
}

Bitmap24 Reference(const Bitmap24& src, const TGfxValues& v) {
    const auto& i = v.GfxInt;
    switch (v.GfxId) {
    case kHalftone: return HalftoneReference(src, v.GfxFloat[0], {i[0], i[1], i[2]});
    case kGlass: return GlassReference(src, i[0], i[1], i[2]);
    default: return KaleidoReference(src, i[0], i[1], i[2], i[3]);
    }
}

std::string Describe(const TGfxValues& v) {
    std::string s =
        "effect " + std::to_string(v.GfxId) + " float0 " + std::to_string(v.GfxFloat[0]) + " ints";
    for (int k = 0; k < 4; ++k) s += " " + std::to_string(v.GfxInt[std::size_t(k)]);
    return s;
}

// Parameter sets at both ends of every range, mixed, for each effect.
std::vector<TGfxValues> RangeEnds() {
    return {
        Halftone(2, -180, -180, -180),
        Halftone(30, 180, 180, 180),
        Halftone(2, 180, 0, -180),
        Halftone(30, -180, 180, 0),
        Ints(kGlass, {-180, 2, -20}),
        Ints(kGlass, {180, 800, 20}),
        Ints(kGlass, {180, 2, 20}),
        Ints(kGlass, {-180, 800, -20}),
        Ints(kGlass, {0, 2, 0}),
        Ints(kKaleido, {1, -180, -180, 1}),
        Ints(kKaleido, {16, 180, 180, 100}),
        Ints(kKaleido, {1, 180, -180, 100}),
        Ints(kKaleido, {16, -180, 180, 1}),
    };
}

} // namespace

TEST(ColorHalftone, WhiteStaysWhite) {
    const Bitmap24 white = FlatPicture(23, 17, {255, 255, 255});
    for (const TGfxValues& v : {Defaults(kHalftone), Halftone(2, -180, 0, 180), Halftone(30, 7, 33, -90)})
        EXPECT_EQ(FirstDifference(RenderOneBlock(white, v), white), "") << Describe(v);
}

TEST(ColorHalftone, BlackGivesFullDotsWithARampNearTheCorners) {
    // Angle 0, Radius 10: cell centres on multiples of 10, maxR = 5·√2.
    const Bitmap24 out = RenderOneBlock(FlatPicture(20, 20, {0, 0, 0}), Halftone(10, 0, 0, 0));
    EXPECT_EQ(out.Pixel(0, 0).G, 0);
    EXPECT_EQ(out.Pixel(4, 4).G, 0); // √32 is more than a pixel inside the dot
    // (5, 4) belongs to the cell at (10, 0): 255·(1 − (5√2 − √41)) = 84.67.
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ((&out.Pixel(5, 4).B)[ch], 84) << ch;
    EXPECT_EQ(out.Pixel(4, 5).R, 84);
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) lit += out.Pixel(x, y).G != 0;
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, 20 * 20 / 4);
}

TEST(ColorHalftone, CellsOverTheBorderReadTheNearestBorderPixel) {
    // Black except a white last column: the cell centred at column 20 reads column 19.
    Bitmap24 src = FlatPicture(20, 20, {0, 0, 0});
    for (int y = 0; y < 20; ++y) src.Pixel(19, y) = {255, 255, 255};
    const Bitmap24 out = RenderOneBlock(src, Halftone(10, 0, 0, 0));
    const TRGB24 p = out.Pixel(18, 12); // centre (20, 10), 2.8 from it: no neighbour examined
    EXPECT_EQ(p.B + p.G + p.R, 3 * 255);
    EXPECT_EQ(out.Pixel(12, 12).G, 0); // centre (10, 10), black
}

TEST(GlassTiles, CurvatureZeroBendsLikeOneAndMinusOneTheOtherWay) {
    const Bitmap24 src = TestPicture(64, 48, 5);
    const Bitmap24 zero = RenderOneBlock(src, Ints(kGlass, {30, 12, 0}));
    const Bitmap24 one = RenderOneBlock(src, Ints(kGlass, {30, 12, 1}));
    const Bitmap24 minusOne = RenderOneBlock(src, Ints(kGlass, {30, 12, -1}));
    EXPECT_EQ(FirstDifference(zero, one), "");
    EXPECT_NE(FirstDifference(zero, src), "");
    EXPECT_NE(FirstDifference(minusOne, one), "");
    EXPECT_EQ(FirstDifference(minusOne, GlassReference(src, 30, 12, -1)), "");
}

TEST(GlassTiles, FlatPictureIsUnchanged) {
    const Bitmap24 flat = FlatPicture(31, 22, {17, 140, 250});
    for (const TGfxValues& v : {Defaults(kGlass), Ints(kGlass, {-180, 2, -20}), Ints(kGlass, {90, 800, 20})})
        EXPECT_EQ(FirstDifference(RenderOneBlock(flat, v), flat), "") << Describe(v);
}

// Near an odd multiple of π/2 the tangent throws the sample far beyond the integer range; it must
// land on the border like any other coordinate, without undefined behaviour in the conversion.
TEST(GlassTiles, CoordinatesNearThePolesLandOnTheBorder) {
    struct Case {
        int w, h, angle, size, curvature;
    } cases[] = {{9, 9, 180, 9, 20}, {9, 16, -90, 9, 20},    {4, 4, -90, 4, 20},
                 {1, 4, 90, 2, -20}, {33, 16, -180, 9, -20}, {64, 16, -180, 36, -20}};
    for (const Case& c : cases) {
        const Bitmap24 src = TestPicture(c.w, c.h, 11);
        LD largest = 0;
        const Bitmap24 expected = GlassReference(src, c.angle, c.size, c.curvature, &largest);
        EXPECT_GT(largest, LD(std::numeric_limits<int>::max())) << c.w << "x" << c.h << " size " << c.size;
        EXPECT_EQ(
            FirstDifference(RenderOneBlock(src, Ints(kGlass, {c.angle, c.size, c.curvature})), expected), "")
            << c.w << "x" << c.h << " size " << c.size;
    }
}

TEST(GlassTiles, NotANumberCoordinatesReadTheTopLeftPixel) {
    // Square size 0 lies outside the range: the scale is infinite and every coordinate not a number.
    const Bitmap24 src = TestPicture(12, 7, 2);
    LD largest = 0;
    GlassReference(src, 45, 0, 20, &largest);
    EXPECT_TRUE(std::isinf(largest));
    const Bitmap24 out = RenderOneBlock(src, Ints(kGlass, {45, 0, 20}));
    EXPECT_EQ(FirstDifference(out, FlatPicture(12, 7, src.Pixel(0, 0))), "");
}

TEST(Kaleidoscope, OneMirrorTakesItsColoursFromOneWedge) {
    // Mirors 1, angles 0, Radius 100: every sample lies at an angle 0..0.5 from the direction of
    // increasing x toward increasing y, with x − cx at most rad/2. Paint that wedge (with a margin
    // for the bilinear neighbours) white and the rest black: the output is white but for the
    // unit that the truncated weights may lose.
    const int w = 81, h = 61, cx = w / 2, cy = h / 2;
    const LD rad = std::sqrt(LD(80 * 80 + 60 * 60)) / 2;
    Bitmap24 src = FlatPicture(w, h, {0, 0, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const LD dx = x - cx, dy = y - cy;
            const LD beyond = std::atan2(dy, dx) - 0.5L; // past the wedge's second edge
            const bool nearEdge = beyond <= 0 || std::hypot(dx, dy) * std::sin(beyond) <= 2;
            if (dx >= -2 && dx <= rad / 2 + 2 && dy >= -2 && nearEdge) src.Pixel(x, y) = {255, 255, 255};
        }
    const Bitmap24 out = RenderOneBlock(src, Ints(kKaleido, {1, 0, 0, 100}));
    int darkest = 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            darkest = std::min({darkest, int(out.Pixel(x, y).B), int(out.Pixel(x, y).R)});
    EXPECT_GE(darkest, 254);
    // The wedge is a small part of the picture.
    int white = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) white += src.Pixel(x, y).G == 255;
    EXPECT_LT(white, w * h / 8);
}

TEST(Kaleidoscope, SamplesAtTheRightAndBottomBordersUseTheBorderPixel) {
    // In a 3-wide picture a sample in column 2 has no right neighbour; reading one would take the
    // row padding or the next row. Distinct pixels show which neighbour stands in.
    for (const auto& wh : {std::array<int, 2>{3, 3}, std::array<int, 2>{5, 4}, std::array<int, 2>{2, 7}}) {
        const Bitmap24 src = TestPicture(wh[0], wh[1], 21);
        for (int mirrors : {1, 3, 16})
            for (int primary : {-90, 0, 135}) {
                const TGfxValues v = Ints(kKaleido, {mirrors, primary, 0, 100});
                EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), Reference(src, v)), "") << Describe(v);
            }
    }
}

TEST(GlassTiles, WidePicturesMatchTheReading) {
    // Long rows and columns give large tangent arguments, where the estimate is least precise.
    for (const auto& wh : {std::array<int, 2>{3001, 2}, std::array<int, 2>{2, 3001}}) {
        const Bitmap24 src = TestPicture(wh[0], wh[1], 8);
        for (const TGfxValues& v : {Defaults(kGlass), Ints(kGlass, {-180, 2, 20}), Ints(kGlass, {90, 3, -20}),
                                    Ints(kGlass, {17, 799, 13}), Ints(kGlass, {-45, 40, -1})})
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), Reference(src, v)), "")
                << wh[0] << "x" << wh[1] << " " << Describe(v);
    }
}

TEST(GeometricFilters, MatchAnIndependentReadingAtManySettings) {
    const Bitmap24 src = TestPicture(57, 43, 9);
    std::vector<TGfxValues> sets = {Defaults(kHalftone),
                                    Halftone(2.5f, 0, 0, 0),
                                    Halftone(7.3f, 1, -45, 179),
                                    Halftone(13.9f, -120, 60, 33),
                                    Defaults(kGlass),
                                    Ints(kGlass, {-37, 5, 7}),
                                    Ints(kGlass, {90, 17, -13}),
                                    Ints(kGlass, {12, 111, 3}),
                                    Defaults(kKaleido),
                                    Ints(kKaleido, {5, 30, -75, 60}),
                                    Ints(kKaleido, {2, -170, 15, 37}),
                                    Ints(kKaleido, {11, 90, 90, 100})};
    for (const TGfxValues& v : RangeEnds()) sets.push_back(v);
    for (const TGfxValues& v : sets)
        EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), Reference(src, v)), "") << Describe(v);
}

TEST(GeometricFilters, SameResultForAnyThreadCountAndLayout) {
    const Bitmap24 src = TestPicture(73, 52, 4);
    for (const TGfxValues& v :
         {Defaults(kHalftone), Halftone(6.5f, 10, -100, 170), Defaults(kGlass), Ints(kGlass, {-60, 7, -20}),
          Defaults(kKaleido), Ints(kKaleido, {7, 45, 20, 80})}) {
        const HeadlessResult one = RenderWithScheduler(src, v, 1);
        const HeadlessResult eight = RenderWithScheduler(src, v, 8);
        EXPECT_TRUE(one.failures.empty() && eight.failures.empty()) << Describe(v);
        EXPECT_EQ(FirstDifference(eight.picture, one.picture), "") << Describe(v);
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(73, 52, 3, 7)), one.picture), "")
            << Describe(v);
        EXPECT_EQ(FirstDifference(RenderOverGrid(src, v, GridLayout(73, 52, 1, 1)), one.picture), "")
            << Describe(v);
    }
}

// Tiny pictures, parameters at both ends of their ranges, and a few far outside them (which no
// control produces): no fault, and the output the arithmetic gives.
TEST(GeometricFilters, TinyPicturesAndExtremeParameters) {
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {4, 4}};
    std::vector<TGfxValues> sets = RangeEnds();
    for (const TGfxValues& v :
         {Halftone(0, 0, 0, 0), Halftone(1e30f, 45, 45, 45), Halftone(1e-30f, 1, 2, 3),
          Ints(kGlass, {45, 1, 20}), Ints(kGlass, {45, -3, -20}),
          Ints(kGlass, {1000000, 2147483647, -2147483647}), Ints(kKaleido, {0, 0, 0, 0}),
          Ints(kKaleido, {1000000000, 1000000, -1000000, 1000000000})})
        sets.push_back(v);
    for (const auto& wh : sizes) {
        const Bitmap24 src = TestPicture(wh[0], wh[1]);
        for (const TGfxValues& v : sets) {
            const HeadlessResult r = RenderWithScheduler(src, v, 4);
            EXPECT_TRUE(r.failures.empty()) << Describe(v);
            EXPECT_EQ(FirstDifference(r.picture, Reference(src, v)), "")
                << wh[0] << "x" << wh[1] << " " << Describe(v);
        }
    }
}

namespace {

// Runs a test body with the vector level capped and estimates redone as written, restoring both.
class ScopedPath {
  public:
    ScopedPath(TIsa isa, int stride) : before(ActiveIsa()) {
        SetActiveIsa(isa);
        SetGeometricExactStride(stride);
    }
    ~ScopedPath() {
        SetGeometricExactStride(0);
        SetActiveIsa(before);
    }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

  private:
    TIsa before;
};

// The baseline and every vector level the processor has.
std::vector<TIsa> Levels() {
    std::vector<TIsa> levels = {TIsa::Baseline};
    for (TIsa isa : {TIsa::Avx2, TIsa::Avx512})
        if (CpuIsa() >= isa) levels.push_back(isa);
    return levels;
}

} // namespace

// The exact path behind each estimate, taken on purpose: for every estimate (stride 1) and for a
// scattered few among estimates that stay (so that both kinds meet inside one vector pass), on the
// baseline and every vector level. Rows longer than one pass (64 pixels) and a ragged last pass.
TEST(GeometricFilters, ExactPathsTakenOnPurposeMatchTheReadingOnEveryLevel) {
    const Bitmap24 src = TestPicture(71, 23, 17);
    const std::vector<TGfxValues> sets = {
        Defaults(kHalftone), Halftone(2, 180, 0, -180),           Halftone(11.5f, 33, -70, 5),
        Defaults(kGlass),    Ints(kGlass, {-180, 2, -20}),        Ints(kGlass, {17, 9, 13}),
        Defaults(kKaleido),  Ints(kKaleido, {16, 180, 180, 100}), Ints(kKaleido, {5, 30, -75, 1})};
    for (TIsa isa : Levels())
        for (int stride : {1, 2, 7}) {
            const ScopedPath path(isa, stride);
            for (const TGfxValues& v : sets)
                EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), Reference(src, v)), "")
                    << IsaName(isa) << " stride " << stride << " " << Describe(v);
        }
}

// Near the poles of the tangent the estimates grow huge, infinite or not a number and their bound
// turns them away: the vector clamps must keep such values from an integer conversion out of range
// and still mark the sample for the exact path, on every level.
TEST(GlassTiles, EstimatesTurnedAwayNearThePolesOnEveryLevel) {
    const Bitmap24 src = TestPicture(97, 13, 3);
    for (TIsa isa : Levels()) {
        const ScopedPath path(isa, 0);
        for (const TGfxValues& v :
             {Ints(kGlass, {180, 9, 20}), Ints(kGlass, {-90, 4, -20}), Ints(kGlass, {33, 3, 20})})
            EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), Reference(src, v)), "")
                << IsaName(isa) << " " << Describe(v);
    }
}

// The estimates' bounds over about a million angles and radii (every direction from the centre
// at many distances), against the reading, on every level: a bound too tight for its polynomial
// shows as a pixel that differs.
TEST(Kaleidoscope, ALargePictureMatchesTheReadingOnEveryLevel) {
    const Bitmap24 src = TestPicture(1201, 901, 29);
    for (const TGfxValues& v : {Defaults(kKaleido), Ints(kKaleido, {7, -33, 141, 43})}) {
        const Bitmap24 expected = Reference(src, v);
        for (TIsa isa : Levels()) {
            const ScopedPath path(isa, 0);
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 4).picture, expected), "")
                << IsaName(isa) << " " << Describe(v);
        }
    }
}

// Neighbouring dots left out when beyond reach, and the rest, over many cell positions and channel
// values: a high-contrast picture makes the darkest dots (the widest) reach into the neighbouring
// cells, against the reading, on every level.
TEST(ColorHalftone, ALargePictureMatchesTheReadingOnEveryLevel) {
    const Bitmap24 src = TestPicture(601, 401, 31);
    for (const TGfxValues& v : {Defaults(kHalftone), Halftone(2, 15, -60, 135), Halftone(7.3f, 1, -45, 179),
                                Halftone(30, 180, 90, -33)}) {
        const Bitmap24 expected = Reference(src, v);
        for (TIsa isa : Levels()) {
            const ScopedPath path(isa, 0);
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, v, 4).picture, expected), "")
                << IsaName(isa) << " " << Describe(v);
        }
    }
}

// A neighbouring dot is left out where a bound on the screen says it cannot reach the pixel. That
// bound must cover roundings that grow with the coordinates, and a dark dot just reaching a light
// cell shows a missed one as 254 instead of 255: long rows and columns of black and white pixels,
// at angles where the rotation rounds, against the reading, on every level.
TEST(ColorHalftone, NeighboursLeftOutFarAlongLongRowsAndColumnsOnEveryLevel) {
    for (const auto& wh : {std::array<int, 2>{12001, 4}, std::array<int, 2>{4, 12001}}) {
        Bitmap24 src(wh[0], wh[1]);
        std::uint32_t state = 12345;
        for (int y = 0; y < wh[1]; ++y)
            for (int x = 0; x < wh[0]; ++x) {
                TRGB24& p = src.Pixel(x, y);
                for (std::uint8_t* c : {&p.B, &p.G, &p.R}) {
                    state = state * 1664525u + 1013904223u;
                    *c = (state >> 31) != 0 ? 255 : 0;
                }
            }
        for (const TGfxValues& v :
             {Defaults(kHalftone), Halftone(2, 33, -71, 135), Halftone(5.3f, 1, 89, -150)}) {
            const Bitmap24 expected = Reference(src, v);
            for (TIsa isa : Levels()) {
                const ScopedPath path(isa, 0);
                EXPECT_EQ(FirstDifference(RenderOneBlock(src, v), expected), "")
                    << wh[0] << "x" << wh[1] << " " << IsaName(isa) << " " << Describe(v);
            }
        }
    }
}
