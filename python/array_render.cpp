#include "array_render.h"

#include "engine/fade.h"
#include "engine/headless_render.h"
#include "engine/pixel_order.h"
#include "engine/scheduler.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>

namespace rovidiro {

namespace {

// Below this many pixels a band costs more to hand to a thread than to convert.
constexpr long long kMinBandPixels = 64 * 1024;
constexpr std::chrono::milliseconds kStopTick{10};

// A scheduler with its workers' threads, the engine's source picture and the threads that convert
// bands, all kept for the next call.
struct TArraySession {
    HeadlessSession headless{Bitmap24()};
    TGfxWorkerPool bands;
};

// The sessions not in use. A fork leaves the child without the threads of the parent's sessions, so
// the child starts a cache of its own and forgets the parent's (their memory is the parent's copy).
struct TSessionCache {
    std::mutex mutex;
    std::vector<std::unique_ptr<TArraySession>> idle;
};

std::atomic<TSessionCache*> gCache{nullptr};

void ForgetParentSessions() {
    gCache.store(new TSessionCache, std::memory_order_relaxed);
}

TSessionCache& Cache() {
    static const bool registered = [] {
        gCache.store(new TSessionCache, std::memory_order_relaxed);
        pthread_atfork(nullptr, nullptr, ForgetParentSessions);
        return true;
    }();
    (void)registered;
    return *gCache.load(std::memory_order_relaxed);
}

// A session for the duration of one call; it goes back to the cache only when its run has ended.
class TSessionLease {
  public:
    TSessionLease() : cache_(Cache()) {
        {
            std::lock_guard lock(cache_.mutex);
            if (!cache_.idle.empty()) {
                session_ = std::move(cache_.idle.back());
                cache_.idle.pop_back();
            }
        }
        if (!session_) session_ = std::make_unique<TArraySession>();
    }
    ~TSessionLease() {
        TGfxScheduler& s = session_->headless.scheduler;
        if (!s.Idle()) s.StopThreads();
        s.GfxBlockSink = nullptr;
        s.GfxTarget = &session_->headless.picture;
        // The caller's arrays must not be held by an idle session.
        std::lock_guard lock(cache_.mutex);
        cache_.idle.push_back(std::move(session_));
    }
    TSessionLease(const TSessionLease&) = delete;
    TSessionLease& operator=(const TSessionLease&) = delete;

    TArraySession* operator->() const { return session_.get(); }

  private:
    TSessionCache& cache_;
    std::unique_ptr<TArraySession> session_;
};

// Runs band(y0, y1) over rows 0..height in up to `threads` bands, the first on this thread.
template <typename Band> void InBands(TGfxWorkerPool& pool, int threads, int width, int height, Band band) {
    const long long pixels = (long long)width * height;
    const int n = int(std::clamp<long long>(pixels / kMinBandPixels, 1, std::min(threads, height)));
    const auto start = [&](int i) { return int((long long)height * i / n); };
    std::latch others(n - 1);
    for (int i = 1; i < n; ++i) {
        try {
            pool.Run([&, i] {
                band(start(i), start(i + 1));
                others.count_down();
            });
        } catch (const std::exception&) {
            // The system refused a thread: this band too is done here.
            band(start(i), start(i + 1));
            others.count_down();
        }
    }
    band(0, start(1));
    others.wait();
}

void ArrayRowToPicture(const TArrayPixels& from, int y, TRGB24* to) {
    const std::uint8_t* row = from.Row(y);
    if (from.PackedRows()) {
        SwapRedBlueRow(row, reinterpret_cast<std::uint8_t*>(to), from.width);
        return;
    }
    const std::ptrdiff_t c = from.channelStride;
    for (int x = 0; x < from.width; ++x) {
        const std::uint8_t* p = row + x * from.pixelStride;
        to[x] = {p[2 * c], p[c], p[0]};
    }
}

void PictureRowToArray(const TRGB24* from, int pixels, std::uint8_t* to, const TArrayPixels& layout) {
    if (layout.PackedRows()) {
        SwapRedBlueRow(reinterpret_cast<const std::uint8_t*>(from), to, pixels);
        return;
    }
    const std::ptrdiff_t c = layout.channelStride;
    for (int x = 0; x < pixels; ++x) {
        std::uint8_t* p = to + x * layout.pixelStride;
        p[0] = from[x].R;
        p[c] = from[x].G;
        p[2 * c] = from[x].B;
    }
}

void ArrayToPicture(TGfxWorkerPool& pool, const TArrayPixels& from, Bitmap24& picture, int threads) {
    picture.Reuse(from.width, from.height);
    InBands(pool, threads, from.width, from.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) ArrayRowToPicture(from, y, picture.ScanLine(y));
    });
}

