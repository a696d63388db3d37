// rovidiro-render: its argument parsing, and the program itself on real files (exit codes, nothing
// written on failure, batches).
#include "engine/headless_render.h"
#include "engine/test_support.h"
#include "platform/picture_io.h"
#include "tools/render_options.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

ParseOutcome Parse(std::vector<std::string> args) {
    return ParseRenderArguments(args);
}

int RunTool(const std::string& arguments) {
    const std::string command = std::string(ROVIDIRO_RENDER_PATH) + " " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const QString& s) {
    return "'" + s.toStdString() + "'";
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

    const ParseOutcome bySlot = Parse({"--set", "float0=3,5", "--set", "int1=9999", "Canny edge", "a", "b"});
    ASSERT_TRUE(bySlot.request) << bySlot.error;
    EXPECT_FLOAT_EQ(bySlot.request->values.GfxFloat[0], 3.5f);
    EXPECT_EQ(bySlot.request->values.GfxInt[1], 255); // clamped to HiThreshold's maximum
    EXPECT_EQ(bySlot.request->warnings.size(), 1u);

    const ParseOutcome check = Parse({"--set", "use value in hsv=0", "2", "a", "b"});
    ASSERT_TRUE(check.request) << check.error;
    EXPECT_FALSE(check.request->values.GfxBool[0]);
}

TEST(RenderArguments, UsageErrorsNameWhatWasWrong) {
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
    };
    for (const Case& c : cases) {
        const ParseOutcome o = Parse(c.args);
        EXPECT_FALSE(o.request) << c.mentions;
        EXPECT_NE(o.error.find(c.mentions), std::string::npos) << o.error;
    }
}

TEST(RenderArguments, DefinitionTextCarriesTheEffectAndValues) {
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
    const ParseOutcome o = Parse({"--definition",
                                  "0;0;Median;B:Circular kernel,Square kernel:0;E:Radius:-5000:5000:-4000:10;"
                                  "E:Percentil:0:900:700:50",
                                  "in.png", "out.png"});
    ASSERT_TRUE(o.request) << o.error;
    EXPECT_EQ(o.request->values.GfxInt[1], 1);   // Radius 1..100
    EXPECT_EQ(o.request->values.GfxInt[2], 100); // Percentil 0..100
}

TEST(RenderArguments, BatchOutputsKeepTheInputNames) {
    EXPECT_EQ(BatchOutputPath("/x/y/photo.jpg", "out"), "out/photo.jpg");
    EXPECT_EQ(BatchOutputPath("anim.gif", "out/"), "out/anim.png");
    EXPECT_EQ(BatchOutputPath("noext", "o"), "o/noext.png");
}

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
    EXPECT_EQ(RunTool("sepia " + Quote(input) + " " + Quote(out)), 0);
    EXPECT_TRUE(QFile::exists(out));
    QFile::remove(out);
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
    TGfxValues v = Defaults(28);
    v.GfxInt[0] = 40;
    EXPECT_EQ(FirstDifference(written, RenderWithScheduler(source, v, 1).picture), "");
}

TEST_F(RenderTool, ABatchWritesTheReadableInputsAndNamesTheOthers) {
    const QString broken = dir.filePath("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG\r\n\x1a\n truncated");
    f.close();
    const QString second = dir.filePath("second.bmp");
    ASSERT_FALSE(SavePicture(second, TestPicture(9, 5)));
    const QString outDir = dir.filePath("results");
    const int rc = RunTool("vignette " + Quote(input) + " " + Quote(broken) + " " + Quote(second) +
                           " --out-dir " + Quote(outDir));
    EXPECT_EQ(rc, 3);
    EXPECT_TRUE(QFile::exists(outDir + "/in.png"));
    EXPECT_TRUE(QFile::exists(outDir + "/second.bmp"));
    EXPECT_FALSE(QFile::exists(outDir + "/broken.png"));
}

// ---------------------------------------------------------------- recipes, seeds and fade

namespace {

const std::string kDiffuseText =
    "0;21;Diffuse;E:Max retries:1:10:4:3;E:Max distance:3:255:14:10;E:Strength:1:50:20:10";

std::string WriteFile(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(text.data(), qint64(text.size()));
    return path.toStdString();
}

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
    ASSERT_EQ(outright.request->warnings.size(), 1u);
    EXPECT_NE(outright.request->warnings[0].find("opacity 150 is outside 0..100"), std::string::npos);

    // A value the text holds outside the control's range is clamped with a warning, as --set does.
    const ParseOutcome clamped = Parse({"--definition", "0;8;Sepia;E:Strength:1:1000:700:50", "a", "b"});
    ASSERT_TRUE(clamped.request) << clamped.error;
    EXPECT_EQ(clamped.request->values.GfxInt[0], 100);
    EXPECT_EQ(clamped.request->warnings.size(), 1u);
}

TEST(RenderArguments, RecipeFaultsAreUsageErrors) {
    QTemporaryDir dir;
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
    blur.GfxInt[0] = 2, blur.GfxInt[1] = 1;
    diffuse.GfxInt[0] = 4, diffuse.GfxInt[1] = 14, diffuse.GfxInt[2] = 20;
    sepia.GfxInt[0] = 80;
    const Bitmap24 blurred = RenderWithScheduler(source, blur, 2).picture;
    const Bitmap24 scattered = RenderWithScheduler(blurred, diffuse, 2, 4242).picture;
    Bitmap24 expected = RenderWithScheduler(scattered, sepia, 2).picture;
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x) {
            TRGB24& p = expected.Pixel(x, y);
            const TRGB24 s = scattered.Pixel(x, y);
            p = {std::uint8_t((s.B * 63 + p.B * 37 + 50) / 100),
                 std::uint8_t((s.G * 63 + p.G * 37 + 50) / 100),
                 std::uint8_t((s.R * 63 + p.R * 37 + 50) / 100)};
        }
    for (const char* threads : {"1", "8"}) {
        const QString out = dir.filePath(QStringLiteral("out%1.png").arg(threads));
        ASSERT_EQ(RunTool(std::string("--threads ") + threads + " --recipe " +
                          Quote(QString::fromStdString(recipe)) + " " + Quote(input) + " " + Quote(out)),
                  0);
        Bitmap24 written;
        ASSERT_FALSE(LoadPicture(out, written));
        EXPECT_EQ(FirstDifference(written, expected), "") << threads << " threads";
    }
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
                const TRGB24 s = source.Pixel(x, y), r = full.Pixel(x, y), o = written.Pixel(x, y);
                ASSERT_EQ(o.G, (s.G * (100 - c.p) + r.G * c.p + 50) / 100)
                    << c.opacity << " at " << x << "," << y;
                ASSERT_EQ(o.R, (s.R * (100 - c.p) + r.R * c.p + 50) / 100)
                    << c.opacity << " at " << x << "," << y;
            }
    }
}
