/*
 * Keeps presets as text files, one folder per effect under the root, with the percent-encoded
 * preset name as the file name. PathOf leads from a name to its file and List from the files back
 * to names; the other operations build on these two. Saving goes through WriteTextFile, which
 * replaces the target as a whole and then reads it back. Saving, renaming and removing return an
 * empty string on success and otherwise a message for the user, while Read puts its message into
 * the result's Error.
 */
#include "app/preset_store.h"
#include "app/text_files.h"

#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/recipe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rovidiro {

namespace {

constexpr const char* kPresetSuffix = ".preset";
constexpr int kMaxNameLength = PresetStore::kMaxNameLength;

// File names hold the name with every character that a file system could read otherwise encoded.
QString EncodeName(const QString& name) {
    // Letters, digits and "-._~" are left alone by Qt, and the characters listed here stay
    // readable as well. "50% a/b" becomes "50%25 a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(name, " ()[]{}!,;'&+"));
}

QString DecodeName(const QString& file) {
    // Cuts off the 7 characters of the suffix before decoding, so the name must end in it, as the
    // filter in List ensures: "a%2Fb.preset" gives "a/b".
    return QUrl::fromPercentEncoding(file.left(file.size() - int(qstrlen(kPresetSuffix))).toUtf8());
}

// Returns an empty string for a usable name. The encoded name is plain ASCII, so its characters
// count as bytes: 28 euro signs encode to 252, which with the 7 of the suffix makes 259 and is
// refused.
QString CheckName(const QString& name) {
    if (name.trimmed().isEmpty()) return QCoreApplication::translate("PresetStore", "A preset needs a name.");
    // A file name has at most 255 bytes, and an encoded character takes up to 9.
    if (name.size() > kMaxNameLength ||
        EncodeName(name.trimmed()).size() + qsizetype(qstrlen(kPresetSuffix)) > 255)
        return QCoreApplication::translate(
                   "PresetStore",
                   "The preset name is too long: at most %1 characters, fewer outside plain ASCII.")
            .arg(kMaxNameLength);
    return {};
}

} // namespace

// QSaveFile writes to a temporary file and puts it in the target's place on commit, so a failure
// before that leaves an existing file with its old contents.
QString WriteTextFile(const QString& path, const QByteArray& bytes) {
    if (const QString refusal = TextTargetRefusal(path); !refusal.isEmpty()) return refusal;
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk, a file size limit) shows here: Qt 6.4's buffered
    // QSaveFile commits a truncated file when its final flush falls short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QCoreApplication::translate("PresetStore", "Cannot write %1: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    // A successful call does not reset errno, so a value left by earlier code could otherwise be
    // reported as the reason below.
    errno = 0;
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
        // The system's reason names a full disk or a size limit; Qt's says only "Unknown error".
        const QString reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        // Discards the temporary file; the target is not touched.
        file.cancelWriting();
        return QCoreApplication::translate("PresetStore", "Cannot write %1: %2")
            .arg(QDir::toNativeSeparators(path), reason);
    }
    if (!file.commit())
        return QCoreApplication::translate("PresetStore", "Cannot write %1: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    // Compares what is on disk with what was meant, even though commit reported success. By now
    // the old contents are already replaced.
    QFile back(path);
    if (!back.open(QIODevice::ReadOnly) || back.readAll() != bytes)
        return QCoreApplication::translate("PresetStore", "Cannot write %1: it does not read back as written")
            .arg(QDir::toNativeSeparators(path));
    return {};
}

// Qt derives this location from the organization and application names, so they must be set before
// the call.
QString PresetStore::DefaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/presets");
}

// Shortens only the base, one character at a time from its end, until base and suffix together
// pass CheckName; the suffix stays whole. Trimming in each round keeps a space from being left
// before the suffix. When no base fits, the suffix alone is returned.
QString PresetStore::FittingName(const QString& name, const QString& suffix) {
    QString base = name.trimmed();
    while (!base.isEmpty() && !CheckName(base + suffix).isEmpty())
        base = base.left(base.size() - 1).trimmed();
    return base + suffix;
}

// The id is used directly as an index into the catalogue and must be in its range. The folder
// carries the effect's DefinitionName, so changing that text would part the effect from the
// presets already saved.
QString PresetStore::FolderOf(int effectId) const {
    return root_ + '/' +
           EncodeName(QString::fromUtf8(EffectCatalogue()[std::size_t(effectId)].DefinitionName));
}

QString PresetStore::PathOf(int effectId, const QString& name) const {
    // A file put there by hand may spell its name otherwise than we encode it ("%FF", "a%2fb"): the
    // file listed under the name is the one meant.
    for (const PresetEntry& e : List(effectId))
        if (e.Name == name) return e.Path;
    // No listed file has this name, so this is where a new one would go; the path need not exist.
    return FolderOf(effectId) + '/' + EncodeName(name.trimmed()) + QString::fromLatin1(kPresetSuffix);
}

std::vector<PresetEntry> PresetStore::List(int effectId) const {
    std::vector<PresetEntry> out;
    const QDir folder(FolderOf(effectId));
    // Hidden files are included because a preset name may begin with a dot, which makes its file
    // hidden on Unix. A folder that does not exist yet gives an empty list.
    const QStringList files = folder.entryList({QStringLiteral("*") + QString::fromLatin1(kPresetSuffix)},
                                               QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& file : files) out.push_back({DecodeName(file), folder.filePath(file)});
    // The folder listing is ordered by encoded file name; users expect the order of the decoded
    // names in their own language.
    std::sort(out.begin(), out.end(), [](const PresetEntry& a, const PresetEntry& b) {
        return QString::localeAwareCompare(a.Name, b.Name) < 0;
    });
    return out;
}

