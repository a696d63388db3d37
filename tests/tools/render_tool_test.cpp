// rovidiro-render: its argument parsing, and the program itself on real files (exit codes, nothing
// written on failure, batches).
#include "engine/headless_render.h"
#include "engine/test_support.h"
#include "platform/picture_io.h"
#include "tools/output_plan.h"
#include "tools/render_options.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Lets the tests write the arguments as a braced list, without the program's name, and check the
// outcome without starting the tool.
ParseOutcome Parse(std::vector<std::string> args) {
    return ParseRenderArguments(args);
}

// For tests that need just the exit code; RunCapturing is the one to use when the message matters.
int RunTool(const std::string& arguments) {
    const std::string command = std::string(ROVIDIRO_RENDER_PATH) + " " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes one shell word of a path. A path with a single quote in it would end the word early, so
// test file names hold none.
std::string Quote(const QString& s) {
    return "'" + s.toStdString() + "'";
}

struct ToolRun {
    int code = -1; // the exit code, or -1 when the tool did not exit by itself
    std::string errors;
};

// Runs `command` (the tool's arguments after `prefix`, e.g. a prlimit) and keeps its standard error.
ToolRun RunCapturing(const std::string& arguments, const std::string& prefix = "") {
    // The folder lives as long as the call, which keeps runs apart and means the errors must be
    // read before returning.
    QTemporaryDir scratch;
    const std::string err = scratch.filePath("stderr").toStdString();
    const std::string command =
        prefix + " " + std::string(ROVIDIRO_RENDER_PATH) + " " + arguments + " > /dev/null 2> '" + err + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    // With a prefix this is the status of the outermost program. timeout passes on the code of the
    // command it ran, and prlimit and setpriv are replaced by theirs, so the tool's own code comes
    // through.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile f(QString::fromStdString(err));
    if (f.open(QIODevice::ReadOnly)) run.errors = f.readAll().toStdString();
    return run;
}

// A file that cannot be opened reads as empty, so in a comparison with bytes taken earlier a
// vanished file shows up as a difference.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The effective user decides what the kernel allows: mounting, making device nodes and running the
// tool as another user.
bool Root() {
    return ::geteuid() == 0;
}

} // namespace

TEST(RenderArguments, EffectsAndParameters) {
    const ParseOutcome byName =
        Parse({"--threads", "8", "--set", "strength=30", "--time", "sepia", "in.png", "out.png"});
    ASSERT_TRUE(byName.request) << byName.error;
    EXPECT_EQ(byName.request->effectId, 8);
    EXPECT_EQ(byName.request->threads, 8);
    EXPECT_EQ(byName.request->values.GfxInt[0], 30);
    EXPECT_TRUE(byName.request->time);

    // Slots name a value by type and index instead of by its label. A decimal comma is taken like
    // a point, so "3,5" is 3.5, and 9999 goes beyond the range and gives the one warning.
    const ParseOutcome bySlot = Parse({"--set", "float0=3,5", "--set", "int1=9999", "Canny edge", "a", "b"});
    ASSERT_TRUE(bySlot.request) << bySlot.error;
    EXPECT_FLOAT_EQ(bySlot.request->values.GfxFloat[0], 3.5f);
    EXPECT_EQ(bySlot.request->values.GfxInt[1], 255); // clamped to HiThreshold's maximum
    EXPECT_EQ(bySlot.request->warnings.size(), 1u);

    // The effect is given by its number here and the check box by its label in lower case; 0
    // switches it off.
    const ParseOutcome check = Parse({"--set", "use value in hsv=0", "2", "a", "b"});
    ASSERT_TRUE(check.request) << check.error;
    EXPECT_FALSE(check.request->values.GfxBool[0]);

    // After "--" a name that starts with '-' is a picture, and an option's name is one too.
    const ParseOutcome dashed = Parse({"sepia", "--", "-x.png", "--time"});
    ASSERT_TRUE(dashed.request) << dashed.error;
    EXPECT_EQ(dashed.request->inputs, std::vector<std::string>{"-x.png"});
    EXPECT_EQ(dashed.request->output, "--time");
    EXPECT_FALSE(dashed.request->time);
    // The same name without "--" before it is read as an option, and an unknown one is refused
    // rather than taken for a file.
    EXPECT_FALSE(Parse({"sepia", "-x.png", "out.png"}).request);
}

TEST(RenderArguments, UsageErrorsNameWhatWasWrong) {
    // Each case pairs one faulty command line with a piece of the message that names the fault, so
    // a refusal for some other reason does not pass. With "-1" as a compression level the message
    // has to quote the value, which shows that the option took the next word although it starts
    // with a dash.
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"nosuch", "a", "b"}, "nosuch"},
        {{"--set", "radius=2", "sepia", "a", "b"}, "radius"},
        {{"--set", "strength=lots", "sepia", "a", "b"}, "lots"},
        {{"--threads", "9", "sepia", "a", "b"}, "1 to 8"},
        {{"--bogus", "sepia", "a", "b"}, "--bogus"},
        {{"sepia", "a"}, "INPUT OUTPUT"},
        {{"--definition", "0;8;Sepia", "a", "b"}, "items"},
        {{"--definition", "0;40;Nothing;E:x:1:2:1:1", "a", "b"}, "id"},
        {{"--definition", "0;8;Sepia;Q:odd:1", "a", "b"}, "unknown kind"},
        {{"--definition", "0;8;Sepia;E:Strength:1:100:40:50", "a"}, "INPUT OUTPUT"},
        {{"--out-dir", "d", "sepia"}, "INPUT"},
        {{"--png-compression", "10", "sepia", "a", "b"}, "0 (fastest) to 9 (smallest), not \"10\""},
        {{"--png-compression", "-1", "sepia", "a", "b"}, "not \"-1\""},
        {{"--png-compression", "six", "sepia", "a", "b"}, "not \"six\""},
        {{"sepia", "a", "b", "--png-compression"}, "--png-compression needs a level"},
    };
    for (const Case& c : cases) {
        const ParseOutcome o = Parse(c.args);
        EXPECT_FALSE(o.request) << c.mentions;
        EXPECT_NE(o.error.find(c.mentions), std::string::npos) << o.error;
    }
}

TEST(RenderArguments, PngCompressionIsSixUnlessGiven) {
    EXPECT_EQ(Parse({"sepia", "a.png", "b.png"}).request->pngCompression, 6);
    // Both ends of the range are accepted, as the levels just outside it are refused above.
    for (int level : {0, 9})
        EXPECT_EQ(Parse({"--png-compression", std::to_string(level), "sepia", "a", "b.png"})
                      .request->pngCompression,
                  level);
}

TEST(RenderArguments, DefinitionTextCarriesTheEffectAndValues) {
    // In an item the two numbers after the label are the range and the third is the value taken,
    // so Exposure becomes 35 and Contrast -20; the 0 at the end is not used as the value.
    const ParseOutcome o =
        Parse({"--definition", "0;28;Exposure/Contrast;E:Exposure:-100:100:35:0;E:Contrast:-100:100:-20:0",
               "in.png", "out.png"});
    ASSERT_TRUE(o.request) << o.error;
    EXPECT_EQ(o.request->effectId, 28);
    EXPECT_EQ(o.request->values.GfxId, 28);
    EXPECT_EQ(o.request->values.GfxInt[0], 35);
    EXPECT_EQ(o.request->values.GfxInt[1], -20);
}

