// The run timer: ticks from a monotonic counter between the last Start and the last Stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace rovidiro {

class TStopWatch {
  public:
    using TickSource = std::function<std::int64_t()>;

    // With no tick source, the steady clock in nanoseconds is used.
    explicit TStopWatch(bool startOnCreate = false, TickSource ticks = {}, std::int64_t frequency = 0);

    void Start();
    void Stop();

    bool IsHighResolution() const { return fIsHighResolution; }
    bool IsRunning() const { return fIsRunning; }
    std::int64_t ElapsedTicks() const { return fStopCount - fStartCount; }
    std::int64_t ElapsedMilliseconds() const { return 1000 * (fStopCount - fStartCount) / fFrequency; }
    // "N days, hh:nn:ss.z"
    std::string Elapsed() const { return FormatElapsed(ElapsedMilliseconds()); }
    static std::string FormatElapsed(std::int64_t milliseconds);

  private:
    std::int64_t fFrequency = 1000;
    bool fIsRunning = false;
    bool fIsHighResolution = false;
    std::int64_t fStartCount = 0;
    std::int64_t fStopCount = 0;
    TickSource ticks_;
};

} // namespace rovidiro
