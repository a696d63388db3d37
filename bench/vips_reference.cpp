/*
 * Wraps single libvips operations on an in-memory picture as callable objects that a benchmark can
 * time. Copying the pixels, building matrices and making the grey picture happen before a callable
 * is returned, so that running it measures the operation and the writing of its result. The
 * callables share ownership of their inputs and can therefore outlive the function that built
 * them. libvips reports failure by return codes and null pointers, which the helpers turn into
 * exceptions carrying its error buffer.
 */
#include "bench/vips_reference.h"

#include "engine/catalogue.h"

#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace rovidiro {

namespace {

// Evaluated at compile time, which is what allows the ids to serve as case labels in the switch
// below.
constexpr int kMedian = EffectId("Median"), kSepia = EffectId("Sepia"),
              kGaussianBlur = EffectId("Gaussian blur (IIR)"), kCanny = EffectId("Canny");

// The static initialiser runs once, however many callers arrive. If it throws, the variable stays
// uninitialised and the next call tries again.
void StartVips() {
    static const bool started = [] {
        if (VIPS_INIT("rovidiro-bench") != 0) throw std::runtime_error("libvips did not start");
        vips_cache_set_max(0); // every run computes afresh
        return true;
    }();
    (void)started;
}

using VipsPtr = std::shared_ptr<VipsImage>;

// Takes over the caller's reference, which the last copy of the pointer releases. A null image
// becomes an exception, so the result is never null.
VipsPtr Own(VipsImage* image) {
    if (!image) throw std::runtime_error(vips_error_buffer());
    return VipsPtr(image, [](VipsImage* i) { g_object_unref(i); });
}

// The picture's pixels packed without row padding, as libvips wants them, with the image over them.
struct VipsInput {
    // Declared before `image` so that it is destroyed after it: the image reads these bytes in
    // place and does not copy them.
    std::vector<std::uint8_t> pixels;
    VipsPtr image;
};

// Copies row by row because ScanLine rows may be padded. A picture 5 pixels wide has rows of 15
// bytes here, so row 2 starts at byte 30. The bytes keep their B, G, R order.
std::shared_ptr<VipsInput> InputOf(const Bitmap24& picture) {
    auto in = std::make_shared<VipsInput>();
    const std::size_t row = std::size_t(picture.Width()) * 3;
    in->pixels.resize(row * std::size_t(picture.Height()));
    for (int y = 0; y < picture.Height(); ++y)
        std::memcpy(in->pixels.data() + row * std::size_t(y), picture.ScanLine(y), row);
    // From here on the vector must not be resized, since that could move the bytes the image
    // points at.
    in->image = Own(vips_image_new_from_memory(in->pixels.data(), in->pixels.size(), picture.Width(),
                                               picture.Height(), 3, VIPS_FORMAT_UCHAR));
    return in;
}

// libvips evaluates lazily: asking for the pixels is what makes the pipeline run. The result
// itself is dropped at once.
void WriteToMemory(VipsImage* out) {
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(out, &size);
    if (!memory) throw std::runtime_error(vips_error_buffer());
    g_free(memory);
}

// Runs one operation that makes `out` from the input, then writes it to memory.
template <typename Build> void RunAndWrite(Build build) {
    VipsImage* out = nullptr;
    if (build(&out) != 0) throw std::runtime_error(vips_error_buffer());
    // Owned before the write, so that the image is released even when WriteToMemory throws.
    const VipsPtr owned = Own(out);
    WriteToMemory(owned.get());
}

// The format needs exactly one floating-point conversion. Integers arrive as doubles too, hence
// the %.0f in the callers. Text beyond 95 characters is cut off.
std::string Format(const char* format, double a) {
    char text[96];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// As our recursive Gaussian derives its deviation from the radius.
double SigmaForRadius(double radius) {
    // Solves exp(-r² / 2σ²) = 1/255 for σ, the deviation at which the bell has fallen to 1/255 at
    // the radius. Radius 10 gives about 3.004; radius 0 gives 0, which is replaced by 0.01.
    const double sigma = std::sqrt(-radius * radius / (2 * std::log(1.0 / 255)));
    return sigma > 0 ? sigma : 0.01;
}

// The values go row by row and must number width times height.
VipsPtr Matrix(const std::vector<double>& values, int width, int height) {
    return Own(vips_image_new_matrix_from_array(width, height, values.data(), int(values.size())));
}

} // namespace

std::optional<ReferenceOperation> MakeVipsReference(const Bitmap24& picture, const TGfxValues& v) {
    StartVips();
    const std::shared_ptr<VipsInput> in = InputOf(picture);
    switch (v.GfxId) {
    case kMedian: {
        // An odd side keeps the window centred on its pixel: a GfxInt[1] of 2 gives 5 by 5.
        const int size = 2 * v.GfxInt[1] + 1;
        return ReferenceOperation{Format("vips_median %.0f", size), [in, size] {
                                      RunAndWrite([&](VipsImage** out) {
                                          return vips_median(in->image.get(), out, size, nullptr);
                                      });
                                  }};
    }
    case kGaussianBlur: {
        const double sigma = SigmaForRadius(v.GfxFloat[0]);
        return ReferenceOperation{Format("vips_gaussblur sigma %.4f, integer", sigma), [in, sigma] {
                                      RunAndWrite([&](VipsImage** out) {
                                          return vips_gaussblur(in->image.get(), out, sigma, "precision",
                                                                VIPS_PRECISION_INTEGER, nullptr);
                                      });
                                  }};
    }
    case kSepia: {
        // A percentage turned into a mixing factor: 0 gives the identity matrix and 100 the full
        // sepia. At 50 the blue row is 0.5655, 0.267, 0.136.
        const double s = double(v.GfxInt[0]) / 100;
        // Rows and columns in B, G, R order, as the picture's bytes.
        const VipsPtr m = Matrix({1 - 0.869 * s, 0.534 * s, 0.272 * s, 0.168 * s, 1 - 0.314 * s, 0.349 * s,
                                  0.189 * s, 0.769 * s, 1 - 0.607 * s},
                                 3, 3);
        return ReferenceOperation{Format("vips_recomb %.0f%% sepia + cast", v.GfxInt[0]), [in, m] {
                                      RunAndWrite([&](VipsImage** out) {
                                          VipsImage* mixed = nullptr;
                                          // The recombined image holds floats, so the cast below
                                          // is needed to get bytes again. It also clips: at full
                                          // strength white gives a red of 1.351 * 255, about 345,
                                          // which becomes 255.
                                          if (vips_recomb(in->image.get(), &mixed, m.get(), nullptr) != 0)
                                              return -1;
                                          const VipsPtr owned = Own(mixed);
                                          return vips_cast(owned.get(), out, VIPS_FORMAT_UCHAR, nullptr);
                                      });
                                  }};
    }
    case kCanny: {
        // On the grey picture, made once beforehand.
        const VipsPtr luma = Matrix({0.114, 0.587, 0.299}, 3, 1);
        VipsImage *mixed = nullptr, *grey = nullptr;
        if (vips_recomb(in->image.get(), &mixed, luma.get(), nullptr) != 0) return std::nullopt;
        const VipsPtr ownedMixed = Own(mixed);
        if (vips_cast(ownedMixed.get(), &grey, VIPS_FORMAT_UCHAR, nullptr) != 0) return std::nullopt;
        std::size_t size = 0;
        // Runs the grey conversion now, which keeps it out of the timed part.
        void* memory = vips_image_write_to_memory(Own(grey).get(), &size);
        if (!memory) return std::nullopt;
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::uint8_t*>(memory),
                                                                  static_cast<std::uint8_t*>(memory) + size);
        g_free(memory);
        const VipsPtr greyImage = Own(vips_image_new_from_memory(
            pixels->data(), pixels->size(), picture.Width(), picture.Height(), 1, VIPS_FORMAT_UCHAR));
        // The pixels are captured although the body does not name them, because greyImage points
        // into them.
        return ReferenceOperation{"vips_canny sigma 1.5 on grey", [pixels, greyImage] {
                                      RunAndWrite([&](VipsImage** out) {
                                          return vips_canny(greyImage.get(), out, "sigma", 1.5, nullptr);
                                      });
                                  }};
    }
    default: return std::nullopt;
    }
}

