// The one place that knows which vector instructions the processor has and which of them the engine
// may use. The levels are Highway's targets: Baseline its scalar target, Avx2 its AVX2 target, Avx512
// its AVX3 target. ROVIDIRO_ISA=baseline|avx2|avx512 caps the choice (the best available when unset)
// for Highway's dispatch and for our own, so that one test binary can run every filter on every path
// the machine has.
#pragma once

#include <optional>
#include <string_view>

namespace rovidiro {

// Ordered: a level includes the ones below it. Avx2 means Highway's AVX2 target (AVX2, FMA, BMI2,
// F16C); Avx512 its AVX3 target (AVX-512 F, VL, DQ and BW on top of that).
enum class TIsa { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// What the processor offers (read once).
TIsa CpuIsa();
// The level the vector paths use now: the processor's, capped by ROVIDIRO_ISA or SetActiveIsa.
TIsa ActiveIsa();
inline bool IsaActive(TIsa isa) {
    return ActiveIsa() >= isa;
}
// Caps the level for the whole process (tests; never while a run is rendering); a level above the
// processor's gives the processor's. Returns the level now in force.
TIsa SetActiveIsa(TIsa isa);

// AVX-512 VBMI (byte permutes across a whole register), which the Avx512 level does not include:
// code that uses it also asks IsaActive(TIsa::Avx512), so ROVIDIRO_ISA turns it off with that level.
bool CpuHasAvx512Vbmi();

std::optional<TIsa> ParseIsa(std::string_view name);
const char* IsaName(TIsa isa);

// The Highway targets (a mask of HWY_* bits) that a level lets Highway's dispatch choose from.
long long HighwayTargetsOf(TIsa isa);

} // namespace rovidiro
