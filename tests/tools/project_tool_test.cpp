// rovidiro-render --project: a project renders as --recipe renders its enabled steps, whatever the
// threads and the cache budget, and what keeps it from rendering ends with a message and an exit code
// and writes nothing.
#include "engine/definitions.h"
#include "engine/recipe.h"
#include "engine/test_support.h"
#include "platform/picture_io.h"
#include "platform/project_file.h"
#include "tools/recipe_options.h"
#include "tools/render_options.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// Effect ids, used by Step as indexes into FxDefinitions.
constexpr int kBoxBlur = 1, kSepia = 8, kDiffuse = 21, kVignette = 27;

// What a run leaves to judge: the exit code, or -1 when the command did not exit by itself, and
// the text of its standard error.
struct ToolResult {
    int code = -1;
    std::string errors;
};

// The tool's arguments after `prefix` (such as a timeout).
ToolResult Tool(const std::string& arguments, const std::string& prefix = "") {
    // Each call has its own folder for the error text. It is deleted on return, so the text is
    // read into the result first.
    QTemporaryDir scratch;
    const std::string err = scratch.filePath("stderr").toStdString();
    const std::string command =
        prefix + " " + std::string(ROVIDIRO_RENDER_PATH) + " " + arguments + " > /dev/null 2> '" + err + "'";
    const int status = std::system(command.c_str());
    ToolResult run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile f(QString::fromStdString(err));
    if (f.open(QIODevice::ReadOnly)) run.errors = f.readAll().toStdString();
    return run;
}

// The shell takes what stands between single quotes literally, so a path may hold spaces or a
// dollar sign but no single quote of its own.
std::string Quote(const QString& s) {
    return "'" + s.toStdString() + "'";
}

// Builds a stack step from the effect's built-in definition line, so its values are the ones that
// line holds, and then sets the seed, opacity and blend the test asks for. Without a seed the
// step's Seed stays empty, which is not the same as seed 0.
TStackStep Step(int id, bool enabled, std::optional<std::uint64_t> seed = std::nullopt, int opacity = 100,
                TBlendMode blend = TBlendMode::Normal) {
    TStepParse parsed = ParseStepLine(FxDefinitions[std::size_t(id)]);
    EXPECT_TRUE(parsed.Step) << parsed.Error;
    parsed.Step->Seed = seed;
    parsed.Step->Opacity = opacity;
    parsed.Step->Blend = blend;
    return {*parsed.Step, enabled};
}

// Gives each test a small picture, a stack of five steps and a project file that ties them
// together, all in a folder that goes away with the fixture.
class ProjectTool : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        original = dir.filePath("odd.png");
        ASSERT_FALSE(SavePicture(original, TestPicture(67, 43, 11)));
        // Three steps are enabled and two are not. The disabled ones stand at 2 and 4, so a
        // renderer that ran them or that stopped at the first one would give another picture than
        // the recipe does. The first Diffuse is at index 1 in the whole stack and also among the
        // enabled steps.
        steps = {Step(kBoxBlur, true, std::nullopt, 70), Step(kDiffuse, true, 99), Step(kSepia, false),
                 Step(kVignette, true, std::nullopt, 55, TBlendMode::Multiply), Step(kDiffuse, false, 3)};
        project = dir.filePath("odd.rovidiro");
        ASSERT_EQ(WriteProject(project, {original, {}, steps}), "");
    }
    Bitmap24 Load(const QString& path) {
        Bitmap24 b;
        EXPECT_FALSE(LoadPicture(path, b)) << path.toStdString();
        return b;
    }
    QTemporaryDir dir;
    QString original, project;
    std::vector<TStackStep> steps;
};

} // namespace

