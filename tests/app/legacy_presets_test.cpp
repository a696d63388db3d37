// Presets from the versions whose data folder was named after the application title move once into
// the folder the window reads, and nothing of the user's is overwritten or lost on the way.
#include "app/legacy_presets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rovidiro;

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct Folders {
    QTemporaryDir dir;
    QString old = dir.filePath(QStringLiteral("QRT multi rovidiro du Demo/presets"));
    QString now = dir.filePath(QStringLiteral("Rovidiro/presets"));
};

} // namespace

TEST(LegacyPresets, MoveOnceIntoTheNewFolderAndLeaveNoEmptyOldFolders) {
    Folders f;
    Write(f.old + "/Sepia/Warm.preset", "warm");
    Write(f.old + "/BoxBlur/Soft%20%28x%29.preset", "soft");
    const QString note = MoveLegacyPresets(f.old, f.now);
    EXPECT_TRUE(note.contains(QStringLiteral("2"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QDir::toNativeSeparators(f.now))) << note.toStdString();
    EXPECT_EQ(Read(f.now + "/Sepia/Warm.preset"), "warm");
    EXPECT_EQ(Read(f.now + "/BoxBlur/Soft%20%28x%29.preset"), "soft");
    EXPECT_FALSE(QFileInfo::exists(f.old));
    EXPECT_EQ(MoveLegacyPresets(f.old, f.now), QString());
}

TEST(LegacyPresets, APresetOfTheSameNameInTheNewFolderIsKeptAndTheOldOneStays) {
    Folders f;
    Write(f.old + "/Sepia/Warm.preset", "old warm");
    Write(f.old + "/Sepia/Cold.preset", "cold");
    Write(f.now + "/Sepia/Warm.preset", "new warm");
    const QString note = MoveLegacyPresets(f.old, f.now);
    EXPECT_TRUE(note.contains(QStringLiteral("Sepia/Warm.preset"))) << note.toStdString();
    EXPECT_EQ(Read(f.now + "/Sepia/Warm.preset"), "new warm");
    EXPECT_EQ(Read(f.now + "/Sepia/Cold.preset"), "cold");
    EXPECT_EQ(Read(f.old + "/Sepia/Warm.preset"), "old warm");
    // The note in the old folder says where the others went, and the move is not tried again.
    EXPECT_TRUE(Read(f.old + "/PRESETS-MOVED.txt").contains(QDir::toNativeSeparators(f.now).toUtf8()));
    EXPECT_EQ(MoveLegacyPresets(f.old, f.now), QString());
    EXPECT_EQ(Read(f.old + "/Sepia/Warm.preset"), "old warm");
}

TEST(LegacyPresets, NothingHappensWithoutAnOldFolder) {
    Folders f;
    EXPECT_EQ(MoveLegacyPresets(f.old, f.now), QString());
    EXPECT_FALSE(QFileInfo::exists(f.now));
}
