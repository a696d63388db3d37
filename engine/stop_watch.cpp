/*
 * Measures the time between Start and Stop in ticks of a given source or of the steady clock, and
 * formats milliseconds as text. Start leaves fStopCount alone, so the elapsed values fit the
 * current run only after Stop.
 */
#include "engine/stop_watch.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace rovidiro {

TStopWatch::TStopWatch(bool startOnCreate, TickSource ticks, std::int64_t frequency) {
    if (ticks) {
        ticks_ = std::move(ticks);
        // ElapsedMilliseconds divides by the frequency, so zero or less falls back to 1000.
        fFrequency = frequency > 0 ? frequency : 1000;
        fIsHighResolution = fFrequency > 1000;
    } else {
        using Clock = std::chrono::steady_clock;
        ticks_ = [] { return std::int64_t(Clock::now().time_since_epoch().count()); };
        fFrequency = std::int64_t(Clock::period::den / Clock::period::num);
        fIsHighResolution = true;
    }
    if (startOnCreate) Start();
}

void TStopWatch::Start() {
    fStartCount = ticks_();
    fIsRunning = true;
}

void TStopWatch::Stop() {
    fStopCount = ticks_();
    fIsRunning = false;
}

std::string TStopWatch::FormatElapsed(std::int64_t milliseconds) {
    // The time as a fraction of days, then its whole days and its time of day.
    const double d = double(milliseconds) / 1000 / 86400;
    const double days = std::trunc(d);
    long long ms = std::llround(std::fabs(d - days) * 86400000.0);
    // Rounding can reach a full day, which would print as 24:00:00; the cap holds it at
    // 23:59:59.999.
    if (ms >= 86400000) ms = 86399999;
    char text[96];
    std::snprintf(text, sizeof text, "%lld days, %02lld:%02lld:%02lld.%lld", static_cast<long long>(days),
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

} // namespace rovidiro
