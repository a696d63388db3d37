/*
 * Turns recipe and preset text into checked steps and back, and renders a list of steps over a
 * picture. Text is cut into trimmed lines; a step line gives up its leading key=value words, and
 * the rest is checked against the built-in definition of the effect it names, which yields clamped
 * values. Bad text comes back as an Error string, adjusted values as Warnings. Rendering moves the
 * picture into a headless session per step, takes it back when the session ends, and blends the
 * session's output over it to make the next step's input.
 */
#include "engine/recipe.h"

#include "engine/blend_modes.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/effect_params.h"
#include "engine/fade.h"
#include "engine/headless_render.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rovidiro {

namespace {

// The result is a view into the same characters as the argument, so it is valid just as long as
// they are; text of nothing but blanks gives an empty view.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads the number from the first digit on, so "float12" gives 12. The name must hold a digit:
// without one, substr throws.
std::size_t SlotIndex(const TParameter& p) {
    return std::size_t(std::stoi(p.SlotName.substr(p.SlotName.find_first_of("0123456789"))));
}

// The digits-only test comes first because strtoull would also take leading blanks and a sign, and
// turn "-1" into a huge number. Twenty digits is the length of the largest 64-bit value, but not
// every such number fits: 18446744073709551616 passes the length test and is refused by ERANGE.
std::optional<std::uint64_t> ParseSeed(std::string_view text) {
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // strtoull needs a terminating zero, which a string_view does not promise.
    const std::string s(text);
    // A successful strtoull leaves errno as it was, so an old ERANGE would otherwise refuse a good
    // seed.
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return std::uint64_t(v);
}

// The value sub-field of a definition item as written, before any range applies; nullopt when it has
// none.
std::optional<std::string> WrittenText(const TDefinitionItem& item) {
    const std::vector<std::string>& sub = *item.SubFields;
    // The position of the value depends on the item's kind. 0 stands for a kind without one, which
    // works because none of the listed kinds keeps its value in sub-field 0.
    const std::size_t field = item.Kind == 'E'                                           ? 4
                              : item.Kind == 'F'                                         ? 5
                              : item.Kind == 'A' || item.Kind == 'B' || item.Kind == 'C' ? 2
                                                                                         : 0;
    if (field == 0 || field >= sub.size()) return std::nullopt;
    return sub[field];
}

// Messages quote what was written, which may be any bytes; every reader (a terminal, Python's str)
// gets valid UTF-8.
void MakePrintable(std::string& error, std::vector<std::string>& warnings) {
    error = ValidUtf8(error);
    for (std::string& w : warnings) w = ValidUtf8(w);
}

// Why a file's text cannot be `what` at all (too large, or not text); "" when it may be.
std::string RefusedText(std::string_view text, std::size_t maxBytes, const char* what) {
    // A text of exactly maxBytes is accepted. Testing the size first also bounds the search for a
    // zero byte below.
    if (text.size() > maxBytes)
        return "it is larger than " + std::string(what) + " can be (" + std::to_string(maxBytes) + " bytes)";
    if (text.find('\0') != std::string_view::npos) return "it is not a text file";
    return "";
}

// Builds the name by which FindEffectParameter is asked for the slot, such as "int3"; the empty
// name of other slot classes tells the caller to skip the item.
std::string SlotName(const TDefinitionItem& item) {
    switch (item.Slot) {
    case SlotClass::Int: return "int" + std::to_string(item.Index);
    case SlotClass::Float: return "float" + std::to_string(item.Index);
    case SlotClass::Bool: return "bool" + std::to_string(item.Index);
    default: return "";
    }
}

// Every value the text holds goes through the check of a value set by name (--set): clamped into the
// built-in range of its control with a warning (the text's own range may be wider), a number too large
// for its slot clamped rather than lost, and anything that is not a number left at the built-in
// default, with a warning.
void ClampToBuiltInRanges(const TDefinition& def, TGfxValues& values, std::vector<std::string>& warnings) {
    for (const TDefinitionItem& item : WalkSlots(def)) {
        const std::string slot = SlotName(item);
        if (slot.empty()) continue;
        const std::optional<TParameter> p = FindEffectParameter(def.Id, slot);
        const std::optional<std::string> written = WrittenText(item);
        if (!p || !written) continue;
        // An empty return means the value was taken, perhaps clamped with a warning already added.
        // Otherwise the returned text is dropped and the code below stores the default and words
        // its own warning.
        if (SetEffectParameter(*p, *written, values, warnings).empty()) continue;
        if (p->Kind == 'C') {
            values.GfxBool[SlotIndex(*p)] = p->Default != 0;
            warnings.push_back(slot + " \"" + *written +
                               "\" is not 1 or 0 (yes/no, true/false); using its default");
            continue;
        }
        // The default overwrites whatever ValuesFromDefinition had put in the slot, so this has to
        // run after it.
        if (p->Kind == 'F')
            values.GfxFloat[SlotIndex(*p)] = float(p->Default);
        else
            values.GfxInt[SlotIndex(*p)] = int(p->Default);
        warnings.push_back(slot + " \"" + *written + "\" is not a number; using its default");
    }
}

} // namespace

