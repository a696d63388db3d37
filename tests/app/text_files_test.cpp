// The small text files the window reads and writes (recipes, presets, its settings) when what is at
// their path is not a regular file, or their folder cannot take them: a message, never a hang, and
// nothing replaced; and preset names that came from elsewhere than our own store.
#include "app/main_window_fixture.h"
#include "app/preset_store.h"
#include "app/window_recipes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScrollBar>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

// lstat looks at the path itself, so a link to a pipe gives false here, and so does a missing
// path. Nothing is opened, so the check cannot block on the pipe it asks about.
bool IsFifo(const QString& path) {
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class TextFilesTest : public MainWindowTest {
  protected:
    // The base set-up has to run first, because the next lines already use the window. Presets
    // then go to a folder under the test's own directory, so every test starts from a store it
    // fills itself.
    void SetUp() override {
        MainWindowTest::SetUp();
        Recipes().Presets().SetRoot(dir.filePath("presets"));
        ASSERT_TRUE(window->OpenPicture(picturePath));
    }
    // Goes through the window on each call, so it must not be used between window.reset() and
    // StartWindow().
    WindowRecipes& Recipes() { return *window->Recipes; }
    // Nobody holds the other end of this pipe, so a plain blocking open for reading would wait
    // until a writer came. A reader that doesn't check the file type first therefore shows up as a
    // hanging test.
    QString Fifo(const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    QString SettingsFile() const { return dir.filePath("settings/Rovidiro/Rovidiro.conf"); }
};

TEST_F(TextFilesTest, ARecipeOrPresetThatIsAPipeAFolderOrALinkToAPipeIsRefusedAtOnce) {
    const QString fifo = Fifo("pipe.recipe");
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("link.preset")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.recipe")));
    Choose(kSepia);
    WaitForRun();
    // The reads are stored as functions, so none runs while the table is built. Each runs in the
    // loop below, after the messages of the case before it are cleared.
    const struct {
        std::function<bool()> read;
        QString named;
        const char* reason;
    } cases[] = {
        {[&] { return Recipes().OpenRecipe(fifo); }, fifo, "it is not a regular file (a device or a pipe)"},
        {[&] { return Recipes().OpenRecipe(dir.filePath("folder.recipe")); }, dir.filePath("folder.recipe"),
         "it is a folder"},
        {[&] { return Recipes().ImportPreset(dir.filePath("link.preset")); }, dir.filePath("link.preset"),
         "it is not a regular file (a device or a pipe)"},
        {[&] { return Recipes().OpenRecipe(dir.filePath("none.recipe")); }, dir.filePath("none.recipe"),
         "it does not exist"},
    };
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_FALSE(c.read());
        // Stops the test here if there is no message, since front() below needs a non-empty list.
        ASSERT_EQ(messages.size(), 1) << c.named.toStdString();
        EXPECT_TRUE(messages.front().contains(c.named)) << messages.front().toStdString();
        EXPECT_TRUE(messages.front().contains(QLatin1String(c.reason))) << messages.front().toStdString();
    }
}

TEST_F(TextFilesTest, SavingARecipeOrExportingAPresetOntoAPipeLeavesThePipe) {
    Choose(kSepia);
    WaitForRun();
    window->btnApplyClick();
    WaitForRun();
    // The preset has to be in the store before the export, so that the export below fails for its
    // target and not for an unknown name.
    ASSERT_TRUE(Recipes().SavePreset(QStringLiteral("warm")));
    const QString recipe = Fifo("out.recipe"), preset = Fifo("out.preset");
    messages.clear();
    EXPECT_FALSE(Recipes().SaveRecipe(recipe));
    EXPECT_FALSE(Recipes().ExportPreset(QStringLiteral("warm"), preset));
    ASSERT_EQ(messages.size(), 2);
    for (const QString& m : messages)
        EXPECT_TRUE(m.contains(QLatin1String("not a regular file"))) << m.toStdString();
    // A save that wrote a new file and renamed it over the target would leave a regular file here,
    // even if it had also given a message.
    EXPECT_TRUE(IsFifo(recipe));
    EXPECT_TRUE(IsFifo(preset));
}

TEST_F(TextFilesTest, StoreNamesWrittenByHandAreListedDeletedAndRenamed) {
    const QString folder = Recipes().Presets().FolderOf(kSepia);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray text = QByteArray(FxDefinitions[std::size_t(kSepia)]) + "\n";
    // Percent escapes in unusual forms: a byte that is not valid UTF-8 alone, a percent sign with
    // no digits, lower-case hex digits and an escaped space. Encoding the listed name again need
    // not give the same file name, yet removing and renaming must still find the file.
    for (const char* file : {"%FF.preset", "%.preset", "a%2fb.preset", "x%20y.preset"}) {
        QFile f(folder + '/' + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    PresetStore& store = Recipes().Presets();
    std::vector<PresetEntry> listed = store.List(kSepia);
    ASSERT_EQ(listed.size(), 4u);
    // Works on the list taken before any change, so the indices stay valid: 0 and 2 are removed
    // here, 1 and 3 renamed below, which leaves two. An empty string returned means success.
    for (std::size_t i = 0; i < listed.size(); i += 2) {
        const QString name = listed[i].Name;
        EXPECT_EQ(store.Remove(kSepia, name), QString()) << name.toStdString();
    }
    for (std::size_t i = 1; i < listed.size(); i += 2) {
        const QString name = listed[i].Name, renamed = QStringLiteral("renamed %1").arg(i);
        EXPECT_EQ(store.Rename(kSepia, name, renamed), QString()) << name.toStdString();
        EXPECT_TRUE(store.Exists(kSepia, renamed));
    }
    listed = store.List(kSepia);
    ASSERT_EQ(listed.size(), 2u);
    for (const PresetEntry& e : listed)
        EXPECT_TRUE(e.Name.startsWith(QLatin1String("renamed"))) << e.Name.toStdString();
}

TEST_F(TextFilesTest, APresetWithALongNameIsImportedTwiceAndALongerOneCut) {
    Choose(kSepia);
    WaitForRun();
    for (const int length : {119, 120, 200}) {
        const QString name(length, QLatin1Char('n'));
        const QString path = dir.filePath(QStringLiteral("long%1.preset").arg(length));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# " + name.toUtf8() + "\n" + QByteArray(FxDefinitions[std::size_t(kSepia)]) + "\n");
        // Closing writes out the buffered text before the import reads the file by its path.
        f.close();
        EXPECT_TRUE(Recipes().ImportPreset(path)) << length << " " << messages.join('\n').toStdString();
        EXPECT_TRUE(Recipes().ImportPreset(path)) << length << " " << messages.join('\n').toStdString();
    }
    const std::vector<PresetEntry> listed = Recipes().Presets().List(kSepia);
    // 119 and 120 characters, each with a "(n)" cut to fit, and 200 cut to 120, which is taken: so its
    // two come as further "(n)".
    ASSERT_EQ(listed.size(), 6u);
    for (const PresetEntry& e : listed) EXPECT_LE(e.Name.size(), PresetStore::kMaxNameLength);
}

TEST_F(TextFilesTest, OnlyOldTemporaryFilesOfAKilledSaveAreCleanedUp) {
    const QString folder = Recipes().Presets().FolderOf(kSepia);
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto make = [&](const QString& name, int ageSeconds) {
        QFile f(folder + '/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        // Closed before the time is set, because a buffered write reaching the disk later would
        // set the modification time back to now.
        f.close();
        // setFileTime needs an open file, and ReadWrite opens it without truncating. A failed
        // ASSERT leaves only this lambda, not the test.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                  QFileDevice::FileModificationTime));
    };
    make(QStringLiteral("warm.preset.Ab3dE9"), 3600); // left by a save killed an hour ago
    make(QStringLiteral("cool.preset.Zz9aQ1"), 5);    // another window is saving now
    make(QStringLiteral("kept.preset"), 3600);        // a preset
    make(QStringLiteral("notes.preset.bak"), 3600);   // the user's
    // Both the name and the age count: the second file has the same form of name but is 5 seconds
    // old, and the last two are old enough but named differently.
    EXPECT_EQ(Recipes().Presets().RemoveLeftovers(), 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/warm.preset.Ab3dE9")));
    for (const char* stays : {"/cool.preset.Zz9aQ1", "/kept.preset", "/notes.preset.bak"})
        EXPECT_TRUE(QFile::exists(folder + QLatin1String(stays))) << stays;
}

TEST_F(TextFilesTest, ASettingsFileThatIsAPipeIsNeitherReadNorReplacedAndTheUserIsTold) {
    // The window from the set-up goes first, so that it cannot touch the settings path once the
    // pipe is there.
    window.reset();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsFile()).absolutePath()));
    // mkfifo fails if anything already exists at the path.
    QFile::remove(SettingsFile());
    ASSERT_EQ(::mkfifo(QFile::encodeName(SettingsFile()).constData(), 0600), 0);
    messages.clear();
    StartWindow(); // would wait for ever on the pipe
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QLatin1String("is not a regular file")))
        << messages.front().toStdString();
    // Changes a setting, so that closing has something new to save over the pipe.
    window->ThreadsBar()->setValue(3);
    window->close();
    EXPECT_TRUE(IsFifo(SettingsFile()));
}

