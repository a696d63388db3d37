// A folder of picture files for a test, a sentinel picture that a refused load must leave alone,
// and the checks of an opened and a refused file.
#pragma once

#include "engine/bitmap24.h"
#include "platform/picture_io.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace rovidiro::test {

class PictureFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        sentinel_.Allocate(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                sentinel_.Pixel(x, y) = {std::uint8_t(10 + x), std::uint8_t(20 + y), 30};
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return file.fileName();
    }

    // The load fails, the message names the file and says `reason`, and `out` keeps its picture.
    void ExpectRefused(const QString& path, const std::string& reason,
                       long long maxPixels = kMaxPicturePixels) {
        Bitmap24 out = sentinel_;
        const PictureError error = LoadPicture(path, out, maxPixels);
        const std::string name = QFileInfo(path).fileName().toStdString();
        ASSERT_TRUE(error) << name << " opened as " << out.Width() << " x " << out.Height();
        const std::string message = error.message.toStdString();
        EXPECT_EQ(message.rfind("Cannot open \"" + name + "\": ", 0), 0u) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << name << ": " << message;
        EXPECT_TRUE(out.SamePixels(sentinel_)) << name << ": the previous picture was touched";
    }

    Bitmap24 ExpectOpens(const QString& path, int width, int height,
                         long long maxPixels = kMaxPicturePixels) {
        Bitmap24 out = sentinel_;
        const PictureError error = LoadPicture(path, out, maxPixels);
        EXPECT_FALSE(error) << error.message.toStdString();
        EXPECT_EQ(out.Width(), width) << path.toStdString();
        EXPECT_EQ(out.Height(), height) << path.toStdString();
        return out;
    }

    QTemporaryDir dir_;
    Bitmap24 sentinel_;
};

} // namespace rovidiro::test