// The lines are views into the text, which must outlive them. Empty lines are kept, so an index
// plus one is the line number an editor shows; a break at the very end adds no line:
// "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string_view> TextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        // CR LF is removed as one break; taken as two it would add an empty line and shift the
        // line numbers in messages.
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return lines;
}

std::string_view TrimLine(std::string_view line) {
    // Blanks may stand before, between and after the byte-order marks, hence the trim before the
    // loop and again after each mark.
    std::string_view trimmed = Trim(line);
    while (trimmed.substr(0, 3) == "\xEF\xBB\xBF") trimmed = Trim(trimmed.substr(3));
    return trimmed;
}

// Compares the digits as text, so a version too large for an int still counts as newer. With ours
// = 1, "1" and "01.0" are Readable, "1.1" and "2" are Newer, and "0.9", "1." and "1.2.3" are
// NotOurs.
THeaderVersion ReadHeaderVersion(std::string_view version, int ours) {
    if (version.empty() || version.find_first_not_of("0123456789.") != std::string_view::npos ||
        version.find('.') != version.rfind('.') || version.front() == '.' || version.back() == '.')
        return THeaderVersion::NotOurs;
    const std::string_view whole = version.substr(0, version.find('.'));
    // For a whole part of zeros only, the search finds nothing; min turns that into the length, so
    // the result is empty instead of substr throwing.
    const std::string_view significant = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
    // The length test guards the substr after it, which would start past the end when there is no
    // dot.
    const bool fraction = whole.size() < version.size() &&
                          version.substr(whole.size() + 1).find_first_not_of('0') != std::string_view::npos;
    const std::string mine = std::to_string(ours);
    // Without leading zeros the longer number is the larger, and numbers of equal length order as
    // their text does.
    if (significant.size() > mine.size() || (significant.size() == mine.size() && significant > mine) ||
        (significant == mine && fraction))
        return THeaderVersion::Newer;
    return significant == mine ? THeaderVersion::Readable : THeaderVersion::NotOurs;
}

bool EffectUsesSeed(int effectId) {
    if (effectId < 0 || effectId >= kEffectCount) return false;
    return EffectCatalogue()[std::size_t(effectId)].Random;
}

// Ok is set last, so every early return leaves it false with Values at their defaults. A caller
// has to look at Ok before using Values.
TCheckedDefinition CheckDefinition(std::string_view text) {
    TCheckedDefinition out;
    const std::vector<std::string> fields = SplitFields(text, ';');
    if (fields.size() < 3) {
        out.Error = "it needs at least the fields category;id;name";
        return out;
    }
    // The id is checked before anything else because it indexes FxDefinitions below.
    const std::optional<int> id = ParseInt(fields[1]);
    if (!id || *id < 0 || *id >= kEffectCount) {
        out.Error = "its id field is not an effect id 0.." + std::to_string(kLastEffectId);
        return out;
    }
    const TDefinition def = ParseDefinition(text);
    const TDefinition builtIn = ParseDefinition(FxDefinitions[std::size_t(*id)]);
    int unknown = 0;
    const auto items = WalkSlots(def, &unknown);
    if (unknown > 0) {
        out.Error = "it has an item of an unknown kind";
        return out;
    }
    const auto expected = WalkSlots(builtIn);
    // Starting from equal counts keeps expected[i] in range. The items must agree in order as well
    // as in kind, slot and index.
    bool same = items.size() == expected.size();
    for (std::size_t i = 0; same && i < items.size(); ++i)
        same = items[i].Kind == expected[i].Kind && items[i].Slot == expected[i].Slot &&
               items[i].Index == expected[i].Index;
    if (!same) {
        out.Error = "its items are not those of effect " + std::to_string(*id) + " (" + builtIn.Name + ")";
        return out;
    }
    out.Values = ValuesFromDefinition(text, '.');
    out.Values.GfxId = *id;
    ClampToBuiltInRanges(def, out.Values, out.Warnings);
    MakePrintable(out.Error, out.Warnings);
    out.Ok = true;
    return out;
}

