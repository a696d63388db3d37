// The vector estimates and directions of point_blur_direction-inl.h at the level in force, so that
// tests can hold each lane of every level against the plain functions.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so the path has to
// lead back to this file and be set before that include.
#define HWY_TARGET_INCLUDE "engine/filters/point_blur_direction.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filters/point_blur_direction-inl.h"
#include "engine/filters/point_blur_direction.h"
#include "engine/filters/vector_dispatch.h"

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {

void PointAngleEstimatesKernel(double X, const double* Y, double* angle, int n) {
#if HWY_TARGET == HWY_SCALAR
    for (int i = 0; i < n; ++i) angle[i] = point_angle::PointAngleEstimate(X, Y[i]);
#else
    const hn::ScalableTag<double> dd;
    const int lanes = int(hn::Lanes(dd));
    // Loads and stores take whole vectors: with 4 lanes, n = 6 would touch elements 0..7 of Y and
    // angle, so n has to be a multiple of the lane count.
    for (int i = 0; i < n; i += lanes)
        hn::StoreU(PointAngleEstimates(dd, hn::Set(dd, X), hn::LoadU(dd, Y + i)), dd, angle + i);
#endif
}

void PointDirectionsKernel(long long X, long long Y0, float* c, float* s, int n) {
#if HWY_TARGET == HWY_SCALAR
    for (int l = 0; l < n; ++l) point_angle::PointDirection(X, Y0 - l, c[l], s[l]);
#else
    const hn::ScalableTag<float> df;
    const int lanes = int(hn::Lanes(df));
    // Y falls as l rises, so each group starts at Y0 - l: with 8 lanes the second covers Y0 - 8
    // down to Y0 - 15.
    for (int l = 0; l < n; l += lanes) PointDirectionsOfLanes(df, X, Y0 - l, c + l, s + l);
#endif
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

// The export tables refer to the kernels of every compiled target, hence their place in the
// HWY_ONCE part, after the per-target code.
HWY_EXPORT(PointAngleEstimatesKernel);
HWY_EXPORT(PointDirectionsKernel);

void point_angle::PointAngleEstimates(double X, const double* Y, double* angle, int n) {
    ROVIDIRO_DISPATCH(PointAngleEstimatesKernel)(X, Y, angle, n);
}

void point_angle::PointDirections(long long X, long long Y0, float* c, float* s, int n) {
    ROVIDIRO_DISPATCH(PointDirectionsKernel)(X, Y0, c, s, n);
}

} // namespace rovidiro
#endif