TEST(RenderArguments, ADefinitionCannotWidenTheBuiltInRanges) {
    // The text claims ranges wide enough for its own values, but the built-in ones decide: -4000
    // is raised to 1 and 700 is lowered to 100.
    const ParseOutcome o = Parse({"--definition",
                                  "0;0;Median;B:Circular kernel,Square kernel:0;E:Radius:-5000:5000:-4000:10;"
                                  "E:Percentil:0:900:700:50",
                                  "in.png", "out.png"});
    ASSERT_TRUE(o.request) << o.error;
    EXPECT_EQ(o.request->values.GfxInt[1], 1);   // Radius 1..100
    EXPECT_EQ(o.request->values.GfxInt[2], 100); // Percentil 0..100
}

TEST(RenderArguments, BatchOutputsKeepTheInputNames) {
    // The folder of the input is dropped and its name kept. A GIF becomes a PNG, as does a name
    // without an ending, and a slash at the end of the folder is not doubled.
    EXPECT_EQ(BatchOutputPath("/x/y/photo.jpg", "out"), "out/photo.jpg");
    EXPECT_EQ(BatchOutputPath("anim.gif", "out/"), "out/anim.png");
    EXPECT_EQ(BatchOutputPath("noext", "o"), "o/noext.png");
}

// Gives each test of the program a fresh folder with one 40 x 30 picture in it, so tests may
// overwrite or remove files freely.
class RenderTool : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        input = dir.filePath("in.png");
        ASSERT_FALSE(SavePicture(input, TestPicture(40, 30)));
    }
    QTemporaryDir dir;
    QString input;
};

