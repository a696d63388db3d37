/*
 * Finds the processor's vector level, caps it by the environment or by a caller, and hands it out
 * to the vector paths. Detection folds Highway's target bits into three ordered levels, so capping
 * is a plain comparison. A chosen level passes through Applied, which narrows Highway's own
 * targets, before the shared atomic keeps it for ActiveIsa.
 */
#include "engine/cpu_features.h"
#include "engine/row_copy.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace rovidiro {

namespace {

constexpr long long kAvx512Targets = HWY_AVX3 | HWY_AVX3_DL;

// Read before any level is set: Highway's SupportedTargets() answers with the cap once one is.
long long ProcessorTargets() {
    static const long long supported = hwy::SupportedTargets();
    return supported;
}

TIsa DetectCpuIsa() {
    const long long supported = ProcessorTargets();
    if (supported & kAvx512Targets) return TIsa::Avx512;
    if (supported & HWY_AVX2) return TIsa::Avx2;
    return TIsa::Baseline;
}

// Highway's dispatch and ours must agree on the level, so every change of it goes through here.
TIsa Applied(TIsa isa) {
    // The mask drops targets that the level allows but the machine lacks, such as HWY_AVX3_DL on a
    // processor with only HWY_AVX3.
    hwy::SetSupportedTargetsForTest(HighwayTargetsOf(isa) & ProcessorTargets());
    return isa;
}

TIsa Capped(TIsa wanted) {
    return wanted < CpuIsa() ? wanted : CpuIsa();
}

TIsa FromEnvironment() {
    const char* text = std::getenv("ROVIDIRO_ISA");
    if (!text || !*text) return CpuIsa();
    const std::optional<TIsa> wanted = ParseIsa(text);
    if (!wanted) {
        std::fprintf(stderr, "rovidiro: ROVIDIRO_ISA=%s is not baseline, avx2 or avx512; using %s\n", text,
                     IsaName(CpuIsa()));
        return CpuIsa();
    }
    // This decides only the message; Capped does the lowering, so avx512 on an AVX2 machine warns
    // and yields Avx2.
    if (*wanted > CpuIsa())
        std::fprintf(stderr, "rovidiro: this processor has no %s path; using %s\n", IsaName(*wanted),
                     IsaName(CpuIsa()));
    return Capped(*wanted);
}

std::atomic<int>& ActiveLevel() {
    static std::atomic<int> level{int(Applied(FromEnvironment()))};
    return level;
}

} // namespace

TIsa CpuIsa() {
    static const TIsa isa = DetectCpuIsa();
    return isa;
}

TIsa ActiveIsa() {
    return TIsa(ActiveLevel().load(std::memory_order_relaxed));
}

TIsa SetActiveIsa(TIsa isa) {
    const TIsa now = Applied(Capped(isa));
    ActiveLevel().store(int(now), std::memory_order_relaxed);
    return now;
}

bool CpuHasFastStringMoves() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Bit 9 of EBX in CPUID leaf 7 reports enhanced REP MOVSB/STOSB. Without leaf 7 the call
    // returns 0 and the answer is false.
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) return (b & (1u << 9)) != 0;
#endif
    return false;
}

bool CpuHasAvx512Vbmi() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool vbmi = [] {
        // Needed in case the first call comes from a static initialiser that runs before the
        // runtime has filled its CPU data.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512vbmi") != 0;
    }();
    return vbmi;
#else
    return false;
#endif
}

long long HighwayTargetsOf(TIsa isa) {
    // These fallback targets belong to every level, so masking never removes the baseline choice.
    const long long below = HWY_SCALAR | HWY_EMU128;
    switch (isa) {
    case TIsa::Avx512: return below | HWY_AVX2 | kAvx512Targets;
    case TIsa::Avx2: return below | HWY_AVX2;
    default: return below;
    }
}

std::optional<TIsa> ParseIsa(std::string_view name) {
    if (name == "baseline") return TIsa::Baseline;
    if (name == "avx2") return TIsa::Avx2;
    if (name == "avx512") return TIsa::Avx512;
    return std::nullopt;
}

const char* IsaName(TIsa isa) {
    switch (isa) {
    case TIsa::Avx2: return "avx2";
    case TIsa::Avx512: return "avx512";
    default: return "baseline";
    }
}

} // namespace rovidiro