TEST_F(TextFilesTest, SettingsThatCannotBeSavedOnAFullDiskAreSaid) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a tmpfs mount: the full-disk case is not checked";
    window.reset();
    const QString folder = QFileInfo(SettingsFile()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Skipping on a failed mount also protects the machine: the dd below has no count and would
    // otherwise fill the real disk.
    if (std::system(("mount -t tmpfs -o size=64k rovidiro-test '" + folder.toStdString() + "'").c_str()) != 0)
        GTEST_SKIP() << "no tmpfs mount here: the full-disk case is not checked";
    // dd runs until the 64k are used up and then ends with an error, which is expected, so its
    // result is not looked at.
    std::system(("dd if=/dev/zero of='" + folder.toStdString() + "/filler' bs=4k > /dev/null 2>&1").c_str());
    StartWindow();
    messages.clear();
    window->ThreadsBar()->setValue(3);
    window->close();
    // Unmounted before the checks, since a failing ASSERT would return and leave the mount behind.
    // The lazy form detaches the folder even while something still uses it.
    std::system(("umount -l '" + folder.toStdString() + "'").c_str());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QLatin1String("could not be saved")))
        << messages.front().toStdString();
}

TEST_F(TextFilesTest, TheProgramsTitleIsTheWindowsIconTextBesideItsCaption) {
    EXPECT_EQ(window->windowIconText(), QStringLiteral("QRT multi rovidiro du Demo"));
}

} // namespace