TEST_F(RenderTool, ExitCodesAndNothingWrittenOnFailure) {
    const QString out = dir.filePath("out.png");
    EXPECT_EQ(RunTool("--list"), 0);
    // The success comes first to show that this command line works, so the refusals after it are
    // due to what each of them changes.
    EXPECT_EQ(RunTool("sepia " + Quote(input) + " " + Quote(out)), 0);
    EXPECT_TRUE(QFile::exists(out));
    // Removed so that the check at the end speaks of the failed runs and not of this one.
    QFile::remove(out);
    // An unknown effect is a usage error (2), an absent input is 3, an output folder that does not
    // exist is 4, and an ending the tool cannot write is again 2.
    EXPECT_EQ(RunTool("nosuch " + Quote(input) + " " + Quote(out)), 2);
    EXPECT_EQ(RunTool("sepia " + Quote(dir.filePath("missing.png")) + " " + Quote(out)), 3);
    EXPECT_EQ(RunTool("sepia " + Quote(input) + " " + Quote(dir.filePath("no/such/dir/out.png"))), 4);
    EXPECT_EQ(RunTool("sepia " + Quote(input) + " " + Quote(dir.filePath("out.xyz"))), 2);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(RenderTool, OutputEqualsAHeadlessRender) {
    const QString out = dir.filePath("out.png");
    ASSERT_EQ(RunTool("--threads 3 --set Exposure=40 28 " + Quote(input) + " " + Quote(out)), 0);
    Bitmap24 written, source;
    ASSERT_FALSE(LoadPicture(out, written));
    ASSERT_FALSE(LoadPicture(input, source));
    // The tool starts from the effect's defaults and applies --set to them, so the values for
    // comparison are built in the same way. The result has to match although the tool ran with
    // three threads.
    TGfxValues v = Defaults(28);
    v.GfxInt[0] = 40;
    EXPECT_EQ(FirstDifference(written, RenderWithScheduler(source, v, 1).picture), "");
}

TEST_F(RenderTool, PngCompressionChangesTheFileNotThePixelsAndAGreyInputIsNoted) {
    // A grey input (Qt's own grey writer, not ours) gets its note on standard error.
    const QString grey = dir.filePath("grey.png");
    ASSERT_TRUE(QImage(input).convertToFormat(QImage::Format_Grayscale8).save(grey));
    std::map<int, qint64> sizes;
    Bitmap24 first;
    // Level 9 comes first and its picture becomes the reference for the other two.
    for (int level : {9, 1, 0}) {
        const QString out = dir.filePath(QStringLiteral("out%1.png").arg(level));
        // With opacity 0 the result is the input itself, so the rows compressed are known and the
        // sizes depend on the level alone.
        const ToolRun run = RunCapturing("--opacity 0 --png-compression " + std::to_string(level) +
                                         " sepia " + Quote(grey) + " " + Quote(out));
        ASSERT_EQ(run.code, 0) << run.errors;
        EXPECT_NE(run.errors.find("rovidiro-render: note: \"grey.png\" holds grey pixels"), std::string::npos)
            << run.errors;
        sizes[level] = QFileInfo(out).size();
        Bitmap24 written;
        ASSERT_FALSE(LoadPicture(out, written));
        if (first.IsEmpty()) first = written;
        EXPECT_TRUE(written.SamePixels(first)) << level;
    }
    // Level 0 stores the rows; on so small a picture zlib's levels 1 and 9 need not differ much.
    EXPECT_GT(sizes[0], 40 * 30 * 3);
    EXPECT_LT(sizes[9], sizes[0]);
    EXPECT_LT(sizes[1], sizes[0]);
    // The other half of the note's rule: a colour input leaves standard error empty.
    EXPECT_EQ(RunCapturing("sepia " + Quote(input) + " " + Quote(dir.filePath("rgb.png"))).errors, "");
}

TEST_F(RenderTool, ABatchWritesTheReadableInputsAndNamesTheOthers) {
    const QString broken = dir.filePath("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts with the PNG signature and ends right after it, so it is recognised as a PNG
    // and fails only when it is decoded.
    f.write("\x89PNG\r\n\x1a\n truncated");
    f.close();
    const QString second = dir.filePath("second.bmp");
    ASSERT_FALSE(SavePicture(second, TestPicture(9, 5)));
    const QString outDir = dir.filePath("results");
    // The broken file stands between two good ones, so the second result shows that the batch went
    // on after the failure.
    const int rc = RunTool("vignette " + Quote(input) + " " + Quote(broken) + " " + Quote(second) +
                           " --out-dir " + Quote(outDir));
    // One unreadable input sets the exit code of the whole batch, even though the other results
    // were written.
    EXPECT_EQ(rc, 3);
    EXPECT_TRUE(QFile::exists(outDir + "/in.png"));
    EXPECT_TRUE(QFile::exists(outDir + "/second.bmp"));
    EXPECT_FALSE(QFile::exists(outDir + "/broken.png"));
}

// ---------------------------------------------------------------- recipes, seeds and fade

namespace {

// The values 4, 14 and 20 differ from the last number of their items, so a test can tell a value
// that was read from one that was left alone.
const std::string kDiffuseText =
    "0;21;Diffuse;E:Max retries:1:10:4:3;E:Max distance:3:255:14:10;E:Strength:1:50:20:10";

// Returns the path for use as an argument, or an empty string when the file could not be opened.
// The file is closed on return, so the text is complete when the tool or the parser reads it.
std::string WriteFile(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(text.data(), qint64(text.size()));
    return path.toStdString();
}

// Three steps of different kinds: one with no fields, one with a seed and one with an opacity,
// after a comment line that is not a step. ARecipeRendersItsStepsInTurnAtAnyThreadCount repeats
// these values by hand, so a change here needs the same change there.
std::string ThreeStepRecipe() {
    return "rovidiro-recipe 1\n"
           "# soften, scatter, tone\n"
           "0;1;BoxBlur;E:Radius:1:250:2:10;E:Iterations:1:10:1:3\n"
           "seed=4242 " +
           kDiffuseText +
           "\n"
           "opacity=37 0;8;Sepia;E:Strength:1:100:80:50\n";
}

} // namespace

TEST(RenderArguments, DefinitionFieldsAndOpacity) {
    // The fields stand before the definition in the same text, as on a recipe's step line.
    const ParseOutcome fields = Parse({"--definition", "seed=5 opacity=20 " + kDiffuseText, "a", "b"});
    ASSERT_TRUE(fields.request) << fields.error;
    EXPECT_EQ(fields.request->effectId, 21);
    EXPECT_EQ(fields.request->values.GfxInt[1], 14);
    EXPECT_EQ(fields.request->seed, 5u);
    EXPECT_EQ(fields.request->opacity, 20);

    // What the command line says outright wins over the text's fields.
    const ParseOutcome outright = Parse(
        {"--seed", "9", "--opacity", "150", "--definition", "seed=5 opacity=20 " + kDiffuseText, "a", "b"});
    ASSERT_TRUE(outright.request) << outright.error;
    EXPECT_EQ(outright.request->seed, 9u);
    EXPECT_EQ(outright.request->opacity, 100);
    // One warning, for 150 lowered to 100; overriding the text's fields is not worth one.
    ASSERT_EQ(outright.request->warnings.size(), 1u);
    EXPECT_NE(outright.request->warnings[0].find("opacity 150 is outside 0..100"), std::string::npos);

    // A value the text holds outside the control's range is clamped with a warning, as --set does.
    const ParseOutcome clamped = Parse({"--definition", "0;8;Sepia;E:Strength:1:1000:700:50", "a", "b"});
    ASSERT_TRUE(clamped.request) << clamped.error;
    EXPECT_EQ(clamped.request->values.GfxInt[0], 100);
    EXPECT_EQ(clamped.request->warnings.size(), 1u);
}

TEST(RenderArguments, BlendFromTheOptionOrTheDefinitionsField) {
    const ParseOutcome option = Parse({"--blend", "color-burn", "--opacity", "40", "sepia", "a", "b"});
    ASSERT_TRUE(option.request) << option.error;
    EXPECT_EQ(option.request->blend, TBlendMode::ColorBurn);
    EXPECT_EQ(option.request->opacity, 40);
    const ParseOutcome field = Parse({"--definition", "blend=luminosity " + kDiffuseText, "a", "b"});
    ASSERT_TRUE(field.request) << field.error;
    EXPECT_EQ(field.request->blend, TBlendMode::Luminosity);
    // An outright "normal" has to beat the text's luminosity, so the parser must tell "normal was
    // asked for" from "nothing was said".
    const ParseOutcome outright =
        Parse({"--blend", "normal", "--definition", "blend=luminosity " + kDiffuseText, "a", "b"});
    ASSERT_TRUE(outright.request) << outright.error;
    EXPECT_EQ(outright.request->blend, TBlendMode::Normal);
    // When neither the option nor a field names a mode the value stays empty rather than becoming
    // Normal.
    EXPECT_FALSE(Parse({"sepia", "a", "b"}).request->blend);
    EXPECT_NE(RenderUsage().find("--blend MODE"), std::string::npos);
    EXPECT_NE(RenderUsage().find("soft-light"), std::string::npos);
}

TEST(RenderArguments, RecipeFaultsAreUsageErrors) {
    QTemporaryDir dir;
    // A recipe without faults, so that in the cases about combined options the combination is the
    // one thing wrong.
    const std::string good = WriteFile(dir, "good.recipe", ThreeStepRecipe());
    const std::string newer = WriteFile(dir, "newer.recipe", "rovidiro-recipe 7\n" + kDiffuseText + "\n");
    const std::string foreign =
        WriteFile(dir, "foreign.recipe", "rovidiro-recipe 1\n0;21;Diffuse;E:A:1:2:1:1\n");
    const std::string missing = dir.filePath("missing.recipe").toStdString();
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {
        {{"--recipe", missing, "a", "b"}, "cannot read the recipe " + missing},
        {{"--recipe", newer, "a", "b"}, "line 1: recipe version 7 is newer"},
        {{"--recipe", foreign, "a", "b"}, "line 2: its items are not those of effect 21"},
        {{"--recipe", good, "a"}, "expected INPUT OUTPUT after --recipe FILE"},
        {{"--recipe", good, "--set", "strength=3", "a", "b"}, "--set does not combine"},
        {{"--recipe", good, "--opacity", "50", "a", "b"}, "--opacity does not combine"},
        {{"--recipe", good, "--blend", "screen", "a", "b"}, "--blend does not combine"},
        {{"--blend", "hue", "sepia", "a", "b"}, "--blend needs one of normal, multiply, screen,"},
        {{"--blend"}, "--blend needs one of normal,"},
        {{"--definition", "blend=lighter " + kDiffuseText, "a", "b"}, "blend needs one of normal,"},
        {{"--recipe", good, "--definition", kDiffuseText, "a", "b"}, "do not combine"},
        {{"--recipe"}, "--recipe needs a recipe file"},
        {{"--opacity", "most", "sepia", "a", "b"},
         "--opacity needs a whole number from 0 to 100, not \"most\""},
        {{"--definition", "speed=2 " + kDiffuseText, "a", "b"}, "unknown field \"speed=2\""},
    };
    for (const Case& c : cases) {
        const ParseOutcome o = Parse(c.args);
        EXPECT_FALSE(o.request) << c.mentions;
        EXPECT_NE(o.error.find(c.mentions), std::string::npos) << o.error;
    }
    // The control case: the same good recipe alone is accepted, and its comment line does not
    // count as a step.
    const ParseOutcome ok = Parse({"--recipe", good, "a", "b"});
    ASSERT_TRUE(ok.request) << ok.error;
    EXPECT_EQ(ok.request->recipe.size(), 3u);
}

TEST_F(RenderTool, ARecipeRendersItsStepsInTurnAtAnyThreadCount) {
    const std::string recipe = WriteFile(dir, "three.recipe", ThreeStepRecipe());
    Bitmap24 source;
    ASSERT_FALSE(LoadPicture(input, source));
    // The chain by hand: each step a complete run on the last one's picture, then faded over it.
    TGfxValues blur = Defaults(1), diffuse = Defaults(21), sepia = Defaults(8);
    // The values written in ThreeStepRecipe, set on top of the defaults in the order of the items.
    blur.GfxInt[0] = 2, blur.GfxInt[1] = 1;
    diffuse.GfxInt[0] = 4, diffuse.GfxInt[1] = 14, diffuse.GfxInt[2] = 20;
    sepia.GfxInt[0] = 80;
    const Bitmap24 blurred = RenderWithScheduler(source, blur, 2).picture;
    // 4242 is the seed on the recipe's second step; with another one the scattered pixels would
    // not match.
    const Bitmap24 scattered = RenderWithScheduler(blurred, diffuse, 2, 4242).picture;
    Bitmap24 expected = RenderWithScheduler(scattered, sepia, 2).picture;
    // The third step has opacity 37, so its result counts 37 parts and its own input 63. Adding 50
    // before the division rounds to the nearest: 200 faded towards 102 is (12600 + 3774 + 50) /
    // 100 = 164, where plain division would give 163.
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x) {
            TRGB24& p = expected.Pixel(x, y);
            // The fade goes over what this step was given, the scattered picture, and not over the
            // source of the whole chain.
            const TRGB24 s = scattered.Pixel(x, y);
            p = {std::uint8_t((s.B * 63 + p.B * 37 + 50) / 100),
                 std::uint8_t((s.G * 63 + p.G * 37 + 50) / 100),
                 std::uint8_t((s.R * 63 + p.R * 37 + 50) / 100)};
        }
    // One expected picture serves both runs, so the thread count may not change a pixel, not even
    // in the seeded step.
    for (const char* threads : {"1", "8"}) {
        const QString out = dir.filePath(QStringLiteral("out%1.png").arg(threads));
        ASSERT_EQ(RunTool(std::string("--threads ") + threads + " --recipe " +
                          Quote(QString::fromStdString(recipe)) + " " + Quote(input) + " " + Quote(out)),
                  0);
        Bitmap24 written;
        ASSERT_FALSE(LoadPicture(out, written));
        EXPECT_EQ(FirstDifference(written, expected), "") << threads << " threads";
    }
    // The same recipe through the batch path has to give the same picture, under the input's name
    // in the output folder.
    const QString outDir = dir.filePath("batch");
    ASSERT_EQ(RunTool("--recipe " + Quote(QString::fromStdString(recipe)) + " " + Quote(input) +
                      " --out-dir " + Quote(outDir)),
              0);
    Bitmap24 batched;
    ASSERT_FALSE(LoadPicture(outDir + "/in.png", batched));
    EXPECT_EQ(FirstDifference(batched, expected), "");
}

TEST_F(RenderTool, OpacityFadesTheResultOverItsInput) {
    Bitmap24 source;
    ASSERT_FALSE(LoadPicture(input, source));
    TGfxValues sepia = Defaults(8);
    sepia.GfxInt[0] = 100;
    const Bitmap24 full = RenderWithScheduler(source, sepia, 1).picture;
    // The two ends are exact: at 0 the formula is (s * 100 + 50) / 100, which is s, and at 100 it
    // gives the full result in the same way. 37 tests the rounding in between.
    struct Case {
        const char* opacity;
        int p;
    } cases[] = {{"0", 0}, {"100", 100}, {"37", 37}};
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("fade%1.png").arg(c.opacity));
        ASSERT_EQ(RunTool(std::string("--opacity ") + c.opacity + " --set strength=100 sepia " +
                          Quote(input) + " " + Quote(out)),
                  0);
        Bitmap24 written;
        ASSERT_FALSE(LoadPicture(out, written));
        for (int y = 0; y < source.Height(); ++y)
            for (int x = 0; x < source.Width(); ++x) {
                // `s` is the input, `r` the effect at full strength and `o` what the tool wrote,
                // all at the same pixel.
                const TRGB24 s = source.Pixel(x, y), r = full.Pixel(x, y), o = written.Pixel(x, y);
                ASSERT_EQ(o.G, (s.G * (100 - c.p) + r.G * c.p + 50) / 100)
                    << c.opacity << " at " << x << "," << y;
                ASSERT_EQ(o.R, (s.R * (100 - c.p) + r.R * c.p + 50) / 100)
                    << c.opacity << " at " << x << "," << y;
            }
    }
}

