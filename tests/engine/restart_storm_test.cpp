// Live-restart storms through the real scheduler: parameter changes, effect switches and thread-count
// changes at random moments of runs, with stops and Apply between runs. Seeded, so a failure repeats.
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

std::vector<int> AllEffects() {
    std::vector<int> ids;
    for (const TEffectInfo& e : EffectCatalogue()) ids.push_back(e.Id);
    return ids;
}

// Sets one random parameter of the effect to a random value within its range.
void ChangeOneParameter(TGfxValues& v, std::mt19937& rng) {
    const std::vector<TParameter> params = EffectParameters(v.GfxId);
    if (params.empty()) return;
    const TParameter& p = params[rng() % params.size()];
    // The slot index is the number that starts at the first digit of the name: stoi stops at the
    // next non-digit, so "X[2]" would give 2. A name without a digit makes substr throw.
    const std::size_t slot =
        std::size_t(std::stoi(p.SlotName.substr(p.SlotName.find_first_of("0123456789"))));
    const double t = std::uniform_real_distribution<double>(0, 1)(rng);
    const double x = p.Min + (p.Max - p.Min) * t;
    // A switch takes a fresh random bit and ignores x. Integers are cut toward zero, so a range of
    // 1 to 100 with t = 0.999 gives 99.
    if (p.Kind == 'C')
        v.GfxBool[slot] = (rng() & 1) != 0;
    else if (p.Kind == 'F')
        v.GfxFloat[slot] = float(x);
    else
        v.GfxInt[slot] = int(x);
}

struct StormResult {
    int restarts = 0, stops = 0, applies = 0;
};

StormResult RunStorm(std::uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    const std::vector<int> effects = AllEffects();
    const Bitmap24 start = TestPicture(37 + int(seed % 5), 29, seed);
    HeadlessSession s(start);
    s.scheduler.GfxRandomSeed = seed;
    std::vector<TGfxValues> stored(kEffectCount);
    for (int id = 0; id < kEffectCount; ++id) stored[std::size_t(id)] = Defaults(id);
    TGfxValues current = stored[std::size_t(effects[rng() % effects.size()])];
    int threads = 4, created = 0;
    StormResult result;
    auto restart = [&] {
        // The rise in running workers is what this start added; the sum must match the end notices
        // counted after the loop.
        const int before = s.scheduler.GfxRunningThreads;
        s.StartRun(current, threads);
        created += s.scheduler.GfxRunningThreads - before;
        ++result.restarts;
    };
    for (int step = 0; step < steps; ++step) {
        // Out of 100: 45 parameter changes, 15 effect switches, 10 thread-count changes, 29 bursts
        // of messages and 1 stop.
        const unsigned action = rng() % 100;
        if (action < 45) {
            ChangeOneParameter(current, rng);
            restart();
        } else if (action < 60) {
            // Store before loading: if the same effect is drawn again, its changed values must
            // come back, not older ones.
            stored[std::size_t(current.GfxId)] = current;
            current = stored[std::size_t(effects[rng() % effects.size()])];
            restart();
        } else if (action < 70) {
            threads = 1 + int(rng() % 8); // takes effect at the next restart
        } else if (action < 99) {
            // Handles up to 11 messages, so the next action meets the run at a varying point; the
            // Idle check ends the burst once no worker is left.
            for (int d = int(rng() % 12); d > 0 && !s.scheduler.Idle(); --d) s.ui.DispatchOne();
        } else {
            s.scheduler.StopThreads();
            ++result.stops;
            if (rng() & 1) {
                s.Apply();
                ++result.applies;
            }
        }
    }
    restart(); // the last values always get a complete run
    s.WaitUntilIdle();
    EXPECT_EQ(s.scheduler.GfxRunningThreads, 0);
    EXPECT_EQ(s.scheduler.WorkersInLoop(), 0);
    EXPECT_EQ(s.doneNotices, created); // exactly one end notice per worker
    EXPECT_TRUE(s.scheduler.GfxFailures.empty());
    // The reference starts from the scheduler's present source rather than from start, because
    // runs may have been applied. It uses the same random seed and one thread.
    const Bitmap24 expected = RenderWithScheduler(s.scheduler.GfxSource, current, 1, seed).picture;
    EXPECT_EQ(FirstDifference(s.picture, expected), "") << "seed " << seed << ", effect " << current.GfxId;
    return result;
}

} // namespace

TEST(RestartStorm, FinalPictureIsAFreshRenderOfTheFinalValues) {
    int restarts = 0;
    // 2800 steps with 60 in 100 restarting give about 1680 restarts, well above the bound.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) restarts += RunStorm(seed, 700).restarts;
    EXPECT_GT(restarts, 1000);
}
