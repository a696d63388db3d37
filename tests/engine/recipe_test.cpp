// Recipes, presets and fade: the text forms read back what was written, refuse what is not theirs,
// never widen a range, and a recipe renders as its steps run one after another.
#include "engine/definitions.h"
#include "engine/fade.h"
#include "engine/headless_render.h"
#include "engine/recipe.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Checks the text forms by parsing a line or a whole file and comparing the values, warnings and
// errors with expected ones, and checks pictures against results worked out here. Two helpers
// build the definition strings from the engine's own table, so most tests start from text the
// parser must accept and then alter one part. A step line is the common unit: the recipe tests
// join such lines under a version header, and the render tests parse a recipe and repeat its steps
// by hand. In that repetition each step takes the previous step's blended picture as its input, so
// the order of steps matters.
constexpr int kDiffuse = 21, kSepia = 8, kBoxBlur = 1;

// The id is used directly as the index into the definition table, with no range check, so callers
// must pass an existing effect id.
std::string BuiltIn(int id) {
    return FxDefinitions[std::size_t(id)];
}

// Starts from the effect's defaults and overwrites the integer values from the front, so values
// not listed keep their default: {7, 40, 25} sets GfxInt[0], [1] and [2]. Reading and writing must
// use the same decimal separator, here a point. The length of the list is not checked against
// GfxInt.
std::string WithValues(int id, std::initializer_list<int> ints) {
    TGfxValues v = DefaultsFromDefinition(FxDefinitions[std::size_t(id)], '.');
    std::size_t i = 0;
    for (int x : ints) v.GfxInt[i++] = x;
    return WriteBackDefinition(FxDefinitions[std::size_t(id)], v, '.');
}

bool Mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(Fade, WorkedNumbersRoundHalfUp) {
    struct Case {
        std::uint8_t source, result;
        int opacity;
        std::uint8_t expected;
    };
    // The last row is an even blend that does not round up: (77 * 50 + 201 * 50 + 50) / 100 =
    // 13950 / 100, which integer division cuts to 139, the exact mean.
    const Case cases[] = {
        {200, 10, 37, 130}, // (12600 + 370 + 50) / 100 = 130.2
        {0, 255, 37, 94},   // 94.35 + 0.5
        {1, 2, 37, 1},      // 1.37 + 0.5
        {0, 150, 37, 56},   // 55.5 rounds up
        {255, 0, 37, 161},  // 160.65 + 0.5
        {77, 201, 0, 77},   {77, 201, 100, 201}, {77, 201, 50, 139},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FadeChannel(c.source, c.result, c.opacity), c.expected)
            << int(c.source) << " under " << int(c.result) << " at " << c.opacity;
        // The green channel holds the pair swapped, so one call tests both directions: for 0 under
        // 255 at 37, blue must give 94 and green 161. The pixels read are the last and the first,
        // so a loop that stops early would show up.
        Bitmap24 source = FlatPicture(3, 2, {c.source, c.result, c.source});
        const Bitmap24 result = FlatPicture(3, 2, {c.result, c.source, c.result});
        const Bitmap24 faded = Fade(source, result, c.opacity);
        EXPECT_EQ(faded.Pixel(2, 1).B, c.expected);
        EXPECT_EQ(faded.Pixel(0, 0).G, FadeChannel(c.result, c.source, c.opacity));
    }
}

TEST(Fade, EndsGiveSourceAndResultAndMiddleIsTheIntegerBlend) {
    const Bitmap24 source = TestPicture(37, 23, 3), result = TestPicture(37, 23, 9);
    EXPECT_TRUE(Fade(source, result, 0).SamePixels(source));
    EXPECT_TRUE(Fade(source, result, 100).SamePixels(result));
    // An opacity below zero counts as 0 and gives the source back; it neither throws nor
    // extrapolates.
    EXPECT_TRUE(Fade(source, result, -5).SamePixels(source));
    const Bitmap24 at37 = Fade(source, result, 37);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            const TRGB24 s = source.Pixel(x, y), r = result.Pixel(x, y), o = at37.Pixel(x, y);
            ASSERT_EQ(o.B, (s.B * 63 + r.B * 37 + 50) / 100) << x << "," << y;
            ASSERT_EQ(o.G, (s.G * 63 + r.G * 37 + 50) / 100) << x << "," << y;
            ASSERT_EQ(o.R, (s.R * 63 + r.R * 37 + 50) / 100) << x << "," << y;
        }
    // The pictures differ by one column, 37 against 36. Fade must throw on this instead of
    // blending the part they share.
    EXPECT_THROW(Fade(source, TestPicture(36, 23), 50), std::invalid_argument);
}

