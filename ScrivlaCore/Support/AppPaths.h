#pragma once
// Where the program keeps its files, and how it writes them.
//
// "Application Support/Corvane/…" is `$XDG_DATA_HOME/Corvane/…`. A folder the
// program keeps its files in is made 0700, also when it was there wider
// (through a link, its target); the folders above it are created 0700 when
// missing and otherwise left as they are. Files are written atomically (a
// temporary file renamed over the old one), with mode 0600 before any byte is
// written, so a crash never leaves a half file and nobody else can read the
// data.

#include "Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace scrivla {

enum class FileErrorCase { cannotCreateFolder, cannotWrite, cannotRead };
QString userMessage(FileErrorCase code);

class FileError : public CaseError<FileErrorCase> {
public:
    // `systemError`: the errno the system gave, 0 when none.
    FileError(FileErrorCase code, QString path, int systemError = 0)
        : CaseError(code), m_path(std::move(path)), m_systemError(systemError)
    {
    }
    const QString& path() const { return m_path; }
    int systemError() const { return m_systemError; }

private:
    QString m_path;
    int m_systemError;
};

namespace AppPaths {
// $XDG_DATA_HOME/Corvane (created on demand by the callers that write).
QString applicationSupport();
// applicationSupport()/relative, the program's own folder (0700), created
// along the way.
QString ensureApplicationSupportFolder(const QString& relative);
// The folder of the program's settings file ($XDG_CONFIG_HOME/Corvane).
QString configFolder();
} // namespace AppPaths

// What a folder is to the program.
enum class FolderRole {
    // It holds the program's own files: 0700 whether it was there or not,
    // wherever a link points it.
    ownFiles,
    // It lies on the way to such a folder: made 0700 when missing, else left
    // as the person has it.
    onTheWay,
};

// Creates `path` and missing parents with mode 0700; of the folders that are
// there, only one with the role `ownFiles` has its mode made 0700. A link to
// nothing on the way is not followed to make its target (FileError,
// cannotCreateFolder); a mode that cannot be changed (a folder of another
// user) is FileError, cannotWrite, with the system's errno.
void ensurePrivateFolder(const QString& path, FolderRole role);
// Atomic write with mode 0600; the parent folder must exist.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
// The whole file, or no value when it is truly absent (every folder on the
// way could be searched and one of them does not hold the next name). Throws
// FileError (cannotRead, with the errno) on every other failure: a folder on
// the way that cannot be searched, no read permission, a folder (EISDIR) or
// another thing that is no plain file (EINVAL) in its place, a link on the way
// whose target is not there (ENOENT: a drive not mounted yet is no first
// run), an I/O error.
std::optional<QByteArray> readFileIfExists(const QString& path);
// The first link on the way to `path`, `path` itself included, whose target
// is not there; no value when every link there leads somewhere.
std::optional<QString> linkLeadingNowhereOn(const QString& path);

} // namespace scrivla
