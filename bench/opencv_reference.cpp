#include "bench/opencv_reference.h"

#include "engine/catalogue.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace rovidiro {

namespace {

constexpr int kMedian = EffectId("Median"), kBoxBlur = EffectId("BoxBlur"), kSepia = EffectId("Sepia"),
              kGaussianBlur = EffectId("Gaussian blur (IIR)"), kMotionBlur = EffectId("Motion blur"),
              kCanny = EffectId("Canny"), kExposureContrast = EffectId("Exposure/Contrast");

// The standard deviation whose Gaussian falls to 1/255 of its peak at the given radius, as our
// recursive Gaussian and Canny derive theirs.
double SigmaForRadius(double radius) {
    const double sigma = std::sqrt(-radius * radius / (2 * std::log(1.0 / 255)));
    return sigma > 0 ? sigma : 0.01;
}

std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

std::optional<ReferenceOperation> MakeReference(const Bitmap24& picture, const TGfxValues& v) {
    // The picture is read in place, as our workers read the source; the outputs live with the operation.
    const cv::Mat src(picture.Height(), picture.Width(), CV_8UC3, const_cast<std::uint8_t*>(picture.Bits()),
                      std::size_t(picture.Stride()));
    auto a = std::make_shared<cv::Mat>(src.size(), CV_8UC3);
    auto b = std::make_shared<cv::Mat>(src.size(), CV_8UC3);

    switch (v.GfxId) {
    case kMedian: {
        // medianBlur knows only the square window; the circular one of radius r fits inside it.
        const int ksize = 2 * v.GfxInt[1] + 1;
        return ReferenceOperation{Format("medianBlur %.0f", ksize),
                                  [src, a, ksize] { cv::medianBlur(src, *a, ksize); }};
    }
    case kBoxBlur: {
        // Our moving average spans 2r - 1 taps (i - r + 1 .. i + r - 1), so radius 10 is a 19-wide box.
        const int ksize = 2 * v.GfxInt[0] - 1;
        const int passes = std::max(1, v.GfxInt[1]);
        return ReferenceOperation{
            Format("%.0f x blur %.0f", passes, ksize), [src, a, b, ksize, passes] {
                cv::blur(src, *a, cv::Size(ksize, ksize), cv::Point(-1, -1), cv::BORDER_REPLICATE);
                for (int i = 1; i < passes; ++i) {
                    cv::blur(*a, *b, cv::Size(ksize, ksize), cv::Point(-1, -1), cv::BORDER_REPLICATE);
                    std::swap(*a, *b);
                }
            }};
    }
    case kSepia: {
        const float s = float(v.GfxInt[0]) / 100;
        // Rows and columns in B, G, R order.
        const cv::Matx33f m(1 - 0.869f * s, 0.534f * s, 0.272f * s, //
                            0.168f * s, 1 - 0.314f * s, 0.349f * s, //
                            0.189f * s, 0.769f * s, 1 - 0.607f * s);
        return ReferenceOperation{Format("transform %.0f%% sepia", v.GfxInt[0]),
                                  [src, a, m] { cv::transform(src, *a, m); }};
    }
    case kGaussianBlur: {
        const double sigma = SigmaForRadius(v.GfxFloat[0]);
        return ReferenceOperation{Format("GaussianBlur sigma %.4f", sigma), [src, a, sigma] {
                                      cv::GaussianBlur(src, *a, cv::Size(0, 0), sigma, sigma,
                                                       cv::BORDER_REPLICATE);
                                  }};
    }
    case kMotionBlur: {
        // Our 2n samples plus the centre make a 2n + 1 line; laid horizontally so that filter2D
        // stays a direct convolution rather than switching to its DFT path for large kernels.
        const int length = 2 * v.GfxInt[1] + 1;
        const cv::Mat kernel(1, length, CV_32F, cv::Scalar(1.0 / length));
        return ReferenceOperation{Format("filter2D 1 x %.0f", length), [src, a, kernel] {
                                      cv::filter2D(src, *a, -1, kernel, cv::Point(-1, -1), 0,
                                                   cv::BORDER_REPLICATE);
                                  }};
    }
    case kCanny: {
        // Ours takes colour and gives colour, so the luma conversion is part of the work; the
        // magnitude is the true length of the gradient, as ours.
        const double sigma = SigmaForRadius(v.GfxFloat[0]);
        const double lo = v.GfxInt[0], hi = v.GfxInt[1];
        auto gray = std::make_shared<cv::Mat>(src.size(), CV_8UC1);
        auto smooth = std::make_shared<cv::Mat>(src.size(), CV_8UC1);
        auto edges = std::make_shared<cv::Mat>(src.size(), CV_8UC1);
        return ReferenceOperation{Format("GaussianBlur sigma %.4f + Canny %.0f/%.0f", sigma, lo, hi),
                                  [src, gray, smooth, edges, sigma, lo, hi] {
                                      cv::cvtColor(src, *gray, cv::COLOR_BGR2GRAY);
                                      cv::GaussianBlur(*gray, *smooth, cv::Size(0, 0), sigma, sigma,
                                                       cv::BORDER_REPLICATE);
                                      cv::Canny(*smooth, *edges, lo, hi, 3, true);
                                  }};
    }
    case kExposureContrast: {
        cv::Mat table(1, 256, CV_8U);
        const int d = 255 - v.GfxInt[0];
        const float k = std::pow(2.0f, float(v.GfxInt[1]) / 100);
        const float o = 127 - 127 * k;
        for (int i = 0; i < 256; ++i)
            table.at<std::uint8_t>(i) = cv::saturate_cast<std::uint8_t>(std::trunc((i * k + o) * 255.0 / d));
        return ReferenceOperation{"LUT", [src, a, table] { cv::LUT(src, table, *a); }};
    }
    default: return std::nullopt;
    }
}

void SetReferenceThreads(int threads) {
    cv::setNumThreads(threads);
}

std::string ReferenceLibraryName() {
    // The build report holds a line "  Parallel framework:            pthreads".
    std::string framework = "unknown parallel framework";
    const std::string info = cv::getBuildInformation();
    const std::string key = "Parallel framework:";
    if (const auto at = info.find(key); at != std::string::npos) {
        const auto begin = info.find_first_not_of(' ', at + key.size());
        const auto end = info.find('\n', begin);
        if (begin != std::string::npos) framework = info.substr(begin, end - begin);
    }
    return std::string("OpenCV ") + CV_VERSION + ", " + framework;
}

} // namespace rovidiro
