// Square roots of a whole array at the widest vector level in force. A std::sqrt may set errno, so
// the compiler keeps it out of the ROVIDIRO_VECTOR_BODY loops; these hand-written loops take four or
// eight at a time instead. Every level rounds each root correctly, so every level gives the same bits.
#pragma once

#include "engine/cpu_features.h"
#include "engine/filters/vector_dispatch.h"

#include <cmath>

#if defined(ROVIDIRO_HAS_VECTOR_TARGETS)
#include <immintrin.h>
#endif

namespace rovidiro {

namespace vector_sqrt_detail {
#if defined(ROVIDIRO_HAS_VECTOR_TARGETS)
[[gnu::target("avx512f")]] inline void SquareRootsAvx512(double* v, int n) {
    // The masked forms: GCC 12 takes the plain one's undefined pass-through for an uninitialised read.
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm512_storeu_pd(v + i, _mm512_maskz_sqrt_pd(0xFF, _mm512_loadu_pd(v + i)));
    if (i < n) {
        const __mmask8 tail = __mmask8((1u << (n - i)) - 1);
        _mm512_mask_storeu_pd(v + i, tail, _mm512_maskz_sqrt_pd(tail, _mm512_maskz_loadu_pd(tail, v + i)));
    }
}

[[gnu::target("avx2")]] inline void SquareRootsAvx2(double* v, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(v + i, _mm256_sqrt_pd(_mm256_loadu_pd(v + i)));
    for (; i < n; ++i) _mm_store_sd(v + i, _mm_sqrt_sd(_mm_setzero_pd(), _mm_load_sd(v + i)));
}

inline void SquareRootsSse2(double* v, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(v + i, _mm_sqrt_pd(_mm_loadu_pd(v + i)));
    for (; i < n; ++i) _mm_store_sd(v + i, _mm_sqrt_sd(_mm_setzero_pd(), _mm_load_sd(v + i)));
}
#endif
} // namespace vector_sqrt_detail

// Replaces each of v[0 .. n - 1] by its correctly rounded square root.
inline void SquareRoots(double* v, int n) {
#if defined(ROVIDIRO_HAS_VECTOR_TARGETS)
    if (IsaActive(TIsa::Avx512)) return vector_sqrt_detail::SquareRootsAvx512(v, n);
    if (IsaActive(TIsa::Avx2)) return vector_sqrt_detail::SquareRootsAvx2(v, n);
    vector_sqrt_detail::SquareRootsSse2(v, n);
#else
    for (int i = 0; i < n; ++i) v[i] = std::sqrt(v[i]);
#endif
}

} // namespace rovidiro
