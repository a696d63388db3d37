// SIGTERM, SIGINT and SIGHUP end rovidiro-render at once, except while it writes a file: that write
// is finished (or undone, as a failed one is) first, so that a kill never leaves a temporary file
// beside the output.
#pragma once

namespace rovidiro {

// Installs the handlers; call first in main.
void EndOnSignalsOutsideWrites();

// While one lives, an ending signal waits for its end.
class FileBeingWritten {
  public:
    FileBeingWritten();
    ~FileBeingWritten();
    FileBeingWritten(const FileBeingWritten&) = delete;
    FileBeingWritten& operator=(const FileBeingWritten&) = delete;
};

} // namespace rovidiro
