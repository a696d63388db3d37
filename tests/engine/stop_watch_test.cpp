/*
 * Checks the stop watch's tick arithmetic and its text output against a hand-set clock, so that
 * the expected times are exact; only the last test uses the real clock.
 */
#include "engine/stop_watch.h"

#include <gtest/gtest.h>

using namespace rovidiro;

namespace {
struct FakeClock {
    std::int64_t now = 0;
    // The lambda keeps a pointer to this clock, so the clock must outlive the watch and stay in
    // place.
    TStopWatch Watch() {
        return TStopWatch(
            false, [this] { return now; }, 10'000'000);
    }
};
} // namespace

TEST(StopWatch, MeasuresFromTheLastStart) {
    FakeClock clock;
    TStopWatch w = clock.Watch();
    EXPECT_TRUE(w.IsHighResolution());
    EXPECT_FALSE(w.IsRunning());
    clock.now = 5;
    w.Start();
    clock.now = 1'000'000;
    w.Start();
    EXPECT_TRUE(w.IsRunning());
    clock.now += 15'000'000; // 1.5 s
    w.Stop();
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.ElapsedTicks(), 15'000'000);
    EXPECT_EQ(w.ElapsedMilliseconds(), 1500);
    EXPECT_EQ(w.Elapsed(), "0 days, 00:00:01.500");
}

TEST(StopWatch, ElapsedBetweenStartAndStopUsesThePreviousStop) {
    FakeClock clock;
    TStopWatch w = clock.Watch();
    clock.now = 0;
    w.Start();
    clock.now = 20'000;
    w.Stop();
    clock.now = 50'000;
    w.Start();
    // Start moves only the start mark; the stop mark stays at 20'000, so the difference is
    // negative until the next Stop.
    EXPECT_EQ(w.ElapsedTicks(), 20'000 - 50'000);
}

TEST(StopWatch, ElapsedText) {
    const std::int64_t day = 86'400'000, hour = 3'600'000, minute = 60'000;
    // Milliseconds are not padded: 1 ms prints as ".1", not ".001".
    EXPECT_EQ(TStopWatch::FormatElapsed(day + hour + minute + 1000 + 1), "1 days, 01:01:01.1");
    EXPECT_EQ(TStopWatch::FormatElapsed(0), "0 days, 00:00:00.0");
    EXPECT_EQ(TStopWatch::FormatElapsed(840), "0 days, 00:00:00.840");
    EXPECT_EQ(TStopWatch::FormatElapsed(3 * day + 23 * hour + 59 * minute + 59'999), "3 days, 23:59:59.999");
}

TEST(StopWatch, RealClockRuns) {
    TStopWatch w(true);
    EXPECT_TRUE(w.IsRunning());
    w.Stop();
    EXPECT_GE(w.ElapsedTicks(), 0);
}
