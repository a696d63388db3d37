// The context menu's choice of the display's colour profile: the system's (the X11 display's
// profile, sRGB when it has none) or a profile file, remembered in the settings. A file that cannot
// serve is refused with a message and the previous choice stays.
#pragma once

#include <QByteArray>
#include <QMenu>

#include <functional>

class QAction;
class QSettings;

namespace rovidiro {

class DisplayProfileMenu : public QMenu {
    Q_OBJECT
  public:
    DisplayProfileMenu(QSettings& settings, QWidget* parent);

    // The display's profile in use (empty: sRGB), and the file it came from ("" for the system's).
    const QByteArray& Profile() const { return profile_; }
    const QString& ProfileFile() const { return file_; }

    // Uses the system's profile, read again from the display.
    void ChooseSystem();
    // Uses the profile in `path`; false, with a message, when it cannot serve.
    bool ChooseFile(const QString& path);

    // Seams: how a profile file is asked for ("" when cancelled) and how a message is shown.
    std::function<QString()> AskProfileFile;
    std::function<void(const QString& text)> ShowMessage;

  signals:
    void ProfileChanged();

  private:
    void Use(const QByteArray& profile, const QString& file);
    void UpdateEntries();

    QSettings& settings_;
    QAction* system_;
    QAction* fileEntry_;
    QByteArray profile_;
    QString file_;
};

} // namespace rovidiro
