/*
 * Turns a project into line-based text and back, and ties it to its original picture by a SHA-256
 * fingerprint. Reading goes from the file's bytes through ParseProjectText, which judges the text
 * alone, to CheckOriginal, which hashes the picture that the text names. Writing settles the
 * fingerprint first, then builds the text, saves it through QSaveFile and compares the result with
 * what was meant. Failures travel as message strings in which empty means success, so each caller
 * tests for emptiness and adds its own context. Paths are stored relative to the project's folder
 * where possible and made absolute again on reading, so both directions must use the same folder.
 */
#include "platform/project_file.h"

#include "engine/definitions.h"
#include "engine/recipe.h"
#include "platform/regular_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace rovidiro {

namespace {

constexpr std::string_view kOriginalKey = "original";
constexpr std::string_view kShaKey = "sha256";
constexpr std::string_view kOffWord = "off";

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A line with no blank is its own first word, because npos as a length takes the whole view. A
// leading blank would give an empty word, so callers pass lines already trimmed.
std::string_view FirstWord(std::string_view line) {
    return line.substr(0, line.find_first_of(" \t"));
}

// Both letter cases pass here; ParseProjectText and ProjectText lower them afterwards.
bool IsSha256(std::string_view hex) {
    if (hex.size() != 64) return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// What a file at `path` is, when it is not a regular file that can be read; "" otherwise.
QString NotAFile(const QFileInfo& info) {
    // Existence has to be tested first: isDir and isFile are both false for a missing path, which
    // would otherwise be reported as a device or a pipe.
    if (!info.exists()) return QStringLiteral("there is no file at that place");
    if (info.isDir()) return QStringLiteral("it is a folder");
    if (!info.isFile()) return QStringLiteral("it is not a regular file (a device or a pipe)");
    return {};
}

// The header line: "" when it names this format at a version we read, else the reason; `newer` is
// set to a later version.
std::string CheckHeader(std::string_view line, int& newer) {
    const std::string_view name = FirstWord(line);
    const std::string_view written = Trim(line.substr(name.size()));
    // A line with another name is refused before its version counts, so a foreign header with a
    // high number is not mistaken for a newer project.
    const THeaderVersion version = ReadHeaderVersion(written, kProjectVersion);
    if (name != kProjectHeader || version == THeaderVersion::NotOurs)
        return std::string("not a project: it must begin with \"") + kProjectHeader + " " +
               std::to_string(kProjectVersion) + "\"";
    if (version == THeaderVersion::Newer) {
        // The number when it is a whole one that fits, else just "later than ours".
        newer = ParseInt(written).value_or(kProjectVersion + 1);
        return "project version " + std::string(written) + " is newer than this program reads (up to " +
               std::to_string(kProjectVersion) + "); open it with a newer Rovidiro";
    }
    return "";
}

// Opens a regular file for reading; "" when open, else the reason.
QString OpenProjectFile(const QString& path, QFile& file) {
    const TOpenOutcome opened = OpenRegularFile(path, file);
    switch (opened.refusal) {
    case TOpenRefusal::None: return {};
    case TOpenRefusal::Missing: return QString::fromLocal8Bit(std::strerror(ENOENT));
    case TOpenRefusal::Folder: return QStringLiteral("it is a folder");
    case TOpenRefusal::NotRegular: return QStringLiteral("it is not a regular file (a device or a pipe)");
    case TOpenRefusal::System: break;
    }
    // Reached for System, the one refusal that breaks out of the switch; its wording comes from
    // the operating system.
    return opened.systemReason;
}

// Gives the path to store. For a project in /home/u/p, /home/u/p/photos/cat.png becomes
// photos/cat.png, while /home/u/cat.png would be ../cat.png and so stays absolute.
QString PathForProject(const QString& original, const QString& projectFolder) {
    const QString absolute = QDir::cleanPath(QFileInfo(original).absoluteFilePath());
    const QString relative = QDir(projectFolder).relativeFilePath(absolute);
    // relativeFilePath can return an absolute path, for instance across Windows drives, hence that
    // test. The slash in "../" matters: a name such as "..cat.png" lies inside the folder and must
    // stay relative.
    const bool inside = !relative.isEmpty() && !QDir::isAbsolutePath(relative) && relative != ".." &&
                        !relative.startsWith(QStringLiteral("../"));
    return inside ? relative : absolute;
}

QString WriteFailure(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot save the project %1: %2").arg(Native(path), reason);
}

} // namespace

// An empty array can stand for failure because a digest is 64 characters long even for an empty
// file. The path is judged twice, by NotAFile and again on opening, since it may change in
// between.
QByteArray Sha256OfFile(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (const QString why = NotAFile(info); !why.isEmpty()) {
        if (error) *error = why;
        return {};
    }
    QFile file;
    if (const QString why = OpenProjectFile(path, file); !why.isEmpty()) {
        if (error) *error = why;
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The file's own error state is checked as well, so that a read cut short does not pass for
    // the digest of the whole file.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return {};
    }
    return hash.result().toHex();
}

ProjectOriginal CheckOriginal(const QString& path, const QByteArray& sha256, QString* problem) {
    QString why;
    const QByteArray actual = Sha256OfFile(path, &why);
    // The caller may pass no place for the message; the verdict is returned all the same.
    const auto say = [&](const QString& text) {
        if (problem) *problem = text;
    };
    if (actual.isEmpty()) {
        say(QStringLiteral("The original picture %1 cannot be read: %2. It may have been moved or deleted.")
                .arg(Native(path), why));
        return ProjectOriginal::Missing;
    }
    // toHex gives lower-case digits, so the expected value is lowered to match. An empty
    // fingerprint equals no digest and therefore yields Changed.
    if (actual != sha256.toLower()) {
        say(QStringLiteral("The original picture %1 has changed since the project was saved (its SHA-256 "
                           "differs): the steps would apply to another picture.")
                .arg(Native(path)));
        return ProjectOriginal::Changed;
    }
    return ProjectOriginal::Found;
}

QByteArray ProjectText(const QString& originalPath, const QByteArray& sha256,
                       const std::vector<TStackStep>& steps) {
    // Nothing is escaped: a line break inside the path would split its line in two, which is why
    // WriteProject refuses such names beforehand. The path goes out as UTF-8, the encoding
    // ParseProjectText decodes.
    std::string text = std::string(kProjectHeader) + " " + std::to_string(kProjectVersion) + "\n";
    text += std::string(kOriginalKey) + " " + originalPath.toStdString() + "\n";
    text += std::string(kShaKey) + " " + sha256.toLower().toStdString() + "\n";
    for (const TStackStep& s : steps)
        text += (s.Enabled ? std::string() : std::string(kOffWord) + " ") + WriteStepLine(s.Step) + "\n";
    return QByteArray::fromStdString(text);
}

ProjectRead ParseProjectText(const QByteArray& bytes, const QString& projectFolder) {
    ProjectRead out;
    // The lines and words below are views into `bytes`, not copies, so the array must stay alive
    // and unchanged throughout the parse. The path and the fingerprint are copied out of it.
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    if (text.find('\0') != std::string_view::npos) {
        out.error = QStringLiteral("it is not a text file");
        return out;
    }
    ProjectFile project;
    // Once the header is seen, the original and sha256 lines may come in either order, even among
    // the steps, but each at most once. The steps keep the order of their lines, and having none
    // is accepted.
    bool header = false, hasOriginal = false, hasSha = false;
    const std::vector<std::string_view> lines = TextLines(text);
    const auto fail = [&](std::size_t i, const std::string& reason) {
        out.error = QStringLiteral("line %1: %2").arg(i + 1).arg(QString::fromStdString(reason));
        return out;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = TrimLine(lines[i]);
        if (line.empty() || line.front() == '#') continue;
        if (!header) {
            if (const std::string why = CheckHeader(line, out.newerVersion); !why.empty())
                return fail(i, why);
            header = true;
            continue;
        }
        const std::string_view word = FirstWord(line);
        // The rest is taken whole, not word by word, so a path may contain blanks: "original my
        // photos/cat.png" gives "my photos/cat.png".
        const std::string_view rest = TrimLeft(line.substr(word.size()));
        if (word == kOriginalKey) {
            if (hasOriginal) return fail(i, "the original is named twice");
            if (rest.empty()) return fail(i, "original needs the path of the picture");
            const QString named = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
            // A relative name is resolved against the project's folder, not the process's current
            // one, so project and picture can be moved together.
            project.originalPath =
                QDir::cleanPath(QDir::isAbsolutePath(named) ? named : QDir(projectFolder).filePath(named));
            hasOriginal = true;
        } else if (word == kShaKey) {
            if (hasSha) return fail(i, "the SHA-256 is given twice");
            if (!IsSha256(rest)) return fail(i, "sha256 needs 64 hexadecimal digits");
            project.originalSha256 = QByteArray(rest.data(), qsizetype(rest.size())).toLower();
            hasSha = true;
        } else {
            const bool off = word == kOffWord;
            // An ordinary step line is parsed whole, because its first word already belongs to the
            // step. For "off 3;8;Sepia" the parser gets "3;8;Sepia" and the step is stored with
            // Enabled false.
            TStepParse step = ParseStepLine(off ? rest : line);
            if (!step.Step) {
                // A word that is neither a field, a step's first one nor ours: name what a line may hold.
                if (!off && word.find(';') == word.npos && word.find('=') == word.npos)
                    return fail(i, "unknown line \"" + std::string(word) +
                                       "\" (known: original, sha256, a step, "
                                       "or off and a step)");
                return fail(i, step.Error);
            }
            for (const std::string& w : step.Warnings)
                out.warnings << QStringLiteral("line %1: %2").arg(i + 1).arg(QString::fromStdString(w));
            project.steps.push_back(TStackStep{std::move(*step.Step), !off});
        }
    }
    // What is missing can be known only after the last line. A text that is empty or holds nothing
    // but comments ends up here with no header. The project is handed over only when all three
    // marks are set.
    if (!header)
        out.error = QStringLiteral("not a project: it must begin with \"%1 %2\"")
                        .arg(kProjectHeader)
                        .arg(kProjectVersion);
    else if (!hasOriginal)
        out.error = QStringLiteral("it names no original picture (an \"original PATH\" line)");
    else if (!hasSha)
        out.error = QStringLiteral("it has no SHA-256 of the original (a \"sha256 HEX\" line)");
    else
        out.project = std::move(project);
    return out;
}

ProjectRead ReadProject(const QString& path) {
    ProjectRead out;
    // It works on `out` by reference, so after a failed parse newerVersion and the warnings
    // survive while the error gains the file's name. `reason` may be out.error itself; the new
    // message is built completely before it is assigned.
    const auto fail = [&](const QString& reason) {
        out.error = QStringLiteral("Cannot open the project %1: %2").arg(Native(path), reason);
        out.project.reset();
        return out;
    };
    const QFileInfo info(path);
    if (const QString why = NotAFile(info); !why.isEmpty()) return fail(why + QLatin1Char('.'));
    // The limit is 1048576 bytes, and a file of exactly that size still passes.
    if (info.size() > kMaxProjectBytes)
        return fail(QStringLiteral("it is larger than a project can be (%1 bytes).").arg(kMaxProjectBytes));
    QFile file;
    if (const QString why = OpenProjectFile(path, file); !why.isEmpty()) return fail(why + QLatin1Char('.'));
    // Read to one byte past the limit: a file that grew after the check is still refused.
    const QByteArray bytes = file.read(kMaxProjectBytes + 1);
    if (file.error() != QFileDevice::NoError) return fail(file.errorString() + QLatin1Char('.'));
    if (bytes.size() > kMaxProjectBytes)
        return fail(QStringLiteral("it is larger than a project can be (%1 bytes).").arg(kMaxProjectBytes));
    out = ParseProjectText(bytes, info.absolutePath());
    if (!out.project) return fail(out.error);
    // A missing or changed original does not fail the read: the project is returned with its
    // steps, and the caller decides what to do from `original`.
    out.original =
        CheckOriginal(out.project->originalPath, out.project->originalSha256, &out.originalProblem);
    return out;
}

QString WriteProject(const QString& path, const ProjectFile& project) {
    const QFileInfo target(path);
    // A path where nothing exists yet is fine; an existing one must be a regular file, since
    // saving replaces what stands there.
    if (target.exists() && !target.isFile())
        return WriteFailure(path, target.isDir()
                                      ? QStringLiteral("it is a folder.")
                                      : QStringLiteral("it is not a regular file (a device or a pipe)."));
    // A line ends the name, and blanks around it are read as the line's, not the name's.
    const QString& original = project.originalPath;
    if (original.contains(QLatin1Char('\n')) || original.contains(QLatin1Char('\r')) ||
        original.trimmed() != original)
        return WriteFailure(path, QStringLiteral("the original's name holds a line break or begins or ends "
                                                 "with a blank, which a project cannot keep; rename the "
                                                 "picture."));
    // A fingerprint supplied by the caller is checked for its form but not compared with the
    // picture; the file is hashed here only when none is given.
    QByteArray sha = project.originalSha256;
    if (sha.isEmpty()) {
        QString why;
        sha = Sha256OfFile(project.originalPath, &why);
        if (sha.isEmpty())
            return WriteFailure(
                path,
                QStringLiteral("the original %1 cannot be read: %2.").arg(Native(project.originalPath), why));
    } else if (!IsSha256(std::string_view(sha.constData(), std::size_t(sha.size())))) {
        return WriteFailure(path, QStringLiteral("the original's SHA-256 is not 64 hexadecimal digits."));
    }
    // The folder passed here is the one ReadProject later resolves against, the project file's own
    // absolute folder.
    const QByteArray bytes =
        ProjectText(PathForProject(project.originalPath, target.absolutePath()), sha, project.steps);
    // QSaveFile collects the bytes in a temporary file, so returning before commit leaves the
    // target as it was.
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk, a file size limit) shows at the write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return WriteFailure(path, file.errorString() + QLatin1Char('.'));
    // Successful calls do not reset errno, so a value left by earlier work could otherwise be
    // reported as the cause of this write's failure.
    errno = 0;
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
        // The system's reason names a full disk or a size limit; Qt's says only "Unknown error".
        const QString reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        // The reason is taken before this call because cancelling can itself alter errno and the
        // file's error text.
        file.cancelWriting();
        return WriteFailure(path, reason + QLatin1Char('.'));
    }
    if (!file.commit()) return WriteFailure(path, file.errorString() + QLatin1Char('.'));
    QFile back(path);
    if (!back.open(QIODevice::ReadOnly) || back.readAll() != bytes)
        return WriteFailure(path, QStringLiteral("it does not read back as written."));
    return {};
}

} // namespace rovidiro
