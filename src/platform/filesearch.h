#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Looking at paths and folders by the real bytes of their names. Qt's folder iterator leaves out
// names that are not valid UTF-8 without a word; a memory card written by another system can
// hold such names, and every file on it must be found.
//
// Paths here are the program's text with one addition: a byte of a name that is not valid UTF-8
// stands as the lone surrogate U+DC80 + byte. Such a path prints as itself (see the command
// line's escaping) and maps back to the same bytes, but Qt's file classes cannot open it; a
// FileAlias can.
namespace Platform {

// The system's text for an errno value, in English whatever the locale, like every other reason
// the programs give.
QString errorText(int error);

// Why nothing can be looked at under path ("No such file or directory", "Permission denied");
// empty when something is there, a dangling symbolic link included.
QString pathError(const QString& path);

struct FolderListing
{
    struct Error
    {
        QString path;
        QString reason;
    };
    QStringList files;   // sorted
    QList<Error> errors; // folders that could not be read
};

// Everything under folder, recursively, that is not a folder and whose name wanted accepts.
// Hidden entries (names starting with ".") are skipped and symbolic links to folders are not
// followed (no loops).
FolderListing listFiles(const QString& folder, const std::function<bool(const QString& name)>& wanted);

// The program's text for a path given as its bytes (a command-line argument), as a folder
// search spells a name: a byte that is not valid UTF-8 stands as U+DC80 + byte.
QString pathFromBytes(const QByteArray& bytes);

// The real bytes of path, for a system call that takes them.
QByteArray nativePath(const QString& path);

// Whether Qt's file classes open the file at path as it stands.
bool isExactPath(const QString& path);

// Whether path, by its real bytes, is a folder or a symbolic link to one.
bool isFolder(const QString& path);

class AliasFolder;

// A second path to a file whose own path is not exact, valid while the alias lives. It holds no
// file descriptor, so that a card of thousands of such names stays within the descriptor limit:
// it is a symbolic link to the real bytes, in a folder of this process's own.
class FileAlias
{
public:
    // Null with error set when the file cannot be reached.
    static std::shared_ptr<const FileAlias> open(const QString& path, QString* error);
    ~FileAlias();
    FileAlias(const FileAlias&) = delete;
    FileAlias& operator=(const FileAlias&) = delete;

    QString path() const { return m_path; }

private:
    FileAlias(std::shared_ptr<AliasFolder> folder, const QString& path);

    std::shared_ptr<AliasFolder> m_folder; // removed with the last alias in it
    QString m_path;
};

} // namespace Platform
