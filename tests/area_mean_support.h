// The exact area mean of a picture over a rectangle with real bounds, in double precision, pixel by
// pixel: the reading a downscaled view must match.
#pragma once

#include "engine/bitmap24.h"

#include <algorithm>
#include <cmath>

namespace rovidiro::test {

// The mean over [x0, x1) x [y0, y1) in picture pixels, clipped to the picture; each pixel counts by
// the area of it inside the rectangle. Rounded to the nearest level.
inline TRGB24 AreaMean(const Bitmap24& b, double x0, double x1, double y0, double y1) {
    x0 = std::max(0.0, x0), y0 = std::max(0.0, y0);
    x1 = std::min(double(b.Width()), x1), y1 = std::min(double(b.Height()), y1);
    double sum[3] = {0, 0, 0}, area = 0;
    for (int y = int(std::floor(y0)); y < int(std::ceil(y1)); ++y) {
        const double h = std::min(y1, y + 1.0) - std::max(y0, double(y));
        for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); ++x) {
            const double a = h * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
            const TRGB24& p = b.Pixel(x, y);
            sum[0] += a * p.B, sum[1] += a * p.G, sum[2] += a * p.R;
            area += a;
        }
    }
    const auto level = [&](double s) { return std::uint8_t(std::lround(area > 0 ? s / area : 0)); };
    return {level(sum[0]), level(sum[1]), level(sum[2])};
}

} // namespace rovidiro::test
