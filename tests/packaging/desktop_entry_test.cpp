// The menu entry offers Rovidiro for exactly the picture types it opens: every type Qt's readers and
// our codecs take here (a file manager would otherwise hide "Open with Rovidiro" for them), and none it
// cannot open (a file manager would otherwise offer a program that only shows an error).
#include "platform/picture_codec.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QSet>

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

TEST(DesktopEntry, OffersExactlyThePictureTypesQtReadsHere) {
    QSet<QString> offered;
    for (const QString& type :
         EntryValue(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        offered.insert(type);
    QSet<QString> readable;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        readable.insert(QString::fromLatin1(type));
    for (const QString& type : rovidiro::CodecReadMimeTypes()) readable.insert(type);
    ASSERT_FALSE(readable.isEmpty());
    for (const QString& type : readable - offered) ADD_FAILURE() << "not offered: " << type.toStdString();
    for (const QString& type : offered - readable)
        ADD_FAILURE() << "offered but not read: " << type.toStdString();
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