TEST_F(RenderTool, BlendLaysTheResultOverItsInputBeforeTheFade) {
    Bitmap24 source;
    ASSERT_FALSE(LoadPicture(input, source));
    TGfxValues sepia = Defaults(8);
    sepia.GfxInt[0] = 100;
    // The sepia result before any blend or fade, as the upper layer for the formulas below.
    const Bitmap24 full = RenderWithScheduler(source, sepia, 1).picture;
    const QString out = dir.filePath("screen.png");
    ASSERT_EQ(
        RunTool("--blend screen --opacity 37 --set strength=100 sepia " + Quote(input) + " " + Quote(out)),
        0);
    Bitmap24 written;
    ASSERT_FALSE(LoadPicture(out, written));
    // Screen on v / 255 is 255 - (255 - b)(255 - s) / 255, rounded; no value lies on a half.
    const auto screen = [](int b, int s) { return 255 - ((255 - b) * (255 - s) * 2 + 255) / 510; };
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            const TRGB24 s = source.Pixel(x, y), r = full.Pixel(x, y), o = written.Pixel(x, y);
            // The blend comes first and the fade after it: an input of 100 under a result of 200
            // screens to 222, and 37 parts of that with 63 of 100 give 145. Fading first and
            // blending afterwards would give another value.
            ASSERT_EQ(o.B, (s.B * 63 + screen(s.B, r.B) * 37 + 50) / 100) << x << "," << y;
            ASSERT_EQ(o.R, (s.R * 63 + screen(s.R, r.R) * 37 + 50) / 100) << x << "," << y;
        }

    // A recipe's steps carry their own modes, and the tool renders them as the engine does.
    const std::string text =
        "rovidiro-recipe 1\nblend=luminosity 0;1;BoxBlur;E:Radius:1:250:2:10;"
        "E:Iterations:1:10:1:3\nopacity=60 blend=multiply 0;8;Sepia;E:Strength:1:100:80:50\n";
    const std::string recipe = WriteFile(dir, "blended.recipe", text);
    // The engine renders from the same text that the tool reads from the file, so both start from
    // the same steps.
    const TRecipeParse steps = ParseRecipe(text);
    ASSERT_TRUE(steps.Steps) << steps.Error;
    const Bitmap24 expected = RenderRecipe(source, *steps.Steps, 1, 1).Picture;
    for (const char* threads : {"1", "8"}) {
        const QString recipeOut = dir.filePath(QStringLiteral("recipe%1.png").arg(threads));
        ASSERT_EQ(RunTool(std::string("--threads ") + threads + " --recipe " +
                          Quote(QString::fromStdString(recipe)) + " " + Quote(input) + " " +
                          Quote(recipeOut)),
                  0);
        ASSERT_FALSE(LoadPicture(recipeOut, written));
        EXPECT_EQ(FirstDifference(written, expected), "") << threads << " threads";
    }
    // A mode the tool does not know is refused as a usage error before an output exists.
    EXPECT_EQ(RunTool("--blend hue sepia " + Quote(input) + " " + Quote(dir.filePath("hue.png"))), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("hue.png")));
}

