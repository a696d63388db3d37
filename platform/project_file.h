// Project files: the original picture's place and fingerprint, and the stack's steps, in one text file.
//
//   rovidiro-project 1
//   original photos/cat.png
//   sha256 3f0a...e1 (64 hexadecimal digits)
//   seed=81 opacity=60 blend=multiply 3;21;Diffuse;...
//   off 3;8;Sepia;...
//
// The original's path is relative to the project's folder when the picture lies in it or below it,
// absolute otherwise. Each step is a recipe step line (WriteStepLine); "off" before it marks a step
// switched off. Blank lines and lines starting with '#' are skipped, as in recipes.
#pragma once

#include "engine/step_stack.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace rovidiro {

inline constexpr const char* kProjectHeader = "rovidiro-project";
inline constexpr int kProjectVersion = 1;
inline constexpr const char* kProjectSuffix = ".rovidiro";
// As for recipes: a larger file is not a project anyone wrote, and is refused before it is read.
inline constexpr qint64 kMaxProjectBytes = qint64(1) << 20;

struct ProjectFile {
    QString originalPath;      // absolute once read; as the caller has it when written
    QByteArray originalSha256; // 64 lower-case hexadecimal digits
    std::vector<TStackStep> steps;
};

// How the original named by a project was found.
enum class ProjectOriginal {
    Found,   // at its path, with its SHA-256
    Missing, // nothing (or no regular file) at its path: moved or deleted
    Changed, // a file at its path, but another picture (its SHA-256 differs)
};

struct ProjectRead {
    std::optional<ProjectFile> project; // set when the file is a project this program reads
    QString error;                      // otherwise: names the file, and the line when one is at fault
    int newerVersion = 0;               // a project of a later version than kProjectVersion: its number
    QStringList warnings;               // values clamped into range, line by line
    ProjectOriginal original = ProjectOriginal::Found;
    QString originalProblem; // with Missing or Changed: the message that names the original
};

// Reads and checks a project, then looks for its original (see ProjectRead::original). Special files
// (pipes, devices) and files larger than kMaxProjectBytes are refused without being read.
ProjectRead ReadProject(const QString& path);

// The text of a project, with the original's path as given (for the file, see WriteProject), and its
// reading; `error` names the line. Exposed for tests and tools.
QByteArray ProjectText(const QString& originalPath, const QByteArray& sha256,
                       const std::vector<TStackStep>& steps);
ProjectRead ParseProjectText(const QByteArray& text, const QString& projectFolder);

// Writes the project at `path`: the original's path relative to the project's folder when it lies in
// or below it, its SHA-256 (computed from the file when project.originalSha256 is empty). Verified
// and atomic: written beside, checked by reading it back, and only then put in place; on failure the
// message says why and what was at `path` is untouched. Returns "" when done.
QString WriteProject(const QString& path, const ProjectFile& project);

// The SHA-256 of a file's bytes in lower-case hexadecimal, or an empty array with `error` set.
QByteArray Sha256OfFile(const QString& path, QString* error = nullptr);

// Whether the picture at `path` is the original of that fingerprint: Found, Missing or Changed, with
// the message for the last two in `problem`. For a project whose original moved: the file the user
// points at is checked with this before it takes the original's place.
ProjectOriginal CheckOriginal(const QString& path, const QByteArray& sha256, QString* problem = nullptr);

} // namespace rovidiro
