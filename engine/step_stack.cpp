#include "engine/step_stack.h"

#include "engine/scheduler.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <random>
#include <stdexcept>
#include <utility>

#include <unistd.h>

namespace rovidiro {

namespace {

// Every random step of a stack carries its own seed; the others draw nothing from it.
constexpr std::uint64_t kUnusedSeed = 1;

// What the budget reckons with: the picture's rows as allocated.
std::size_t PictureBytes(const Bitmap24& picture) {
    return std::size_t(picture.Stride()) * std::size_t(picture.Height());
}

// What is dropped last: the input of the step being edited, which every change of its controls
// renders from; then the final picture.
constexpr int kFocusRank = 2;
constexpr int kFinalRank = 1;

void GiveSeed(TRecipeStep& step, std::optional<std::uint64_t> kept = std::nullopt) {
    if (step.Seed || !EffectUsesSeed(step.Values.GfxId)) return;
    step.Seed = kept ? *kept : TStepStack::DrawSeed();
}

// Every field of a step that its picture depends on.
bool SameStep(const TStackStep& a, const TStackStep& b) {
    return a.Enabled == b.Enabled && a.Step.Values == b.Step.Values && a.Step.Seed == b.Step.Seed &&
           a.Step.Opacity == b.Step.Opacity && a.Step.Blend == b.Step.Blend &&
           a.Step.Definition == b.Step.Definition;
}

// A kept picture's pixels in a run's hands, put back however the run ends. Only the stack's own thread
// reaches its kept pictures, and one that no caller holds is not read while it is lent.
class TPictureLoan {
  public:
    explicit TPictureLoan(Bitmap24& owner) : Picture(std::move(owner)), owner_(owner) {}
    ~TPictureLoan() { owner_ = std::move(Picture); }
    TPictureLoan(const TPictureLoan&) = delete;
    TPictureLoan& operator=(const TPictureLoan&) = delete;
    Bitmap24 Picture;

  private:
    Bitmap24& owner_;
};

void CheckIndex(std::size_t k, std::size_t size, const char* what) {
    if (k >= size) throw std::out_of_range(std::string("step stack: ") + what + " " + std::to_string(k));
}

} // namespace

TStepStack::TStepStack(Bitmap24 original, std::optional<std::size_t> cacheBudget)
    : original_(std::make_shared<Bitmap24>(std::move(original))),
      budget_(cacheBudget.value_or(DefaultCacheBudget())), cachedBytes_(PictureBytes(*original_)),
      peakCachedBytes_(cachedBytes_) {}

std::size_t TStepStack::DefaultCacheBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::size_t(1) << 30;
    return std::size_t(pages) / 4 * std::size_t(pageSize);
}

std::uint64_t TStepStack::DrawSeed() {
    std::random_device device;
    const auto now = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return ((std::uint64_t(device()) << 32) | device()) ^ now;
}

std::vector<TRecipeStep> TStepStack::EnabledSteps() const {
    std::vector<TRecipeStep> steps;
    for (const TStackStep& s : steps_)
        if (s.Enabled) steps.push_back(s.Step);
    return steps;
}

// ---------------------------------------------------------------- edits

std::size_t TStepStack::Push(TRecipeStep step, bool enabled) {
    Insert(Size(), TStackStep{std::move(step), enabled});
    return Size() - 1;
}

void TStepStack::Insert(std::size_t k, TStackStep step) {
    CheckIndex(k, Size() + 1, "insert at");
    GiveSeed(step.Step);
    ForgetFrom(k);
    steps_.insert(steps_.begin() + std::ptrdiff_t(k), std::move(step));
    kept_.insert(kept_.begin() + std::ptrdiff_t(k), TKept{});
}

void TStepStack::Replace(std::size_t k, TRecipeStep step) {
    CheckIndex(k, Size(), "replace");
    GiveSeed(step, steps_[k].Step.Seed);
    const TStackStep replaced{std::move(step), steps_[k].Enabled};
    if (SameStep(replaced, steps_[k])) return;
    ForgetFrom(k);
    steps_[k] = replaced;
}

void TStepStack::SetEnabled(std::size_t k, bool enabled) {
    CheckIndex(k, Size(), "switch");
    if (steps_[k].Enabled == enabled) return;
    ForgetFrom(k);
    steps_[k].Enabled = enabled;
}

