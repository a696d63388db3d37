// Every vector level the processor has gives the pictures of the portable bodies, bit for bit.
#include "engine/cpu_features.h"
#include "test_support.h"

#include <gtest/gtest.h>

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