TEST_F(ProjectTool, RendersAsTheRecipeOfItsEnabledStepsAtAnyThreadsAndBudget) {
    // The recipe gets the enabled steps in stack order; it has no notion of a disabled step, so
    // these are left out rather than marked.
    std::vector<TRecipeStep> enabled;
    for (const TStackStep& s : steps)
        if (s.Enabled) enabled.push_back(s.Step);
    const QString recipe = dir.filePath("enabled.recipe");
    {
        // The inner block closes the file before the tool reads it; without it the text could
        // still sit in Qt's buffer.
        QFile f(recipe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(WriteRecipe(enabled)));
    }
    for (const char* threads : {"1", "8"}) {
        const QString byRecipe = dir.filePath(QStringLiteral("recipe%1.png").arg(threads));
        ASSERT_EQ(Tool(std::string("--threads ") + threads + " --recipe " + Quote(recipe) + " " +
                       Quote(original) + " " + Quote(byRecipe))
                      .code,
                  0);
        const Bitmap24 expected = Load(byRecipe);
        // Three budgets for three situations: nothing may be kept, a little, and plenty. At three
        // bytes a pixel a 67 x 43 picture is 8643 bytes, so 20K (20480) has room for two such
        // pictures but not for three.
        for (const char* budget : {"0", "20K", "1G"}) {
            const QString out = dir.filePath(QStringLiteral("project%1-%2.png").arg(threads, budget));
            const ToolResult run = Tool(std::string("--threads ") + threads + " --cache-budget " + budget +
                                        " --project " + Quote(project) + " " + Quote(out));
            ASSERT_EQ(run.code, 0) << run.errors;
            EXPECT_EQ(FirstDifference(Load(out), expected), "") << threads << " threads, budget " << budget;
        }
    }
    // A random step written without a seed takes --seed, as in a recipe.
    steps[1].Step.Seed.reset();
    // Index 1 is the same Diffuse step in both lists, so both lose the same seed and the project
    // and the recipe stay equal.
    enabled[1].Seed.reset();
    ASSERT_EQ(WriteProject(project, {original, {}, steps}), "");
    {
        // Opening with WriteOnly truncates, so the seeded recipe is replaced and not added to.
        QFile f(recipe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(WriteRecipe(enabled)));
    }
    const QString a = dir.filePath("seeded-recipe.png"), b = dir.filePath("seeded-project.png");
    ASSERT_EQ(Tool("--seed 515 --recipe " + Quote(recipe) + " " + Quote(original) + " " + Quote(a)).code, 0);
    ASSERT_EQ(Tool("--seed 515 --project " + Quote(project) + " " + Quote(b)).code, 0);
    EXPECT_EQ(FirstDifference(Load(b), Load(a)), "");
}

