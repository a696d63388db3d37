// SIGTERM, SIGINT and SIGHUP end rovidiro-render at once, except while it writes a file: that write
// is finished (or undone, as a failed one is) first, so that a kill never leaves a temporary file
// beside the output.
#pragma once

namespace rovidiro {

// Call first in main, before any thread starts: the threads inherit the blocked signals, which a
// thread of its own then waits for.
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
