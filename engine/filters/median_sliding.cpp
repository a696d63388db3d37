// The median's window histograms: slid along each row a cell in and out per kernel row (any kernel,
// any radius, any processor), or, for the large square kernel, moved by whole column histograms.
#include "engine/filters/filter_support.h"
#include "engine/filters/median_internal.h"
#include "engine/filters/vector_dispatch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rovidiro::median_detail {

namespace {

// Top and left edges mirror without repeating the edge line, bottom and right edges repeat it
// (MirrorRepeat).

// One channel's histogram of the window, its current rank value and how many samples lie below it.
// The histogram may be split into Copies partial histograms, bins[c * 256 + v], whose sum is the
// count of value v: a cell may enter and leave through any copy, since only the sums are read.
template <typename Bin, int Copies = 1> struct TRankWalk {
    Bin bins[256 * Copies];
    int value = 0;
    int below = 0;

    int Count(int v) const {
        int sum = 0;
        for (int c = 0; c < Copies; ++c) sum += int(bins[c * 256 + v]);
        return sum;
    }

    // The samples below value, counted afresh (a loop over every bin, so that it vectorises).
    int CountBelow() const {
        int sum = 0;
        for (int v = 0; v < value; ++v) sum += Count(v);
        return sum;
    }

    // The smallest value with more than t samples at or below it, found from scratch.
    void Seek(int t) {
        int v = 0, acc = 0;
        while (acc + Count(v) <= t) acc += Count(v++);
        value = v;
        below = acc;
    }

    // Moves the value to the rank t again after the window has changed and below has been kept up.
    // The walk stays inside 0..255: there are samples below the value while below > t, and the
    // window holds more than t samples in all.
    void Settle(int t) {
        if (below > t) {
            do below -= Count(--value);
            while (below > t);
        } else {
            while (below + Count(value) <= t) below += Count(value++);
        }
    }
};

template <typename Bin, int Copies> struct TMedianWindow {
    TRankWalk<Bin, Copies> b, g, r;

    void Clear() {
        std::fill(std::begin(b.bins), std::end(b.bins), Bin(0));
        std::fill(std::begin(g.bins), std::end(g.bins), Bin(0));
        std::fill(std::begin(r.bins), std::end(r.bins), Bin(0));
    }
    void Add(TRGB24 p) {
        ++b.bins[p.B];
        ++g.bins[p.G];
        ++r.bins[p.R];
    }
    // Takes out the cell out and puts in the cell in, through copy c.
    void Swap(TRGB24 out, TRGB24 in, int c) {
        --b.bins[c * 256 + out.B];
        ++b.bins[c * 256 + in.B];
        --g.bins[c * 256 + out.G];
        ++g.bins[c * 256 + in.G];
        --r.bins[c * 256 + out.R];
        ++r.bins[c * 256 + in.R];
    }
    // After a slide: every channel's count below its value taken afresh, the value moved to rank t.
    [[gnu::always_inline]] TRGB24 Rank(int t) {
        b.below = b.CountBelow();
        g.below = g.CountBelow();
        r.below = r.CountBelow();
        b.Settle(t);
        g.Settle(t);
        r.Settle(t);
        return {std::uint8_t(b.value), std::uint8_t(g.value), std::uint8_t(r.value)};
    }
};

// Where the pixels that leave and enter one kernel row lie: at step i of a run of steps they are
// out[i] and in[i].
struct TSlideRow {
    const TRGB24* out;
    const TRGB24* in;
};

// A slide is bound by its histogram updates, and an update that hits the bin the one before it has
// just written waits for that store. Neighbouring kernel rows mostly hold alike values (in flat areas
// and in enlarged pictures, equal ones), so the rows are slid in strides of kSlideStride, and
// neighbours in that order go to different partial histograms; the rank walk sums the copies only at
// the few bins it visits, and the samples below the value are counted afresh per step from the bins
// up to the value (a vector sum), which takes the compares out of the per-row loop. Two output rows
// slide in turn (SlideStepsTwo) so that the updates of one fill the waits of the other. Measured at
// radius 100 on a 12-megapixel enlarged photo, on a loaded machine: one thread about 0.55 to 0.8 of
// the time of one histogram in kernel row order with the below-count kept per row, eight threads
// 2.7 s down to 2.0 s; radius 30 about 0.8 on every level. Four copies or a stride of 4 or 16 gained
// nothing more.
constexpr int kSlideCopies = 2, kSlideStride = 8;

// The position of kernel row k in the slide order: rows k, k + kSlideStride, ... one after another.
std::vector<int> SlideOrder(int rowCount) {
    std::vector<int> slot(static_cast<std::size_t>(rowCount));
    int n = 0;
    for (int first = 0; first < kSlideStride; ++first)
        for (int k = first; k < rowCount; k += kSlideStride) slot[std::size_t(k)] = n++;
    return slot;
}

// Removes the cells that leave the window and adds those that enter it, slid row i through copy
// i % Copies.
template <typename Bin, int Copies>
ROVIDIRO_VECTOR_BODY void Slide(TMedianWindow<Bin, Copies>& w, const TSlideRow* rows, int rowCount, int i) {
    int k = 0;
    for (; k + Copies <= rowCount; k += Copies)
        for (int c = 0; c < Copies; ++c) w.Swap(rows[k + c].out[i], rows[k + c].in[i], c);
    for (; k < rowCount; ++k) w.Swap(rows[k].out[i], rows[k].in[i], 0);
}

// Steps 0 .. count - 1 of a run of slides, each result written to out.
template <typename Bin, int Copies>
ROVIDIRO_VECTOR_BODY void SlideSteps(TMedianWindow<Bin, Copies>& w, const TSlideRow* rows, int rowCount,
                                     int count, int t, TRGB24* out) {
    for (int n = 0; n < count; ++n) {
        Slide(w, rows, rowCount, n);
        out[n] = w.Rank(t);
    }
}

// Two output rows' slides, step by step and row by row in turn: the two windows share nothing, so
// the updates of one fill the waits of the other.
template <typename Bin, int Copies>
ROVIDIRO_VECTOR_BODY void SlideStepsTwo(TMedianWindow<Bin, Copies>& w0, const TSlideRow* rows0, TRGB24* out0,
                                        TMedianWindow<Bin, Copies>& w1, const TSlideRow* rows1, TRGB24* out1,
                                        int rowCount, int count, int t) {
    for (int i = 0; i < count; ++i) {
        int k = 0;
        for (; k + Copies <= rowCount; k += Copies)
            for (int c = 0; c < Copies; ++c) {
                w0.Swap(rows0[k + c].out[i], rows0[k + c].in[i], c);
                w1.Swap(rows1[k + c].out[i], rows1[k + c].in[i], c);
            }
        for (; k < rowCount; ++k) {
            w0.Swap(rows0[k].out[i], rows0[k].in[i], 0);
            w1.Swap(rows1[k].out[i], rows1[k].in[i], 0);
        }
        out0[i] = w0.Rank(t);
        out1[i] = w1.Rank(t);
    }
}

template <typename Bin, int Copies>
void SlideMedian(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel) {
    const int r = kernel.r;
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    const int rowCount = 2 * r + 1;
    const std::vector<int> slot = SlideOrder(rowCount);
    const std::vector<int>& hw = kernel.hw;
    const int t = kernel.t;

    // Edge-mapped columns view.sX - r - 1 .. view.eX + r, all that the window ever touches along a row.
    const int colBase = view.sX - r - 1;
    std::vector<int> colMap(std::size_t(view.eX + r - colBase + 1));
    for (std::size_t i = 0; i < colMap.size(); ++i) colMap[i] = MirrorRepeat(colBase + int(i), lastX);
    // Columns at which a slide touches only columns inside the picture.
    const int directFrom = std::max(view.sX + 1, r + 1), directTo = std::min(view.eX, lastX - r);

    std::vector<TSlideRow> single(static_cast<std::size_t>(rowCount));
    // One output row's slide: its picture rows, its window and where it stands.
    struct TRowSlide {
        std::vector<const TRGB24*> rows;
        std::vector<TSlideRow> direct;
        TMedianWindow<Bin, Copies> w;
        TRGB24* out = nullptr;
        int x = 0;
    };
    TRowSlide slides[2];
    for (TRowSlide& s : slides) {
        s.rows.resize(std::size_t(rowCount));
        s.direct.resize(std::size_t(rowCount));
    }
    auto steps = [&](TRowSlide& s, const TSlideRow* slide, int count) {
        Dispatched<&SlideSteps<Bin, Copies>, TIsa::Avx512>(s.w, slide, rowCount, count, t,
                                                           s.out + (s.x - view.sX));
        s.x += count;
    };
    // Near the left and right edges every cell goes through the column map, one step at a time.
    auto edgeSteps = [&](TRowSlide& s, int end) {
        for (; s.x < end;) {
            for (int k = 0; k < rowCount; ++k) {
                const int h = hw[std::size_t(k)];
                const TRGB24* row = s.rows[std::size_t(k)];
                single[std::size_t(slot[std::size_t(k)])] = {row + colMap[std::size_t(s.x - h - 1 - colBase)],
                                                             row + colMap[std::size_t(s.x + h - colBase)]};
            }
            steps(s, single.data(), 1);
        }
    };
    // The window at the first column of the row; each row's starts from the one above it.
    TMedianWindow<Bin, Copies> first;
    auto begin = [&](TRowSlide& s, int y) {
        for (int k = 0; k < rowCount; ++k)
            s.rows[std::size_t(k)] = view.SRow[std::size_t(MirrorRepeat(y - r + k, lastY))];
        if (y == view.sY) {
            first.Clear();
            for (int k = 0; k < rowCount; ++k) {
                const TRGB24* row = s.rows[std::size_t(k)];
                const int h = hw[std::size_t(k)];
                for (int x = view.sX - h; x <= view.sX + h; ++x)
                    first.Add(row[colMap[std::size_t(x - colBase)]]);
            }
            first.b.Seek(t);
            first.g.Seek(t);
            first.r.Seek(t);
        } else {
            // Both kernels are symmetric in dx and dy, so kernel column j spans rows -hw[j]..hw[j].
            for (int j = 0; j < rowCount; ++j) {
                const int h = hw[std::size_t(j)], col = colMap[std::size_t(view.sX - r + j - colBase)];
                single[std::size_t(slot[std::size_t(j)])] = {
                    view.SRow[std::size_t(MirrorRepeat(y - 1 - h, lastY))] + col,
                    view.SRow[std::size_t(MirrorRepeat(y + h, lastY))] + col};
            }
            TRGB24 unused;
            Dispatched<&SlideSteps<Bin, Copies>, TIsa::Avx512>(first, single.data(), rowCount, 1, t, &unused);
        }
        s.w = first;
        s.out = view.DRow[std::size_t(y - view.sY)];
        s.out[0] = {std::uint8_t(first.b.value), std::uint8_t(first.g.value), std::uint8_t(first.r.value)};
        s.x = view.sX + 1;
        edgeSteps(s, std::min(view.eX + 1, directFrom));
        // Clear of both edges the cells of a kernel row lie side by side in its picture row.
        for (int k = 0; k < rowCount; ++k) {
            const int h = hw[std::size_t(k)];
            const TRGB24* row = s.rows[std::size_t(k)];
            s.direct[std::size_t(slot[std::size_t(k)])] = {row + (s.x - h - 1), row + (s.x + h)};
        }
    };
    for (int y = view.sY; y <= view.eY; y += 2) {
        const int count = y < view.eY ? 2 : 1;
        for (int m = 0; m < count; ++m) begin(slides[m], y + m);
        const int n = directTo - slides[0].x + 1;
        if (n > 0) {
            if (count == 2) {
                Dispatched<&SlideStepsTwo<Bin, Copies>, TIsa::Avx512>(
                    slides[0].w, slides[0].direct.data(), slides[0].out + (slides[0].x - view.sX),
                    slides[1].w, slides[1].direct.data(), slides[1].out + (slides[1].x - view.sX), rowCount,
                    n, t);
                slides[0].x += n;
                slides[1].x += n;
            } else {
                steps(slides[0], slides[0].direct.data(), n);
            }
        }
        for (int m = 0; m < count; ++m) edgeSteps(slides[m], view.eX + 1);
    }
}

// One channel's window histogram in 16 bits, moved a column at a time.
struct TColumnRank : TRankWalk<std::uint16_t> {
    // Adds column in and takes away column out, keeping below: the samples they bring below value.
    void Move(const std::uint16_t* in, const std::uint16_t* out) {
        int d = 0;
        for (int b = 0; b < value; ++b) d += int(in[b]) - int(out[b]);
        for (int b = 0; b < 256; ++b) bins[b] = std::uint16_t(bins[b] + in[b] - out[b]);
        below += d;
    }
};

} // namespace