TEST_F(ProjectTool, WhatKeepsAProjectFromRenderingEndsWithItsExitCodeAndWritesNothing) {
    // The cases share this output name and none may create it, so one check after each run is
    // enough; the render that succeeds comes last.
    const QString out = dir.filePath("out.png");
    const auto write = [&](const char* name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    };
    // The version is read before anything else can be found wanting, so the header line alone is
    // enough for this case.
    const QString newer = write("newer.rovidiro", "rovidiro-project 2\n");
    // The fault is on the third line, where the digest has 2 digits and not 64, and the message
    // has to give that line number.
    const QString broken = write("broken.rovidiro", "rovidiro-project 1\noriginal odd.png\nsha256 12\n");
    const QString moved = dir.filePath("moved.rovidiro");
    ASSERT_EQ(WriteProject(moved, {original, {}, steps}), "");
    const QString changed = dir.filePath("changed.rovidiro");
    const QString other = dir.filePath("other.png");
    // The project is written while other.png holds one picture, and the file is then replaced by
    // another picture of the same size. Only the contents tell the two apart.
    ASSERT_FALSE(SavePicture(other, TestPicture(67, 43, 12)));
    ASSERT_EQ(WriteProject(changed, {other, {}, steps}), "");
    ASSERT_FALSE(SavePicture(other, TestPicture(67, 43, 13)));
    ASSERT_TRUE(QDir(dir.path()).mkpath("away"));
    const QString fifo = dir.filePath("pipe.rovidiro");
    ASSERT_EQ(std::system(("mkfifo " + Quote(fifo)).c_str()), 0);
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    // Exit code 2 goes with arguments and project files that cannot be used, 3 with an original
    // that cannot be, and 4 with an output that would replace the original. An output name with an
    // ending the tool does not write counts as a wrong argument, so it is 2.
    const Case cases[] = {
        {"--project " + Quote(newer) + " " + Quote(out), 2, "project version 2 is newer"},
        {"--project " + Quote(broken) + " " + Quote(out), 2, "line 3: sha256 needs 64 hexadecimal digits"},
        {"--project " + Quote(fifo) + " " + Quote(out), 2, "not a regular file"},
        {"--project " + Quote(changed) + " " + Quote(out), 3, "has changed since the project was saved"},
        {"--project " + Quote(project) + " " + Quote(dir.filePath("out.xyz")), 2, "must end in"},
        {"--project " + Quote(project) + " " + Quote(original), 4, "would replace the original"},
        {"--project " + Quote(project), 2, "expected OUTPUT after --project FILE"},
        {"--project " + Quote(project) + " " + Quote(original) + " " + Quote(out), 2, "expected OUTPUT"},
        {"--project " + Quote(project) + " --set strength=3 " + Quote(out), 2, "does not combine"},
        {"--project " + Quote(project) + " --blend screen " + Quote(out), 2, "does not combine"},
        {"--project " + Quote(project) + " --out-dir " + Quote(dir.filePath("d")), 2, "does not combine"},
        {"--cache-budget lots --project " + Quote(project) + " " + Quote(out), 2,
         "--cache-budget needs a size in bytes, such as 0, 536870912, 512M or 2G, not \"lots\""},
        {"--cache-budget 1M sepia " + Quote(original) + " " + Quote(out), 2,
         "--cache-budget goes with --project"},
    };
    for (const Case& c : cases) {
        const ToolResult run = Tool(c.args);
        EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.args << "\n" << run.errors;
        EXPECT_FALSE(QFile::exists(out)) << c.args;
    }
    // Moved away, the original is named as missing; put back, the project renders again.
    ASSERT_TRUE(QFile::rename(original, dir.filePath("away/odd.png")));
    const ToolResult missing = Tool("--project " + Quote(moved) + " " + Quote(out));
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.errors.find("may have been moved or deleted"), std::string::npos) << missing.errors;
    // The message has to hold the whole path, so that the user knows where the original was
    // expected.
    EXPECT_NE(missing.errors.find(original.toStdString()), std::string::npos) << missing.errors;
    EXPECT_FALSE(QFile::exists(out));
    ASSERT_TRUE(QFile::rename(dir.filePath("away/odd.png"), original));
    EXPECT_EQ(Tool("--project " + Quote(moved) + " " + Quote(out)).code, 0);
}

