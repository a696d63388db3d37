// Tilt-shift blurs: a band of the picture stays sharp and the blur grows quadratically with the
// distance from it along a chosen direction. Tiltshift blur averages a square box per pixel;
// Tiltshift blur (QRT) runs a variable-radius box blur over a mask of blur strengths.
#include "engine/catalogue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace rovidiro {

namespace {

// The blur strength a of a picture position, shared by both effects: quadratic in the distance
// below the scale b along the direction (cs, sn).
class TTiltStrength {
  public:
    TTiltStrength(long long cxh, long long cyh, long double angleRadians, long double diagonal, float length)
        : cxh_(cxh), cyh_(cyh) {
        const float theta = float(angleRadians);
        cs_ = float(std::cos(static_cast<long double>(theta)));
        sn_ = float(std::sin(static_cast<long double>(theta)));
        b_ = float(static_cast<long double>(float(diagonal)) * length + 1);
    }

    // The products with the single-precision differences, kept apart so that a row or a column
    // computes its share once; they are exact in extended precision.
    long double ColumnTerm(long long x) const { return static_cast<long double>(cs_) * float(cxh_ - x); }
    long double RowTerm(long long y) const { return static_cast<long double>(sn_) * float(cyh_ - y); }

    // a for the position with these two terms; 0 in the sharp band d >= b, and for a NaN d.
    float Strength(long double columnTerm, long double rowTerm) const {
        const float d = float(columnTerm - rowTerm + cxh_);
        if (b_ > 0 && d >= b_) return 0;
        const long double v = d / static_cast<long double>(b_);
        const long double w = v < 1 ? v : 1;
        const float a = float(1 - w);
        return float(static_cast<long double>(a) * a);
    }

  private:
    long long cxh_, cyh_;
    float cs_ = 0, sn_ = 0, b_ = 1;
};

// Trunc(k * a) for k * a >= 0, held at most to cap; NaN and negative values give 0.
inline int TruncScaled(int k, float a, int cap) {
    const long double v = k * static_cast<long double>(a);
    if (!(v > 0)) return 0;
    return v >= cap ? cap : int(v);
}

// The box of a pixel of GfxTiltShift: rows [top, bottom) and columns [left, right), cut at the
// picture.
struct TBox {
    int top, bottom, left, right;
};

// Box means of GfxTiltShift from running sums. The rows of the picture that the block's boxes
// cover are swept once from the top: P holds, per column, the sum of the rectangle above the
// current row from the first column of the sweep. A box sum is P[right] - P[left] at its bottom row
// less the same at its top row. The sums wrap in A; each box sum is below the range of A, so the
// wrapped differences come out exact.
template <typename A> void TiltShiftBoxes(const TGfxBlockView& c, const std::vector<TBox>& boxes) {
    const std::size_t count = boxes.size();
    const int bw = c.eX - c.sX + 1;

    // The rectangle of rows [r0, r1) and columns [x0, x1) that holds every box.
    int r0 = INT_MAX, r1 = 0, x0 = INT_MAX, x1 = 0;
    for (const TBox& b : boxes) {
        if (b.top >= b.bottom) continue;
        r0 = std::min(r0, b.top);
        r1 = std::max(r1, b.bottom);
        x0 = std::min(x0, b.left);
        x1 = std::max(x1, b.right);
    }
    if (r0 >= r1) return; // no box

    // Each box asks for its sums at two rows: the top one subtracts, the bottom one adds.
    const int rows = r1 - r0 + 1;
    std::vector<int> start(std::size_t(rows) + 1, 0);
    for (const TBox& b : boxes) {
        if (b.top >= b.bottom) continue;
        ++start[std::size_t(b.top - r0) + 1];
        ++start[std::size_t(b.bottom - r0) + 1];
    }
    for (int r = 0; r < rows; ++r) start[std::size_t(r) + 1] += start[std::size_t(r)];
    std::vector<std::uint32_t> queries(static_cast<std::size_t>(start[std::size_t(rows)]));
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < count; ++k) {
            const TBox& b = boxes[k];
            if (b.top >= b.bottom) continue;
            queries[std::size_t(fill[std::size_t(b.top - r0)]++)] = std::uint32_t(k << 1 | 1);
            queries[std::size_t(fill[std::size_t(b.bottom - r0)]++)] = std::uint32_t(k << 1);
        }
    }

    const int span = x1 - x0;
    std::vector<A> P(std::size_t(span + 1) * 3, 0);
    std::vector<A> sums(count * 3, 0);
    for (int r = r0; r <= r1; ++r) {
        for (int q = start[std::size_t(r - r0)]; q < start[std::size_t(r - r0) + 1]; ++q) {
            const std::uint32_t e = queries[std::size_t(q)];
            const std::size_t k = e >> 1;
            const A* p1 = &P[std::size_t(boxes[k].left - x0) * 3];
            const A* p2 = &P[std::size_t(boxes[k].right - x0) * 3];
            A* s = &sums[k * 3];
            if (e & 1)
                for (int ch = 0; ch < 3; ++ch) s[ch] -= p2[ch] - p1[ch];
            else
                for (int ch = 0; ch < 3; ++ch) s[ch] += p2[ch] - p1[ch];
        }
        if (r == r1) break;
        const auto* src = reinterpret_cast<const std::uint8_t*>(c.SRow[std::size_t(r)] + x0);
        A run0 = 0, run1 = 0, run2 = 0;
        A* p = P.data() + 3;
        for (int i = 0; i < span; ++i, src += 3, p += 3) {
            run0 += src[0];
            run1 += src[1];
            run2 += src[2];
            p[0] += run0;
            p[1] += run1;
            p[2] += run2;
        }
    }

    for (std::size_t k = 0; k < count; ++k) {
        const TBox& b = boxes[k];
        if (b.top >= b.bottom || b.left >= b.right) continue;
        const A n = A(b.bottom - b.top) * A(b.right - b.left);
        const A* s = &sums[k * 3];
        c.DRow[k / std::size_t(bw)][k % std::size_t(bw)] = {std::uint8_t(s[0] / n), std::uint8_t(s[1] / n),
                                                            std::uint8_t(s[2] / n)};
    }
}

