// libvips's closest counterparts of some effects, a second yardstick for rovidiro-bench beside
// OpenCV. Only the benchmark links libvips; this header keeps its types out of the benchmark's code.
#pragma once

#include "bench/opencv_reference.h"
#include "engine/bitmap24.h"
#include "engine/gfx_types.h"

#include <optional>
#include <string>

namespace rovidiro {

// The counterpart of values.GfxId, timed from the picture in memory to a result written to memory,
// with libvips's operation cache off; nothing when libvips has none. The picture must outlive it.
std::optional<ReferenceOperation> MakeVipsReference(const Bitmap24& picture, const TGfxValues& values);
void SetVipsThreads(int threads);
// vips_pngsave of the picture (as R, G, B) to the file at `path` at zlib level `compression`, with
// libvips's own defaults for everything else.
ReferenceOperation MakeVipsPngSave(const Bitmap24& picture, const std::string& path, int compression);
std::string VipsLibraryName();

} // namespace rovidiro
