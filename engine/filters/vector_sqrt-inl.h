// Per-target: included once for each Highway target by a kernel's source (through foreach_target.h).
#if defined(ROVIDIRO_VECTOR_SQRT_TARGET) == defined(HWY_TARGET_TOGGLE)
#ifdef ROVIDIRO_VECTOR_SQRT_TARGET
#undef ROVIDIRO_VECTOR_SQRT_TARGET
#else
#define ROVIDIRO_VECTOR_SQRT_TARGET
#endif

#include <hwy/highway.h>

#include <cmath>

#if HWY_TARGET == HWY_SCALAR && defined(__SSE2__)
#include <emmintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {

// Square roots of a whole array, inside a kernel that runs them for every stretch of a row (a call
// through the dispatch would cost a fair part of a stretch's roots). A std::sqrt may set errno, so
// the compiler keeps it out of vectorised loops. Every level rounds each root correctly.
HWY_INLINE void SquareRootsHere(double* v, int n) {
#if HWY_TARGET == HWY_SCALAR
    int i = 0;
#if defined(__SSE2__)
    // Two at a time: Highway's scalar target takes one, and SSE2 is part of every x86-64 processor.
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(v + i, _mm_sqrt_pd(_mm_loadu_pd(v + i)));
    for (; i < n; ++i) _mm_store_sd(v + i, _mm_sqrt_sd(_mm_setzero_pd(), _mm_load_sd(v + i)));
#endif
    for (; i < n; ++i) v[i] = std::sqrt(v[i]);
#else
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::ScalableTag<double> d;
    const int lanes = int(hn::Lanes(d));
    int i = 0;
    for (; i + lanes <= n; i += lanes) hn::StoreU(hn::Sqrt(hn::LoadU(d, v + i)), d, v + i);
    // Masked, so the tail neither reads nor writes past the array.
    if (i < n) {
        const auto tail = hn::FirstN(d, std::size_t(n - i));
        hn::BlendedStore(hn::Sqrt(hn::MaskedLoad(tail, d, v + i)), tail, d, v + i);
    }
#endif
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif // ROVIDIRO_VECTOR_SQRT_TARGET
