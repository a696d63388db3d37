// The stack of editable steps: the original picture stays as it was loaded, and the picture shown is
// the original with every enabled step applied in order. Any step can be changed, switched off,
// moved or removed afterwards; only what follows it is rendered again.
//
// Every picture comes from RenderRecipeStep, the step function of RenderRecipe, so the final picture
// is byte for byte what `rovidiro-render --recipe` makes of EnabledSteps().
//
// Caches: the output of each enabled step (the input of the steps after it) is kept while the
// budget allows; past it the least recently used pictures are dropped and rendered again from the
// nearest one kept. The budget counts the original and every kept picture; a render holds at most
// three pictures more (its run's source and result, and the workers' block buffers), so the stack
// never holds more than the budget (or the original alone, when that is larger) plus three pictures. The
// input of the focused step (the one the window edits) is dropped last, the final picture before it. Pictures
// are handed out shared and never change once made: one still held by a caller lives on after the stack
// dropped it, outside the budget, and is taken again while it does rather than rendered anew.
//
// Threads: one thread at a time edits the stack or renders with it. While a render (InputOf, Final,
// SetEffectOutput) runs on a worker thread, the window's thread may read Original(), Steps(), Step(k)
// and Size(), which no render changes, and ask it to stop (TStackControl::Stop); anything else waits
// until the render has returned. A picture handed out may be read on any thread at any time.
//
// Live editing of step k, as the window does it:
//   1. SetFocus(k); InputOf(k) gives the picture the window's own scheduler renders step k from,
//      with the step's values and its seed (Step(k).Step.Seed);
//   2. each change of the step's controls: Replace(k, edited) (what follows k is forgotten);
//   3. once the window's run is complete: SetEffectOutput(k, its displayed picture), the effect's
//      output before the fade; the stack lays it over the input as RenderRecipeStep would;
//   4. Final(control) renders steps k+1..n in turn, off the window's thread, reporting each step.
#pragma once

#include "engine/bitmap24.h"
#include "engine/recipe.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace rovidiro {

// One step of the stack: the recipe step (definition, values, seed, opacity, blend) and whether it
// takes part in the picture.
struct TStackStep {
    TRecipeStep Step;
    bool Enabled = true;
};

using TStackPicture = std::shared_ptr<const Bitmap24>;

// Where a render is: the step whose run is going (an index into Steps()), how many of the steps this
// render needs are done, and the blocks of the current run in its picture.
struct TStackProgress {
    std::size_t Step = 0;
    std::size_t StepsDone = 0;
    std::size_t StepsToRender = 0;
    int BlocksDone = 0; // of kGridBlocks
};

struct TStackControl {
    int Threads = 4;      // 1..8, as the window's threads bar
    std::stop_token Stop; // asked for between steps and between the blocks of a run
    std::function<void(const TStackProgress&)> Progress; // on the rendering thread
};

struct TStackRender {
    TStackPicture Picture; // null when stopped or failed
    bool Stopped = false;
    std::vector<std::string> Failures; // "step N: reason", N counting from 1 in Steps()
    std::int64_t ElapsedMs = 0;        // the runs this render needed
    std::size_t StepsRendered = 0;     // runs made (0 when everything needed was kept)
};

class TStepStack {
  public:
    // The budget in bytes; by default a quarter of the physical memory.
    explicit TStepStack(Bitmap24 original, std::optional<std::size_t> cacheBudget = std::nullopt);

    static std::size_t DefaultCacheBudget();
    // A seed for a random step that has none.
    static std::uint64_t DrawSeed();

    const Bitmap24& Original() const { return *original_; }
    TStackPicture OriginalPicture() const { return original_; }

    std::size_t Size() const { return steps_.size(); }
    const std::vector<TStackStep>& Steps() const { return steps_; }
    const TStackStep& Step(std::size_t k) const { return steps_.at(k); }
    // The enabled steps in order: the recipe whose render equals Final().
    std::vector<TRecipeStep> EnabledSteps() const;