// Exact unsigned division by 2 rho + 1 for rho = 0..250 and dividends below 2^17:
// m = ceil(2^32 / d) leaves an excess e < d, and dividend * e < 2^32 keeps the floor.
struct TOddDivisors {
    explicit TOddDivisors(int maxRho) : m(std::size_t(maxRho) + 1) {
        for (int rho = 0; rho <= maxRho; ++rho) {
            const std::uint64_t d = std::uint64_t(2 * rho + 1);
            m[std::size_t(rho)] = ((std::uint64_t(1) << 32) + d - 1) / d;
        }
    }
    std::uint8_t Divide(std::uint32_t sum, int rho) const {
        return std::uint8_t((sum * m[std::size_t(rho)]) >> 32);
    }
    std::vector<std::uint64_t> m;
};

// One pass of the variable box over a line of n pixels that lie `step` bytes apart: the value at k
// becomes the mean of positions k - rho .. k + rho, the ends repeating. The running sums are built
// from the old line first, so the line can take the new values in place.
void BoxLine(std::uint8_t* line, std::ptrdiff_t step, int n, const std::uint8_t* rad, std::int32_t* S,
             const TOddDivisors& div) {
    std::int32_t s0 = 0, s1 = 0, s2 = 0;
    for (int k = 0; k < n; ++k) {
        const std::uint8_t* p = line + k * step;
        S[3 * k] = s0 += p[0];
        S[3 * k + 1] = s1 += p[1];
        S[3 * k + 2] = s2 += p[2];
    }
    const std::uint8_t* lastPixel = line + (n - 1) * step;
    const std::int32_t first[3] = {line[0], line[1], line[2]};
    const std::int32_t last[3] = {lastPixel[0], lastPixel[1], lastPixel[2]};
    for (int k = 0; k < n; ++k) {
        const int rho = rad[k];
        const int lo = k - rho, hi = k + rho;
        const std::int32_t* top = &S[3 * std::min(hi, n - 1)];
        const std::int32_t* below = lo > 0 ? &S[3 * (lo - 1)] : nullptr;
        const std::int32_t before = lo < 0 ? -lo : 0, after = hi > n - 1 ? hi - (n - 1) : 0;
        std::uint8_t* p = line + k * step;
        for (int ch = 0; ch < 3; ++ch) {
            const std::int32_t sum =
                top[ch] - (below ? below[ch] : 0) + before * first[ch] + after * last[ch];
            p[ch] = div.Divide(std::uint32_t(sum), rho);
        }
    }
}

} // namespace

