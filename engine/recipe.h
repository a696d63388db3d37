// Recipes and presets: the text forms that keep what a user tuned. A step is an effect's definition
// string with its values, the seed of a random effect and the opacity of its fade; a recipe is a
// versioned list of steps, one per line; a preset is one definition string with an optional name.
// The window, rovidiro-render and every other reader share these parsers.
#pragma once

#include "engine/bitmap24.h"
#include "engine/blend_modes.h"
#include "engine/gfx_types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace rovidiro {

// The first line of a recipe names the format and its version.
inline constexpr const char* kRecipeHeader = "rovidiro-recipe";
inline constexpr int kRecipeVersion = 1;
// Larger files are not recipes or presets a person wrote; they are refused before parsing.
inline constexpr std::size_t kMaxRecipeBytes = 1 << 20;
inline constexpr std::size_t kMaxPresetBytes = 64 << 10;

// ---- What every text format of ours (recipes, presets, projects) reads the same way.

// The lines of a text, ended by LF, CR LF or a lone CR (old Mac files; no line holds one inside).
std::vector<std::string_view> TextLines(std::string_view text);
// A line without its blanks and the UTF-8 byte-order marks some editors put at the start of a file
// (and again in front of one that had it), which are no part of what was written.
std::string_view TrimLine(std::string_view line);

enum class THeaderVersion { NotOurs, Readable, Newer };
// The version a header line writes, as written: `ours` is read, a larger number (1.1, 2,
// 99999999999) is a newer program's, anything else no file of the format at all.
THeaderVersion ReadHeaderVersion(std::string_view written, int ours);

// Whether the effect draws from the run's seed, so that reproducing it needs the seed.
bool EffectUsesSeed(int effectId);

// A definition string checked against the effect's built-in one: its id must be an effect's and its
// items those of that effect; values outside the built-in ranges are clamped with a warning (a
// hand-edited text may widen its own ranges, never the controls').
struct TCheckedDefinition {
    bool Ok = false;
    std::string Error;
    std::vector<std::string> Warnings;
    TGfxValues Values;
};
TCheckedDefinition CheckDefinition(std::string_view text);

struct TRecipeStep {
    std::string Definition;                // the effect's definition string with the values
    std::optional<std::uint64_t> Seed;     // for a random effect; without it each run draws a new one
    int Opacity = 100;                     // of the fade, 0..100
    TBlendMode Blend = TBlendMode::Normal; // the result laid over the step's input with this mode
    TGfxValues Values;                     // read from Definition
};

// One step as a line: "[seed=N] [opacity=P] [blend=MODE] DEFINITION", each field left out at its
// default. The same text is what the window copies as an effect's settings.
std::string WriteStepLine(const TRecipeStep& step);

struct TStepParse {
    std::optional<TRecipeStep> Step;
    std::string Error;
    std::vector<std::string> Warnings;
};
TStepParse ParseStepLine(std::string_view line);

struct TRecipeParse {
    std::optional<std::vector<TRecipeStep>> Steps;
    std::string Error; // names the line when one is at fault
    std::vector<std::string> Warnings;
};
// The header line first; then one step per line; blank lines and lines starting with '#' are skipped.
TRecipeParse ParseRecipe(std::string_view text);
std::string WriteRecipe(const std::vector<TRecipeStep>& steps);

// A preset file: an optional "# name" line, then the definition string.
struct TPresetText {
    std::string Name;
    std::string Definition;
    std::string Error;
};
TPresetText ParsePresetText(std::string_view text);
std::string WritePresetText(std::string_view name, std::string_view definition);

// How a long render is stopped and followed from another thread: the stop is asked for between
// steps and between the blocks of a run (a worker ends with its block in hand), and blocksDone counts
// the blocks of the current run that are in its picture.
struct TRunControl {
    std::stop_token Stop;
    std::function<void(int blocksDone)> OnBlock; // on the rendering thread
    // On the rendering thread whenever WaitTick passes without a block while a run waits: where a
    // host whose stop comes from outside (a signal to the Python interpreter) looks for it.
    std::function<void()> OnWait;
    std::chrono::milliseconds WaitTick{10};
};

struct TStepRender {
    Bitmap24 Picture; // the step's output; empty when stopped or failed
    std::int64_t ElapsedMs = 0;
    std::vector<std::string> Failures;
    bool Stopped = false;
};

// One step over its input: a complete run of the step's effect with its seed (fallbackSeed when it
// has none), then laid over the input by LayStepOver. The run takes `input` over and gives it back
// whatever happens, so a step holds its input and its output, and no copy of either.
TStepRender RenderRecipeStep(Bitmap24& input, const TRecipeStep& step, int threads,
                             std::uint64_t fallbackSeed, const TRunControl& control = {});

// The second half of a step, for a run made elsewhere (the window's live one): the effect's complete
// output laid over the step's input with its blend mode, at its opacity.
// threads as BlendInto takes them: any count gives the same bytes.
void LayStepOver(const Bitmap24& input, Bitmap24& effectOutput, const TRecipeStep& step, int threads = 0);

struct TRecipeRender {
    Bitmap24 Picture;
    std::int64_t ElapsedMs = 0; // the steps' runs together
    std::vector<std::string> Failures;
    bool Stopped = false;
};
// Each step a complete run on the previous step's picture, then blended over it with its mode and
// opacity. A step without a seed takes fallbackSeed.
TRecipeRender RenderRecipe(const Bitmap24& source, const std::vector<TRecipeStep>& steps, int threads,
                           std::uint64_t fallbackSeed);
// The same, taking the source over: the steps hold two pictures at a time, not three. A stop asked
// through `control` ends it with Stopped set and Picture the last finished step's.
TRecipeRender RenderRecipe(Bitmap24&& source, const std::vector<TRecipeStep>& steps, int threads,
                           std::uint64_t fallbackSeed, const TRunControl& control = {});

} // namespace rovidiro
