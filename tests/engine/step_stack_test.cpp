// The stack of editable steps: after any edit its pictures are those of RenderRecipe over the enabled
// steps (itself checked against the runs and fades one by one in recipe_test), whatever the budget,
// and an edit renders again only what follows it.
#include "engine/definitions.h"
#include "engine/recipe.h"
#include "engine/step_stack.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

constexpr int kBoxBlur = 1, kSepia = 8, kDiffuse = 21;

TRecipeStep MakeStep(int id, std::initializer_list<int> ints, int opacity = 100,
                     TBlendMode blend = TBlendMode::Normal) {
    TGfxValues v = DefaultsFromDefinition(FxDefinitions[std::size_t(id)], '.');
    std::size_t i = 0;
    for (int x : ints) v.GfxInt[i++] = x;
    TStepParse parsed = ParseStepLine(WriteBackDefinition(FxDefinitions[std::size_t(id)], v, '.'));
    EXPECT_TRUE(parsed.Step) << parsed.Error;
    parsed.Step->Opacity = opacity;
    parsed.Step->Blend = blend;
    return *parsed.Step;
}

// The reading every picture of the stack must equal: the recipe of the enabled steps before k.
Bitmap24 RecipeUpTo(const TStepStack& stack, std::size_t k, int threads) {
    std::vector<TRecipeStep> steps;
    for (std::size_t i = 0; i < k; ++i)
        if (stack.Step(i).Enabled) steps.push_back(stack.Step(i).Step);
    TRecipeRender out = RenderRecipe(stack.Original(), steps, threads, 12345);
    EXPECT_TRUE(out.Failures.empty());
    return std::move(out.Picture);
}

TStackControl Threads(int n) {
    TStackControl c;
    c.Threads = n;
    return c;
}

// Every input and the final picture against the recipe, at this many threads.
void ExpectEveryInputAsTheRecipe(TStepStack& stack, int threads, const std::string& when) {
    for (std::size_t k = 0; k <= stack.Size(); ++k) {
        const TStackRender r = stack.InputOf(k, Threads(threads));
        ASSERT_TRUE(r.Picture) << when;
        EXPECT_EQ(FirstDifference(*r.Picture, RecipeUpTo(stack, k, threads)), "")
            << when << ", input of step " << k << ", " << threads << " threads";
    }
}

struct Edit {
    const char* name;
    std::function<void(TStepStack&)> apply;
};

const std::vector<Edit>& Edits() {
    static const std::vector<Edit> edits = {
        {"replace step 2",
         [](TStepStack& s) { s.Replace(1, MakeStep(kBoxBlur, {4}, 70, TBlendMode::Screen)); }},
        {"switch step 1 off", [](TStepStack& s) { s.SetEnabled(0, false); }},
        {"move step 4 first", [](TStepStack& s) { s.Move(3, 0); }},
        {"move step 1 last", [](TStepStack& s) { s.Move(0, s.Size() - 1); }},
        {"remove step 3", [](TStepStack& s) { s.Remove(2); }},
        {"insert a random step",
         [](TStepStack& s) {
             s.Insert(1, {MakeStep(kDiffuse, {3, 10, 20}), true});
         }},
        {"switch step 1 on", [](TStepStack& s) { s.Toggle(0); }},
        {"push a faded sepia in overlay",
         [](TStepStack& s) { s.Push(MakeStep(kSepia, {40}, 37, TBlendMode::Overlay)); }},
    };
    return edits;
}

TStepStack FourSteps(const Bitmap24& original, std::optional<std::size_t> budget = std::nullopt) {
    TStepStack stack(original, budget);
    stack.Push(MakeStep(kSepia, {90}, 60));
    stack.Push(MakeStep(kDiffuse, {5, 20, 30}));
    stack.Push(MakeStep(kBoxBlur, {2}));
    stack.Push(MakeStep(kDiffuse, {2, 40, 10}, 45));
    return stack;
}

std::size_t Bytes(const Bitmap24& b) {
    return std::size_t(b.Stride()) * std::size_t(b.Height());
}

} // namespace

TEST(StepStack, EveryEditRendersAsTheRecipeOfTheEnabledStepsAtOneAndEightThreads) {
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{61, 47}, Size{4, 4}, Size{1, 9}, Size{33, 1}}) {
        TStepStack stack = FourSteps(TestPicture(size.w, size.h, 3));
        const std::string at = std::to_string(size.w) + " x " + std::to_string(size.h);
        for (int threads : {1, 8}) ExpectEveryInputAsTheRecipe(stack, threads, at + ", as pushed");
        for (const Edit& e : Edits()) {
            e.apply(stack);
            for (int threads : {1, 8}) ExpectEveryInputAsTheRecipe(stack, threads, at + ", after " + e.name);
        }
    }
}

