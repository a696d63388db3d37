// Every vector level the processor has gives the pictures of the portable bodies, bit for bit.
#include "engine/cpu_features.h"
#include "engine/filters/vector_dispatch.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

using namespace rovidiro;
using namespace rovidiro::test;

TEST(VectorDispatch, NamesParseAndALevelAboveTheProcessorsFallsBack) {
    EXPECT_EQ(ParseIsa("baseline"), TIsa::Baseline);
    EXPECT_EQ(ParseIsa("avx2"), TIsa::Avx2);
    EXPECT_EQ(ParseIsa("avx512"), TIsa::Avx512);
    for (const char* bad : {"", "AVX2", "sse", "avx2 "}) EXPECT_FALSE(ParseIsa(bad)) << bad;
    ScopedIsa restore(ActiveIsa());
    EXPECT_EQ(SetActiveIsa(TIsa::Avx512), CpuIsa());
    EXPECT_EQ(SetActiveIsa(TIsa::Baseline), TIsa::Baseline);
    EXPECT_FALSE(IsaActive(TIsa::Avx2));
}

const std::map<TIsa, std::string> kHighwayTargetOf = {
    {TIsa::Baseline, "SCALAR"}, {TIsa::Avx2, "AVX2"}, {TIsa::Avx512, "AVX3"}};

// Each test runs in a process of its own, so this is the process's first dispatch: a kernel called
// before anything asked for the level must still run at the level ROVIDIRO_ISA names.
TEST(VectorDispatch, TheEnvironmentsLevelHoldsFromTheFirstDispatch) {
    const char* text = std::getenv("ROVIDIRO_ISA");
    const std::optional<TIsa> wanted = text ? ParseIsa(text) : std::nullopt;
    const TIsa expected = wanted && *wanted < CpuIsa() ? *wanted : CpuIsa();
    EXPECT_EQ(DispatchedHighwayTarget(), kHighwayTargetOf.at(expected));
}

TEST(VectorDispatch, HighwaysDispatchFollowsTheLevel) {
    const auto& target = kHighwayTargetOf;
    ScopedIsa restore(ActiveIsa());
    for (TIsa isa : LevelsOfThisProcessor()) {
        SetActiveIsa(isa);
        EXPECT_EQ(DispatchedHighwayTarget(), target.at(isa)) << IsaName(isa);
    }
    // Down and up again: the dispatch must not keep the first choice it made.
    SetActiveIsa(TIsa::Baseline);
    EXPECT_EQ(DispatchedHighwayTarget(), target.at(TIsa::Baseline));
    SetActiveIsa(CpuIsa());
    EXPECT_EQ(DispatchedHighwayTarget(), target.at(CpuIsa()));
}

TEST(VectorDispatch, EveryEffectGivesTheSamePictureOnEveryLevel) {
    // Wide enough that the vector loops run whole vectors and their tails.
    const Bitmap24 src = TestPicture(203, 61, 3);
    for (const TEffectInfo& e : EffectCatalogue()) {
        Bitmap24 portable;
        {
            ScopedIsa level(TIsa::Baseline);
            portable = RenderWithScheduler(src, Defaults(e.Id), 4, 11).picture;
        }
        for (TIsa isa : LevelsOfThisProcessor()) {
            ScopedIsa level(isa);
            EXPECT_EQ(FirstDifference(RenderWithScheduler(src, Defaults(e.Id), 4, 11).picture, portable), "")
                << e.ListText << " on " << IsaName(isa);
        }
    }
}