TEST(Fade, EveryPairOfChannelValuesAtEveryOpacity) {
    // Source x, result y in every channel: the picture loop against the formula, all 256 x 256 x 101.
    Bitmap24 source(256, 256), result(256, 256);
    // The column is the source value and the row the result value, so a single Fade call covers
    // all 65536 pairs and the outer loop only has to vary the opacity.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            source.Pixel(x, y) = {std::uint8_t(x), std::uint8_t(x), std::uint8_t(x)};
            result.Pixel(x, y) = {std::uint8_t(y), std::uint8_t(y), std::uint8_t(y)};
        }
    for (int p = 0; p <= 100; ++p) {
        const Bitmap24 faded = Fade(source, result, p);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // The weights add up to 100, so the largest value is (25500 + 50) / 100 = 255 and
                // the expected number always fits a channel.
                const int expected = (x * (100 - p) + y * p + 50) / 100;
                const TRGB24 o = faded.Pixel(x, y);
                // ASSERT leaves the test at the first wrong pixel; with over six million pixels
                // compared, EXPECT could flood the output.
                ASSERT_TRUE(o.B == expected && o.G == expected && o.R == expected)
                    << x << " " << y << " " << p;
            }
    }
}

TEST(RecipeStep, LineReadsBackWhatWasWritten) {
    TRecipeStep step;
    // Only Definition is filled in, not Values, so the writer has to take the effect's numbers
    // from the definition string. The Values checked further down are made by the parser.
    step.Definition = WithValues(kDiffuse, {7, 40, 25});
    // This is the largest unsigned 64-bit number. It must survive the round trip exactly, which a
    // detour through a double would not allow; the next higher number is refused as a seed in the
    // test of bad lines.
    step.Seed = 18446744073709551615ull;
    step.Opacity = 37;
    const std::string line = WriteStepLine(step);
    // rfind with position 0 can only match at the very start, so this is a "starts with" test. It
    // fixes the order of the written fields: seed, opacity, then the definition.
    EXPECT_EQ(line.rfind("seed=18446744073709551615 opacity=37 0;21;Diffuse;", 0), 0u) << line;
    const TStepParse back = ParseStepLine(line);
    ASSERT_TRUE(back.Step) << back.Error;
    EXPECT_EQ(back.Step->Seed, step.Seed);
    EXPECT_EQ(back.Step->Opacity, 37);
    EXPECT_EQ(back.Step->Values.GfxId, kDiffuse);
    EXPECT_EQ(back.Step->Values.GfxInt[0], 7);
    EXPECT_EQ(back.Step->Values.GfxInt[2], 25);
    EXPECT_TRUE(back.Warnings.empty());

    // A drop-down entry holds '=' and blanks: the definition is not mistaken for a field.
    const TStepParse zoom = ParseStepLine(BuiltIn(3));
    // With no fields in front, the seed stays unset and the opacity is 100. Writing the step again
    // gives the bare definition, so default values must not be written out.
    ASSERT_TRUE(zoom.Step) << zoom.Error;
    EXPECT_FALSE(zoom.Step->Seed);
    EXPECT_EQ(zoom.Step->Opacity, 100);
    EXPECT_EQ(WriteStepLine(*zoom.Step), BuiltIn(3));
}

