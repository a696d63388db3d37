// The step stack as the window uses it, without a window: ten steps pushed and rendered, an earlier
// step edited live and the rest rendered after it, a toggle, a move and a removal; the time of each
// and the peak memory against the bound of the cache budget plus three pictures (the budget taken as
// at least the original and the edited step's input).
//   step_stack_bench [--megapixels N] [--budget PICTURES|default] [--threads N]
#include "engine/definitions.h"
#include "engine/headless_render.h"
#include "engine/recipe.h"
#include "engine/step_stack.h"
#include "engine/stop_watch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <sys/resource.h>

using namespace rovidiro;

namespace {

double PeakMiB() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

TRecipeStep MakeStep(int id, int opacity, TBlendMode blend, int firstValue = -1) {
    TStepParse parsed = ParseStepLine(FxDefinitions[std::size_t(id)]);
    if (!parsed.Step) {
        std::fprintf(stderr, "step_stack_bench: effect %d: %s\n", id, parsed.Error.c_str());
        std::exit(1);
    }
    parsed.Step->Opacity = opacity;
    parsed.Step->Blend = blend;
    if (firstValue >= 0) parsed.Step->Values.GfxInt[0] = firstValue;
    return *parsed.Step;
}

Bitmap24 Picture(int w, int h) {
    Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y) {
        TRGB24* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = {std::uint8_t(x * 7 + y), std::uint8_t((x ^ y) * 3), std::uint8_t(y * 5 + x / 3)};
    }
    return b;
}

void Timed(const char* what, const std::function<TStackRender()>& render) {
    TStopWatch watch;
    watch.Start();
    const TStackRender r = render();
    watch.Stop();
    if (!r.Picture) {
        std::fprintf(stderr, "step_stack_bench: %s failed: %s\n", what,
                     r.Failures.empty() ? "stopped" : r.Failures.front().c_str());
        std::exit(1);
    }
    std::printf("  %-40s %2zu runs %8lld ms\n", what, r.StepsRendered,
                static_cast<long long>(watch.ElapsedMilliseconds()));
}

} // namespace

int main(int argc, char** argv) {
    double megapixels = 12;
    std::optional<double> budgetPictures = 4;
    int threads = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--megapixels") == 0)
            megapixels = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--budget") == 0)
            budgetPictures = std::strcmp(argv[i + 1], "default") == 0 ? std::nullopt
                                                                      : std::optional(std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
    }
    if (argc % 2 == 0 || megapixels <= 0 || threads < 1 || threads > 8) {
        std::fprintf(
            stderr,
            "usage: step_stack_bench [--megapixels N] [--budget PICTURES|default] [--threads 1..8]\n");
        return 2;
    }
    const int w = megapixels >= 100 ? 12000 : 4000, h = int(megapixels * 1e6 / w);
    const double start = PeakMiB();
    Bitmap24 original = Picture(w, h);
    const double picture = double(original.Stride()) * h / 1048576.0;
    const std::size_t budget = budgetPictures ? std::size_t(*budgetPictures * picture * 1048576.0)
                                              : TStepStack::DefaultCacheBudget();
    TStepStack stack(std::move(original), budget);
    std::printf("%d x %d (%.0f MiB a picture), 10 steps, %d threads, budget %.1f pictures (%.0f MiB)\n", w, h,
                picture, threads, double(budget) / 1048576.0 / picture, double(budget) / 1048576.0);

    const int ids[] = {8, 1, 21, 28, 27, 10, 12, 8, 1, 28};
    const TBlendMode blends[] = {TBlendMode::Normal,     TBlendMode::Normal,   TBlendMode::Normal,
                                 TBlendMode::Screen,     TBlendMode::Multiply, TBlendMode::Normal,
                                 TBlendMode::Luminosity, TBlendMode::Overlay,  TBlendMode::Normal,
                                 TBlendMode::Normal};
    for (int i = 0; i < 10; ++i) stack.Push(MakeStep(ids[i], i % 3 == 1 ? 60 : 100, blends[i]));
    TStackControl control;
    control.Threads = threads;

    Timed("first render of the ten steps", [&] { return stack.Final(control); });
    // The window's live edit of step 4: its input, its own run of the step, the rest after it.
    stack.SetFocus(3);
    stack.Replace(3, MakeStep(28, 80, TBlendMode::Screen, 40));
    Timed("input of step 4", [&] { return stack.InputOf(3, control); });
    {
        const TStackPicture input = stack.InputOf(3, control).Picture;
        const TRecipeStep& step = stack.Step(3).Step;
        HeadlessResult live = RenderWithScheduler(*input, step.Values, threads, step.Seed.value_or(1));
        stack.SetEffectOutput(3, std::move(live.picture));
    }
    Timed("steps 5..10 after the live edit", [&] { return stack.Final(control); });
    stack.Toggle(6);
    Timed("step 7 switched off", [&] { return stack.Final(control); });
    stack.Move(8, 1);
    Timed("step 9 moved to second", [&] { return stack.Final(control); });
    stack.Remove(0);
    Timed("step 1 removed", [&] { return stack.Final(control); });
    stack.SetFocus(std::nullopt);
    Timed("input of step 2 again", [&] { return stack.InputOf(1, control); });

    const double peak = PeakMiB() - start;
    // The live edit holds the input of step 4 for its own run, as the window's scheduler does: a
    // budget too small for the original and that input holds it outside the budget.
    const double bound = std::max(double(budget) / 1048576.0, 2 * picture) + 3 * picture;
    std::printf("  peak %.0f MiB above the start (%.2f pictures); bound %.0f MiB (%.2f pictures)%s\n", peak,
                peak / picture, bound, bound / picture, peak <= bound ? "" : "  OVER THE BOUND");
    return peak <= bound ? 0 : 1;
}