void TStepStack::Move(std::size_t from, std::size_t to) {
    CheckIndex(from, Size(), "move");
    CheckIndex(to, Size(), "move to");
    if (from == to) return;
    ForgetFrom(std::min(from, to));
    const auto at = [this](std::size_t i) { return steps_.begin() + std::ptrdiff_t(i); };
    if (from < to)
        std::rotate(at(from), at(from) + 1, at(to) + 1);
    else
        std::rotate(at(to), at(from), at(from) + 1);
}

void TStepStack::Remove(std::size_t k) {
    CheckIndex(k, Size(), "remove");
    ForgetFrom(k);
    steps_.erase(steps_.begin() + std::ptrdiff_t(k));
    kept_.erase(kept_.begin() + std::ptrdiff_t(k));
}

void TStepStack::SetSteps(std::vector<TStackStep> steps) {
    for (TStackStep& s : steps) GiveSeed(s.Step);
    std::size_t same = 0;
    while (same < steps.size() && same < steps_.size() && SameStep(steps[same], steps_[same])) ++same;
    ForgetFrom(same);
    steps_ = std::move(steps);
    kept_.resize(steps_.size());
}

// ---------------------------------------------------------------- the cache

std::optional<std::size_t> TStepStack::LastEnabledBefore(std::size_t k) const {
    for (std::size_t i = std::min(k, Size()); i-- > 0;)
        if (steps_[i].Enabled) return i;
    return std::nullopt;
}

std::shared_ptr<Bitmap24> TStepStack::Available(std::size_t i) const {
    return kept_[i].Picture ? kept_[i].Picture : kept_[i].Dropped.lock();
}

// Drops the output of step i from the budget; `forget` when it no longer is the step's output at all.
void TStepStack::Drop(std::size_t i, bool forget) {
    TKept& kept = kept_[i];
    if (kept.Picture) {
        if (handedIn_ == i)
            handedIn_.reset(); // held past the budget, so never counted
        else
            cachedBytes_ -= PictureBytes(*kept.Picture);
        kept.Dropped = kept.Picture;
        kept.Picture.reset();
    }
    if (forget) kept.Dropped.reset();
}

void TStepStack::ForgetFrom(std::size_t k) {
    for (std::size_t i = k; i < kept_.size(); ++i) Drop(i, true);
}

int TStepStack::Rank(std::size_t i) const {
    if (focus_ && LastEnabledBefore(*focus_) == i) return kFocusRank;
    if (LastEnabledBefore(Size()) == i) return kFinalRank;
    return 0;
}

// Drops pictures of at most `rank`, the least recently used first, until `bytes` more fit; drops none
// and returns false when they cannot be made to fit.
bool TStepStack::MakeRoom(std::size_t bytes, int rank, std::size_t except) {
    std::vector<std::size_t> candidates;
    for (std::size_t j = 0; j < kept_.size(); ++j)
        if (j != except && kept_[j].Picture && handedIn_ != j && Rank(j) <= rank) candidates.push_back(j);
    std::sort(candidates.begin(), candidates.end(), [this](std::size_t a, std::size_t b) {
        const int ra = Rank(a), rb = Rank(b);
        return ra != rb ? ra < rb : kept_[a].LastUse < kept_[b].LastUse;
    });
    std::size_t freed = 0, needed = 0;
    const auto fits = [&] { return cachedBytes_ - freed + bytes <= budget_; };
    while (!fits() && needed < candidates.size()) freed += PictureBytes(*kept_[candidates[needed++]].Picture);
    if (!fits()) return false;
    for (std::size_t n = 0; n < needed; ++n) Drop(candidates[n], false);
    return true;
}

bool TStepStack::Store(std::size_t i, const std::shared_ptr<Bitmap24>& picture, int rank) {
    const std::size_t bytes = PictureBytes(*picture);
    if (!MakeRoom(bytes, rank, i)) return false;
    kept_[i] = TKept{picture, {}, ++clock_};
    cachedBytes_ += bytes;
    peakCachedBytes_ = std::max(peakCachedBytes_, cachedBytes_);
    return true;
}

void TStepStack::SetCacheBudget(std::size_t bytes) {
    budget_ = bytes;
    while (cachedBytes_ > budget_) {
        std::optional<std::size_t> oldest;
        for (std::size_t j = 0; j < kept_.size(); ++j)
            if (kept_[j].Picture && handedIn_ != j &&
                (!oldest ||
                 std::pair(Rank(j), kept_[j].LastUse) < std::pair(Rank(*oldest), kept_[*oldest].LastUse)))
                oldest = j;
        if (!oldest) break; // the original alone is over the budget
        Drop(*oldest, false);
    }
}

