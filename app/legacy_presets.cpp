/*
 * Moves old preset files into the new folder tree one by one, keeping their subfolders, then
 * clears the emptied folders and words a note for the user. The order matters: folders can go only
 * after their files, and the note file is written last, into an old folder that still exists
 * because a kept file holds it.
 */
#include "app/legacy_presets.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace rovidiro {

namespace {

constexpr const char* kLegacyFolder = "QRT multi rovidiro du Demo";
constexpr const char* kNoteFile = "PRESETS-MOVED.txt";

// Removes the folders under `root` (and `root` itself) that the move left empty, deepest first.
void RemoveEmptyFolders(const QString& root) {
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The list is complete before anything is removed, so the iterator never walks a tree that is
    // being taken apart.
    QStringList folders;
    while (it.hasNext()) folders << it.next();
    // A folder's path is longer than its parent's, so sorting by length puts "a/b/c" before "a/b"
    // and "a".
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // rmdir removes only empty folders, so those with kept files stay without a test.
    for (const QString& folder : folders) QDir().rmdir(folder);
    QDir().rmdir(root);
}

} // namespace

QString LegacyPresetRoot() {
    // The generic data location does not depend on the application's name, so the old path stays
    // the same under the new one.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QLatin1String(kLegacyFolder) + QStringLiteral("/presets");
}

QString MoveLegacyPresets(const QString& oldRoot, const QString& newRoot) {
    const QDir old(oldRoot);
    if (!old.exists() || old.exists(QLatin1String(kNoteFile))) return {};
    int moved = 0;
    QStringList kept;
    // Hidden files are moved too; one left behind would keep its folder from being removed.
    QDirIterator it(oldRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = old.relativeFilePath(source);
        const QString target = newRoot + QLatin1Char('/') + relative;
        // A preset saved under the new folder already is the newer one.
        if (QFileInfo::exists(target) || !QDir().mkpath(QFileInfo(target).path()) ||
            !QFile::rename(source, target)) {
            // Files whose folder could not be made or whose move failed are also listed here, and
            // the loop goes on.
            kept << relative;
            continue;
        }
        ++moved;
    }
    RemoveEmptyFolders(oldRoot);
    QString note = QCoreApplication::translate("LegacyPresets", "Moved %1 preset file(s) from %2 to %3.")
                       .arg(moved)
                       .arg(QDir::toNativeSeparators(oldRoot), QDir::toNativeSeparators(newRoot));
    if (!kept.isEmpty()) {
        note +=
            QLatin1Char(' ') +
            QCoreApplication::translate(
                "LegacyPresets", "Kept in the old folder, as the new one has files of the same names: %1.")
                .arg(kept.join(QStringLiteral(", ")));
        // Written only when files stayed behind.
        QSaveFile file(old.filePath(QLatin1String(kNoteFile)));
        if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            file.write(note.toUtf8() + '\n');
            file.commit();
        }
    }
    return note;
}

} // namespace rovidiro
