/*
 * Compiles a function that returns its own target's name once for each Highway target, and exports
 * the set so that the dispatch reports the level it picks.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filters/vector_dispatch.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filters/vector_dispatch.h"

HWY_BEFORE_NAMESPACE();
namespace rovidiro::HWY_NAMESPACE {

const char* TargetOfThisBuild() {
    return hwy::TargetName(HWY_TARGET);
}

} // namespace rovidiro::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rovidiro {

HWY_EXPORT(TargetOfThisBuild);

const char* DispatchedHighwayTarget() {
    return ROVIDIRO_DISPATCH(TargetOfThisBuild)();
}

} // namespace rovidiro
#endif
