/*
 * Turns the result of opening a text file, or a look at a path about to be written, into one
 * translated sentence with the path and the reason; an empty string means no refusal.
 */
#include "app/text_files.h"

#include "platform/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace rovidiro {

namespace {

QString NotRegular(bool folder) {
    return folder ? QCoreApplication::translate("TextFiles", "it is a folder")
                  : QCoreApplication::translate("TextFiles", "it is not a regular file (a device or a pipe)");
}

} // namespace

QString ReadTextFile(const QString& path, qint64 maxBytes, QByteArray& out) {
    const auto fail = [&](const QString& reason) {
        return QCoreApplication::translate("TextFiles", "Cannot read %1: %2")
            .arg(QDir::toNativeSeparators(path), reason);
    };
    QFile file;
    const TOpenOutcome opened = OpenRegularFile(path, file);
    switch (opened.refusal) {
    case TOpenRefusal::None: break;
    case TOpenRefusal::Missing: return fail(QCoreApplication::translate("TextFiles", "it does not exist"));
    case TOpenRefusal::Folder: return fail(NotRegular(true));
    case TOpenRefusal::NotRegular: return fail(NotRegular(false));
    case TOpenRefusal::System: return fail(opened.systemReason);
    }
    // A longer file is cut at `maxBytes` without an error; a caller that must notice asks for one
    // byte more than its limit.
    QByteArray bytes = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    out = std::move(bytes);
    return {};
}

QString TextTargetRefusal(const QString& path) {
    struct stat st = {};
    // stat() follows links, so a link to a folder is refused too; where it fails, as for a new
    // file, nothing is refused here.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return QCoreApplication::translate("TextFiles", "Cannot write %1: %2")
        .arg(QDir::toNativeSeparators(path), NotRegular(S_ISDIR(st.st_mode)));
}

} // namespace rovidiro