namespace {

// The half sizes C of the boxes of GfxTiltShift over one block.
class TTiltBoxes {
  public:
    TTiltBoxes(const TGfxBlockView& view, const Bitmap24& src, int radius, float angle, float length)
        : W(src.Width() - 1), H(src.Height() - 1), r_(std::clamp(radius, 1, 100)),
          // A box of C >= max(W, H) + 1 is cut to the whole picture: larger ones are the same.
          cap_(std::max(W, H) + 1),
          strength_(W / 2, H / 2, std::numbers::pi_v<long double> * angle / 180,
                    std::sqrt(static_cast<long double>(W) * W + static_cast<long double>(H) * H), length),
          sX(view.sX), columnTerms_(static_cast<std::size_t>(view.eX - view.sX + 1)) {
        for (std::size_t i = 0; i < columnTerms_.size(); ++i)
            columnTerms_[i] = strength_.ColumnTerm(sX + int(i));
    }

    // C of the pixels x = sX .. sX + n - 1 of row y into half.
    void Row(int y, int* half) const {
        const long double rowTerm = strength_.RowTerm(y);
        for (std::size_t i = 0; i < columnTerms_.size(); ++i)
            half[i] = TruncScaled(r_, strength_.Strength(columnTerms_[i], rowTerm), cap_);
    }

    // The largest C of the block. Along a row, float(cxh - x) never decreases with x, and the
    // product with cs, the long double sum with the row's share, the rounding to float of d, the
    // quotient d / b, the clamp to 1, 1 - w, the square and the truncation each keep or reverse
    // that order, the same way for every pixel of the row; the same holds down a column. So C is
    // monotone along every row and every column of the block, and its largest value lies at a
    // corner.
    int Reach(const TGfxBlockView& view) const {
        int reach = 0;
        for (int y : {view.sY, view.eY})
            for (int i : {0, view.eX - view.sX}) {
                const long double rowTerm = strength_.RowTerm(y);
                reach = std::max(
                    reach, TruncScaled(r_, strength_.Strength(columnTerms_[std::size_t(i)], rowTerm), cap_));
            }
        return reach;
    }

    const int W, H;