TEST_F(RenderTool, ABmpCutInItsRowsInABatchIsRefusedNotFilledFromTheLastPicture) {
    const QString whole = dir.filePath("whole.bmp");
    // The same size as the first input, so rows left over from that picture would fill the missing
    // ones without any mismatch in size.
    ASSERT_FALSE(SavePicture(whole, TestPicture(40, 30, 3)));
    const QString cut = dir.filePath("b_trunc.bmp");
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A row is 40 * 3 = 120 bytes, already a multiple of four and so without padding; 1254 of the
    // 3654 bytes are kept.
    f.write(Contents(whole).left(54 + 120 * 10)); // the header and 10 of the 30 rows
    f.close();
    const QString out = dir.filePath("out");
    // The order matters: the whole picture is read before the cut one, which is the situation
    // where old rows could show through.
    const ToolRun run = RunCapturing("10 " + Quote(input) + " " + Quote(cut) + " --out-dir " + Quote(out));
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.errors.find("Cannot open \"b_trunc.bmp\": the file is truncated."), std::string::npos)
        << run.errors;
    EXPECT_TRUE(QFile::exists(out + "/in.png"));
    EXPECT_FALSE(QFile::exists(out + "/b_trunc.bmp"));
}

// ---- Arguments that were accepted wrongly.

TEST(RenderArguments, SeedsAreDigitsWithinSixtyFourBits) {
    // The first value is 2 to the 64th, one more than fits. The others are forms that a lenient
    // number reader would let pass: blanks on either side, a sign, hexadecimal and nothing at all.
    for (const char* bad :
         {"18446744073709551616", "99999999999999999999999", " 5", "+5", "-1", "5 ", "0x10", ""}) {
        const ParseOutcome o = Parse({"--seed", bad, "diffuse", "a", "b"});
        EXPECT_FALSE(o.request) << '"' << bad << "\" was taken as " << (o.request ? *o.request->seed : 0);
    }
    // The largest seed, 2 to the 64th less one, must come through without losing a digit.
    const ParseOutcome top = Parse({"--seed", "18446744073709551615", "diffuse", "a", "b"});
    ASSERT_TRUE(top.request) << top.error;
    EXPECT_EQ(*top.request->seed, 18446744073709551615ull);
}

TEST(RenderArguments, ADefinitionWarnsAboutEveryValueItClampsAsSetDoes) {
    const ParseOutcome o =
        Parse({"--definition",
               "0;0;Median;B:Circular kernel,Square kernel:7:0;E:Radius:1:100:99999999999:10;"
               "E:Percentil:0:100:-3:50",
               "in.png", "out.png"});
    ASSERT_TRUE(o.request) << o.error;
    EXPECT_EQ(o.request->values.GfxInt[1], 100) << "a huge value is the maximum, not the default";
    EXPECT_EQ(o.request->values.GfxInt[2], 0);
    ASSERT_EQ(o.request->warnings.size(), 3u);
    EXPECT_NE(o.request->warnings[1].find("Radius 99999999999 is outside 1..100; using 100"),
              std::string::npos)
        << o.request->warnings[1];
    // The control case: values within their ranges give no warning.
    const ParseOutcome inRange =
        Parse({"--definition", "0;28;Exposure/Contrast;E:Exposure:-100:100:35:0;E:Contrast:-100:100:-20:0",
               "a", "b"});
    ASSERT_TRUE(inRange.request);
    EXPECT_TRUE(inRange.request->warnings.empty());
}

TEST(RenderArguments, EveryNameThatListShowsIsOneSetTakes) {
    // The listing has two kinds of lines: an effect's starts with text, a parameter's with a tab.
    // The loop remembers the last effect and tries each parameter under it.
    std::istringstream lines(ListEffects());
    std::string line, effect;
    int names = 0;
    while (std::getline(lines, line)) {
        // The leading tab makes the first column of a parameter line empty, so the name that --set
        // takes is in cols[1].
        std::vector<std::string> cols;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, '\t');) cols.push_back(f);
        if (!line.empty() && line[0] != '\t') {
            effect = cols.at(0);
            continue;
        }
        ASSERT_GE(cols.size(), 3u) << line;
        // 0 may lie outside a parameter's range, but that would give a warning and not a refusal,
        // so a refusal here means the name was not known.
        const ParseOutcome o = Parse({"--set", cols[1] + "=0", effect, "a", "b"});
        EXPECT_TRUE(o.request) << "effect " << effect << ": " << o.error;
        ++names;
    }
    // Guards against a listing that is empty or has changed its layout, with which the loop would
    // check little or nothing.
    EXPECT_GT(names, 29);
}

TEST(BenchArguments, ListsWithEmptyItemsAreRefused) {
#ifndef ROVIDIRO_BENCH_PATH
    GTEST_SKIP() << "built without rovidiro-bench (-DROVIDIRO_BENCH=OFF)";
#else
    // An empty item can stand alone, at the end or in the middle of a list, and each is refused
    // both in the normal mode and in scaling mode. A run count of 0 is refused with the same code.
    for (const char* args : {"--effects ,", "--effects sepia,", "--threads 1,,8", "--threads ,",
                             "--scaling --effects ,", "--scaling --threads 1,,8", "--scaling --runs 0"}) {
        const std::string command = std::string(ROVIDIRO_BENCH_PATH) + " " + args + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
    }
#endif
}

// The scaling tables: a row of three positive costs per pixel for each effect asked for, and a row
// for each parameter that sets an effect's reach, at its default and its largest value; an effect
// without one (Vignette) has no such row.
TEST(BenchArguments, ScalingTablesRowPerEffectAndPerReach) {
#ifndef ROVIDIRO_BENCH_PATH
    GTEST_SKIP() << "built without rovidiro-bench (-DROVIDIRO_BENCH=OFF)";
#else
    QTemporaryDir scratch;
    const std::string out = scratch.filePath("scaling").toStdString();
    // Standard output is kept this time, since the tables are what is tested. One run and two
    // effects keep it short.
    const std::string command = std::string(ROVIDIRO_BENCH_PATH) +
                                " --scaling --effects Vignette,UnSharpen --threads 2 --runs 1 > '" + out +
                                "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QFile f(QString::fromStdString(out));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int sizeRows = 0, reachRows = 0;
    // Both tables have rows that start with an effect's name, so the heading of the second one
    // decides how the rows after it are read. The heading's text is matched as it is printed and
    // has to be kept in step with rovidiro-bench.
    bool inReach = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("2 threads, 12 MP")) inReach = true;
        // simplified() turns each run of blanks into one, so the aligned columns can be split at
        // single spaces.
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (!inReach && (line.startsWith("Vignette") || line.startsWith("UnSharpen"))) {
            ASSERT_EQ(cols.size(), 5) << line.constData();
            for (int i = 1; i < 5; ++i) EXPECT_GT(cols[i].toDouble(), 0) << line.constData();
            ++sizeRows;
        }
        if (inReach && line.startsWith("UnSharpen")) {
            ASSERT_EQ(cols.size(), 7) << line.constData();
            // The third and fifth columns hold the two radii, 2 as the default and 10 as the
            // largest.
            EXPECT_EQ(cols[1], "Radius");
            EXPECT_EQ(cols[2], "2");
            EXPECT_EQ(cols[4], "10");
            ++reachRows;
        }
        EXPECT_FALSE(inReach && line.startsWith("Vignette")) << line.constData();
    }
    // Two effects were asked for, so two size rows, and just one of them has a parameter that sets
    // its reach. Counting them keeps the test from passing on an empty output.
    EXPECT_EQ(sizeRows, 2);
    EXPECT_EQ(reachRows, 1);
