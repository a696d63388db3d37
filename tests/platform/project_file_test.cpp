// Project files: what is written reads back, the original is named where it can be found again and
// told apart when moved or changed, and a file that is not a project this program reads is refused
// with the line and the reason; a failed write leaves what was there.
#include "engine/definitions.h"
#include "engine/recipe.h"
#include "platform/picture_io.h"
#include "platform/project_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

using namespace rovidiro;

namespace {

// Step() uses these as positions in FxDefinitions, so each has to match its effect's place in that
// table.
constexpr int kBoxBlur = 1, kSepia = 8, kDiffuse = 21;

// The step is made by parsing the effect's own definition string as a step line. The values are
// therefore the ones the table gives, and only the seed, opacity, blend and on/off state vary
// between callers.
TStackStep Step(int id, bool enabled, std::optional<std::uint64_t> seed, int opacity, TBlendMode blend) {
    TStepParse parsed = ParseStepLine(FxDefinitions[std::size_t(id)]);
    EXPECT_TRUE(parsed.Step) << parsed.Error;
    parsed.Step->Seed = seed;
    parsed.Step->Opacity = opacity;
    parsed.Step->Blend = blend;
    return {*parsed.Step, enabled};
}

// Between them the steps cover a seed and no seed, on and off, full and partial opacity, and a
// blend other than Normal. A field lost on the way to the file and back shows in at least one of
// them.
std::vector<TStackStep> ThreeSteps() {
    return {Step(kDiffuse, true, 4242, 100, TBlendMode::Normal),
            Step(kSepia, false, std::nullopt, 37, TBlendMode::Normal),
            Step(kBoxBlur, true, std::nullopt, 60, TBlendMode::Multiply)};
}

// An unreadable file and an empty one both give an empty array, so a check through this helper
// means something only against content that is not empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so a shorter text leaves nothing behind of a longer one written earlier to
// the same path.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The digest as coreutils' sha256sum reads the file, or "" without it.
QByteArray Sha256sum(const QString& path) {
    // The quotes keep the shell from splitting the path at blanks. Without the tool the shell's
    // complaint goes to /dev/null and nothing arrives on the pipe.
    const std::string command = "sha256sum '" + path.toStdString() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    char digest[65] = {};
    // The tool prints the digest first and the file name after it, so the first 64 characters are
    // all that is wanted.
    const std::size_t n = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    // popen succeeds even when the shell cannot find the command, so the number of characters read
    // is what tells whether there is a digest.
    return n == 64 ? QByteArray(digest, 64) : QByteArray();
}

// The line of the project file that begins with `key `.
QString LineOf(const QString& project, const QString& key) {
    // The blank after the key keeps a longer word with the same beginning from matching. The first
    // match wins, and its value starts one past the key: for "sha256 ab" that is mid(7), "ab". The
    // count is in characters of the key but is applied to bytes, so keys have to be ASCII.
    for (const QByteArray& line : ReadAll(project).split('\n'))
        if (line.startsWith(key.toUtf8() + ' ')) return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder of its
// own, which is deleted with its contents when the fixture goes.
class ProjectFiles : public ::testing::Test {
  protected:
    // Projects go in work/, with pictures/ below it and elsewhere/ beside it, which gives the
    // three places an original can have relative to a project. A failed ASSERT here keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("work/pictures"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Another shade gives a picture of the same size whose pixels differ in one channel only. The
    // other two reach 180 and 200 at most, so nothing wraps in a byte.
    QString Picture(const QString& name, std::uint8_t shade = 90) const {
        Bitmap24 b(7, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) b.Pixel(x, y) = {shade, std::uint8_t(x * 30), std::uint8_t(y * 50)};
        // The result of SavePicture converts to false when the picture was saved.
        EXPECT_FALSE(SavePicture(Path(name), b));
        return Path(name);
    }
    // A project file of `text`, in work/.
    QString Project(const QByteArray& text) const {
        // Each call overwrites the same file, so a project has to be read before the next one is
        // made.
        const QString path = Path("work/p.rovidiro");
        EXPECT_TRUE(WriteAll(path, text));
        return path;
    }
    QByteArray Header() const { return "rovidiro-project 1\n"; }
    // The digest is well formed but belongs to no picture, and the tests that use it create no
    // pictures/cat.png. That is enough, because an original that cannot be found does not stop the
    // project from being read.
    QByteArray OriginalLines() const {
        return "original pictures/cat.png\nsha256 " + QByteArray(64, 'a') + "\n";
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ProjectFiles, ReadBackWhatWasWrittenWithTheOriginalRelativeBesideOrBelowAndAbsoluteElsewhere) {
    struct Case {
        const char* picture;
        QString written; // the original line as it should be
    };
    const Case cases[] = {
        {"work/cat.png", "cat.png"},
        {"work/pictures/cat.png", "pictures/cat.png"},
        {"elsewhere/cat.png", QDir::cleanPath(Path("elsewhere/cat.png"))},
    };
    for (const Case& c : cases) {
        const QString original = Picture(c.picture);
        const QString project = Path("work/saved.rovidiro");
        // An empty string means success. The middle member is left empty, yet the sha256 line
        // written carries the picture's digest, as the next test checks.
        ASSERT_EQ(WriteProject(project, ProjectFile{original, {}, ThreeSteps()}), "") << c.picture;
        EXPECT_EQ(LineOf(project, "original"), c.written) << c.picture;

        const ProjectRead read = ReadProject(project);
        ASSERT_TRUE(read.project) << read.error.toStdString();
        EXPECT_EQ(read.original, ProjectOriginal::Found) << read.originalProblem.toStdString();
        // The path comes back absolute however it was stored: "pictures/cat.png" is joined to the
        // folder of the project.
        EXPECT_EQ(read.project->originalPath, QDir::cleanPath(original));
        ASSERT_EQ(read.project->steps.size(), 3u);
        const std::vector<TStackStep> steps = ThreeSteps();
        for (std::size_t i = 0; i < 3; ++i) {
            const TStackStep& back = read.project->steps[i];
            const TStackStep& was = steps[i];
            EXPECT_EQ(back.Enabled, was.Enabled) << i;
            // Equal lines alone would not show a field that the writer leaves out for both steps,
            // so the values, seed and blend are also compared directly.
            EXPECT_EQ(WriteStepLine(back.Step), WriteStepLine(was.Step)) << i;
            EXPECT_EQ(back.Step.Values, was.Step.Values) << i;
            EXPECT_EQ(back.Step.Seed, was.Step.Seed) << i;
            EXPECT_EQ(back.Step.Blend, was.Step.Blend) << i;
        }
    }
    // The project moved with its picture keeps finding it: the path is the project's own.
    Picture("work/pictures/cat.png");
    ASSERT_EQ(WriteProject(Path("work/moved.rovidiro"), {Path("work/pictures/cat.png"), {}, {}}), "");
    // The renamed folder takes project and picture along together. An absolute path in the file
    // would still point into work/, which no longer exists.
    ASSERT_TRUE(QDir(dir.path()).rename("work", "renamed"));
    const ProjectRead moved = ReadProject(Path("renamed/moved.rovidiro"));
    ASSERT_TRUE(moved.project) << moved.error.toStdString();
    EXPECT_EQ(moved.original, ProjectOriginal::Found);
    EXPECT_TRUE(moved.project->steps.empty());
}

TEST_F(ProjectFiles, TheFingerprintIsTheFilesSha256AsCoreutilsReadsIt) {
    const QString original = Picture("work/cat.png");
    const QByteArray independent = Sha256sum(original);
    if (independent.isEmpty()) GTEST_SKIP() << "sha256sum is not installed";
    // sha256sum prints lower-case digits, so the comparison fixes the case of the digest as well
    // as its value.
    EXPECT_EQ(Sha256OfFile(original), independent);
    ASSERT_EQ(WriteProject(Path("work/p.rovidiro"), {original, {}, ThreeSteps()}), "");
    EXPECT_EQ(LineOf(Path("work/p.rovidiro"), "sha256").toUtf8(), independent);
}

TEST_F(ProjectFiles, AMovedOrAChangedOriginalIsToldApartAndCanBeFoundAgain) {
    const QString original = Picture("work/cat.png");
    const QString project = Path("work/p.rovidiro");
    ASSERT_EQ(WriteProject(project, {original, {}, ThreeSteps()}), "");
    // The digest is taken while the picture is still in place, since the steps below move it and
    // put another one under its name.
    const QByteArray sha = Sha256OfFile(original);

    ASSERT_TRUE(QFile::rename(original, Path("elsewhere/cat.png")));
    const ProjectRead missing = ReadProject(project);
    ASSERT_TRUE(missing.project) << "a missing original leaves the steps readable";
    EXPECT_EQ(missing.original, ProjectOriginal::Missing);
    EXPECT_TRUE(missing.originalProblem.contains(QDir::toNativeSeparators(original)))
        << missing.originalProblem.toStdString();
    EXPECT_TRUE(missing.originalProblem.contains("moved")) << missing.originalProblem.toStdString();
    EXPECT_EQ(missing.project->steps.size(), 3u);
    // The file the user points at is the original again.
    EXPECT_EQ(CheckOriginal(Path("elsewhere/cat.png"), missing.project->originalSha256),
              ProjectOriginal::Found);

    // Shade 91 instead of 90 keeps the size and moves one channel by one level, so a check of name
    // or dimensions would not notice the difference.
    Picture("work/cat.png", 91); // another picture under the old name
    const ProjectRead changed = ReadProject(project);
    ASSERT_TRUE(changed.project);
    EXPECT_EQ(changed.original, ProjectOriginal::Changed);
    EXPECT_TRUE(changed.originalProblem.contains("has changed")) << changed.originalProblem.toStdString();
    QString problem;
    EXPECT_EQ(CheckOriginal(Path("work/cat.png"), sha, &problem), ProjectOriginal::Changed);
    // Reading a project and checking a file directly have to give the same wording for the same
    // problem.
    EXPECT_EQ(problem, changed.originalProblem);
    ASSERT_TRUE(QDir(dir.path()).mkpath("work/folder"));
    // A folder at the path counts as no original at all, not as a changed one.
    EXPECT_EQ(CheckOriginal(Path("work/folder"), sha), ProjectOriginal::Missing);
}

TEST_F(ProjectFiles, ANewerVersionIsRefusedNamingIt) {
    const ProjectRead read =
        ReadProject(Project("# saved by a later release\nrovidiro-project 3\n" + OriginalLines()));
    EXPECT_FALSE(read.project);
    EXPECT_EQ(read.newerVersion, 3);
    const std::string error = read.error.toStdString();
    EXPECT_NE(error.find("line 2: project version 3 is newer than this program reads (up to 1)"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("p.rovidiro"), std::string::npos) << error;

    // A version written as no whole number of ours is a later one too, and a byte-order mark is no
    // part of the header, as in recipes.
    for (const char* later : {"1.1", "99999999999"}) {
        const ProjectRead r =
            ReadProject(Project("rovidiro-project " + QByteArray(later) + "\n" + OriginalLines()));
        EXPECT_FALSE(r.project) << later;
        EXPECT_GT(r.newerVersion, 1) << later;
        EXPECT_TRUE(r.error.contains(QStringLiteral("project version %1 is newer").arg(QLatin1String(later))))
            << r.error.toStdString();
    }
    // The letter r is no hexadecimal digit, so it ends the \xBF escape. A digit from 0 to 9 or a
    // letter from a to f in its place would be taken into the escape.
    EXPECT_TRUE(ReadProject(Project("\xEF\xBB\xBFrovidiro-project 1\n" + OriginalLines())).project);
}

TEST_F(ProjectFiles, MalformedFilesAreRefusedNamingTheLineAndTheReason) {
    const QByteArray sepia = FxDefinitions[kSepia];
    struct Case {
        QByteArray text;
        // A bar separates alternative messages, any one of which is enough.
        const char* says;
    };
    const Case cases[] = {
        {"", "not a project"},
        {"rovidiro-recipe 1\n" + sepia + "\n", "line 1: not a project"},
        {"rovidiro-project\n", "line 1: not a project"},
        {"rovidiro-project one\n", "line 1: not a project"},
        {Header() + "sha256 " + QByteArray(64, 'a') + "\n", "names no original"},
        {Header() + "original a.png\n", "no SHA-256"},
        {Header() + "original a.png\noriginal b.png\n", "line 3: the original is named twice"},
        {Header() + "original\n", "line 2: original needs the path"},
        {Header() + "original a.png\nsha256 123\n", "line 3: sha256 needs 64 hexadecimal digits"},
        {Header() + "original a.png\nsha256 " + QByteArray(64, 'g') + "\n", "line 3: sha256 needs 64"},
        {Header() + OriginalLines() + "sha256 " + QByteArray(64, 'b') + "\n",
         "line 4: the SHA-256 is given twice"},
        {Header() + OriginalLines() + "\n# a note\nfrobnicate 2\n", "line 6: unknown line \"frobnicate\""},
        {Header() + OriginalLines() + "off\n", "line 4: there is no definition string"},
        {Header() + OriginalLines() + "off seed=x " + sepia + "\n", "line 4: seed needs a whole number"},
        {Header() + OriginalLines() + "opacity=half " + sepia + "\n", "line 4: opacity needs a whole number"},
        {Header() + OriginalLines() + "0;8;Sepia\n", "line 4: it needs at least|line 4: its items"},
        {Header() + OriginalLines() + "0;44;Nothing;E:x:1:2:1:1\n", "line 4: its id field"},
        {Header() + OriginalLines() + QByteArray("0;8;Se\0pia\n", 11), "not a text file"},
    };
    for (const Case& c : cases) {
        const ProjectRead read = ReadProject(Project(c.text));
        EXPECT_FALSE(read.project) << c.says;
        const std::string error = read.error.toStdString();
        bool said = false;
        for (const QString& part : QString::fromLatin1(c.says).split('|'))
            said = said || error.find(part.toStdString()) != std::string::npos;
        EXPECT_TRUE(said) << "expected \"" << c.says << "\" in: " << error;
        // A malformed header is not a later version: "one" is refused as no project, while "1.1"
        // in the test above is a newer one.
        EXPECT_EQ(read.newerVersion, 0) << error;
    }
    // Clamped values are warnings naming their line, as in recipes; CR LF lines read as LF ones.
    const ProjectRead clamped = ReadProject(
        Project(Header() + OriginalLines() + "opacity=250 " + sepia + "\r\noff " + sepia + "\r\n"));
    ASSERT_TRUE(clamped.project) << clamped.error.toStdString();
    ASSERT_EQ(clamped.warnings.size(), 1);
    EXPECT_TRUE(clamped.warnings[0].startsWith("line 4: opacity 250")) << clamped.warnings[0].toStdString();
    ASSERT_EQ(clamped.project->steps.size(), 2u);
    EXPECT_EQ(clamped.project->steps[0].Step.Opacity, 100);
    EXPECT_FALSE(clamped.project->steps[1].Enabled);
}

TEST_F(ProjectFiles, SpecialAndOversizedFilesAreRefusedUnread) {
    // Opening a pipe for reading blocks until somebody writes to it, and /dev/zero never ends. A
    // reader that did not look at the kind of file first would hang this test.
    const QString fifo = Path("work/pipe.rovidiro");
    ASSERT_EQ(std::system(("mkfifo '" + fifo.toStdString() + "'").c_str()), 0);
    struct Case {
        QString path;
        const char* says;
    };
    // The comment alone holds kMaxProjectBytes characters, so the other lines push the file over
    // the limit. Apart from its size it has the form of a readable project.
    const QString big = Project(Header() + OriginalLines() + "# " + QByteArray(kMaxProjectBytes, 'x') + "\n");
    const Case cases[] = {
        {fifo, "not a regular file"},          {"/dev/zero", "not a regular file"},
        {Path("work"), "it is a folder"},      {Path("work/none.rovidiro"), "there is no file"},
        {big, "larger than a project can be"},
    };
    for (const Case& c : cases) {
        const ProjectRead read = ReadProject(c.path);
        EXPECT_FALSE(read.project) << c.says;
        EXPECT_NE(read.error.toStdString().find(c.says), std::string::npos) << read.error.toStdString();
    }
}

TEST_F(ProjectFiles, AFailedWriteSaysWhyAndLeavesWhatWasThere) {
    const QString original = Picture("work/cat.png");
    const QString project = Path("work/kept.rovidiro");
    ASSERT_TRUE(WriteAll(project, "old"));
    std::vector<TStackStep> many;
    // Forty steps make the file far longer than the 256 bytes allowed below.
    for (int i = 0; i < 40; ++i) many.push_back(ThreeSteps()[std::size_t(i % 3)]);

    // A file size limit fails the write for real (EFBIG), as a full quota would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. Keeping the hard limit lets an ordinary process raise the
    // soft one again afterwards.
    const rlimit small{256, saved.rlim_max};
    // By default SIGXFSZ ends the process. With the signal ignored, the write returns the error
    // instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = WriteProject(project, {original, {}, many});
    // The limit holds for the whole process, so it is lifted before the checks, which may
    // themselves write output to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(error.contains("kept.rovidiro")) << error.toStdString();
    EXPECT_EQ(ReadAll(project), QByteArray("old"));
    // Hidden is included so that a leftover whose name starts with a dot shows up too.
    EXPECT_EQ(QDir(Path("work")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"cat.png", "kept.rovidiro"}))
        << "a temporary file was left";

    const QString fifo = Path("work/pipe.rovidiro");
    ASSERT_EQ(std::system(("mkfifo '" + fifo.toStdString() + "'").c_str()), 0);
    EXPECT_TRUE(WriteProject(fifo, {original, {}, many}).contains("not a regular file"));
    EXPECT_TRUE(WriteProject(Path("work"), {original, {}, many}).contains("folder"));
    EXPECT_TRUE(WriteProject(project, {Path("work/none.png"), {}, many}).contains("cannot be read"));
    // No file has this name either, yet the message has to be about the blank, so the path is
    // checked before the picture is read.
    EXPECT_TRUE(WriteProject(project, {original + " ", {}, many}).contains("blank"));
    EXPECT_EQ(ReadAll(project), QByteArray("old"));

    // The same call succeeds once the limit is gone, which shows that the limit was what made it
    // fail.
    EXPECT_EQ(WriteProject(project, {original, {}, many}), "");
    const ProjectRead read = ReadProject(project);
    ASSERT_TRUE(read.project) << read.error.toStdString();
    EXPECT_EQ(read.project->steps.size(), 40u);
}
