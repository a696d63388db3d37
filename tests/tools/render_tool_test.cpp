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