TEST_F(ProjectTool, PipesDevicesAndFoldersAreRefusedAsRecipesAndProjectsWithoutWaiting) {
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(std::system(("mkfifo " + Quote(fifo)).c_str()), 0);
    const QString out = dir.filePath("out.png");
    struct Case {
        std::string option;
        QString file;
        std::string says;
    };
    // Both options read a text file given by the user, so both get the same three wrong kinds. The
    // pipe has no writer, and a plain open for reading would block on it; /dev/zero would never
    // come to an end.
    const Case cases[] = {
        {"--recipe", fifo, "it is not a regular file (a device or a pipe)"},
        {"--recipe", "/dev/zero", "it is not a regular file (a device or a pipe)"},
        {"--recipe", dir.path(), "it is a folder"},
        {"--project", fifo, "it is not a regular file (a device or a pipe)"},
        {"--project", "/dev/zero", "it is not a regular file (a device or a pipe)"},
        {"--project", dir.path(), "it is a folder"},
    };
    for (const Case& c : cases) {
        // A recipe needs an input picture on the command line, while a project names its own
        // original.
        const std::string input = c.option == "--recipe" ? Quote(original) + " " : "";
        // A reader that waited for the pipe's writer would be ended by the timeout (status 124).
        const ToolResult run = Tool(c.option + " " + Quote(c.file) + " " + input + Quote(out), "timeout 20");
        EXPECT_EQ(run.code, 2) << c.option << " " << c.file.toStdString() << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Refused memory or threads end a project's render with a message and nothing written, never a hang
// or an abort: the tool run as a user of its own under a limit, ended after 120 seconds if it hangs.
TEST(ProjectLimits, RefusedMemoryOrThreadsEndWithAMessage) {
    if (::geteuid() != 0 || std::system("command -v prlimit setpriv timeout > /dev/null") != 0)
        GTEST_SKIP() << "needs root, prlimit, setpriv and timeout: the resource limits are not checked";
    QTemporaryDir dir;
    // Qt's permission flags use one hex digit each for owner, user, group and others, so 0x7777
    // opens the folder to all. A temporary folder is private to its creator, here root, and the
    // tool runs as another user.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString original = dir.filePath("big.bmp"), project = dir.filePath("big.rovidiro");
    ASSERT_FALSE(SavePicture(original, TestPicture(4000, 3000, 2)));
    ASSERT_EQ(
        WriteProject(project, {original, {}, {Step(kBoxBlur, true), Step(kSepia, true, std::nullopt, 50)}}),
        "");
    QFile::setPermissions(original, QFileDevice::Permissions(0x6666));
    QFile::setPermissions(project, QFileDevice::Permissions(0x6666));
    // The user id falls between 40000 and 59999 and follows the process id: process 12345 gives
    // 52345. Tests running at the same time as separate processes thus seldom share a user, whose
    // process count --nproc limits.
    const std::string id = std::to_string(40000 + ::getpid() % 20000);
    // The order of the wrappers matters: timeout watches from outside, prlimit sets the limit
    // while still root, and setpriv gives up root just before the tool starts.
    const auto limited = [&](const std::string& limit, const QString& out) {
        return Tool("--threads 8 --cache-budget 1G --project " + Quote(project) + " " + Quote(out),
                    "timeout -s KILL 120 prlimit " + limit + " setpriv --reuid=" + id + " --regid=" + id +
                        " --clear-groups --");
    };
    bool refused = false;
    // How much memory a render needs is not fixed, so the limits climb from far too little towards
    // enough; a run may succeed at the upper ones.
    for (const int mb : {150, 250, 400, 600, 900}) {
        SCOPED_TRACE("--as=" + std::to_string(mb) + " MB");
        const QString out = dir.filePath(QStringLiteral("out%1.png").arg(mb));
        const ToolResult run = limited("--as=" + std::to_string(mb * 1024LL * 1024), out);
        // A hang ended by the timeout and an abort both end by a signal, which gives none of these
        // three codes.
        ASSERT_TRUE(run.code == 0 || run.code == 1 || run.code == 3)
            << "exit " << run.code << ": " << run.errors;
        if (run.code == 0) continue;
        refused = true;
        // Under an address-space limit a thread's stack can be what is refused.
        EXPECT_TRUE(run.errors.find("not enough memory") != std::string::npos ||
                    run.errors.find("refused to start a worker thread") != std::string::npos)
            << run.errors;
        EXPECT_FALSE(QFile::exists(out));
    }
    // Without this the loop would also pass if no run had ever met its limit.
    EXPECT_TRUE(refused) << "no limit was low enough to be felt";
    const QString out = dir.filePath("threads.png");
    // One process is the tool itself, since Linux counts threads against this limit too, so not a
    // single worker can start.
    const ToolResult run = limited("--nproc=1", out);
    EXPECT_EQ(run.code, 1) << run.errors;
    EXPECT_NE(run.errors.find("step 1: the system refused to start a worker thread"), std::string::npos)
        << run.errors;
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ProjectArguments, ByteSizesTakeBinarySuffixes) {
    struct Case {
        const char* text;
        // Empty when the text has to be refused.
        std::optional<std::size_t> bytes;
    };
    // Suffixes are powers of 1024 in either case, so "20K" is 20480. Two entries overflow in
    // different places: the 20 nines do not fit in 64 bits as digits, while the 16 nines before
    // the T do and go over only when multiplied by 2 to the 40th.
    const Case cases[] = {
        {"0", 0},
        {"1536", 1536},
        {"20K", 20u << 10},
        {"512m", std::size_t(512) << 20},
        {"3G", std::size_t(3) << 30},
        {"2T", std::size_t(2) << 40},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"-1", std::nullopt},
        {"1.5G", std::nullopt},
        {"12 M", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9999999999999999T", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseByteSize(c.text), c.bytes) << c.text;
}