#endif
}

// ---- Outputs: nothing lost, nothing replaced without asking.

TEST_F(RenderTool, AnOutputThatWouldReplaceTheInputIsRefusedUnlessAskedAndThenSafe) {
    // Bytes and not pixels are compared, so even a rewrite that gives the same picture would be
    // noticed.
    const QByteArray before = Contents(input);
    const ToolRun refused = RunCapturing("sepia " + Quote(input) + " " + Quote(input));
    EXPECT_EQ(refused.code, 4);
    EXPECT_NE(refused.errors.find("--overwrite"), std::string::npos) << refused.errors;
    EXPECT_EQ(Contents(input), before);
    // Another spelling of the same file is the same file.
    const QString other = dir.path() + "/./in.png";
    EXPECT_EQ(RunTool("sepia " + Quote(input) + " " + Quote(other)), 4);

    Bitmap24 source;
    // The source has to be loaded before the run, because afterwards the file holds the result.
    ASSERT_FALSE(LoadPicture(input, source));
    ASSERT_EQ(RunTool("--overwrite sepia " + Quote(input) + " " + Quote(input)), 0);
    Bitmap24 written;
    ASSERT_FALSE(LoadPicture(input, written));
    EXPECT_EQ(FirstDifference(written, RenderWithScheduler(source, Defaults(8), 1).picture), "");
}

TEST_F(RenderTool, AWebpOutputTooWideIsRefusedBeforeRenderingWithTheLimit) {
    const QString wide = dir.filePath("wide.png");
    // One pixel more than the limit in width and a single row in height, which keeps the picture
    // cheap to make.
    ASSERT_FALSE(SavePicture(wide, TestPicture(16384, 1)));
    const ToolRun run = RunCapturing("sepia " + Quote(wide) + " " + Quote(dir.filePath("wide.webp")));
    EXPECT_EQ(run.code, 4);
    EXPECT_NE(run.errors.find("a WebP picture is at most 16383 pixels a side; this one is 16384 x 1."),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(QFile::exists(dir.filePath("wide.webp")));
}

TEST_F(RenderTool, PipesAndDevicesAreRefusedAsOutputsBeforeRendering) {
    // The pipe has a picture's name, so the ending is accepted and only the kind of file can be
    // the reason to refuse. Nothing reads from it, and opening it for writing would block.
    const QString fifo = dir.filePath("out.png");
    ASSERT_EQ(std::system(("mkfifo " + Quote(fifo)).c_str()), 0);
    const ToolRun run = RunCapturing("sepia " + Quote(input) + " " + Quote(fifo));
    EXPECT_EQ(run.code, 4);
    EXPECT_NE(run.errors.find("not a regular file"), std::string::npos) << run.errors;
    // The pipe must still be a pipe: a result written elsewhere and renamed over it would have
    // left a regular file.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    if (Root()) {
        const QString device = dir.filePath("device.png"); // the null device under a picture's name
        ASSERT_EQ(std::system(("mknod " + Quote(device) + " c 1 3").c_str()), 0);
        EXPECT_EQ(RunTool("sepia " + Quote(input) + " " + Quote(device)), 4);
        EXPECT_FALSE(QFileInfo(device).isFile());
    }
}

TEST_F(RenderTool, ANameThatIsNotUtf8IsCalledThatNotMissing) {
    // The byte FF occurs nowhere in valid UTF-8. The name is kept as a std::string and handled by
    // shell commands, because a QString holds text and not raw bytes.
    const std::string name = dir.path().toStdString() + "/bad-\xFF.png";
    ASSERT_EQ(std::system(("cp " + Quote(input) + " '" + name + "'").c_str()), 0);
    const ToolRun run = RunCapturing("sepia '" + name + "' " + Quote(dir.filePath("out.png")));
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.errors.find("not valid UTF-8"), std::string::npos) << run.errors;
    // The file is there, so calling it missing would send the user looking for the wrong fault.
    EXPECT_EQ(run.errors.find("does not exist"), std::string::npos) << run.errors;
    std::system(("rm '" + name + "'").c_str()); // Qt could not remove it with the folder
}

TEST_F(RenderTool, ABatchNeverLosesAResultToAnotherOrToAnInput) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("a"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("b"));
    // Two inputs with the same file name in different folders, which a batch would write to the
    // same output.
    const QString a = dir.filePath("a/p00.png"), b = dir.filePath("b/p00.png");
    ASSERT_FALSE(SavePicture(a, TestPicture(12, 8, 1)));
    ASSERT_FALSE(SavePicture(b, TestPicture(12, 8, 2)));
    const QString png = dir.filePath("same.png");
    ASSERT_TRUE(QFile::copy(a, png));
    const QString out = dir.filePath("out");
    // Two clashes in one batch: b/p00.png aims at the result of a/p00.png, and same.png is given
    // twice.
    const ToolRun run = RunCapturing("sepia " + Quote(a) + " " + Quote(b) + " " + Quote(png) + " " +
                                     Quote(png) + " --out-dir " + Quote(out));
    EXPECT_EQ(run.code, 4);
    // The message has to name the input that already holds the output name, not just the name
    // itself.
    EXPECT_NE(run.errors.find("is already the result of " + a.toStdString()), std::string::npos)
        << run.errors;
    Bitmap24 written, source;
    ASSERT_FALSE(LoadPicture(out + "/p00.png", written));
    ASSERT_FALSE(LoadPicture(a, source));
    EXPECT_EQ(FirstDifference(written, RenderWithScheduler(source, Defaults(8), 1).picture), "")
        << "the first input's result stays";

    // The input's own folder as the output folder.
    const QByteArray before = Contents(a);
    // A batch keeps the input's name, so with the input's folder as the output folder the result
    // would land on the input.
    EXPECT_EQ(RunTool("sepia " + Quote(a) + " --out-dir " + Quote(dir.filePath("a"))), 4);
    EXPECT_EQ(Contents(a), before);
    EXPECT_EQ(RunTool("--overwrite sepia " + Quote(a) + " --out-dir " + Quote(dir.filePath("a"))), 0);
    EXPECT_NE(Contents(a), before);
}

