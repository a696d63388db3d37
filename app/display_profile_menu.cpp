/*
 * Keeps the display profile in use as its bytes together with the file they came from, where an
 * empty file name stands for the system's profile. Both choices write the setting and then go
 * through Use, which replaces the pair, refreshes the entries and signals only when the bytes
 * differ. The constructor restores the stored choice the same way, but nobody can be connected to
 * ProfileChanged yet, so the owner has to read Profile() once after making the menu.
 */
#include "app/display_profile_menu.h"

#include "platform/display_color.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

namespace rovidiro {

namespace {

const QString kDisplayProfileKey = QStringLiteral("View/DisplayProfile");
// Where Debian's packages put their profiles, as the first place to look.
const QString kProfileFolder = QStringLiteral("/usr/share/color/icc");

QString Described(const QByteArray& profile, const QString& fallback) {
    const QString description = ProfileDescription(profile);
    return description.isEmpty() ? fallback : description;
}

} // namespace

DisplayProfileMenu::DisplayProfileMenu(QSettings& settings, QWidget* parent)
    : QMenu(tr("Display colour profile"), parent), settings_(settings) {
    system_ = addAction(QString());
    system_->setCheckable(true);
    // A click on a checkable entry toggles it, so clicking the ticked one clears it; ChooseSystem
    // ends in UpdateEntries, which ticks it again.
    connect(system_, &QAction::triggered, this, [this] { ChooseSystem(); });
    fileEntry_ = addAction(QString());
    fileEntry_->setCheckable(true);
    // The file in use stays in use: choosing it again changes nothing.
    connect(fileEntry_, &QAction::triggered, this, [this] { fileEntry_->setChecked(true); });
    addSeparator();
    QAction* choose = addAction(tr("Choose profile file\u2026"));
    connect(choose, &QAction::triggered, this, [this] {
        // The member is looked up at the click, so it may be assigned further down and replaced
        // later by the owner.
        const QString path = AskProfileFile();
        if (!path.isEmpty()) ChooseFile(path);
    });
    AskProfileFile = [this] {
        // The dialog starts beside the file in use, else in the system's profile folder if that
        // exists, else wherever Qt chooses.
        const QString folder = !file_.isEmpty()
                                   ? QFileInfo(file_).absolutePath()
                                   : (QDir(kProfileFolder).exists() ? kProfileFolder : QString());
        return QFileDialog::getOpenFileName(parentWidget(), tr("Display colour profile"), folder,
                                            tr("ICC profiles (*.icc *.icm *.ICC *.ICM);;All files (*)"));
    };

    const QString stored = settings_.value(kDisplayProfileKey).toString();
    QByteArray profile;
    const QString problem = stored.isEmpty() ? QString() : ReadDisplayProfileFile(stored, profile);
    // Both tests are needed: with nothing stored no file was read, so problem is empty although
    // profile holds nothing.
    if (stored.isEmpty() || !problem.isEmpty()) {
        Use(SystemDisplayProfile(), QString());
    } else {
        Use(profile, stored);
    }
    if (!problem.isEmpty()) {
        // Said once the window is up; the setting stays, for when the file is back.
        const QString text =
            tr("Cannot use \"%1\" as the display profile: %2. The system's profile is used instead.")
                .arg(QDir::toNativeSeparators(stored), problem);
        // ShowMessage cannot be set before the constructor returns; the zero timer waits for the
        // event loop, and is dropped if the menu is destroyed first.
        QTimer::singleShot(0, this, [this, text] {
            if (ShowMessage) ShowMessage(text);
        });
    }
}

void DisplayProfileMenu::ChooseSystem() {
    // An empty value reads back as the system's profile at the next start.
    settings_.setValue(kDisplayProfileKey, QString());
    Use(SystemDisplayProfile(), QString());
}

bool DisplayProfileMenu::ChooseFile(const QString& path) {
    QByteArray profile;
    // Reads into a local, so a refused file leaves the profile in use and the setting untouched.
    if (const QString problem = ReadDisplayProfileFile(path, profile); !problem.isEmpty()) {
        if (ShowMessage)
            ShowMessage(
                tr("Cannot use \"%1\" as the display profile: %2. The display profile stays as it was.")
                    .arg(QFileInfo(path).fileName(), problem));
        UpdateEntries();
        return false;
    }
    // An absolute path still finds the file when the program is next started from another folder.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    settings_.setValue(kDisplayProfileKey, absolute);
    Use(profile, absolute);
    return true;
}

void DisplayProfileMenu::Use(const QByteArray& profile, const QString& file) {
    // Compared before profile_ is overwritten. Two files with the same bytes change the entry's
    // text but send no signal.
    const bool changed = profile != profile_;
    profile_ = profile;
    file_ = file;
    UpdateEntries();
    if (changed) emit ProfileChanged();
}

void DisplayProfileMenu::UpdateEntries() {
    // Without a file, profile_ is the system's already; otherwise the display is asked again, only
    // to name its profile in the entry. An empty result is shown as sRGB.
    const QByteArray system = file_.isEmpty() ? profile_ : SystemDisplayProfile();
    system_->setText(tr("System profile (%1)")
                         .arg(system.isEmpty() ? tr("sRGB") : Described(system, tr("the display's"))));
    system_->setChecked(file_.isEmpty());
    fileEntry_->setVisible(!file_.isEmpty());
    fileEntry_->setChecked(!file_.isEmpty());
    if (!file_.isEmpty())
        fileEntry_->setText(
            tr("%1 (%2)").arg(Described(profile_, tr("Profile")), QFileInfo(file_).fileName()));
}

} // namespace rovidiro
