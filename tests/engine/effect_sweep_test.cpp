// Every available effect over both ends of every parameter range on tiny and odd picture sizes,
// through the real scheduler. Run under the address and undefined-behaviour sanitizers, this is the
// check that no filter reads or writes outside a buffer.
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

void SetSlot(TGfxValues& v, const TParameter& p, double x) {
    const std::size_t slot =
        std::size_t(std::stoi(p.SlotName.substr(p.SlotName.find_first_of("0123456789"))));
    if (p.Kind == 'C')
        v.GfxBool[slot] = x != 0;
    else if (p.Kind == 'F')
        v.GfxFloat[slot] = float(x);
    else
        v.GfxInt[slot] = int(x);
}

// Defaults, all minimums, all maximums, and each parameter alone at either end.
std::vector<TGfxValues> RangeEnds(int id) {
    const std::vector<TParameter> params = EffectParameters(id);
    std::vector<TGfxValues> out{Defaults(id), Defaults(id), Defaults(id)};
    for (const TParameter& p : params) {
        SetSlot(out[1], p, p.Min);
        SetSlot(out[2], p, p.Max);
        for (double end : {p.Min, p.Max}) {
            TGfxValues v = Defaults(id);
            SetSlot(v, p, end);
            out.push_back(v);
        }
    }
    return out;
}

} // namespace

TEST(EffectSweep, EveryEffectAtItsRangeEndsOnOddSizes) {
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {4, 4}, {33, 17}};
    int cases = 0;
    for (const TEffectInfo& e : EffectCatalogue()) {
        for (const TGfxValues& v : RangeEnds(e.Id))
            for (const auto& wh : sizes) {
                const Bitmap24 src = TestPicture(wh[0], wh[1], std::uint32_t(e.Id + 1));
                const HeadlessResult r = RenderWithScheduler(src, v, 3, 5);
                ASSERT_TRUE(r.failures.empty()) << e.ListText << ": " << r.failures.front();
                ASSERT_EQ(r.picture.Width(), wh[0]);
                ++cases;
            }
    }
    RecordProperty("cases", cases);
}
