// The window program's command line: the pictures to open and the options that apply to each of
// their windows, and the windows a launch opens.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace rovidiro {

class TfrmMain;

// Each picture named on one command line opens in a window of its own, up to this many; a file
// manager's "Open with" on a large selection must not bury the desktop under windows.
inline constexpr int kMaxWindowsPerLaunch = 8;

struct WindowOptions {
    QStringList pictures;
    QString screenshot;
    int effect = -1;
    bool split = false;
    // The zoom each window shows its picture at: 0 fits it, else percent; -1 leaves it as opened.
    double zoom = -1;
    bool help = false;
    bool version = false;
    QString error; // a usage error, naming what was wrong
};

// `args` as QCoreApplication::arguments() gives them: the program's name first, Qt's own options
// already taken out. "--" ends the options, so that a picture may be named "--split".
WindowOptions ParseWindowArguments(const QStringList& args);

QString WindowUsage();

// Opens one shown window per picture (the first kMaxWindowsPerLaunch of them), or one empty window
// when none is named; `prepare` sees each window before it opens its picture. The pictures left out
// are named in a message of the first window.
std::vector<std::unique_ptr<TfrmMain>> OpenWindows(const WindowOptions& options,
                                                   const std::function<void(TfrmMain&)>& prepare = {});

} // namespace rovidiro