TEST(RecipeStep, BlendFieldReadsBackAndUnknownModesNameTheKnownOnes) {
    for (TBlendMode mode : kBlendModes) {
        TRecipeStep step;
        step.Definition = WithValues(kSepia, {80});
        step.Opacity = 37;
        step.Blend = mode;
        const std::string line = WriteStepLine(step);
        // Normal is the default, so lines of older recipes and of unblended steps stay as they were.
        EXPECT_EQ(Mentions(line, "blend="), mode != TBlendMode::Normal) << line;
        const TStepParse back = ParseStepLine(line);
        ASSERT_TRUE(back.Step) << back.Error;
        EXPECT_EQ(back.Step->Blend, mode) << line;
        EXPECT_EQ(back.Step->Opacity, 37);
    }
    // Fields need no fixed order: blend may stand before seed here, and it follows opacity in the
    // render test below.
    EXPECT_EQ(ParseStepLine("blend=soft-light seed=3 " + BuiltIn(kDiffuse)).Step->Blend,
              TBlendMode::SoftLight);
    EXPECT_EQ(ParseStepLine("opacity=50 " + BuiltIn(kSepia)).Step->Blend, TBlendMode::Normal);
    // The three cases are an unknown name, an empty value ended by the blank, and a known name
    // with a capital letter. The last one shows that mode names are matched by exact case.
    for (const char* bad : {"blend=hue ", "blend= ", "blend=Multiply "}) {
        const TStepParse p = ParseStepLine(bad + BuiltIn(kSepia));
        EXPECT_FALSE(p.Step) << bad;
        EXPECT_TRUE(Mentions(p.Error, "blend needs one of normal, multiply,")) << p.Error;
        EXPECT_TRUE(Mentions(p.Error, "luminosity, color")) << p.Error;
    }
    const TRecipeParse recipe =
        ParseRecipe("rovidiro-recipe 1\n" + BuiltIn(kSepia) + "\nblend=darker " + BuiltIn(kSepia));
    EXPECT_TRUE(Mentions(recipe.Error, "line 3: blend needs one of")) << recipe.Error;
}

TEST(RecipeStep, BadLinesAreRefusedWithTheReason) {
    struct Case {
        std::string line;
        const char* mentions;
    };
    // The effect id equal to kEffectCount is the first one refused, since ids start at 0. The last
    // row matters for recipes: opacity 100 is dropped on writing, so a definition beginning with
    // '#' would then start its line and be read back as a comment.
    const Case cases[] = {
        {"seed=12x " + BuiltIn(kDiffuse), "seed needs a whole number"},
        {"seed=-1 " + BuiltIn(kDiffuse), "seed needs a whole number"},
        {"seed=18446744073709551616 " + BuiltIn(kDiffuse), "seed needs a whole number"},
        {"opacity=half " + BuiltIn(kSepia), "opacity needs a whole number"},
        {"speed=3 " + BuiltIn(kSepia), "unknown field \"speed=3\""},
        {"seed=5", "no definition string"},
        {"", "no definition string"},
        {"0;" + std::to_string(kEffectCount) + ";Nothing;E:X:1:2:1:1",
         "not an effect id"}, // one past the last
        {"0;21;Diffuse;E:Strength:1:100:50:50", "not those of effect 21 (Diffuse)"},
        {"0;8;Sepia;Q:what", "unknown kind"},
        {"just words", "category;id;name"},
        {"opacity=100 #0;8;Sepia;E:Strength:1:100:50:50", "cannot begin with '#'"},
    };
    for (const Case& c : cases) {
        const TStepParse p = ParseStepLine(c.line);
        EXPECT_FALSE(p.Step) << c.line;
        EXPECT_TRUE(Mentions(p.Error, c.mentions)) << c.line << " -> " << p.Error;
    }
}