TEST(StepStack, RandomStepsKeepASeedDrawnOnce) {
    const Bitmap24 original = TestPicture(40, 30, 9);
    TStepStack stack(original);
    const std::size_t k = stack.Push(MakeStep(kDiffuse, {5, 20, 30}));
    stack.Push(MakeStep(kSepia, {90}));
    ASSERT_TRUE(stack.Step(k).Step.Seed) << "a random step gets its seed when pushed";
    EXPECT_FALSE(stack.Step(1).Step.Seed) << "a step that draws nothing gets none";
    const std::uint64_t seed = *stack.Step(k).Step.Seed;
    const TStackPicture first = stack.Final().Picture;

    // New values without a seed keep the step's own; its output then differs only by the values.
    stack.Replace(k, MakeStep(kDiffuse, {6, 20, 30}));
    EXPECT_EQ(stack.Step(k).Step.Seed, seed);
    stack.Replace(k, MakeStep(kDiffuse, {5, 20, 30}));
    const TStackPicture again = stack.Final().Picture;
    ASSERT_TRUE(first && again);
    EXPECT_EQ(FirstDifference(*again, *first), "");

    // The steps written as a recipe and read back render the same picture in another stack.
    const TRecipeParse parsed = ParseRecipe(WriteRecipe(stack.EnabledSteps()));
    ASSERT_TRUE(parsed.Steps) << parsed.Error;
    TStepStack reopened(original);
    for (const TRecipeStep& s : *parsed.Steps) reopened.Push(s);
    EXPECT_EQ(FirstDifference(*reopened.Final().Picture, *first), "");
}

TEST(StepStack, AnEditRendersOnlyTheStepsAfterIt) {
    TStepStack stack = FourSteps(TestPicture(50, 40, 2));
    EXPECT_EQ(stack.Final().StepsRendered, 4u);
    EXPECT_EQ(stack.Final().StepsRendered, 0u) << "nothing changed";
    struct Case {
        const char* name;
        std::function<void(TStepStack&)> edit;
        std::size_t rendered; // by the next Final()
    };
    const Case cases[] = {
        {"new opacity of step 3", [](TStepStack& s) { s.Replace(2, MakeStep(kBoxBlur, {2}, 50)); }, 2},
        {"the same step again", [](TStepStack& s) { s.Replace(2, s.Step(2).Step); }, 0},
        {"new blend of step 3",
         [](TStepStack& s) { s.Replace(2, MakeStep(kBoxBlur, {2}, 50, TBlendMode::Luminosity)); }, 2},
        {"step 4 off", [](TStepStack& s) { s.SetEnabled(3, false); }, 0},
        {"step 4 on", [](TStepStack& s) { s.SetEnabled(3, true); }, 1},
        {"steps 2 and 3 swapped", [](TStepStack& s) { s.Move(2, 1); }, 3},
        {"step 4 removed", [](TStepStack& s) { s.Remove(3); }, 0},
        {"a step pushed", [](TStepStack& s) { s.Push(MakeStep(kSepia, {30})); }, 1},
        {"step 1 off", [](TStepStack& s) { s.Toggle(0); }, 3},
    };
    for (const Case& c : cases) {
        c.edit(stack);
        const TStackRender r = stack.Final();
        EXPECT_EQ(r.StepsRendered, c.rendered) << c.name;
        ASSERT_TRUE(r.Picture);
        EXPECT_EQ(FirstDifference(*r.Picture, RecipeUpTo(stack, stack.Size(), 4)), "") << c.name;
    }
    // A whole list (an undo) keeps the pictures before its first changed step.
    std::vector<TStackStep> steps = stack.Steps();
    steps[2].Step = MakeStep(kBoxBlur, {5});
    stack.SetSteps(steps);
    EXPECT_EQ(stack.Final().StepsRendered, 2u);
}

