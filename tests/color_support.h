// Colour science written out from the published definitions, as an oracle independent of LittleCMS:
// Adobe RGB (1998) (encoding gamma 563/256, its D65 primaries) to sRGB (IEC 61966-2-1), both white
// points D65, out-of-gamut light clipped. And the profiles of Debian's packages the tests tag with.
#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace rovidiro::test {

inline const QString kDebianSrgb = QStringLiteral("/usr/share/color/icc/sRGB.icc");
inline const QString kColordSrgb = QStringLiteral("/usr/share/color/icc/colord/sRGB.icc");
inline const QString kDebianAdobeRgb = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
inline const QString kColordAdobeRgb = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");
inline const QString kColordRec709 = QStringLiteral("/usr/share/color/icc/colord/Rec709.icc");
inline const QString kDebianGray = QStringLiteral("/usr/share/color/icc/Gray.icc");

// R, G, B bytes.
using Rgb = std::array<int, 3>;

inline Rgb AdobeRgbToSrgb(const Rgb& adobe) {
    constexpr double toXyz[3][3] = {{0.5767309, 0.1855540, 0.1881852},
                                    {0.2973769, 0.6273491, 0.0752741},
                                    {0.0270343, 0.0706872, 0.9911085}};
    constexpr double toSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                     {-0.9692660, 1.8760108, 0.0415560},
                                     {0.0556434, -0.2040259, 1.0572252}};
    double linear[3], xyz[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) linear[i] = std::pow(adobe[std::size_t(i)] / 255.0, 563.0 / 256.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) xyz[i] += toXyz[i][j] * linear[j];
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        for (int j = 0; j < 3; ++j) v += toSrgb[i][j] * xyz[j];
        v = std::clamp(v, 0.0, 1.0);
        const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        out[std::size_t(i)] = int(std::lround(encoded * 255));
    }
    return out;
}

} // namespace rovidiro::test