void MedianByColumns(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel) {
    const int r = kernel.r, t = kernel.t;
    const int lastX = src.Width() - 1, lastY = src.Height() - 1;
    // Column histograms of edge-mapped columns view.sX - r - 1 .. view.eX + r, 3 x 256 counts each.
    const int colBase = view.sX - r - 1, colCount = view.eX + r - colBase + 1;
    std::vector<int> colMap(static_cast<std::size_t>(colCount));
    for (int i = 0; i < colCount; ++i) colMap[std::size_t(i)] = MirrorRepeat(colBase + i, lastX);
    std::vector<std::uint16_t> cols(std::size_t(colCount) * 3 * 256, 0);
    auto column = [&](int i, int c) { return cols.data() + (std::size_t(i) * 3 + std::size_t(c)) * 256; };
    auto addRow = [&](int y, int sign) {
        const TRGB24* row = view.SRow[std::size_t(MirrorRepeat(y, lastY))];
        for (int i = 0; i < colCount; ++i) {
            const TRGB24 p = row[colMap[std::size_t(i)]];
            column(i, 0)[p.B] = std::uint16_t(column(i, 0)[p.B] + sign);
            column(i, 1)[p.G] = std::uint16_t(column(i, 1)[p.G] + sign);
            column(i, 2)[p.R] = std::uint16_t(column(i, 2)[p.R] + sign);
        }
    };
    for (int dy = -r; dy <= r; ++dy) addRow(view.sY + dy, 1);
    TColumnRank w[3];
    for (int y = view.sY; y <= view.eY; ++y) {
        if (y > view.sY) {
            addRow(y - 1 - r, -1);
            addRow(y + r, 1);
        }
        TRGB24* out = view.DRow[std::size_t(y - view.sY)];
        for (int c = 0; c < 3; ++c) {
            std::fill(std::begin(w[c].bins), std::end(w[c].bins), std::uint16_t(0));
            for (int i = 1; i <= 2 * r + 1; ++i) {
                const std::uint16_t* h = column(i, c);
                for (int b = 0; b < 256; ++b) w[c].bins[b] = std::uint16_t(w[c].bins[b] + h[b]);
            }
            w[c].Seek(t);
        }
        out[0] = {std::uint8_t(w[0].value), std::uint8_t(w[1].value), std::uint8_t(w[2].value)};
        for (int x = view.sX + 1; x <= view.eX; ++x) {
            const int in = x + r - colBase, gone = x - r - 1 - colBase;
            for (int c = 0; c < 3; ++c) {
                w[c].Move(column(in, c), column(gone, c));
                w[c].Settle(t);
            }
            out[x - view.sX] = {std::uint8_t(w[0].value), std::uint8_t(w[1].value), std::uint8_t(w[2].value)};
        }
    }
}

void MedianBySliding(const TGfxBlockView& view, const Bitmap24& src, const TMedianKernel& kernel) {
    SlideMedian<std::int32_t, kSlideCopies>(view, src, kernel);
}

} // namespace rovidiro::median_detail
