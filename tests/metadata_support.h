// Pictures tagged by tools that are not ours, and their metadata read back by exiftool: a camera-like
// JPEG made by cjpeg, with Debian's Adobe RGB (1998) profile and EXIF, XMP and IPTC written by
// exiftool, so that what our writer keeps is judged by an independent reader.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace rovidiro::test {

inline const QString kAdobeRgbProfile = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");

inline std::string Shell(const QString& s) {
    return "'" + s.toStdString() + "'";
}

inline bool RunQuietly(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

inline QByteArray Output(const std::string& command) {
    QByteArray out;
    if (FILE* pipe = ::popen((command + " 2> /dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, qsizetype(n));
        ::pclose(pipe);
    }
    return out;
}

// Why the metadata tests cannot run here, or "".
inline std::string MetadataToolsMissing() {
    if (!RunQuietly("exiftool -ver"))
        return "exiftool is missing (scripts/install-deps installs libimage-exiftool-perl)";
    if (!RunQuietly("cjpeg -version < /dev/null")) return "cjpeg is missing (libjpeg-turbo-progs)";
    if (!QFile::exists(kAdobeRgbProfile)) return "the Adobe RGB profile of colord-data is missing";
    return "";
}

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A w x h picture in which no two pixels are alike, so that any turn or mirror shows, as a JPEG
// from cjpeg (its own encoder: nothing of ours made it).
inline bool MakePlainJpeg(const QString& path, int w, int h) {
    const QString ppm = path + QStringLiteral(".ppm");
    QFile f(ppm);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray data = QStringLiteral("P6 %1 %2 255\n").arg(w).arg(h).toLatin1();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char rgb[] = {char(x * 255 / w), char(y * 255 / h), char((x * 7 + y * 13) % 256)};
            data.append(rgb, 3);
        }
    f.write(data);
    f.close();
    const bool ok = RunQuietly("cjpeg -quality 95 -outfile " + Shell(path) + " " + Shell(ppm));
    QFile::remove(ppm);
    return ok;
}

// What a camera writes, the way exiftool writes it: date, make and model, lens, copyright, caption
// (EXIF, XMP and IPTC), GPS (EXIF and XMP), a thumbnail, and the profile. Orientation as given.
inline bool TagLikeACamera(const QString& path, int orientation) {
    const QString thumb = path + QStringLiteral(".thumb.jpg");
    if (!MakePlainJpeg(thumb, 16, 12)) return false;
    const bool ok = RunQuietly(
        "exiftool -q -q -overwrite_original '-icc_profile<=" + kAdobeRgbProfile.toStdString() +
        "' '-ThumbnailImage<=" + thumb.toStdString() +
        "' -ExifIFD:DateTimeOriginal='2024:05:06 07:08:09' -IFD0:Make=Canon '-IFD0:Model=EOS 5D'"
        " '-ExifIFD:LensModel=EF 50mm f/1.8' '-IFD0:Copyright=Jane Doe' '-IFD0:ImageDescription=A caption'"
        " '-XMP-dc:Description=A caption' '-IPTC:Caption-Abstract=A caption' -GPS:GPSLatitude=47.5"
        " -GPS:GPSLatitudeRef=N -GPS:GPSLongitude=19.05 -GPS:GPSLongitudeRef=E -XMP-exif:GPSLatitude=47.5N"
        " -XMP-exif:GPSLongitude=19.05E -IFD0:Orientation#=" +
        std::to_string(orientation) + " " + Shell(path));
    QFile::remove(thumb);
    return ok;
}

inline bool MakeCameraJpeg(const QString& path, int w, int h, int orientation = 1) {
    return MakePlainJpeg(path, w, h) && TagLikeACamera(path, orientation);
}

// The same picture in the format of the name's extension: a JPEG from cjpeg turned into another
// format by Qt's own writer, then tagged by exiftool. `untagged` gets the same file untagged.
inline bool MakeCameraPicture(const QString& path, const QString& untagged, int w, int h) {
    const QString jpeg = path + QStringLiteral(".src.jpg");
    if (!MakePlainJpeg(jpeg, w, h)) return false;
    const bool converted = path.endsWith(QLatin1String(".jpg")) ? QFile::copy(jpeg, path)
                                                                : QImage(jpeg).save(path, nullptr, 100);
    QFile::remove(jpeg);
    return converted && QFile::copy(path, untagged) && TagLikeACamera(path, 1);
}

// Every tag exiftool reads, as "Group:Tag" -> its value in numbers (-n), as text.
inline std::map<std::string, std::string> Tags(const QString& path) {
    const QJsonArray files = QJsonDocument::fromJson(Output("exiftool -j -a -G1 -n " + Shell(path))).array();
    std::map<std::string, std::string> tags;
    if (files.isEmpty()) return tags;
    const QJsonObject all = files.first().toObject();
    for (auto it = all.begin(); it != all.end(); ++it)
        tags[it.key().toStdString()] = it.value().toVariant().toString().toStdString();
    return tags;
}

inline QByteArray ProfileOf(const QString& path) {
    return Output("exiftool -icc_profile -b " + Shell(path));
}

// The camera's tags that a kept picture carries, read back in any of our output formats.
inline const std::map<std::string, std::string>& CameraTags() {
    static const std::map<std::string, std::string> tags = {
        {"IFD0:Make", "Canon"},
        {"IFD0:Model", "EOS 5D"},
        {"ExifIFD:LensModel", "EF 50mm f/1.8"},
        {"ExifIFD:DateTimeOriginal", "2024:05:06 07:08:09"},
        {"IFD0:Copyright", "Jane Doe"},
        {"IFD0:ImageDescription", "A caption"},
        {"XMP-dc:Description", "A caption"},
    };
    return tags;
}

inline const std::map<std::string, std::string>& LocationTags() {
    static const std::map<std::string, std::string> tags = {
        {"GPS:GPSLatitude", "47.5"},
        {"GPS:GPSLongitude", "19.05"},
        {"XMP-exif:GPSLatitude", "47.5"},
        {"XMP-exif:GPSLongitude", "19.05"},
    };
    return tags;
}

} // namespace rovidiro::test
