// The menu entry offers Rovidiro for exactly the picture types it opens: every type Qt's readers and
// our codecs take here (a file manager would otherwise hide "Open with Rovidiro" for them), and none it
// cannot open (a file manager would otherwise offer a program that only shows an error), and its
// projects, whose type the desktop's MIME database learns from our type file.
#include "platform/picture_codec.h"
#include "platform/project_file.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString EntryValue(const QString& key) {
    QFile file(QStringLiteral(ROVIDIRO_DESKTOP_FILE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    const QString prefix = key + QLatin1Char('=');
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    }
    return {};
}

} // namespace

// The projects' type, which the menu entry offers beside the pictures'.
const QString kProjectType = QStringLiteral("application/x-rovidiro-project");

TEST(DesktopEntry, OffersExactlyThePictureTypesQtReadsHere) {
    QSet<QString> offered;
    for (const QString& type :
         EntryValue(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        offered.insert(type);
    offered.remove(kProjectType);
    QSet<QString> readable;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        readable.insert(QString::fromLatin1(type));
    for (const QString& type : rovidiro::CodecReadMimeTypes()) readable.insert(type);
    ASSERT_FALSE(readable.isEmpty());
    for (const QString& type : readable - offered) ADD_FAILURE() << "not offered: " << type.toStdString();
    for (const QString& type : offered - readable)
        ADD_FAILURE() << "offered but not read: " << type.toStdString();
}

TEST(DesktopEntry, OffersProjectsOfATypeTheMimeDatabaseKnowsByNameAndContent) {
    EXPECT_TRUE(EntryValue(QStringLiteral("MimeType")).split(QLatin1Char(';')).contains(kProjectType));
    // The type file read by shared-mime-info's own tool, as a desktop installation does.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty()) GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("mime/packages")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ROVIDIRO_MIME_FILE), dir.filePath("mime/packages/rovidiro.xml")));
    QProcess update;
    update.start(tool, {dir.filePath("mime")});
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
    auto read = [&](const char* name) {
        QFile f(dir.filePath(QStringLiteral("mime/") + QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray glob =
        (kProjectType + QStringLiteral(":*") + QLatin1String(rovidiro::kProjectSuffix)).toUtf8();
    EXPECT_TRUE(read("globs2").contains(glob)) << read("globs2").toStdString();
    EXPECT_TRUE(read("magic").contains(QByteArray(rovidiro::kProjectHeader) + ' '));
}

TEST(DesktopEntry, StartsTheWindowWithEveryChosenFile) {
    EXPECT_EQ(EntryValue(QStringLiteral("Exec")), QStringLiteral("rovidiro %F"));
    EXPECT_EQ(EntryValue(QStringLiteral("GenericName")), QStringLiteral("Image effects workbench"));
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
