// What the window remembers between sessions, in one QSettings object: the values of every effect
// (its write-back text), the thread count, the split view, the window's geometry, the last folders
// and the recent files. Everything read back is checked: effect values go through the clamping of
// the built-in definitions, numbers through their ranges; anything else is ignored.
#include "app/main_window.h"
#include "engine/definitions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>

namespace rovidiro {

namespace {

QString EffectKey(int id) {
    return QStringLiteral("Effects/%1").arg(id);
}

const QString kThreads = QStringLiteral("Threads");
const QString kSplitView = QStringLiteral("SplitView");
const QString kGeometry = QStringLiteral("Geometry");
const QString kRecentFilesKey = QStringLiteral("RecentFiles");
const QString kLastEffect = QStringLiteral("LastEffect");

} // namespace

void TfrmMain::RestoreSettings() {
    QSettings& s = *settings_;
    for (int id = 0; id < kEffectCount; ++id) {
        const QString stored = s.value(EffectKey(id)).toString();
        if (stored.isEmpty()) continue;
        FxCtrls[std::size_t(id)] =
            AdoptDefinitionValues(FxDefinitions[std::size_t(id)], stored.toStdString(), decimalSeparator_);
    }
    bool ok = false;
    const int threads = s.value(kThreads).toInt(&ok);
    if (ok) sbThreads->setValue(std::clamp(threads, sbThreads->minimum(), sbThreads->maximum()));
    const QString split = s.value(kSplitView).toString();
    chkSplit->setChecked(split == QLatin1String("true") || split == QLatin1String("1"));
    restoreGeometry(s.value(kGeometry).toByteArray());
    RebuildRecentMenu();
    const int last = s.value(kLastEffect).toInt(&ok);
    if (ok && last >= 0 && last < kEffectCount) ShowLastEffect(last);
}

void TfrmMain::ShowLastEffect(int id) {
    // Shown with its values as they were left; it runs once a picture is open and a control changes.
    cmbFX->setCurrentIndex(id);
    FxCurrentId = id;
    BuildPanel(pnlCtrls, 0, 0);
    FxPanelId = FxCurrentId;
}

void TfrmMain::RememberLastEffect() {
    if (FxPanelId != kNoPanel) settings_->setValue(kLastEffect, FxPanelId);
}

void TfrmMain::StoreEffectSettings() {
    for (int id = 0; id < kEffectCount; ++id) {
        std::string text = FxCtrls[std::size_t(id)];
        // The panel shown holds newer values than its stored text.
        if (id == FxPanelId)
            text = WriteBackDefinition(text, scheduler_->GfxCurrentValues, decimalSeparator_);
        settings_->setValue(EffectKey(id), QString::fromStdString(text));
    }
    RememberLastEffect();
}

void TfrmMain::StoreWindowSettings() {
    settings_->setValue(kGeometry, saveGeometry());
    settings_->sync();
}

QStringList TfrmMain::RecentFiles() const {
    QStringList out;
    for (const QString& path : settings_->value(kRecentFilesKey).toStringList())
        if (!path.isEmpty() && !out.contains(path) && out.size() < kRecentFiles) out << path;
    return out;
}

void TfrmMain::RememberRecent(const QString& path) {
    QStringList list = RecentFiles();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kRecentFiles) list.removeLast();
    settings_->setValue(kRecentFilesKey, list);
    RebuildRecentMenu();
}

void TfrmMain::RemoveRecent(const QString& path) {
    QStringList list = RecentFiles();
    if (list.removeAll(QFileInfo(path).absoluteFilePath()) == 0) return;
    settings_->setValue(kRecentFilesKey, list);
    RebuildRecentMenu();
}

void TfrmMain::RebuildRecentMenu() {
    recentMenu_->clear();
    const QStringList list = RecentFiles();
    for (const QString& path : list) {
        QAction* a = recentMenu_->addAction(QDir::toNativeSeparators(path));
        connect(a, &QAction::triggered, this, [this, path] { OpenWithConfirmation(path); });
    }
    recentMenu_->setEnabled(!list.isEmpty());
}

QString TfrmMain::SettingsFolder(const char* key) const {
    const QString folder = settings_->value(QLatin1String(key)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void TfrmMain::RememberFolder(const char* key, const QString& file) {
    settings_->setValue(QLatin1String(key), QFileInfo(file).absolutePath());
}

} // namespace rovidiro
