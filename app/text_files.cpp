#include "app/text_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rovidiro {

namespace {

QString NotRegular(const struct stat& st) {
    return S_ISDIR(st.st_mode)
               ? QCoreApplication::translate("TextFiles", "it is a folder")
               : QCoreApplication::translate("TextFiles", "it is not a regular file (a device or a pipe)");
}

} // namespace

QString ReadTextFile(const QString& path, qint64 maxBytes, QByteArray& out) {
    const auto fail = [&](const QString& reason) {
        return QCoreApplication::translate("TextFiles", "Cannot read %1: %2")
            .arg(QDir::toNativeSeparators(path), reason);
    };
    // Non-blocking, so that opening a FIFO with no writer returns at once; the kind is asked of what
    // was opened, not of the name, which could be replaced in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENOENT ? QCoreApplication::translate("TextFiles", "it does not exist")
                                    : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(NotRegular(st));
    }
    QByteArray bytes(qsizetype(maxBytes), Qt::Uninitialized);
    qint64 got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(maxBytes - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return fail(reason);
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(qsizetype(got));
    out = std::move(bytes);
    return {};
}

QString TextTargetRefusal(const QString& path) {
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return QCoreApplication::translate("TextFiles", "Cannot write %1: %2")
        .arg(QDir::toNativeSeparators(path), NotRegular(st));
}

} // namespace rovidiro