// The fields go in front because the parser looks for them only there: seed 7 at opacity 50 gives
// "seed=7 opacity=50 " and then the definition. Values is not written, so a changed value has to
// be in Definition already or it is lost.
std::string WriteStepLine(const TRecipeStep& step) {
    std::string line;
    if (step.Seed) line += "seed=" + std::to_string(*step.Seed) + " ";
    if (step.Opacity != kFullOpacity) line += "opacity=" + std::to_string(step.Opacity) + " ";
    if (step.Blend != TBlendMode::Normal) line += "blend=" + std::string(BlendModeName(step.Blend)) + " ";
    // Line breaks separate items just as ';' does, so the step stays on one line.
    for (char c : Trim(step.Definition)) line += c == '\n' || c == '\r' ? ';' : c;
    return line;
}

namespace {

// Step is filled only at the end, so an empty Step means that Error says why. A field given twice
// takes its last value.
TStepParse ParseStepLineAsWritten(std::string_view line) {
    TStepParse out;
    TRecipeStep step;
    std::string_view rest = Trim(line);
    // Leading "key=value" words: a definition's first word always holds a ';'.
    while (true) {
        const std::size_t end = rest.find_first_of(" \t");
        const std::string_view word = rest.substr(0, end);
        const std::size_t eq = word.find('=');
        // The ';' test keeps a definition with '=' in its first word from being taken for a field;
        // an empty word means the line has run out.
        if (word.empty() || eq == std::string_view::npos || word.find(';') != word.npos) break;
        const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
        if (key == "seed") {
            step.Seed = ParseSeed(value);
            if (!step.Seed) {
                out.Error = "seed needs a whole number from 0 to 18446744073709551615, not \"" +
                            std::string(value) + "\"";
                return out;
            }
        } else if (key == "opacity") {
            const std::optional<int> p = ParseInt(value);
            if (!p) {
                out.Error = "opacity needs a whole number from 0 to 100, not \"" + std::string(value) + "\"";
                return out;
            }
            // An opacity out of range is pulled in and warned about, not refused: 150 becomes 100.
            // Only text that is no whole number is an error.
            step.Opacity = std::clamp(*p, 0, kFullOpacity);
            if (step.Opacity != *p)
                out.Warnings.push_back("opacity " + std::string(value) + " is outside 0..100; using " +
                                       std::to_string(step.Opacity));
        } else if (key == "blend") {
            const std::optional<TBlendMode> mode = ParseBlendMode(value);
            if (!mode) {
                out.Error = "blend needs one of " + BlendModeNames() + ", not \"" + std::string(value) + "\"";
                return out;
            }
            step.Blend = *mode;
        } else {
            out.Error = "unknown field \"" + std::string(word) + "\" (known: seed=, opacity=, blend=)";
            return out;
        }
        // When the word was the last one, end is npos and substr(end) would throw, so the rest is
        // set to empty here.
        rest = end == std::string_view::npos ? std::string_view() : Trim(rest.substr(end));
    }
    if (rest.empty()) {
        out.Error = "there is no definition string";
        return out;
    }
    // Written without its fields such a step would read back as a comment.
    if (rest.front() == '#') {
        out.Error = "a definition string cannot begin with '#'";
        return out;
    }
    TCheckedDefinition checked = CheckDefinition(rest);
    if (!checked.Ok) {
        out.Error = checked.Error;
        return out;
    }
    step.Definition = std::string(rest);
    step.Values = checked.Values;
    out.Warnings.insert(out.Warnings.end(), checked.Warnings.begin(), checked.Warnings.end());
    out.Step = std::move(step);
    return out;
}

// Steps are gathered aside and handed over only when the whole text has been read, so one bad line
// leaves Steps empty; warnings from earlier lines stay.
TRecipeParse ParseRecipeAsWritten(std::string_view text) {
    TRecipeParse out;
    out.Error = RefusedText(text, kMaxRecipeBytes, "a recipe");
    if (!out.Error.empty()) return out;
    std::vector<TRecipeStep> steps;
    bool header = false;
    const std::vector<std::string_view> lines = TextLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = TrimLine(lines[i]);
        const std::string at = "line " + std::to_string(i + 1) + ": ";
        // Skipped before the header test, so comments and blank lines may also stand above the
        // header.
        if (line.empty() || line.front() == '#') continue;
        if (!header) {
            const std::string_view name = line.substr(0, line.find_first_of(" \t"));
            const std::string_view written = Trim(line.substr(name.size()));
            const THeaderVersion version = ReadHeaderVersion(written, kRecipeVersion);
            // The name is tested before the version is judged, so another format with a high
            // number is not reported as a newer recipe.
            if (name != kRecipeHeader || version == THeaderVersion::NotOurs) {
                out.Error = at + "not a recipe: it must begin with \"" + kRecipeHeader + " " +
                            std::to_string(kRecipeVersion) + "\"";
                return out;
            }
            if (version == THeaderVersion::Newer) {
                out.Error = at + "recipe version " + std::string(written) +
                            " is newer than this program reads (up to " + std::to_string(kRecipeVersion) +
                            ")";
                return out;
            }
            header = true;
            continue;
        }
        TStepParse step = ParseStepLineAsWritten(line);
        if (!step.Step) {
            out.Error = at + step.Error;
            return out;
        }
        for (const std::string& w : step.Warnings) out.Warnings.push_back(at + w);
        steps.push_back(std::move(*step.Step));
    }
    if (!header) {
        out.Error = std::string("not a recipe: it must begin with \"") + kRecipeHeader + " " +
                    std::to_string(kRecipeVersion) + "\"";
        return out;
    }
    if (steps.empty()) {
        out.Error = "the recipe has no steps";
        return out;
    }
    out.Steps = std::move(steps);
    return out;
}

} // namespace

