/*
 * Parses the options that carry recipes, projects, fades and blend modes, checks what they
 * exclude, and renders one picture from the finished request. ParseRecipeOption fills the
 * RenderRequest while the command line is walked. The two Check functions and ReadDefinitionOption
 * run once all arguments are known, so the order of options does not matter to them.
 * RenderRequestPicture reads the request and chooses between the recipe's steps and a single
 * effect. Problems travel as text, or as an empty optional from ParseByteSize.
 */
#include "tools/recipe_options.h"

#include "engine/blend_modes.h"
#include "engine/definitions.h"
#include "engine/fade.h"
#include "engine/recipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sstream>

namespace rovidiro {

namespace {

// The whole file, or "" with `error` set naming the reason; a file larger than any recipe is not
// read in full. Only a regular file is read: a FIFO would block the tool and a device never end.
std::string ReadRecipeFile(const std::string& path, std::string& error) {
    const auto fail = [&](const std::string& reason) {
        error = "cannot read the recipe " + path + ": " + reason;
        return std::string();
    };
    // Non-blocking, so that opening a FIFO with no writer returns at once; the file's kind is then
    // asked of what was opened, not of the name, which could be replaced in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno == ENOENT ? "it does not exist" : std::strerror(errno));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return fail(folder ? "it is a folder" : "it is not a regular file (a device or a pipe)");
    }
    // One byte more than the limit: a file that is too long comes back longer than kMaxRecipeBytes
    // instead of looking like one that just fits.
    std::string text(kMaxRecipeBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Taken before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return fail(reason);
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

} // namespace

// error must come in empty, because the --recipe branch tests it after ReadRecipeFile to learn
// whether reading failed. On true without an error, i stands on the option's value, and the
// caller's loop steps past it.
bool ParseRecipeOption(const std::vector<std::string>& args, std::size_t& i, RenderRequest& r,
                       std::string& error) {
    const std::string& a = args[i];
    if (a == "--opacity") {
        if (i + 1 >= args.size()) {
            error = "--opacity needs a whole number from 0 to 100";
            return true;
        }
        const std::string& v = args[++i];
        const std::optional<int> p = ParseInt(v);
        if (!p) {
            error = "--opacity needs a whole number from 0 to 100, not \"" + v + "\"";
            return true;
        }
        // A number out of range is pulled to the nearer end with a warning, so 150 renders at full
        // opacity; text that is no number was refused above.
        r.opacity = std::clamp(*p, 0, kFullOpacity);
        if (*r.opacity != *p)
            r.warnings.push_back("opacity " + v + " is outside 0..100; using " + std::to_string(*r.opacity));
        return true;
    }
    if (a == "--project") {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = "--project needs a project file";
            return true;
        }
        r.projectPath = args[++i];
        return true;
    }
    if (a == "--cache-budget") {
        const std::string v = i + 1 < args.size() ? args[++i] : "";
        r.cacheBudget = ParseByteSize(v);
        if (!r.cacheBudget)
            error = "--cache-budget needs a size in bytes, such as 0, 536870912, 512M or 2G" +
                    (v.empty() ? std::string() : ", not \"" + v + "\"");
        return true;
    }
    if (a == "--blend") {
        const std::optional<TBlendMode> mode =
            i + 1 < args.size() ? ParseBlendMode(args[i + 1]) : std::optional<TBlendMode>();
        if (!mode) {
            error = "--blend needs one of " + BlendModeNames() +
                    (i + 1 < args.size() ? ", not \"" + args[i + 1] + "\"" : std::string());
            if (i + 1 < args.size()) ++i;
            return true;
        }
        r.blend = *mode;
        ++i;
        return true;
    }
    if (a == "--recipe") {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = "--recipe needs a recipe file";
            return true;
        }
        r.recipePath = args[++i];
        const std::string text = ReadRecipeFile(r.recipePath, error);
        // An empty file also gives an empty text, so only error tells a failed read apart.
        if (!error.empty()) return true;
        TRecipeParse parsed = ParseRecipe(text);
        if (!parsed.Steps) {
            error = "bad recipe " + r.recipePath + ": " + parsed.Error;
            return true;
        }
        for (const std::string& w : parsed.Warnings) r.warnings.push_back(r.recipePath + ": " + w);
        // A later --recipe replaces the steps of an earlier one, while the warnings of both stay.
        r.recipe = std::move(*parsed.Steps);
        return true;
    }
    return false;
}

// Runs after the whole command line is read, so r.seed, r.opacity and r.blend already hold what
// was given there. They are tested for presence, not value: --opacity 0 beats opacity=70 in the
// text. On a problem r is left unchanged.
std::string ReadDefinitionOption(const std::string& text, RenderRequest& r) {
    TStepParse parsed = ParseStepLine(text);
    if (!parsed.Step) return parsed.Error;
    r.effectId = parsed.Step->Values.GfxId;
    r.values = parsed.Step->Values;
    r.warnings.insert(r.warnings.end(), parsed.Warnings.begin(), parsed.Warnings.end());
    // What the command line says outright wins over what the text carries.
    if (!r.seed) r.seed = parsed.Step->Seed;
    if (!r.opacity) r.opacity = parsed.Step->Opacity;
    if (!r.blend) r.blend = parsed.Step->Blend;
    return "";
}

