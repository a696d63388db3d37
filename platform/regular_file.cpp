/*
 * Opens the path as a raw descriptor, checks its kind with fstat and only then hands it to the
 * QFile, which from that point owns and closes it.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rovidiro {

TOpenOutcome OpenRegularFile(const QString& path, QFile& file) {
    // O_NONBLOCK keeps open from waiting for a writer when the path names a pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT
                   ? TOpenOutcome{TOpenRefusal::Missing, {}}
                   : TOpenOutcome{TOpenRefusal::System, QString::fromLocal8Bit(std::strerror(errno))};
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {S_ISDIR(st.st_mode) ? TOpenRefusal::Folder : TOpenRefusal::NotRegular, {}};
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {TOpenRefusal::System, file.errorString()};
    }
    return {};
}

} // namespace rovidiro