TEST(RecipeStep, OutOfRangeIsClampedToTheBuiltInRangeWithAWarning) {
    // The text widens its own range of Max retries to 1..100; the control's range 1..10 holds.
    const TStepParse p = ParseStepLine("opacity=250 0;21;Diffuse;E:Max retries:1:100:50:3;E:Max "
                                       "distance:3:255:1:10;E:Strength:1:50:10:10");
    ASSERT_TRUE(p.Step) << p.Error;
    EXPECT_EQ(p.Step->Values.GfxInt[0], 10);
    EXPECT_EQ(p.Step->Values.GfxInt[1], 3);
    EXPECT_EQ(p.Step->Opacity, 100);
    ASSERT_EQ(p.Warnings.size(), 3u) << (p.Warnings.empty() ? "" : p.Warnings.back());
    EXPECT_TRUE(Mentions(p.Warnings[0], "opacity 250 is outside 0..100; using 100")) << p.Warnings[0];
    EXPECT_TRUE(Mentions(p.Warnings[1], "Max retries 50 is outside 1..10; using 10")) << p.Warnings[1];
    EXPECT_TRUE(Mentions(p.Warnings[2], "Max distance 1 is outside 3..255; using 3")) << p.Warnings[2];

    // The same rule for a float: the text allows up to 999 and asks for 300, but the effect's
    // limit of 250 holds. The numbers are written with a decimal comma, which must be accepted as
    // well.
    const TCheckedDefinition f = CheckDefinition("0;14;Gaussian blur (IIR);F:Radius:1:0,1:999:300:7,5;E:"
                                                 "Iterations:1:4:2:2");
    ASSERT_TRUE(f.Ok) << f.Error;
    EXPECT_FLOAT_EQ(f.Values.GfxFloat[0], 250.0f);
    EXPECT_EQ(f.Warnings.size(), 1u);
}

TEST(Recipe, ReadsBackWhatWasWritten) {
    std::vector<TRecipeStep> steps(3);
    steps[0].Definition = WithValues(kBoxBlur, {4});
    steps[1].Definition = WithValues(kDiffuse, {3, 12, 9});
    steps[1].Seed = 42;
    steps[2].Definition = WithValues(kSepia, {80});
    // Opacity 0 is a real setting and must not be confused with a missing field, which would read
    // back as 100.
    steps[2].Opacity = 0;
    const std::string text = WriteRecipe(steps);
    EXPECT_EQ(text.rfind("rovidiro-recipe 1\n", 0), 0u) << text;
    const TRecipeParse back = ParseRecipe(text);
    ASSERT_TRUE(back.Steps) << back.Error;
    ASSERT_EQ(back.Steps->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*back.Steps)[i].Definition, steps[i].Definition);
        // Both sides may be unset: the first and last steps have no seed, and reading them back
        // must not invent one.
        EXPECT_EQ((*back.Steps)[i].Seed, steps[i].Seed);
        EXPECT_EQ((*back.Steps)[i].Opacity, steps[i].Opacity);
    }
    EXPECT_EQ((*back.Steps)[0].Values.GfxInt[0], 4);
    EXPECT_EQ((*back.Steps)[2].Values.GfxInt[0], 80);

    // Comments, blank lines and Windows line ends are the user's own.
    const TRecipeParse edited = ParseRecipe("# softened\r\n\r\nrovidiro-recipe 1\r\n# then sepia\r\n" +
                                            WriteStepLine(steps[2]) + "\r\n");
    ASSERT_TRUE(edited.Steps) << edited.Error;
    EXPECT_EQ(edited.Steps->size(), 1u);
    // Lines are counted as an editor shows them, whatever the line ends.
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const std::string text =
            std::string("rovidiro-recipe 1") + end + "# x" + end + "opacity=x " + WriteStepLine(steps[2]);
        EXPECT_TRUE(Mentions(ParseRecipe(text).Error, "line 3: opacity")) << ParseRecipe(text).Error;
    }
}

TEST(Recipe, WrongFilesAreRefusedNamingTheLine) {
    const std::string sepia = BuiltIn(kSepia);
    struct Case {
        std::string text;
        const char* mentions;
    };
    const Case cases[] = {
        {"", "not a recipe"},
        {sepia + "\n", "line 1: not a recipe"},
        {"rovidiro-recipe\n" + sepia, "line 1: not a recipe"},
        {"rovidiro-recipe 2\n" + sepia,
         "line 1: recipe version 2 is newer than this program reads (up to 1)"},
        {"rovidiro-recipe 1\n# nothing yet\n", "no steps"},
        {"rovidiro-recipe 1\n" + sepia + "\n\nopacity=x " + sepia, "line 4: opacity needs a whole number"},
        {"rovidiro-recipe 1\n" + sepia + "\n0;8;Sepia;E:Strength:1:100:50:50;C:More:1", "line 3: its items"},
        {std::string("rovidiro-recipe 1\n\0\n", 20), "not a text file"},
        {"rovidiro-recipe 1\n" + std::string(kMaxRecipeBytes, '#'), "larger than a recipe"},
    };
    for (const Case& c : cases) {
        const TRecipeParse p = ParseRecipe(c.text);
        EXPECT_FALSE(p.Steps) << c.text.substr(0, 60);
        EXPECT_TRUE(Mentions(p.Error, c.mentions)) << c.text.substr(0, 60) << " -> " << p.Error;
    }
    // A value out of range is a warning and not an error, so the recipe still loads. The warning
    // gets the line number in front, just as errors do.
    const TRecipeParse clamped = ParseRecipe("rovidiro-recipe 1\nopacity=101 " + sepia);
    ASSERT_TRUE(clamped.Steps) << clamped.Error;
    ASSERT_EQ(clamped.Warnings.size(), 1u);
    EXPECT_TRUE(Mentions(clamped.Warnings[0], "line 2: opacity 101")) << clamped.Warnings[0];
}

