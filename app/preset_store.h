// Presets: one text file per named set of an effect's values, under the user's data folder in
// presets/<definition name>/, and the checked reading of any preset file (the store's or an
// imported one) by the same rules as a definition given to rovidiro-render.
#pragma once

#include "engine/gfx_types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string>
#include <vector>

namespace rovidiro {

// The app's one way to write a small text file: written in full, committed in place of any old file
// and read back; returns "" or a message naming the file. What was at the path stays on failure.
QString WriteTextFile(const QString& path, const QByteArray& bytes);

struct PresetEntry {
    QString Name;
    QString Path;
};

// A preset file read and checked: its name, the effect's values clamped into the built-in ranges,
// and the warnings of every clamp.
struct LoadedPreset {
    QString Error; // empty when the preset can be used
    QString Name;
    TGfxValues Values;
    QStringList Warnings;
};

class PresetStore {
  public:
    static constexpr int kMaxNameLength = 120;
    // `name` cut as little as it must be for `name + suffix` to be a name the store takes.
    static QString FittingName(const QString& name, const QString& suffix = QString());

    // QStandardPaths::AppDataLocation/presets.
    static QString DefaultRoot();
    explicit PresetStore(QString root = DefaultRoot()) : root_(std::move(root)) {}

    const QString& Root() const { return root_; }
    void SetRoot(const QString& root) { root_ = root; }
    QString FolderOf(int effectId) const;

    // The effect's presets by name.
    std::vector<PresetEntry> List(int effectId) const;
    bool Exists(int effectId, const QString& name) const;
    // Each returns "" or the message of what went wrong; a name already taken is replaced on Save
    // and refused on Rename.
    QString Save(int effectId, const QString& name, const std::string& definition) const;
    QString Rename(int effectId, const QString& name, const QString& newName) const;
    QString Remove(int effectId, const QString& name) const;

    // Removes what a save killed before its end left in the preset folders: the temporary files
    // written beside a preset before it replaces the old one. Only those older than `age`, since
    // another window may be saving now. Returns how many were removed.
    int RemoveLeftovers(std::chrono::seconds age = std::chrono::minutes(10)) const;

    // Reads any preset file for effectId: unreadable, oversized, binary, malformed or another effect's
    // files are refused; values outside the built-in ranges are clamped with a warning.
    static LoadedPreset Read(const QString& path, int effectId);

  private:
    QString PathOf(int effectId, const QString& name) const;
    QString root_;
};

} // namespace rovidiro