// A WebP file holds the result's very pixels unless a lower quality is asked for, which JPEG takes
// as well; a quality out of range is refused before anything is written.
TEST_F(RenderTool, WebpIsLosslessUnlessAQualityIsGivenAndJpegTakesItToo) {
    const QString input = dir.filePath("in.png");
    // Replaces the fixture's in.png by a larger picture, so that the differences in file size are
    // clear.
    ASSERT_FALSE(SavePicture(input, TestPicture(211, 97, 3)));
    // Renders with the given options, expects success and returns the picture as it reads back
    // from the file.
    const auto render = [&](const std::string& options, const QString& out) {
        const ToolRun run = RunCapturing(options + " sepia " + Quote(input) + " " + Quote(out));
        EXPECT_EQ(run.code, 0) << run.errors;
        Bitmap24 b;
        EXPECT_FALSE(LoadPicture(out, b));
        return b;
    };
    // A PNG holds the result's exact pixels and so serves as the reference for the WebP files.
    const Bitmap24 exact = render("", dir.filePath("exact.png"));
    EXPECT_EQ(FirstDifference(render("", dir.filePath("default.webp")), exact), "");
    EXPECT_EQ(FirstDifference(render("--quality 100", dir.filePath("hundred.webp")), exact), "");
    // A quality below 100 must really change pixels; otherwise the option could be ignored and the
    // checks above would still hold.
    EXPECT_NE(FirstDifference(render("--quality 40", dir.filePath("lossy.webp")), exact), "");
    EXPECT_LT(QFileInfo(dir.filePath("lossy.webp")).size(), QFileInfo(dir.filePath("default.webp")).size());
    render("", dir.filePath("default.jpg"));
    render("--quality 20", dir.filePath("low.jpg"));
    EXPECT_LT(QFileInfo(dir.filePath("low.jpg")).size(), QFileInfo(dir.filePath("default.jpg")).size());
    // The values just outside each end of 1 to 100, and one that is no number.
    for (const char* bad : {"0", "101", "x"}) {
        const ToolRun run = RunCapturing(std::string("--quality ") + bad + " sepia " + Quote(input) + " " +
                                         Quote(dir.filePath("never.jpg")));
        EXPECT_EQ(run.code, 2) << bad;
        EXPECT_NE(run.errors.find("--quality needs a number from 1 to 100"), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("never.jpg")));
}

// ---- Real conditions: a full disk, refused threads and memory.

// A kill while the output is written waits for the write to end, so that no temporary file is left
// beside it; a kill at any other moment ends the tool at once. Either way the status is the signal's.
TEST_F(RenderTool, AKillDuringTheWriteLeavesNoTemporaryFile) {
    const QString input = dir.filePath("big.bmp"), outDir = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(outDir));
    // Twelve megapixels, compressed at level 9, make the write long enough for a signal to land in
    // it.
    ASSERT_FALSE(SavePicture(input, TestPicture(4000, 3000, 9)));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // On a loaded machine the write may end between the look and the kill: then it is tried again.
        bool landed = false;
        for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
            // Emptied before each attempt, so the first file seen in the folder belongs to this
            // run.
            QDir(outDir).removeRecursively();
            QDir().mkpath(outDir);
            QProcess tool;
            // Started without a shell, so the process id is the tool's own and the signal reaches
            // the tool itself.
            tool.start(QStringLiteral(ROVIDIRO_RENDER_PATH),
                       {QStringLiteral("--png-compression"), QStringLiteral("9"), QStringLiteral("--threads"),
                        QStringLiteral("1"), QStringLiteral("sepia"), input,
                        outDir + QStringLiteral("/result.png")});
            ASSERT_TRUE(tool.waitForStarted());
            // The first moment the write's temporary file is there.
            QElapsedTimer waited;
            // The wait ends when a file shows up, when the tool has already ended, or after 60
            // seconds, so the test itself cannot hang here.
            waited.start();
            while (QDir(outDir).entryList(QDir::Files).isEmpty() && tool.state() == QProcess::Running &&
                   waited.elapsed() < 60000)
                QThread::usleep(200);
            if (tool.state() == QProcess::Running) ::kill(pid_t(tool.processId()), signal);
            ASSERT_TRUE(tool.waitForFinished(60000));
            // The tool is expected to finish its write and then exit by itself with 128 plus the
            // signal's number, such as 143 for SIGTERM (15), rather than to die of the signal.
            EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << signal;
            landed = tool.exitCode() == 128 + signal;
            // The signal came too late, after the write; then the run has to be an ordinary
            // success.
            if (!landed) {
                EXPECT_EQ(tool.exitCode(), 0) << signal;
            }
            const QStringList left = QDir(outDir).entryList(QDir::Files);
            // In both outcomes the folder holds the finished picture under its own name and
            // nothing else.
            EXPECT_EQ(left, QStringList{QStringLiteral("result.png")}) << left.join(' ').toStdString();
            Bitmap24 written;
            EXPECT_FALSE(LoadPicture(outDir + QStringLiteral("/result.png"), written)) << "the file is whole";
        }
        // Five attempts that all came too late would have tested nothing, so that counts as a
        // failure.
        EXPECT_TRUE(landed) << "no kill of signal " << signal << " landed during a write";
    }
}

TEST_F(RenderTool, OnAFullDiskTheWriteFailsWithItsReasonAndTheInputSurvives) {
    const QString small = dir.filePath("small");
    ASSERT_TRUE(QDir().mkpath(small));
    // The root check comes first, so that without root no mount is tried.
    if (!Root() || std::system(("mount -t tmpfs -o size=1m rovidiro-test " + Quote(small)).c_str()) != 0)
        GTEST_SKIP() << "needs root and a tmpfs mount: the full-disk case is not checked";
    // A scope guard: the pointer refers to a local variable and its deleter unmounts instead of
    // deleting. It runs before the fixture's folder is removed, on a failed assertion too.
    const std::unique_ptr<const QString, void (*)(const QString*)> unmount(&small, [](const QString* where) {
        std::system(("umount -l " + Quote(*where)).c_str()); // however the test ends
    });
    const QString victim = small + "/victim.png";
    ASSERT_FALSE(SavePicture(victim, TestPicture(200, 150)));
    // Taken after saving and before the disk is filled, so it is the state that each failed write
    // has to leave behind.
    const QByteArray before = Contents(victim);
    std::system(("dd if=/dev/zero of=" + Quote(small + "/filler") + " bs=4k > /dev/null 2>&1").c_str());
    // The png round aims at the input itself, which is why --overwrite is given; the others would
    // each create a new file.
    for (const char* ext : {"png", "tif", "jpg", "webp", "bmp"}) {
        const ToolRun run =
            RunCapturing("--overwrite sepia " + Quote(victim) + " " + Quote(small + "/victim." + ext));
        EXPECT_EQ(run.code, 4) << ext;
        EXPECT_NE(
            run.errors.find("Cannot save \"victim." + std::string(ext) + "\": No space left on device."),
            std::string::npos)
            << run.errors;
        // Ours is the only line: no library repeats it in words of its own.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
    EXPECT_EQ(Contents(victim), before);
    // A temporary file or a partial output from one of the five rounds would raise the count.
    EXPECT_EQ(QDir(small).entryList(QDir::Files).size(), 2) << "only the victim and the filler";
}

// Runs the tool as an unprivileged user under prlimit, on a picture large enough for memory and
// threads to matter. It skips its tests where the tools for that are missing.
class ResourceLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Root() || std::system("command -v prlimit setpriv timeout > /dev/null") != 0)
            GTEST_SKIP() << "needs root, prlimit, setpriv and timeout: the resource limits are not checked";
        ASSERT_TRUE(dir.isValid());
        // Open to the user the tool runs as, whose process count the limit is about.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        // A 12-megapixel grey picture: Qt converts one that large on its thread pool.
        QImage grey(4000, 3000, QImage::Format_Grayscale8);
        // One byte a pixel, so the width is the number of bytes to fill; each row has its own
        // grey, starting again at 0 after 255.
        for (int y = 0; y < grey.height(); ++y)
            std::memset(grey.scanLine(y), y % 256, std::size_t(grey.width()));
        input = dir.filePath("grey12.png");
        ASSERT_TRUE(grey.save(input));
        // Saved by root, so it has to be opened to the other user; 0x6666 is reading and writing
        // for owner, user, group and others.
        QFile::setPermissions(input, QFileDevice::Permissions(0x6666));
    }
    // The tool under a limit, ended after 120 seconds if it hangs, as a user of its own: the limit
    // on processes counts every process of the user, and tests run side by side.
    ToolRun Limited(const std::string& limit, const std::string& arguments) {
        // The process id keeps the user ids of tests that run side by side apart: they lie from
        // 40000 to 59999, and process 61000 gives 41000.
        const std::string id = std::to_string(40000 + ::getpid() % 20000);
        return RunCapturing(arguments, "timeout -s KILL 120 prlimit " + limit + " setpriv --reuid=" + id +
                                           " --regid=" + id + " --clear-groups --");
    }
    QTemporaryDir dir;
    QString input;
};