  private:
    int r_, cap_;
    TTiltStrength strength_;
    int sX;
    std::vector<long double> columnTerms_;
};

// GfxTiltShift over the boxes of every pixel, summed through running sums kept per box; its
// working storage grows with the block, not with the boxes, so it serves boxes of any size.
void TiltShiftByQueries(const TGfxBlockView& view, const TTiltBoxes& tilt) {
    const int W = tilt.W, H = tilt.H;
    const int bw = view.eX - view.sX + 1, bh = view.eY - view.sY + 1;
    std::vector<TBox> boxes(std::size_t(bw) * std::size_t(bh), TBox{0, 0, 0, 0});
    std::vector<int> half(static_cast<std::size_t>(bw));
    bool any = false;
    for (int j = 0; j < bh; ++j) {
        const int y = view.sY + j;
        tilt.Row(y, half.data());
        const TRGB24* srow = view.SRow[std::size_t(y)];
        TRGB24* drow = view.DRow[std::size_t(j)];
        for (int i = 0; i < bw; ++i) {
            const int x = view.sX + i;
            const int C = half[std::size_t(i)];
            // Sharp pixels are copied; a box that the picture cuts to nothing makes the pixel black.
            drow[i] = C <= 0 ? srow[x] : TRGB24{0, 0, 0};
            if (C <= 0) continue;
            boxes[std::size_t(j) * bw + i] = {std::max(y - C, 0), std::min(y + C, H), std::max(x - C, 0),
                                              std::min(x + C, W)};
            any = true;
        }
    }
    if (!any) return;
    // A box holds at most W * H pixels (never the last row or column).
    if (static_cast<long double>(W) * H * 255 < 4294967296.0L)
        TiltShiftBoxes<std::uint32_t>(view, boxes);
    else
        TiltShiftBoxes<std::uint64_t>(view, boxes);
}

// The rows of the running sums GfxTiltShift needs at once when every box reaches at most `reach`
// rows from its pixel: the sums at rows y - reach .. y + reach, cut at the rows the block needs.
struct TRowSums {
    TRowSums(const TGfxBlockView& view, int W, int H, int reach)
        : r0(std::max(view.sY - reach, 0)), r1(std::min(view.eY + reach, H)),
          x0(std::max(view.sX - reach, 0)), x1(std::min(view.eX + reach, W)),
          rows(std::min(2 * reach + 1, r1 - r0 + 1)) {}
    std::size_t Values() const { return std::size_t(rows) * std::size_t(x1 - x0 + 1) * 3; }
    int r0, r1, x0, x1, rows;
};

// GfxTiltShift row by row from a ring of running sums: the ring's row k holds, per column, the sum
// of the rectangle of rows [r0, k) from column x0, so a box sum is four lookups. Rows enter the
// ring as the block's rows need them and leave once no box of a later row can reach them. As in
// TiltShiftBoxes the sums wrap; the caller makes sure that every box sum is below 2^32. Returns
// false, having written part of the block, when a box reaches beyond `reach` (a safety net: the
// corners bound every box).
bool TiltShiftByRows(const TGfxBlockView& view, const TTiltBoxes& tilt, const TRowSums& ring, int reach) {
    using A = std::uint32_t;
    const int W = tilt.W, H = tilt.H;
    const int bw = view.eX - view.sX + 1;
    const std::size_t stride = std::size_t(ring.x1 - ring.x0 + 1) * 3;
    std::vector<A> sums(ring.Values(), 0);
    std::vector<int> half(static_cast<std::size_t>(bw));
    std::vector<const A*> rowAt(std::size_t(2 * reach + 1));
    int latest = ring.r0; // the last row in the ring; the ring's row r0 is all zero
    auto slot = [&](int k) { return sums.data() + std::size_t((k - ring.r0) % ring.rows) * stride; };

    for (int y = view.sY; y <= view.eY; ++y) {
        tilt.Row(y, half.data());
        bool blurred = false;
        for (const int C : half) {
            if (C > reach) return false;
            blurred = blurred || C > 0;
        }
        // A row left sharp needs no sums: the sweep catches up with the first blurred row.
        for (const int need = blurred ? std::min(y + reach, ring.r1) : latest; latest < need; ++latest) {
            const A* before = slot(latest);
            A* next = slot(latest + 1);
            const auto* src = reinterpret_cast<const std::uint8_t*>(view.SRow[std::size_t(latest)] + ring.x0);
            A run0 = 0, run1 = 0, run2 = 0;
            next[0] = next[1] = next[2] = 0;
            for (std::size_t i = 3; i < stride; i += 3, src += 3) {
                run0 += src[0];
                run1 += src[1];
                run2 += src[2];
                next[i] = before[i] + run0;
                next[i + 1] = before[i + 1] + run1;
                next[i + 2] = before[i + 2] + run2;
            }
        }
        for (int k = std::max(y - reach, ring.r0); k <= std::min(y + reach, ring.r1); ++k)
            rowAt[std::size_t(k - y + reach)] = slot(k);

        const TRGB24* srow = view.SRow[std::size_t(y)];
        TRGB24* drow = view.DRow[std::size_t(y - view.sY)];
        for (int i = 0; i < bw; ++i) {
            const int x = view.sX + i;
            const int C = half[std::size_t(i)];
            if (C <= 0) {
                drow[i] = srow[x];
                continue;
            }
            const int top = std::max(y - C, 0), bottom = std::min(y + C, H);
            const int left = std::max(x - C, 0), right = std::min(x + C, W);
            if (top >= bottom || left >= right) {
                drow[i] = TRGB24{0, 0, 0};
                continue;
            }
            const A* t = rowAt[std::size_t(top - y + reach)];
            const A* b = rowAt[std::size_t(bottom - y + reach)];
            const std::size_t l = std::size_t(left - ring.x0) * 3, h = std::size_t(right - ring.x0) * 3;
            const A n = A(bottom - top) * A(right - left);
            A s[3];
            for (int ch = 0; ch < 3; ++ch) s[ch] = (b[h + ch] - b[l + ch]) - (t[h + ch] - t[l + ch]);
            drow[i] = {std::uint8_t(s[0] / n), std::uint8_t(s[1] / n), std::uint8_t(s[2] / n)};
        }
    }
    return true;
}

} // namespace

void GfxTiltShift(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int radius, float angle,
                  float length) {
    if (view.Empty()) return;
    const TTiltBoxes tilt(view, src, radius, angle, length);
    const int reach = tilt.Reach(view);
    const TRowSums ring(view, tilt.W, tilt.H, reach);
    // The ring is used while its 32-bit sums hold every box sum (a box of radius `reach` holds at
    // most min(2 reach, W) * min(2 reach, H) pixels) and while it is smaller than what the boxes,
    // their queries and their sums would take per pixel of the block.
    const std::size_t pixels = std::size_t(view.Width()) * std::size_t(view.Height());
    const long double area =
        static_cast<long double>(std::min(2 * reach, tilt.W)) * std::min(2 * reach, tilt.H);
    const std::size_t ringBytes = ring.Values() * sizeof(std::uint32_t);
    const std::size_t queryBytes =
        pixels * (sizeof(TBox) + 2 * sizeof(std::uint32_t) + 3 * sizeof(std::uint32_t));
    if (area * 255 < 4294967296.0L && ringBytes <= queryBytes && TiltShiftByRows(view, tilt, ring, reach))
        return;
    TiltShiftByQueries(view, tilt);
}

