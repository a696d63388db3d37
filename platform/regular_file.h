// Opening a file only when it is a regular one, without waiting: the kind is asked of what was
// opened, so a name replaced by a pipe after a check cannot hold the program.
#pragma once

#include <QFile>
#include <QString>

namespace rovidiro {

enum class TOpenRefusal { None, Missing, Folder, NotRegular, System };

struct TOpenOutcome {
    TOpenRefusal refusal = TOpenRefusal::None;
    QString systemReason; // the system's words, for TOpenRefusal::System
};

// Opens `path` into `file` for reading; on a refusal `file` stays closed.
TOpenOutcome OpenRegularFile(const QString& path, QFile& file);

} // namespace rovidiro