// The setting is global to libvips, so it also governs callables made earlier.
void SetVipsThreads(int threads) {
    vips_concurrency_set(threads);
}

// The channels are swapped to R, G, B while copying, before any timing, because libvips takes the
// three bands in that order when it writes a PNG. Each run writes to the same path again.
ReferenceOperation MakeVipsPngSave(const Bitmap24& picture, const std::string& path, int compression) {
    StartVips();
    auto in = std::make_shared<VipsInput>();
    const int w = picture.Width();
    in->pixels.resize(std::size_t(w) * 3 * std::size_t(picture.Height()));
    std::uint8_t* to = in->pixels.data();
    for (int y = 0; y < picture.Height(); ++y)
        for (const TRGB24* p = picture.ScanLine(y); p != picture.ScanLine(y) + w; ++p) {
            *to++ = p->R;
            *to++ = p->G;
            *to++ = p->B;
        }
    in->image = Own(vips_image_new_from_memory(in->pixels.data(), in->pixels.size(), w, picture.Height(), 3,
                                               VIPS_FORMAT_UCHAR));
    return {Format("pngsave compression %.0f", compression), [in, path, compression] {
                if (vips_pngsave(in->image.get(), path.c_str(), "compression", compression, nullptr) != 0)
                    throw std::runtime_error(vips_error_buffer());
            }};
}

std::string VipsLibraryName() {
    return std::string("libvips ") + vips_version_string();
}

} // namespace rovidiro
