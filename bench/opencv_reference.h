// OpenCV's closest counterparts of some effects, for rovidiro-bench to time side by side with ours.
// Only the benchmark links OpenCV; this header keeps its types out of the benchmark's own code.
#pragma once

#include "engine/bitmap24.h"
#include "engine/gfx_types.h"

#include <functional>
#include <optional>
#include <string>

namespace rovidiro {

struct ReferenceOperation {
    std::string description;   // what OpenCV is asked to do, e.g. "medianBlur 21"
    std::function<void()> run; // one complete call over the whole picture into buffers of its own
};

// The counterpart of values.GfxId set up for these values, or nothing when OpenCV has none.
// The picture must outlive the operation; its output buffers are allocated here, not in run().
std::optional<ReferenceOperation> MakeReference(const Bitmap24& picture, const TGfxValues& values);

// The number of threads OpenCV's parallel loops use from now on.
void SetReferenceThreads(int threads);

// "OpenCV 4.6.0, pthreads" or similar: the version and the parallel framework.
std::string ReferenceLibraryName();

} // namespace rovidiro