TStepParse ParseStepLine(std::string_view line) {
    TStepParse out = ParseStepLineAsWritten(line);
    MakePrintable(out.Error, out.Warnings);
    return out;
}

TRecipeParse ParseRecipe(std::string_view text) {
    TRecipeParse out = ParseRecipeAsWritten(text);
    MakePrintable(out.Error, out.Warnings);
    return out;
}

// An empty list gives a header alone, which ParseRecipe refuses as having no steps.
std::string WriteRecipe(const std::vector<TRecipeStep>& steps) {
    std::string text = std::string(kRecipeHeader) + " " + std::to_string(kRecipeVersion) + "\n";
    for (const TRecipeStep& step : steps) text += WriteStepLine(step) + "\n";
    return text;
}

// The name is the first non-empty '#' line above the definition; later ones are plain comments.
// The definition is only picked out here, not checked: CheckDefinition does that.
TPresetText ParsePresetText(std::string_view text) {
    TPresetText out;
    out.Error = RefusedText(text, kMaxPresetBytes, "a preset");
    if (!out.Error.empty()) return out;
    for (std::string_view line : TextLines(text)) {
        line = TrimLine(line);
        if (line.empty()) continue;
        if (line.front() == '#') {
            if (out.Name.empty() && out.Definition.empty()) out.Name = std::string(Trim(line.substr(1)));
            continue;
        }
        if (!out.Definition.empty()) return {out.Name, "", "it holds more than one definition string"};
        out.Definition = std::string(line);
    }
    if (out.Definition.empty()) out.Error = "it holds no definition string";
    return out;
}

// A line break inside the name becomes a space, since the part after it would read back as a
// definition string. A blank name writes no name line.
std::string WritePresetText(std::string_view name, std::string_view definition) {
    std::string text;
    if (!Trim(name).empty()) {
        text += "# ";
        for (char c : Trim(name)) text += c == '\n' || c == '\r' ? ' ' : c;
        text += "\n";
    }
    for (char c : Trim(definition)) text += c == '\n' || c == '\r' ? ';' : c;
    return text + "\n";
}

namespace {

// Gives the input back to its owner once the session's workers are done with it, however the step ends.
class TInputLoan {
  public:
    // Must be declared after the session: locals are destroyed in reverse order, and the
    // destructor still uses the session.
    TInputLoan(HeadlessSession& session, Bitmap24& owner) : session_(session), owner_(owner) {}
    ~TInputLoan() {
        // Threads are stopped before the picture is moved away, so no worker is left running on it
        // after an early return or an exception.
        if (!session_.scheduler.Idle()) session_.scheduler.StopThreads();
        owner_ = std::move(session_.scheduler.GfxSource);
    }
    // A copy would give the picture back twice, the second time from a source already moved out.
    TInputLoan(const TInputLoan&) = delete;
    TInputLoan& operator=(const TInputLoan&) = delete;