    // ---- edits; each forgets the pictures after the first step it changes, no others.
    // A step of a random effect without a seed gets one drawn here, so that it renders the same
    // picture every time. Indices out of range throw std::out_of_range.

    // Apply: adds the step at the end; returns its index.
    std::size_t Push(TRecipeStep step, bool enabled = true);
    void Insert(std::size_t k, TStackStep step);
    // New definition, values, seed, opacity or blend of step k. A random step given without a seed
    // keeps the one it had.
    void Replace(std::size_t k, TRecipeStep step);
    void SetEnabled(std::size_t k, bool enabled);
    void Toggle(std::size_t k) { SetEnabled(k, !Step(k).Enabled); }
    // Step `from` takes place `to`; those between move up or down by one.
    void Move(std::size_t from, std::size_t to);
    void Remove(std::size_t k);
    // The whole list at once (undo and redo, an opened project): pictures are forgotten from the first
    // step that differs.
    void SetSteps(std::vector<TStackStep> steps);

    // ---- pictures

    // The input of step k: the original with every enabled step before k applied in order;
    // InputOf(Size()) is the final picture. Renders what is not kept, from the nearest picture kept.
    TStackRender InputOf(std::size_t k, const TStackControl& control = {});
    TStackRender Final(const TStackControl& control = {}) { return InputOf(Size(), control); }
    // The input of step k if it is in memory now (kept, or still held by a caller), without
    // rendering; null otherwise.
    TStackPicture Kept(std::size_t k) const;

    // The complete run of (enabled) step k as it is defined now, made over InputOf(k) elsewhere (the
    // window's live run): laid over the input and kept as the step's output, so that Final() goes on
    // from step k + 1. Kept even past the budget until the next render goes on from it. An input not
    // kept is rendered again first (without a stop: keep it with SetFocus). Throws
    // std::invalid_argument for a disabled step or a picture of another size; returns the render
    // of the input when that failed, else an empty TStackRender.
    TStackRender SetEffectOutput(std::size_t k, Bitmap24&& effectOutput);

    // The step being edited: its input is dropped last. nullopt for none. An index, which edits that
    // move steps do not follow.
    void SetFocus(std::optional<std::size_t> k) { focus_ = k; }
    std::optional<std::size_t> Focus() const { return focus_; }

    // ---- the cache

    std::size_t CacheBudget() const { return budget_; }
    // Drops what no longer fits at once.
    void SetCacheBudget(std::size_t bytes);
    // The original and every picture kept within the budget.
    std::size_t CachedBytes() const { return cachedBytes_; }
    // The most CachedBytes() has been since the stack was made.
    std::size_t PeakCachedBytes() const { return peakCachedBytes_; }

  private:
    struct TKept {
        std::shared_ptr<Bitmap24> Picture; // the step's output, or null
        // The output once dropped (or never kept): alive while a caller still holds it, and then taken
        // again at no cost in memory.
        std::weak_ptr<Bitmap24> Dropped;
        std::uint64_t LastUse = 0;
    };

    std::optional<std::size_t> LastEnabledBefore(std::size_t k) const;
    std::shared_ptr<Bitmap24> Available(std::size_t i) const;
    void ForgetFrom(std::size_t k);
    void Drop(std::size_t i, bool forget);
    bool Store(std::size_t i, const std::shared_ptr<Bitmap24>& picture, int rank);
    int Rank(std::size_t i) const;
    bool MakeRoom(std::size_t bytes, int rank, std::size_t except);
    TStackRender Render(std::size_t target, const TStackControl& control);

    std::shared_ptr<Bitmap24> original_;
    std::vector<TStackStep> steps_;
    std::vector<TKept> kept_; // one per step
    // A step output handed in past the budget, kept until a render goes on from it.
    std::optional<std::size_t> handedIn_;
    std::optional<std::size_t> focus_;
    std::size_t budget_ = 0;
    std::size_t cachedBytes_ = 0;
    std::size_t peakCachedBytes_ = 0;
    std::uint64_t clock_ = 0;
};

} // namespace rovidiro
