/*
 * Renders in two ways. A session joins the scheduler to a notice loop: handling the notices on the
 * calling thread stops the timer and marks the run done, so after a start the caller has to keep
 * the loop turning. The grid pass runs one filter context directly, block after block.
 */
#include "engine/headless_render.h"

#include <algorithm>
#include <memory>

namespace rovidiro {

HeadlessSession::HeadlessSession(const Bitmap24& source) : HeadlessSession(Bitmap24(source)) {}

// The named parameter is an lvalue here, so picture gets a copy; the body moves the source on only
// afterwards, or picture would start out empty.
HeadlessSession::HeadlessSession(Bitmap24&& source) : picture(source) {
    scheduler.GfxSource = std::move(source);
    scheduler.GfxTarget = &picture;
    ui.OnNotice = [this](const TGfxNotice& notice) {
        if (const auto* block = std::get_if<TBlockNotice>(&notice)) {
            ++blockNotices;
            lastBlock = *block;
        } else {
            ++doneNotices;
            if (scheduler.ThreadDone(std::get<TThreadDoneNotice>(notice))) {
                timer.Stop();
                runDone = true;
            }
        }
    };
}

HeadlessSession::~HeadlessSession() {
    // The scheduler points at picture and the handler captures this session, so a run still going
    // is stopped before the members are destroyed.
    if (!scheduler.Idle()) scheduler.StopThreads();
}

void HeadlessSession::StartRun(const TGfxValues& values, int threads) {
    const int id = values.GfxId;
    scheduler.GfxCurrentValues = values;
    runDone = false;
    scheduler.StartRun(id, threads, [this] { timer.Start(); });
    // A start that leaves the scheduler idle has no later notice to wait for, so the flag is set
    // here.
    if (scheduler.Idle()) runDone = true;
}

void HeadlessSession::WaitUntilIdle() {
    ui.RunUntil([this] { return scheduler.Idle(); });
}

HeadlessResult RenderWithScheduler(const Bitmap24& source, const TGfxValues& values, int threads,
                                   std::uint64_t seed, TFilterOverride filterOverride) {
    return RenderWithScheduler(Bitmap24(source), values, threads, seed, filterOverride);
}

HeadlessResult RenderWithScheduler(Bitmap24&& source, const TGfxValues& values, int threads,
                                   std::uint64_t seed, TFilterOverride filterOverride) {
    HeadlessSession session(std::move(source));
    session.scheduler.GfxRandomSeed = seed;
    session.scheduler.FilterOverride = filterOverride;
    session.StartRun(values, threads);
    session.WaitUntilIdle();
    // The result leaves the session rather than being copied out of it: at 120 megapixels every
    // copy is 360 MB.
    return {std::move(session.picture), session.timer.ElapsedMilliseconds(), session.scheduler.GfxFailures};
}

std::vector<TBlockRect> GridLayout(int w, int h, int cols, int rows) {
    std::vector<TBlockRect> grid;
    // The last column and row take the remainder: w = 103 over 5 columns gives four of 20 and one
    // of 23. With w = 3, bw is 0 and the first four blocks are empty (eX = -1).
    const int bw = w / cols, bh = h / rows;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            grid.push_back({j * bw, i * bh, j == cols - 1 ? w - 1 : (j + 1) * bw - 1,
                            i == rows - 1 ? h - 1 : (i + 1) * bh - 1});
    return grid;
}

Bitmap24 RenderOverGrid(const Bitmap24& source, const TGfxValues& values, const std::vector<TBlockRect>& grid,
                        std::uint64_t seed) {
    Bitmap24 out = source;
    int maxW = 1, maxH = 1;
    for (const TBlockRect& b : grid) {
        maxW = std::max(maxW, b.eX - b.sX + 1);
        maxH = std::max(maxH, b.eY - b.sY + 1);
    }
    // One buffer, sized for the largest block, serves them all, so each result is copied out
    // before the next block is rendered.
    Bitmap24 dst(maxW + 10, maxH + 10);
    auto ctx = std::make_unique<TGfxFilterContext>();
    ctx->Attach(source, dst);
    ctx->View.GfxRandomSeed = seed;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        const TBlockRect& b = grid[k];
        if (b.eX < b.sX || b.eY < b.sY) continue;
        ctx->SetBlock(int(k), b);
        ctx->RunFilter(source, values);
        for (int y = b.sY; y <= b.eY; ++y)
            std::copy_n(ctx->View.DRow[std::size_t(y - b.sY)], b.eX - b.sX + 1, out.ScanLine(y) + b.sX);
    }
    return out;
}

} // namespace rovidiro