void PictureToArray(TGfxWorkerPool& pool, const Bitmap24& picture, const TArrayPixels& to, int threads) {
    InBands(pool, threads, to.width, to.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) PictureRowToArray(picture.ScanLine(y), to.width, to.Row(y), to);
    });
}

// The workers' finished blocks, straight into the result array.
class TArraySink final : public TGfxBlockSink {
  public:
    explicit TArraySink(const TArrayPixels& to) : to_(to) {}
    void TakeBlock(const TBlockRect& r, const PScanLines& rows) override {
        const int pixels = r.eX - r.sX + 1;
        for (int y = r.sY; y <= r.eY; ++y)
            PictureRowToArray(rows[std::size_t(y - r.sY)], pixels, to_.Row(y) + r.sX * to_.pixelStride, to_);
    }

  private:
    TArrayPixels to_;
};

// The run to its end, or until wantsStop says so.
bool RunToEnd(HeadlessSession& headless, const std::function<bool()>& wantsStop) {
    bool stopped = false;
    const auto done = [&] { return stopped || headless.scheduler.Idle(); };
    if (!wantsStop) {
        headless.ui.RunUntil(done);
        return true;
    }
    headless.ui.RunUntil(done, kStopTick, [&] {
        if (!wantsStop()) return;
        headless.scheduler.StopThreads();
        stopped = true;
    });
    return !stopped;
}

} // namespace

namespace {

// A picture this small renders faster on the calling thread than its workers could be woken for it:
// the same blocks in the same order with one context, as a single worker renders them, so the
// result is the same for any thread count.
constexpr long long kCallingThreadPixels = 128 * 128;

TArrayRender RenderOnCallingThread(const TArrayPixels& source, const TArrayPixels& result,
                                   const TArrayRun& run) {
    TArrayRender out;
    Bitmap24 picture(source.width, source.height);
    for (int y = 0; y < source.height; ++y) ArrayRowToPicture(source, y, picture.ScanLine(y));
    try {
        Bitmap24 rendered =
            RenderOverGrid(picture, run.Values, GridLayout(source.width, source.height, 5, 5), run.Seed);
        BlendInto(picture, rendered, run.Blend, run.Opacity, 1);
        for (int y = 0; y < source.height; ++y)
            PictureRowToArray(rendered.ScanLine(y), source.width, result.Row(y), result);
    } catch (const std::bad_alloc&) {
        out.Failures.push_back("there is not enough memory");
    } catch (const std::exception& e) {
        out.Failures.push_back(e.what());
    }
    return out;
}

} // namespace

TArrayRender RenderArrayPixels(const TArrayPixels& source, const TArrayPixels& result, const TArrayRun& run) {
    if ((long long)source.width * source.height <= kCallingThreadPixels)
        return RenderOnCallingThread(source, result, run);
    TSessionLease session;
    HeadlessSession& headless = session->headless;
    TGfxScheduler& scheduler = headless.scheduler;
    ArrayToPicture(session->bands, source, scheduler.GfxSource, run.Threads);
    // A result laid over the source needs the effect's whole picture first.
    const bool direct = run.Opacity == kFullOpacity && run.Blend == TBlendMode::Normal;
    TArraySink sink(result);
    if (direct) {
        scheduler.GfxTarget = nullptr;
        scheduler.GfxBlockSink = &sink;
    } else {
        headless.picture.Reuse(source.width, source.height);
        scheduler.GfxTarget = &headless.picture;
    }
    scheduler.GfxFailures.clear();
    scheduler.GfxRandomSeed = run.Seed;
    headless.StartRun(run.Values, run.Threads);
    TArrayRender out;
    out.Stopped = !RunToEnd(headless, run.WantsStop);
    out.Failures = std::move(scheduler.GfxFailures);
    scheduler.GfxFailures.clear();
    if (out.Stopped || !out.Failures.empty() || direct) return out;
    BlendInto(scheduler.GfxSource, headless.picture, run.Blend, run.Opacity, run.Threads);
    PictureToArray(session->bands, headless.picture, result, run.Threads);
    return out;
}

void CopyPictureToArray(const Bitmap24& picture, const TArrayPixels& to, int threads) {
    TSessionLease session;
    PictureToArray(session->bands, picture, to, threads);
}

void CopyArrayToPicture(const TArrayPixels& from, Bitmap24& picture, int threads) {
    TSessionLease session;
    ArrayToPicture(session->bands, from, picture, threads);
}

} // namespace rovidiro