// The recipe must hold at least one step, because front() is read at the end; ParseRenderArguments
// calls this only when it does. A --seed is not refused.
std::string CheckRecipeRequest(RenderRequest& r, bool hasDefinition, bool hasSets) {
    if (hasDefinition) return "--recipe and --definition do not combine: a recipe holds its own definitions";
    if (hasSets) return "--set does not combine with --recipe: edit the recipe's steps instead";
    if (r.opacity) return "--opacity does not combine with --recipe: each step holds its own";
    if (r.blend) return "--blend does not combine with --recipe: each step holds its own";
    r.effectId = r.recipe.front().Values.GfxId;
    r.values = r.recipe.front().Values;
    return "";
}

// Also catches --recipe together with --project, because ParseRenderArguments comes here before it
// looks at recipes.
std::string CheckProjectRequest(RenderRequest& r, bool hasDefinition, bool hasSets,
                                const std::vector<std::string>& positional) {
    if (hasDefinition || hasSets || !r.recipe.empty() || r.opacity || r.blend)
        return "--project does not combine with --definition, --set, --recipe, --opacity or --blend: a "
               "project holds its own steps";
    if (!r.outDir.empty()) return "--project does not combine with --out-dir: a project has one picture";
    if (positional.size() != 1) return "expected OUTPUT after --project FILE (the project names its picture)";
    r.output = positional.front();
    return "";
}

// For 512M, M is at index 1 of units, so shift is 20 and the result is 512 << 20 = 536870912.
// Lower case works too, and a lone suffix is refused because no digits remain.
std::optional<std::size_t> ParseByteSize(const std::string& text) {
    std::string digits = text;
    int shift = 0;
    if (!digits.empty()) {
        const char unit = char(std::toupper(static_cast<unsigned char>(digits.back())));
        const std::string units = "KMGT";
        if (const std::size_t at = units.find(unit); at != std::string::npos) {
            shift = 10 * int(at + 1);
            digits.pop_back();
        }
    }
    // Any number of up to 19 digits fits in 64 bits, so stoull below cannot throw for overflow.
    if (digits.empty() || digits.size() > 19 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const unsigned long long n = std::stoull(digits);
    // Checked before shifting, as the shift would drop high bits silently. With a 64-bit size_t,
    // 17179869184G is 2^34 << 30 = 2^64, one past the largest size, and is refused.
    if (shift > 0 && n > (std::numeric_limits<std::size_t>::max() >> shift)) return std::nullopt;
    return std::size_t(n) << shift;
}

HeadlessResult RenderRequestPicture(const RenderRequest& r, Bitmap24&& source, std::uint64_t seed) {
    if (!r.recipe.empty()) {
        TRecipeRender out = RenderRecipe(std::move(source), r.recipe, r.threads, seed);
        return {std::move(out.Picture), out.ElapsedMs, std::move(out.Failures)};
    }
    // Without a fade the source is not needed after the run: the run takes it over, so a large
    // picture is not held twice.
    const int opacity = r.opacity.value_or(kFullOpacity);
    const TBlendMode blend = r.blend.value_or(TBlendMode::Normal);
    // Both conditions are needed: multiply at full opacity still has to see the source.
    if (opacity == kFullOpacity && blend == TBlendMode::Normal)
        return RenderWithScheduler(std::move(source), r.values, r.threads, seed);
    // Passed without std::move, since BlendInto needs the source once the effect has run.
    HeadlessResult result = RenderWithScheduler(source, r.values, r.threads, seed);
    // A failed run is returned unblended, with its failures for the caller.
    if (result.failures.empty()) BlendInto(source, result.picture, blend, opacity, r.threads);
    return result;
}

// Follows RenderUsage's own usage lines directly, so the first lines are indented to match them.
std::string RecipeUsage() {
    return "       rovidiro-render [--threads N] [--seed S] [--time] --recipe FILE INPUT OUTPUT\n"
           "       rovidiro-render [options] --recipe FILE INPUT... --out-dir DIR\n"
           "       rovidiro-render [--threads N] [--seed S] [--time] [--cache-budget SIZE] --project FILE "
           "OUTPUT\n"
           "--opacity P (0..100) fades the result over its input; a recipe's steps hold their own.\n"
           "--blend MODE lays the result over its input with a blend mode before the fade: normal (the\n"
           "default), multiply, screen, overlay, darken, lighten, color-dodge, color-burn, hard-light,\n"
           "soft-light, difference, exclusion, luminosity or color; a recipe's steps hold their own.\n"
           "--project renders a project's original with its steps switched on; --seed gives its random\n"
           "steps without a seed theirs; --cache-budget (bytes, or with K, M, G) keeps step outputs as\n"
           "the window would (default 0: each step's output is dropped once the next one is made).\n";
}

} // namespace rovidiro