  private:
    HeadlessSession& session_;
    Bitmap24& owner_;
};

// The session's run to its end, or to the stop asked for between two of its notices.
bool RunToEnd(HeadlessSession& session, const TRunControl& control) {
    bool stopped = false;
    int reported = 0;
    const auto done = [&] {
        // Looked at before Idle, so a stop that is seen together with the end of the run still
        // counts as stopped.
        if (control.Stop.stop_requested()) {
            session.scheduler.StopThreads();
            stopped = true;
            return true;
        }
        // Several blocks finished between two looks give one call with the latest count: from 3 to
        // 5, OnBlock gets 5 only.
        if (control.OnBlock && session.blockNotices != reported)
            control.OnBlock(reported = session.blockNotices);
        return session.scheduler.Idle();
    };
    if (control.OnWait)
        session.ui.RunUntil(done, control.WaitTick, control.OnWait);
    else
        session.ui.RunUntil(done);
    return !stopped;
}

} // namespace

// The blend is written into effectOutput itself, which then holds the step's result.
void LayStepOver(const Bitmap24& input, Bitmap24& effectOutput, const TRecipeStep& step, int threads) {
    BlendInto(input, effectOutput, step.Blend, step.Opacity, threads);
}

TStepRender RenderRecipeStep(Bitmap24& input, const TRecipeStep& step, int threads,
                             std::uint64_t fallbackSeed, const TRunControl& control) {
    TStepRender out;
    // A step can end before the first tick of its wait: the host looks between steps too.
    if (control.OnWait) control.OnWait();
    // Returning here leaves the input with its owner, as nothing has been moved yet.
    if (control.Stop.stop_requested()) {
        out.Stopped = true;
        return out;
    }
    Bitmap24 result;
    {
        // The inner block ends the session and the loan before the blend: until then the picture
        // is in the session and `input` has been moved from.
        HeadlessSession session(std::move(input));
        const TInputLoan loan(session, input);
        // The seed is set before StartRun, so the run starts with it.
        session.scheduler.GfxRandomSeed = step.Seed.value_or(fallbackSeed);
        session.StartRun(step.Values, threads);
        out.Stopped = !RunToEnd(session, control);
        // Taken before the blend, so the time covers the effect's run alone.
        out.ElapsedMs = session.timer.ElapsedMilliseconds();
        out.Failures = session.scheduler.GfxFailures;
        if (out.Stopped || !out.Failures.empty()) return out;
        // The result leaves the session rather than being copied out of it: at 120 megapixels every
        // copy is 360 MB.
        result = std::move(session.picture);
    }
    LayStepOver(input, result, step, threads);
    out.Picture = std::move(result);
    return out;
}

TRecipeRender RenderRecipe(const Bitmap24& source, const std::vector<TRecipeStep>& steps, int threads,
                           std::uint64_t fallbackSeed) {
    // The temporary copy selects the overload that takes the source over; passing source itself
    // would call this function again without end.
    return RenderRecipe(Bitmap24(source), steps, threads, fallbackSeed);
}

TRecipeRender RenderRecipe(Bitmap24&& source, const std::vector<TRecipeStep>& steps, int threads,
                           std::uint64_t fallbackSeed, const TRunControl& control) {
    TRecipeRender out{std::move(source), 0, {}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The step gives out.Picture back even when it stops or fails, so the early returns below
        // still hand out the last finished step's picture. With no steps the source comes back
        // unchanged.
        TStepRender run = RenderRecipeStep(out.Picture, steps[i], threads, fallbackSeed, control);
        if (run.Stopped) {
            out.Stopped = true;
            return out;
        }
        if (!run.Failures.empty()) {
            // Only the step's first failure is passed on, with the step counted from 1.
            out.Failures.push_back("step " + std::to_string(i + 1) + ": " + run.Failures.front());
            return out;
        }
        out.ElapsedMs += run.ElapsedMs;
        out.Picture = std::move(run.Picture);
    }
    return out;
}

} // namespace rovidiro