TEST_F(ResourceLimits, RefusedThreadsMeanFewerWorkersOrAMessageNeverAHang) {
    // `processes` is the user's whole allowance and counts the tool's main thread: 1 leaves no
    // room for a worker and ends with code 1, 2 leaves room for one, and 3 with eight threads
    // asked for must do with fewer.
    struct Case {
        int processes, threads;
        const char* output; // Qt's BMP writer once converted on the thread pool; x265 waits for
                            // a refused thread for ever, aom fails
        int code;
    } cases[] = {{1, 8, "out.png", 1},  {2, 1, "out.png", 0}, {2, 1, "out.bmp", 0}, {2, 1, "out.heic", 0},
                 {2, 1, "out.avif", 0}, {2, 1, "out.jxl", 0}, {3, 8, "out.png", 0}, {16, 8, "out.png", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("--nproc=" + std::to_string(c.processes) + " --threads " + std::to_string(c.threads) +
                     " " + c.output);
        const QString out = dir.filePath(QString::fromLatin1(c.output));
        // out.png is the output of several cases, so an earlier result is removed before it could
        // stand in for a missing one.
        QFile::remove(out);
        const ToolRun run =
            Limited("--nproc=" + std::to_string(c.processes),
                    "--threads " + std::to_string(c.threads) + " sepia " + Quote(input) + " " + Quote(out));
        EXPECT_EQ(run.code, c.code) << run.errors;
        if (c.code == 1) {
            EXPECT_NE(run.errors.find("refused to start a worker thread"), std::string::npos) << run.errors;
        } else {
            // Exit code 0 alone is not enough here: the file has to load and have its full width.
            Bitmap24 written;
            EXPECT_FALSE(LoadPicture(out, written));
            EXPECT_EQ(written.Width(), 4000);
        }
    }
}

TEST_F(ResourceLimits, ABlendWhoseThreadsAreRefusedStillBlendsEveryRow) {
    // The blend's bands start threads of their own after the run: a refused one leaves its band to
    // the tool's thread, and the picture is the same as without the limit.
    for (const char* mode : {"luminosity", "soft-light"})
        for (int processes : {2, 3}) {
            SCOPED_TRACE(std::string(mode) + " --nproc=" + std::to_string(processes));
            const QString out = dir.filePath(QStringLiteral("limited%1%2.png").arg(mode).arg(processes));
            const ToolRun run = Limited("--nproc=" + std::to_string(processes),
                                        "--threads 8 --blend " + std::string(mode) + " --opacity 60 sepia " +
                                            Quote(input) + " " + Quote(out));
            ASSERT_EQ(run.code, 0) << run.errors;
            // The reference is made without a limit and with one thread, so it does not depend on
            // the case under test.
            const QString unlimited = dir.filePath(QStringLiteral("unlimited%1.png").arg(mode));
            ASSERT_EQ(RunTool("--threads 1 --blend " + std::string(mode) + " --opacity 60 sepia " +
                              Quote(input) + " " + Quote(unlimited)),
                      0);
            Bitmap24 limited, reference;
            ASSERT_FALSE(LoadPicture(out, limited));
            ASSERT_FALSE(LoadPicture(unlimited, reference));
            // A band whose thread was refused and that nobody blended would show up here as rows
            // that differ.
            EXPECT_EQ(FirstDifference(limited, reference), "");
        }
}

TEST_F(ResourceLimits, RefusedMemoryEndsWithAMessageNeverAHangOrAnAbort) {
    // The limits rise from far too small towards ample, in order to meet refusals at different
    // moments of the run.
    for (const int mb : {150, 250, 400, 600, 900, 1300}) {
        SCOPED_TRACE("--as=" + std::to_string(mb) + " MB");
        const QString out = dir.filePath("out" + QString::number(mb) + ".png");
        const ToolRun run = Limited("--as=" + std::to_string(mb * 1024LL * 1024),
                                    "--threads 8 sepia " + Quote(input) + " " + Quote(out));
        // Success, a failure while rendering or a failure while reading are all acceptable; a hang
        // ended by the timeout or an abort gives none of these codes.
        ASSERT_TRUE(run.code == 0 || run.code == 1 || run.code == 3)
            << "exit " << run.code << ": " << run.errors;
        if (run.code != 0) {
            // Under an address-space limit a thread's stack can be what is refused.
            EXPECT_TRUE(run.errors.find("not enough memory") != std::string::npos ||
                        run.errors.find("refused to start a worker thread") != std::string::npos)
                << run.errors;
            EXPECT_FALSE(QFile::exists(out));
        }
    }
    // A header that lies about its size is refused before its pixels are allocated.
    QByteArray bmp(54, '\0');
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[26] = 1, bmp[28] = 24;
    bmp[18] = char(0x20), bmp[19] = char(0x4E), bmp[22] = char(0x70), bmp[23] = char(0x17); // 20000 x 6000
    const QString lying = dir.filePath("lying.bmp");
    QFile f(lying);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only 100 bytes follow the header, while 20000 x 6000 pixels of three bytes would be 360
    // million.
    f.write(bmp + QByteArray(100, 'x'));
    f.close();
    QFile::setPermissions(lying, QFileDevice::Permissions(0x6666));
    // The pixels would not fit under this limit of 200 MB, so the message about a cut file shows
    // that the size was checked against the file before memory was asked for.
    const ToolRun run = Limited("--as=" + std::to_string(200LL << 20),
                                "sepia " + Quote(lying) + " " + Quote(dir.filePath("l.png")));
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.errors.find("the file is truncated."), std::string::npos) << run.errors;
}

TEST_F(ResourceLimits, AnUnreadableFileIsCalledThatNotAForeignFormat) {
    // Permissions do not hold root back, so this case depends on Limited running the tool as
    // another user.
    QFile::setPermissions(input, QFileDevice::Permissions(0));
    // 64 processes are ample; the call is made for the change of user and not for the limit.
    const ToolRun run = Limited("--nproc=64", "sepia " + Quote(input) + " " + Quote(dir.filePath("out.png")));
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.errors.find("it cannot be read: Permission denied."), std::string::npos) << run.errors;
}
