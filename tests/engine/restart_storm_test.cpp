// Live-restart storms through the real scheduler: parameter changes, effect switches and thread-count
// changes at random moments of runs, with stops and Apply between runs, and the workers' notices
// checked as they arrive. Seeded, so a failure repeats.
#include "engine/headless_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <bitset>
#include <map>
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
    int checkedBlocks = 0; // block notices whose pixels were compared
};

// The block notices of one run (generations count from 1 again in each run): every generation of the
// run is named with its values when it starts, and a notice must name a started generation and a
// block not named before for it. While its generation is still the current one, the block it names
// must already show that generation's rendering.
class NoticeLedger {
  public:
    NoticeLedger(HeadlessSession& s, std::uint64_t seed, StormResult& result)
        : s_(s), seed_(seed), result_(result) {
        s.ui.BeforeNotice = [this](const TGfxNotice& n) {
            if (const auto* block = std::get_if<TBlockNotice>(&n)) Check(*block);
        };
    }
    ~NoticeLedger() { s_.ui.BeforeNotice = nullptr; }

    // After s.StartRun; wasIdle: the run started afresh rather than restarting live.
    void Started(const TGfxValues& values, bool wasIdle) {
        if (wasIdle) generations_.clear();
        generations_[s_.scheduler.GfxCurrentSyncID] = {values, {}, {}};
    }
    std::bitset<kGridBlocks> Reported(std::int32_t generation) { return generations_[generation].reported; }

  private:
    struct Generation {
        TGfxValues values;
        std::bitset<kGridBlocks> reported;
        Bitmap24 rendered; // made when first needed
    };

    void Check(const TBlockNotice& n) {
        const auto it = generations_.find(n.Generation);
        ASSERT_NE(it, generations_.end()) << "generation " << n.Generation;
        Generation& g = it->second;
        ASSERT_TRUE(n.Block >= 0 && n.Block < kGridBlocks);
        EXPECT_FALSE(g.reported[std::size_t(n.Block)]) << "block " << n.Block << " twice";
        g.reported.set(std::size_t(n.Block));
        EXPECT_EQ(n.Rect, s_.scheduler.GfxBlocks[std::size_t(n.Block)]);
        EXPECT_EQ(n.BlockCount, kGridBlocks);
        EXPECT_GE(n.HandedOut, 1);
        if (n.Generation != s_.scheduler.GfxCurrentSyncID) return;
        if (g.rendered.IsEmpty())
            g.rendered = RenderWithScheduler(s_.scheduler.GfxSource, g.values, 1, seed_).picture;
        std::unique_lock lock(s_.scheduler.TargetLock); // as a paint reads the picture
        for (int y = n.Rect.sY; y <= n.Rect.eY; ++y)
            for (int x = n.Rect.sX; x <= n.Rect.eX; ++x) {
                const TRGB24 p = s_.picture.Pixel(x, y), q = g.rendered.Pixel(x, y);
                ASSERT_TRUE(p.B == q.B && p.G == q.G && p.R == q.R)
                    << "block " << n.Block << " of generation " << n.Generation << " at " << x << "," << y;
            }
        ++result_.checkedBlocks;
    }

    HeadlessSession& s_;
    std::uint64_t seed_;
    StormResult& result_;
    std::map<std::int32_t, Generation> generations_;
};

StormResult RunStorm(std::uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    const std::vector<int> effects = AllEffects();
    const Bitmap24 start = TestPicture(37 + int(seed % 5), 29, seed);
    HeadlessSession s(start);
    s.scheduler.GfxRandomSeed = seed;
    StormResult result;
    NoticeLedger ledger(s, seed, result);
    std::vector<TGfxValues> stored(kEffectCount);
    for (int id = 0; id < kEffectCount; ++id) stored[std::size_t(id)] = Defaults(id);
    TGfxValues current = stored[std::size_t(effects[rng() % effects.size()])];
    int threads = 4, created = 0;
    auto restart = [&] {
        const int before = s.scheduler.GfxRunningThreads;
        s.StartRun(current, threads);
        ledger.Started(current, before == 0);
        created += s.scheduler.GfxRunningThreads - before;
        ++result.restarts;
    };
    for (int step = 0; step < steps; ++step) {
        const unsigned action = rng() % 100;
        if (action < 45) {
            ChangeOneParameter(current, rng);
            restart();
        } else if (action < 60) {
            stored[std::size_t(current.GfxId)] = current;
            current = stored[std::size_t(effects[rng() % effects.size()])];
            restart();
        } else if (action < 70) {
            threads = 1 + int(rng() % 8); // takes effect at the next restart
        } else if (action < 99) {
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
    const std::int32_t last = s.scheduler.GfxCurrentSyncID;
    s.WaitUntilIdle();
    EXPECT_TRUE(ledger.Reported(last).all()) << "generation " << last << ": " << ledger.Reported(last);
    EXPECT_EQ(s.scheduler.GfxRunningThreads, 0);
    EXPECT_EQ(s.scheduler.WorkersInLoop(), 0);
    EXPECT_EQ(s.doneNotices, created); // exactly one end notice per worker
    EXPECT_TRUE(s.scheduler.GfxFailures.empty());
    const Bitmap24 expected = RenderWithScheduler(s.scheduler.GfxSource, current, 1, seed).picture;
    EXPECT_EQ(FirstDifference(s.picture, expected), "") << "seed " << seed << ", effect " << current.GfxId;
    return result;
}

} // namespace

TEST(RestartStorm, FinalPictureIsAFreshRenderOfTheFinalValues) {
    int restarts = 0, checkedBlocks = 0;
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        const StormResult r = RunStorm(seed, 700);
        restarts += r.restarts;
        checkedBlocks += r.checkedBlocks;
    }
    EXPECT_GT(restarts, 1000);
    EXPECT_GT(checkedBlocks, 100); // the storms did look at blocks of generations still current
}
