// Reading the small text files a user hands the window (recipes, presets, projects' neighbours)
// and checking where one may be written, by the rules the pictures follow: only regular files.
#pragma once

#include <QByteArray>
#include <QString>

namespace rovidiro {

// At most `maxBytes` of the file at `path` into `out`; "" or "Cannot read PATH: REASON". A FIFO, a
// device or a folder (or a link to one) is refused without being read, so it cannot hold the window.
QString ReadTextFile(const QString& path, qint64 maxBytes, QByteArray& out);

// Why no text file may be written at `path`, or "": a folder, a device or a pipe there would be
// replaced by a regular file, or block the window.
QString TextTargetRefusal(const QString& path);

} // namespace rovidiro