TStackPicture TStepStack::Kept(std::size_t k) const {
    CheckIndex(k, Size() + 1, "input of");
    const std::optional<std::size_t> last = LastEnabledBefore(k);
    return last ? TStackPicture(Available(*last)) : TStackPicture(original_);
}

// ---------------------------------------------------------------- rendering

TStackRender TStepStack::InputOf(std::size_t k, const TStackControl& control) {
    CheckIndex(k, Size() + 1, "input of");
    try {
        return Render(k, control);
    } catch (const std::bad_alloc&) {
        TStackRender out;
        out.Failures.push_back("there is not enough memory");
        return out;
    }
}

TStackRender TStepStack::Render(std::size_t target, const TStackControl& control) {
    TStackRender out;
    const std::optional<std::size_t> last = LastEnabledBefore(target);
    if (!last) {
        out.Picture = original_;
        return out;
    }
    std::optional<std::size_t> from;
    std::shared_ptr<Bitmap24> current = original_;
    for (std::size_t i = *last + 1; i-- > 0;)
        if (std::shared_ptr<Bitmap24> p = Available(i)) {
            from = i;
            current = std::move(p);
            kept_[i].LastUse = ++clock_;
            break;
        }
    // A picture held past the budget is given up unless this render goes on from it.
    if (handedIn_ && handedIn_ != from) Drop(*handedIn_, false);
    if (from == last) {
        out.Picture = current;
        return out;
    }
    if (handedIn_ && handedIn_ == from) { // the run takes it over
        kept_[*from].Picture.reset();
        handedIn_.reset();
    }
    std::vector<std::size_t> toRender;
    for (std::size_t i = from ? *from + 1 : 0; i <= *last; ++i)
        if (steps_[i].Enabled) toRender.push_back(i);

    for (std::size_t n = 0; n < toRender.size(); ++n) {
        const std::size_t i = toRender[n];
        if (control.Stop.stop_requested()) {
            out.Stopped = true;
            return out;
        }
        const auto report = [&](int blocks) {
            if (control.Progress) control.Progress(TStackProgress{i, n, toRender.size(), blocks});
        };
        report(0);
        TRunControl runControl;
        runControl.Stop = control.Stop;
        runControl.OnBlock = report;
        TStepRender run;
        if (current.use_count() == 2 && current != original_) {
            // Kept, and held by no one else: lent to the run rather than copied.
            TPictureLoan loan(*current);
            run = RenderRecipeStep(loan.Picture, steps_[i].Step, control.Threads, kUnusedSeed, runControl);
        } else {
            // A picture no one else holds goes into the run; the original, or one handed out, is copied.
            Bitmap24 input = current.use_count() == 1 ? std::move(*current) : Bitmap24(*current);
            current.reset();
            run = RenderRecipeStep(input, steps_[i].Step, control.Threads, kUnusedSeed, runControl);
        }
        current.reset();
        out.ElapsedMs += run.ElapsedMs;
        ++out.StepsRendered;
        if (run.Stopped) {
            out.Stopped = true;
            return out;
        }
        if (!run.Failures.empty()) {
            out.Failures.push_back("step " + std::to_string(i + 1) + ": " + run.Failures.front());
            return out;
        }
        current = std::make_shared<Bitmap24>(std::move(run.Picture));
        if (!Store(i, current, Rank(i))) kept_[i].Dropped = current;
    }
    if (control.Progress)
        control.Progress(TStackProgress{*last, toRender.size(), toRender.size(), kGridBlocks});
    out.Picture = std::move(current);
    return out;
}

TStackRender TStepStack::SetEffectOutput(std::size_t k, Bitmap24&& effectOutput) {
    CheckIndex(k, Size(), "output of");
    if (!steps_[k].Enabled) throw std::invalid_argument("step stack: a step switched off has no output");
    if (effectOutput.Width() != original_->Width() || effectOutput.Height() != original_->Height())
        throw std::invalid_argument("step stack: the output differs in size from the original");
    TStackRender input = InputOf(k);
    if (!input.Picture) return input;
    LayStepOver(*input.Picture, effectOutput, steps_[k].Step);
    input.Picture.reset();
    ForgetFrom(k);
    auto picture = std::make_shared<Bitmap24>(std::move(effectOutput));
    // Past the budget it waits for the render that goes on from it, which takes it over.
    if (!Store(k, picture, Rank(k))) {
        kept_[k] = TKept{std::move(picture), {}, ++clock_};
        handedIn_ = k;
    }
    return {};
}

} // namespace rovidiro