TEST(PresetText, NameLineAndOneDefinition) {
    // The line break in the name must become a blank; otherwise "sepia" would stand on a line of
    // its own and be taken for a definition.
    const std::string text = WritePresetText("Soft\nsepia", BuiltIn(kSepia));
    EXPECT_EQ(text, "# Soft sepia\n" + BuiltIn(kSepia) + "\n");
    const TPresetText back = ParsePresetText(text);
    EXPECT_TRUE(back.Error.empty()) << back.Error;
    EXPECT_EQ(back.Name, "Soft sepia");
    EXPECT_EQ(back.Definition, BuiltIn(kSepia));

    // The name line is optional and blank lines around the definition are skipped; without a name
    // line the name is empty and not an error.
    const TPresetText bare = ParsePresetText("\n" + BuiltIn(kSepia) + "\n\n");
    EXPECT_EQ(bare.Name, "");
    EXPECT_EQ(bare.Definition, BuiltIn(kSepia));

    EXPECT_TRUE(Mentions(ParsePresetText(BuiltIn(kSepia) + "\n" + BuiltIn(kSepia)).Error, "more than one"));
    EXPECT_TRUE(Mentions(ParsePresetText("# only a name\n").Error, "no definition"));
    EXPECT_TRUE(Mentions(ParsePresetText(std::string("\x89PNG\0\0", 6)).Error, "not a text file"));
}

TEST(RecipeRender, StepsBlendOverTheirInputWithTheirModes) {
    const TRecipeParse recipe = ParseRecipe(
        "rovidiro-recipe 1\nblend=luminosity " + WithValues(kBoxBlur, {4}) + "\nopacity=37 blend=overlay " +
        WithValues(kSepia, {90}) + "\nblend=difference seed=5 " + WithValues(kDiffuse, {5, 20, 30}) + "\n");
    ASSERT_TRUE(recipe.Steps) << recipe.Error;
    const Bitmap24 source = TestPicture(93, 41, 8);
    Bitmap24 expected = source;
    for (const TRecipeStep& step : *recipe.Steps) {
        // The fallback seed 5 has to match the last argument given to RenderRecipe below, which
        // serves the steps that carry no seed of their own.
        Bitmap24 result = RenderWithScheduler(expected, step.Values, 1, step.Seed.value_or(5)).picture;
        // The blended picture ends up in result, with expected still holding the step's input. It
        // can therefore be moved into expected only after this call.
        BlendInto(expected, result, step.Blend, step.Opacity, 1);
        expected = std::move(result);
    }
    // One thread and eight must give the same picture down to the last pixel, so the way work is
    // divided may not show in the output.
    for (int threads : {1, 8}) {
        const TRecipeRender out = RenderRecipe(source, *recipe.Steps, threads, 5);
        EXPECT_TRUE(out.Failures.empty());
        EXPECT_EQ(FirstDifference(out.Picture, expected), "") << threads << " threads";
    }
    // Guards against a comparison that proves nothing: if the renderer and the loop above both
    // ignored the modes, they would still agree, but then this picture would be equal too.
    std::vector<TRecipeStep> unblended = *recipe.Steps;
    for (TRecipeStep& step : unblended) step.Blend = TBlendMode::Normal;
    EXPECT_FALSE(RenderRecipe(source, unblended, 4, 5).Picture.SamePixels(expected));
}