bool PresetStore::Exists(int effectId, const QString& name) const {
    return QFileInfo::exists(PathOf(effectId, name));
}

// Checks the name before anything on disk is touched. A preset that already has this name is
// replaced without a question, so a caller that wants to ask must call Exists first.
QString PresetStore::Save(int effectId, const QString& name, const std::string& definition) const {
    if (const QString bad = CheckName(name); !bad.isEmpty()) return bad;
    if (!QDir().mkpath(FolderOf(effectId)))
        return QCoreApplication::translate("PresetStore", "Cannot create the preset folder %1")
            .arg(QDir::toNativeSeparators(FolderOf(effectId)));
    const std::string text = WritePresetText(name.trimmed().toStdString(), definition);
    return WriteTextFile(PathOf(effectId, name), QByteArray::fromStdString(text));
}

// Writes a new file and removes the old one instead of renaming it, because the name is also
// written into the preset's text and has to change there too.
QString PresetStore::Rename(int effectId, const QString& name, const QString& newName) const {
    if (const QString bad = CheckName(newName); !bad.isEmpty()) return bad;
    // Without this, Exists would find the preset itself and report its own name as taken.
    if (newName.trimmed() == name.trimmed()) return {};
    if (Exists(effectId, newName))
        return QCoreApplication::translate("PresetStore", "There is a preset named \"%1\" already.")
            .arg(newName.trimmed());
    QByteArray bytes;
    if (const QString error = ReadTextFile(PathOf(effectId, name), qint64(kMaxPresetBytes) + 1, bytes);
        !error.isEmpty())
        return error;
    const TPresetText preset = ParsePresetText(bytes.toStdString());
    if (!preset.Error.empty())
        return QCoreApplication::translate("PresetStore", "The preset \"%1\" cannot be read: %2")
            .arg(name, QString::fromStdString(preset.Error));
    // The new file is complete before the old one goes, so a failure loses nothing.
    if (const QString error = Save(effectId, newName, preset.Definition); !error.isEmpty()) return error;
    if (!QFile::remove(PathOf(effectId, name)))
        return QCoreApplication::translate("PresetStore",
                                           "The preset was copied to \"%1\" but \"%2\" could not be removed.")
            .arg(newName, name);
    return {};
}

// QFile::remove also fails for a file that is not there, so deleting a preset that is already gone
// gives the message.
QString PresetStore::Remove(int effectId, const QString& name) const {
    if (!QFile::remove(PathOf(effectId, name)))
        return QCoreApplication::translate("PresetStore", "Cannot delete the preset \"%1\".").arg(name);
    return {};
}

int PresetStore::RemoveLeftovers(std::chrono::seconds age) const {
    // QSaveFile writes "NAME.preset" as "NAME.preset.XXXXXX" and renames it when complete.
    static const QRegularExpression kLeftover(QStringLiteral("\\.preset\\.[A-Za-z0-9]{6}$"));
    // Younger files stay, since another running instance may still be writing one of them.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-age.count());
    int removed = 0;
    // Looks only in the folders directly under the root. The removal comes last in the condition,
    // so it runs only for a file that matches and is old enough, and one that cannot be removed is
    // not counted.
    for (const QFileInfo& folder : QDir(root_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& f : QDir(folder.filePath()).entryInfoList(QDir::Files | QDir::Hidden))
            if (kLeftover.match(f.fileName()).hasMatch() && f.lastModified() < before &&
                QFile::remove(f.filePath()))
                ++removed;
    return removed;
}

// Takes a path instead of a name, so the file need not be in the store. It must be readable, parse
// as a preset, hold a valid definition and belong to the given effect; the first check that fails
// sets Error and leaves name and values at their defaults.
LoadedPreset PresetStore::Read(const QString& path, int effectId) {
    LoadedPreset out;
    const QString shown = QDir::toNativeSeparators(path);
    QByteArray bytes;
    if (const QString error = ReadTextFile(path, qint64(kMaxPresetBytes) + 1, bytes); !error.isEmpty()) {
        out.Error = error;
        return out;
    }
    const TPresetText preset =
        ParsePresetText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!preset.Error.empty()) {
        out.Error = QStringLiteral("%1 is not a preset: %2").arg(shown, QString::fromStdString(preset.Error));
        return out;
    }
    const TCheckedDefinition checked = CheckDefinition(preset.Definition);
    if (!checked.Ok) {
        out.Error =
            QStringLiteral("%1 is not a preset: %2").arg(shown, QString::fromStdString(checked.Error));
        return out;
    }
    if (checked.Values.GfxId != effectId) {
        const auto& catalogue = EffectCatalogue();
        out.Error = QStringLiteral("%1 is a preset of %2, not of %3.")
                        .arg(shown, QString::fromUtf8(catalogue[std::size_t(checked.Values.GfxId)].ListText),
                             QString::fromUtf8(catalogue[std::size_t(effectId)].ListText));
        return out;
    }
    out.Name = QString::fromStdString(preset.Name);
    // A preset without a name in its text is called after its file, less the last extension:
    // "a.b.preset" gives "a.b".
    if (out.Name.isEmpty()) out.Name = QFileInfo(path).completeBaseName();
    out.Values = checked.Values;
    // Warnings do not stop the loading; they are handed on beside the values.
    for (const std::string& w : checked.Warnings) out.Warnings << QString::fromStdString(w);
    return out;
}

} // namespace rovidiro
