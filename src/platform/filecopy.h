#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// File operations whose fast, atomic or durable form differs between operating systems.
namespace Platform {

// Told the input offset a copy has reached after each piece; returning false stops the copy
// before the next piece.
using CopyProgress = std::function<bool(qint64 position)>;

// How much a copy does between two looks at its progress callback: small enough that a stop
// request is met within a fraction of a second, large enough to cost nothing.
constexpr qint64 kCopyPieceSize = 32 * 1024 * 1024;

// Writes size bytes of data to output at its position, again after a write that stopped part of
// the way, so that a full disk says "No space left on device". False with error set on failure.
bool writeAll(QFile& output, const char* data, qint64 size, QString* error);
#ifndef Q_OS_WIN
// The same for a descriptor: false with errno set (ENOSPC for a write that took nothing).
bool writeAll(int fd, const QByteArray& data);
#endif

// Shown each piece of a copy in order, right after it is written: its offset and bytes.
using CopyData = std::function<void(qint64 position, const char* data, qint64 size)>;

// Copies [begin, end) of input to the same offsets of output: inside the kernel where it can,
// skipping holes of a sparse input (the caller sizes the output over a trailing hole), else
// through a bounded buffer; in pieces of kCopyPieceSize. Given seen, always through the buffer,
// which is then shown every byte copied. False with error set when a read or write fails, the
// copy was stopped, or the input ends early or has shrunk below end by the time the copy is done.
bool copyFileRange(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error,
                   const CopyProgress& progress = {}, const CopyData& seen = {});

// Renames from over to, replacing an existing file in one step.
bool renameOver(const QString& from, const QString& to, QString* error);

// What putting a finished file in place does to a file that has the target name by then.
enum class Existing {
    Replace,
    Keep, // never replaced, whatever appears there meanwhile
};
enum class Placed {
    Done,
    TargetExists, // under Existing::Keep: the name was taken, nothing changed
    Failed,
};

// Renames from to to; under Existing::Keep with a call that fails rather than replace.
Placed moveIntoPlace(const QString& from, const QString& to, Existing existing, QString* error);

// Opens a new file for writing in folder that has no name yet (Linux O_TMPFILE), so that nothing
// is left behind when the process ends before it is named, however it ends. False where the
// system or the file system cannot do that.
bool openUnnamedFile(const QString& folder, QFile* file);
// Gives an unnamed file the name target. A file of that name is kept under Existing::Keep;
// under Replace the data is flushed, then spareName() (a name in the target's folder that is not
// in use) is given for the moment until it is renamed over the old file.
Placed nameUnnamedFile(QFile& file, const QString& target, Existing existing, const std::function<QString()>& spareName,
                       QString* error);

// Holds an exclusive lock on the open file for as long as it is open, which tells
// removeAbandonedFiles that its writer is still at work.
bool lockFile(QFile& file);
// Removes the files of folder whose names ours() accepts that nothing holds a lock on, of the
// regular files owned by the user running the program only: what a process killed while
// writing left behind. How many were removed.
int removeAbandonedFiles(const QString& folder, const std::function<bool(const QString& name)>& ours);

// Gives to, a new file made with the ordinary mode (0666 less the umask), the permission bits
// (0777) of the file at from when that is a regular file owned by the user running the program,
// so that a read-only output stays read-only when it is replaced. Anything else at from, a
// symbolic link, another user's file or nothing, leaves to as it is; set-ID and sticky bits
// never pass.
bool copyPermissions(const QString& from, QFile& to, QString* error);
// Gives to the modification time of from, to the precision the file systems keep.
bool copyModificationTime(QFile& from, QFile& to, QString* error);

// Makes what was written to file durable before it is closed where the system flushes file by
// file (Windows); elsewhere FileSystemFlush does it for all files at once, and this at most starts
// the device write (Linux).
bool flushFile(QFile& file, QString* error);

// Writes everything still cached for the file systems of output folders to their storage devices
// (Linux syncfs, once per file system). Told of each folder before anything is written into it,
// so that the flush also reports a write error that the system met on its own in the meantime,
// writing back in the background. Nothing to do where flushFile did it. One thread at a time.
class FileSystemFlush
{
public:
    FileSystemFlush() = default;
    ~FileSystemFlush();
    FileSystemFlush(const FileSystemFlush&) = delete;
    FileSystemFlush& operator=(const FileSystemFlush&) = delete;

    // Before writing into folder; a folder still to be made is stood in for by the nearest
    // existing one above it.
    void watch(const QString& folder);
    // Maps each of these folders whose file system could not be flushed, or met a write error
    // since it was watched, to the reason.
    QHash<QString, QString> flush(const QStringList& folders);

private:
    QHash<QString, quint64> m_fileSystemOf; // folder -> file system
    QHash<quint64, int> m_handles;          // file system -> an open folder on it, -1 if none
    QHash<QString, QString> m_unwatchable;  // folder -> why no folder on its file system opens
};

} // namespace Platform