TEST(RecipeRender, StepsRunInTurnWithTheirSeedsAndFades) {
    EXPECT_TRUE(EffectUsesSeed(kDiffuse));
    EXPECT_FALSE(EffectUsesSeed(kSepia));
    // An id outside the table must be answered with false.
    EXPECT_FALSE(EffectUsesSeed(-1));

    const TRecipeParse recipe =
        ParseRecipe("rovidiro-recipe 1\nopacity=60 " + WithValues(kBoxBlur, {3}) + "\nseed=777 " +
                    WithValues(kDiffuse, {5, 20, 30}) + "\nopacity=37 " + WithValues(kSepia, {90}) + "\n");
    ASSERT_TRUE(recipe.Steps) << recipe.Error;
    const Bitmap24 source = TestPicture(61, 47, 5);

    Bitmap24 expected = source;
    // The steps without a seed get 1 here, while RenderRecipe is given 99 as its fallback. The
    // pictures can agree only if blur and sepia ignore the seed and the Diffuse step uses its own
    // 777 and not the fallback.
    const std::uint64_t seeds[] = {1, 777, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        const TRecipeStep& step = (*recipe.Steps)[i];
        const Bitmap24 result = RenderWithScheduler(expected, step.Values, 2, seeds[i]).picture;
        // Each step fades over its own input, the picture left by the step before, and not over
        // the original source.
        expected = Fade(expected, result, step.Opacity);
    }
    for (int threads : {1, 8}) {
        const TRecipeRender out = RenderRecipe(source, *recipe.Steps, threads, 99);
        EXPECT_TRUE(out.Failures.empty());
        EXPECT_EQ(FirstDifference(out.Picture, expected), "") << threads << " threads";
    }
    // The seed is what makes the Diffuse step reproducible: another one moves other pixels.
    std::vector<TRecipeStep> reseeded = *recipe.Steps;
    reseeded[1].Seed = 778;
    EXPECT_FALSE(RenderRecipe(source, reseeded, 4, 99).Picture.SamePixels(expected));
}

// Every text of ours (definition strings, recipes, presets) reads values by one set of rules, so a
// value means the same in the tool, the window, Python and the batch.
TEST(TextRules, NumbersAreClampedOrWarnedNeverLost) {
    // 400 digits, like 1e309, are more than a double can hold, while 1e308 fits a double but no
    // int. All of them must end at the nearest limit instead of failing, and 1e-400, too small for
    // a double, must end at the lower limit 1. A fraction is cut, not rounded: 70.9 gives 70.
    const std::string nines(400, '9');
    const struct {
        std::string written;
        int used;
        const char* warning; // "" for none
    } cases[] = {
        {"70", 70, ""},
        {"70.9", 70, "Strength 70.9 is not a whole number; using 70"},
        {"1e308", 100, "is outside 1..100; using 100"},
        {"1e309", 100, "Strength 1e309 is outside 1..100; using 100"},
        {nines, 100, "is outside 1..100; using 100"},
        {"-" + nines, 1, "is outside 1..100; using 1"},
        {"1e-400", 1, "Strength 1e-400 is outside 1..100; using 1"},
        {"5e1", 50, ""},
        {"seventy", 50, "int0 \"seventy\" is not a number; using its default"},
    };
    for (const auto& c : cases) {
        const TStepParse p = ParseStepLine("0;8;Sepia;E:Strength:1:100:" + c.written + ":50");
        ASSERT_TRUE(p.Step) << c.written << ": " << p.Error;
        EXPECT_EQ(p.Step->Values.GfxInt[0], c.used) << c.written;
        if (*c.warning == '\0') {
            // The message after << is evaluated only when the check fails, and then there is at
            // least one warning, so front() is not called on an empty list.
            EXPECT_TRUE(p.Warnings.empty()) << c.written << ": " << p.Warnings.front();
        } else {
            ASSERT_EQ(p.Warnings.size(), 1u) << c.written;
            EXPECT_TRUE(Mentions(p.Warnings[0], c.warning)) << c.written << ": " << p.Warnings[0];
        }
    }
}