void GfxTiltShiftQRT(const TGfxBlockView& view, TGfxScratch&, const Bitmap24& src, int quality, int radius,
                     int tilt, float length) {
    const int width = src.Width(), height = src.Height();
    const int W = width - 1, H = height - 1;
    const int passes = std::clamp(quality, 1, 3);
    const int r = std::clamp(radius, 1, 250);

    const int left = std::max(view.sX - 2 * r, 0), top = std::max(view.sY - 2 * r, 0);
    const int right = std::min(view.eX + 2 * r, W), bottom = std::min(view.eY + 2 * r, H);
    const int w = right - left + 1, h = bottom - top + 1;

    const TTiltStrength strength(
        width / 2, height / 2, static_cast<long double>(tilt) * std::numbers::pi_v<long double> / 180,
        std::sqrt(static_cast<long double>(width) * width + static_cast<long double>(height) * height),
        length);
    // The radius of each mask value, (mask * r) div 255; r <= 250 fits a byte.
    std::uint8_t radiusOf[256];
    for (int m = 0; m < 256; ++m) radiusOf[m] = std::uint8_t(m * r / 255);
    std::vector<std::uint8_t> rad(std::size_t(w) * std::size_t(h));
    {
        std::vector<long double> columnTerms(static_cast<std::size_t>(w));
        for (int i = 0; i < w; ++i) columnTerms[std::size_t(i)] = strength.ColumnTerm(left + i);
        for (int j = 0; j < h; ++j) {
            const long double rowTerm = strength.RowTerm(top + j);
            for (int i = 0; i < w; ++i)
                rad[std::size_t(j) * w + i] =
                    radiusOf[TruncScaled(255, strength.Strength(columnTerms[std::size_t(i)], rowTerm), 255)];
        }
    }

    const TOddDivisors div(r);
    // The block's rows go in bands. A pass moves a value at most r positions, so after the passes
    // the column values of a band's rows depend only on the column from reach rows above the band
    // to reach rows below it (cut at the region): a column line over that stretch, its ends
    // repeating, gives exactly the values of the line over the whole region there. A band is
    // 1024 rows or 16 reaches high, so the rows done twice stay below an eighth.
    const int reach = passes * r;
    const int band = std::min(std::max(1024, 16 * reach), view.eY - view.sY + 1);
    const int most = std::min(h, band + 2 * reach);
    std::vector<std::int32_t> sums(std::size_t(std::max(w, most)) * 3);
    std::vector<std::uint8_t> columnRad(static_cast<std::size_t>(most));
    std::vector<TRGB24> stretch(std::size_t(most) * std::size_t(w));
    auto* base = reinterpret_cast<std::uint8_t*>(stretch.data());
    const std::ptrdiff_t rowStep = std::ptrdiff_t(w) * 3;
    for (int first = view.sY; first <= view.eY; first += band) {
        const int last = std::min(first + band - 1, view.eY);
        const int from = std::max(first - reach, top), to = std::min(last + reach, bottom);
        const int n = to - from + 1;
        for (int k = 0; k < n; ++k)
            std::copy_n(view.SRow[std::size_t(from + k)] + left, w, stretch.data() + std::size_t(k) * w);
        for (int i = 0; i < w; ++i) {
            for (int k = 0; k < n; ++k) columnRad[std::size_t(k)] = rad[std::size_t(from - top + k) * w + i];
            for (int pass = 0; pass < passes; ++pass)
                BoxLine(base + 3 * i, rowStep, n, columnRad.data(), sums.data(), div);
        }
        // Each row's passes stand alone: only the block's rows are passed across.
        for (int y = first; y <= last; ++y) {
            TRGB24* row = stretch.data() + std::size_t(y - from) * w;
            for (int pass = 0; pass < passes; ++pass)
                BoxLine(reinterpret_cast<std::uint8_t*>(row), 3, w, rad.data() + std::size_t(y - top) * w,
                        sums.data(), div);
            std::copy_n(row + (view.sX - left), view.eX - view.sX + 1, view.DRow[std::size_t(y - view.sY)]);
        }
    }
}

} // namespace rovidiro