TEST(StepStackCache, AnyBudgetGivesTheSamePicturesWithinItsBound) {
    const Bitmap24 original = TestPicture(45, 37, 4);
    const std::size_t picture = Bytes(original);
    // The original alone, the original and one more, three more, and everything.
    for (const std::size_t budget : {std::size_t(0), 2 * picture, 4 * picture, 100 * picture}) {
        TStepStack stack = FourSteps(original, budget);
        const std::string at = "budget of " + std::to_string(budget / picture) + " pictures";
        const auto check = [&](const std::string& when) {
            // Last to first, so that most inputs are made again from an earlier one kept.
            for (std::size_t k = stack.Size() + 1; k-- > 0;) {
                const TStackRender r = stack.InputOf(k);
                ASSERT_TRUE(r.Picture) << at << ", " << when;
                EXPECT_EQ(FirstDifference(*r.Picture, RecipeUpTo(stack, k, 4)), "")
                    << at << ", " << when << ", input of step " << k;
                EXPECT_LE(stack.CachedBytes(), std::max(budget, picture)) << at << ", " << when;
            }
        };
        check("as pushed");
        for (const Edit& e : Edits()) {
            e.apply(stack);
            check(std::string("after ") + e.name);
        }
        EXPECT_LE(stack.PeakCachedBytes(), std::max(budget, picture)) << at;
        // With room for every step's output a second pass renders nothing; with none it renders again.
        std::size_t second = 0;
        for (std::size_t k = 0; k <= stack.Size(); ++k) second += stack.InputOf(k).StepsRendered;
        if (budget == 100 * picture) {
            EXPECT_EQ(second, 0u);
        }
        if (budget == 0) {
            EXPECT_GT(second, 0u);
        }
    }
}

TEST(StepStackCache, ALowerBudgetDropsAtOnceKeepingTheEditedInputAndTheFinalPictureLongest) {
    const Bitmap24 original = TestPicture(30, 20, 1);
    const std::size_t picture = Bytes(original);
    TStepStack stack = FourSteps(original, 10 * picture);
    ASSERT_TRUE(stack.Final().Picture);
    EXPECT_EQ(stack.CachedBytes(), 5 * picture);
    stack.SetCacheBudget(2 * picture);
    EXPECT_EQ(stack.CachedBytes(), 2 * picture);
    EXPECT_TRUE(stack.Kept(4)) << "the final picture stays";
    EXPECT_FALSE(stack.Kept(3));
    stack.SetFocus(2);
    stack.SetCacheBudget(3 * picture);
    ASSERT_TRUE(stack.InputOf(2).Picture);
    ASSERT_TRUE(stack.InputOf(1).Picture);
    EXPECT_TRUE(stack.Kept(2)) << "the focused step's input stays before others";
    EXPECT_TRUE(stack.Kept(4));
    EXPECT_FALSE(stack.Kept(1));
    stack.SetCacheBudget(0);
    EXPECT_EQ(stack.CachedBytes(), picture) << "the original is never dropped";
    EXPECT_EQ(FirstDifference(*stack.Final().Picture, RecipeUpTo(stack, 4, 4)), "");
}

TEST(StepStackCache, APictureACallerStillHoldsIsTakenAgainRatherThanRendered) {
    const Bitmap24 original = TestPicture(30, 20, 3);
    TStepStack stack = FourSteps(original, 0);
    TStackPicture shown = stack.Final().Picture;
    ASSERT_TRUE(shown);
    EXPECT_EQ(stack.CachedBytes(), Bytes(original)) << "nothing fits a budget of 0";
    EXPECT_EQ(stack.Kept(4), shown);
    EXPECT_EQ(stack.Final().StepsRendered, 0u);
    // The inputs died with the render that made them; the one asked for now lives while it is held.
    const TStackRender input = stack.InputOf(3);
    EXPECT_EQ(input.StepsRendered, 3u);
    // An edit before the final picture makes it no step's picture any more.
    stack.Toggle(3);
    stack.Toggle(3);
    EXPECT_EQ(stack.Kept(4), nullptr);
    EXPECT_EQ(stack.Kept(3), input.Picture);
    shown.reset();
    const TStackRender again = stack.Final();
    EXPECT_EQ(again.StepsRendered, 1u) << "from the input of step 4, still held";
    ASSERT_TRUE(again.Picture);
    EXPECT_EQ(FirstDifference(*again.Picture, RecipeUpTo(stack, 4, 2)), "");
}