TEST(TextRules, BooleansAreWordsInAnyCaseOrWarnedToTheirDefault) {
    // The other items of the effect have to be present, because a definition whose items are not
    // those of its effect is refused before any value matters.
    const std::string tail =
        ";S:10;E:Highlight:-100:100:0:0;E:Shadow:-100:100:0:0;S:16;E:Whites:-100:100:0:0;"
        "E:Blacks:-100:100:0:0";
    const struct {
        const char* written;
        bool used;
        bool warned;
    } cases[] = {{"1", true, false},    {"0", false, false},     {"yes", true, false}, {"NO", false, false},
                 {"True", true, false}, {"false", false, false}, {"2", true, true},    {"maybe", true, true}};
    for (const auto& c : cases) {
        const TStepParse p =
            ParseStepLine(std::string("0;2;ShadowHighlights;C:Use value in HSV:") + c.written + tail);
        ASSERT_TRUE(p.Step) << c.written << ": " << p.Error;
        EXPECT_EQ(p.Step->Values.GfxBool[0], c.used) << c.written;
        EXPECT_EQ(p.Warnings.size(), c.warned ? 1u : 0u) << c.written;
        if (c.warned) {
            EXPECT_TRUE(Mentions(p.Warnings[0], "is not 1 or 0")) << p.Warnings[0];
        }
    }
}

TEST(TextRules, VersionLinesByteOrderMarksAndBytesThatAreNotUtf8) {
    const std::string sepia = BuiltIn(kSepia);
    // The version is quoted as it was written, leading zeros included, and 99999999999 must be
    // recognised as newer although it does not fit 32 bits. Versions that equal 1 when read as a
    // number are accepted, while text that is no valid version makes the file foreign, not newer.
    for (const char* newer : {"1.1", "2", "99999999999", "0002"})
        EXPECT_TRUE(Mentions(ParseRecipe("rovidiro-recipe " + std::string(newer) + "\n" + sepia).Error,
                             "recipe version " + std::string(newer) + " is newer"))
            << newer;
    for (const char* ours : {"1", "01", "1.0"})
        EXPECT_TRUE(ParseRecipe("rovidiro-recipe " + std::string(ours) + "\n" + sepia).Steps) << ours;
    for (const char* foreign : {"0", "x", "1.2.3", ".5", "-1"})
        EXPECT_TRUE(Mentions(ParseRecipe("rovidiro-recipe " + std::string(foreign) + "\n" + sepia).Error,
                             "not a recipe"))
            << foreign;

    // The three bytes of the UTF-8 byte order mark must be dropped before the first line is
    // examined. Left in place, they would hide the recipe header and the '#' that marks the
    // preset's name.
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_TRUE(ParseRecipe(bom + "rovidiro-recipe 1\n" + sepia).Steps);
    const TPresetText preset = ParsePresetText(bom + "# Warm\n" + sepia + "\n");
    EXPECT_TRUE(preset.Error.empty()) << preset.Error;
    EXPECT_EQ(preset.Name, "Warm");

    // A stray byte is quoted as U+FFFD, so every reader of the message gets valid UTF-8.
    const TRecipeParse stray = ParseRecipe("rovidiro-recipe 1\n0;8;Sepia;E:Strength:1:100:7\xFF"
                                           "0:50\n");
    ASSERT_TRUE(stray.Steps) << stray.Error;
    ASSERT_EQ(stray.Warnings.size(), 1u);
    EXPECT_TRUE(Mentions(stray.Warnings[0], "line 2: int0 \"7\xEF\xBF\xBD"
                                            "0\" is not a number"))
        << stray.Warnings[0];
    const TStepParse field = ParseStepLine("seed=\xC0\xAF " + sepia);
    EXPECT_TRUE(Mentions(field.Error, "not \"\xEF\xBF\xBD\xEF\xBF\xBD\"")) << field.Error;
    // The euro sign and the four-byte emoji are valid and stay as they are. ED A0 80 would encode
    // a surrogate, which UTF-8 forbids, and each of its three bytes is replaced by its own U+FFFD.
    EXPECT_EQ(ValidUtf8("\xE2\x82\xAC \xF0\x9F\x98\x80 \xED\xA0\x80"),
              "\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