TEST(StepStackLive, AnOutputHandedInIsLaidOverItsInputAndTheRenderGoesOnFromIt) {
    const Bitmap24 original = TestPicture(52, 41, 6);
    // Nothing kept; the original and one picture (the edited step's input); everything.
    for (const std::size_t budget : {std::size_t(0), 2 * Bytes(original), std::size_t(1) << 30}) {
        TStepStack stack = FourSteps(original, budget);
        ASSERT_TRUE(stack.Final().Picture);
        // The window edits step 2 (a random one, so the seed matters) and renders it itself.
        stack.SetFocus(1);
        TRecipeStep edited = MakeStep(kDiffuse, {7, 20, 30}, 80);
        stack.Replace(1, edited);
        TStackPicture input = stack.InputOf(1).Picture;
        ASSERT_TRUE(input);
        const TRecipeStep& step = stack.Step(1).Step;
        HeadlessResult live = RenderWithScheduler(*input, step.Values, 3, *step.Seed);
        ASSERT_TRUE(live.failures.empty());
        EXPECT_TRUE(stack.SetEffectOutput(1, std::move(live.picture)).Failures.empty());
        const TStackRender final = stack.Final();
        EXPECT_EQ(final.StepsRendered, 2u) << "steps 3 and 4, budget " << budget;
        ASSERT_TRUE(final.Picture);
        EXPECT_EQ(FirstDifference(*final.Picture, RecipeUpTo(stack, 4, 1)), "") << "budget " << budget;
        // The next change of the step's controls renders from its input again: kept when it fits,
        // taken again while the caller holds it, made anew otherwise.
        stack.Replace(1, MakeStep(kDiffuse, {8, 20, 30}, 80));
        EXPECT_EQ(stack.InputOf(1).StepsRendered, 0u) << "budget " << budget;
        input.reset();
        EXPECT_EQ(stack.InputOf(1).StepsRendered, budget == 0 ? 1u : 0u) << "budget " << budget;
    }
    TStepStack stack = FourSteps(original);
    stack.SetEnabled(2, false);
    EXPECT_THROW(stack.SetEffectOutput(2, Bitmap24(original)), std::invalid_argument);
    EXPECT_THROW(stack.SetEffectOutput(1, Bitmap24(3, 3)), std::invalid_argument);
    EXPECT_THROW(stack.SetEffectOutput(4, Bitmap24(original)), std::out_of_range);
    EXPECT_THROW(stack.Remove(4), std::out_of_range);
    EXPECT_THROW(stack.Move(0, 4), std::out_of_range);
    EXPECT_THROW(stack.InputOf(5), std::out_of_range);
}

TEST(StepStackLive, AStopEndsTheRenderBetweenBlocksAndWhatWasDoneStays) {
    TStepStack stack = FourSteps(TestPicture(80, 60, 8));
    std::stop_source stop;
    std::vector<TStackProgress> seen;
    TStackControl control;
    control.Stop = stop.get_token();
    control.Progress = [&](const TStackProgress& p) {
        seen.push_back(p);
        if (p.Step == 2 && p.BlocksDone == 3) stop.request_stop();
    };
    const TStackRender stopped = stack.Final(control);
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_FALSE(stopped.Picture);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().StepsToRender, 4u);
    EXPECT_EQ(seen.back().Step, 2u) << "nothing after the stop";
    // Steps 1 and 2 were done and kept: the next render starts at step 3.
    const TStackRender resumed = stack.Final();
    EXPECT_EQ(resumed.StepsRendered, 2u);
    ASSERT_TRUE(resumed.Picture);
    EXPECT_EQ(FirstDifference(*resumed.Picture, RecipeUpTo(stack, 4, 4)), "");

    // A stop asked for from another thread before the render starts ends it before any run.
    std::stop_source early;
    early.request_stop();
    stack.Remove(0);
    TStackControl stopFirst;
    stopFirst.Stop = early.get_token();
    const TStackRender none = stack.Final(stopFirst);
    EXPECT_TRUE(none.Stopped);
    EXPECT_EQ(none.StepsRendered, 0u);
}

TEST(StepStackLive, ARenderOnAWorkerThreadStopsPromptlyWhenAsked) {
    TStepStack stack(TestPicture(400, 300, 5));
    for (int i = 0; i < 6; ++i) stack.Push(MakeStep(kBoxBlur, {20}));
    std::stop_source stop;
    TStackControl control;
    control.Threads = 2;
    control.Stop = stop.get_token();
    std::atomic<int> progress{0};
    control.Progress = [&](const TStackProgress&) { ++progress; };
    TStackRender result;
    std::thread worker([&] { result = stack.Final(control); });
    while (progress.load() < 2) std::this_thread::yield();
    stop.request_stop();
    worker.join();
    EXPECT_TRUE(result.Stopped);
    EXPECT_LT(result.StepsRendered, 6u);
}
