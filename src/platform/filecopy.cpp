#include "platform/filecopy.h"

#include "platform/platform.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace Platform {

namespace {

// Buffer size when the body cannot be copied inside the kernel.
constexpr qint64 kCopyChunkSize = 1024 * 1024;

// Only the Unix branches have errno reasons to give.
[[maybe_unused]] QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Hands the progress callback one look per piece.
class Pieces
{
public:
    Pieces(qint64 begin, const CopyProgress& progress)
        : m_progress(progress)
        , m_lastLook(begin)
    {
    }

    // False, with error set, when the copy is to stop at position.
    bool reached(qint64 position, QString* error)
    {
        if (!m_progress || position - m_lastLook < kCopyPieceSize)
            return true;
        m_lastLook = position;
        if (m_progress(position))
            return true;
        *error = QStringLiteral("interrupted");
        return false;
    }

private:
    const CopyProgress& m_progress;
    qint64 m_lastLook;
};

bool copyWithBuffer(QFile& input, QFile& output, qint64 begin, qint64 end, Pieces& pieces, QString* error,
                    const CopyData& seen = {})
{
    QByteArray buffer(int(qMin(kCopyChunkSize, end - begin)), Qt::Uninitialized);
    if (!input.seek(begin) || !output.seek(begin)) {
        *error = QStringLiteral("seek failed");
        return false;
    }
    for (qint64 position = begin; position < end;) {
        const qint64 wanted = qMin<qint64>(buffer.size(), end - position);
        const qint64 got = input.read(buffer.data(), wanted);
        if (got <= 0) {
            *error = got == 0 ? QStringLiteral("input ended early")
                              : QStringLiteral("read failed: %1").arg(input.errorString());
            return false;
        }
        if (!writeAll(output, buffer.constData(), got, error))
            return false;
        if (seen)
            seen(position, buffer.constData(), got);
        position += got;
        if (!pieces.reached(position, error))
            return false;
    }
    return true;
}

#ifdef Q_OS_LINUX
bool copyInKernel(QFile& input, QFile& output, qint64 begin, qint64 end, Pieces& pieces, QString* error)
{
    const int in = input.handle();
    const int out = output.handle();
    posix_fadvise(in, begin, end - begin, POSIX_FADV_SEQUENTIAL);
    qint64 position = begin;
    while (position < end) {
        qint64 dataStart = lseek(in, position, SEEK_DATA);
        qint64 dataEnd = end;
        if (dataStart < 0) {
            // Only a hole is left, or the input has shrunk: the size check after the copy tells.
            if (errno == ENXIO)
                return true;
            dataStart = position; // no hole information: copy everything
        } else {
            const qint64 hole = lseek(in, dataStart, SEEK_HOLE);
            if (hole > dataStart)
                dataEnd = qMin(hole, end);
        }
        if (dataStart >= end)
            return true;
        loff_t from = dataStart;
        loff_t to = dataStart;
        while (from < dataEnd) {
            const ssize_t copied
                = copy_file_range(in, &from, out, &to, size_t(qMin<qint64>(dataEnd - from, kCopyPieceSize)), 0);
            if (copied > 0) {
                if (!pieces.reached(from, error))
                    return false;
                continue;
            }
            if (copied == 0) {
                *error = QStringLiteral("input ended early");
                return false;
            }
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM
                || errno == ETXTBSY) {
                if (!copyWithBuffer(input, output, from, dataEnd, pieces, error))
                    return false;
                break;
            }
            *error = errnoText(errno);
            return false;
        }
        position = dataEnd;
    }
    return true;
}
#endif

// The input's size now, not when it was opened.
qint64 currentSize(QFile& file)
{
#ifdef Q_OS_UNIX
    struct stat status;
    return fstat(file.handle(), &status) == 0 ? qint64(status.st_size) : -1;
#else
    return file.size();
#endif
}

} // namespace

// QFile takes a write that stops part of the way (a full disk) for a short count with no error,
// whose reason would be "Unknown error": the rest is written again, which fails with the reason.
bool writeAll(QFile& output, const char* data, qint64 size, QString* error)
{
    for (qint64 done = 0; done < size;) {
        const qint64 written = output.write(data + done, size - done);
        if (written <= 0) {
            *error = QStringLiteral("write failed: %1").arg(output.errorString());
            return false;
        }
        done += written;
    }
    return true;
}

#ifndef Q_OS_WIN
bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += put;
    }
    return true;
}
#endif

bool copyFileRange(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error, const CopyProgress& progress,
                   const CopyData& seen)
{
    Pieces pieces(begin, progress);
#ifdef Q_OS_LINUX
    const bool copied = seen ? copyWithBuffer(input, output, begin, end, pieces, error, seen)
                             : copyInKernel(input, output, begin, end, pieces, error);
#else
    const bool copied = copyWithBuffer(input, output, begin, end, pieces, error, seen);
#endif
    if (!copied)
        return false;
    // A sparse input cut short while it was read looks like one that ends in a hole.
    if (currentSize(input) < end) {
        *error = QStringLiteral("input ended early");
        return false;
    }
    if (progress)
        progress(end);
    return true;
}

bool renameOver(const QString& from, const QString& to, QString* error)
{
#ifdef Q_OS_WIN
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(Platform::win32Path(from)), std::filesystem::path(Platform::win32Path(to)),
                            code);
    if (code) {
        *error = QString::fromStdString(code.message());
        return false;
    }
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = errnoText(errno);
        return false;
    }
#endif
    return true;
}

#ifdef Q_OS_LINUX
bool openUnnamedFile(const QString& folder, QFile* file)
{
    // It is named later through its /proc entry, which needs no privilege.
    if (access("/proc/self/fd", X_OK) != 0)
        return false;
    const int fd = open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false; // EOPNOTSUPP and the like: the caller falls back to a named file
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

Placed nameUnnamedFile(QFile& file, const QString& target, Existing existing, const std::function<QString()>& spareName,
                       QString* error)
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(file.handle());
    // 0, or the errno of the failed link.
    const auto link = [&](const QString& name) {
        const QByteArray encoded = QFile::encodeName(name);
        if (linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, encoded.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        const int first = errno;
        if (first == EEXIST)
            return first;
        if (linkat(file.handle(), "", AT_FDCWD, encoded.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        return errno == EEXIST ? EEXIST : first;
    };
    // A link never replaces a file, so a name taken meanwhile is kept.
    int failure = link(target);
    if (failure == 0)
        return Placed::Done;
    if (failure == EEXIST && existing == Existing::Keep) {
        *error = errnoText(failure);
        return Placed::TargetExists;
    }
    if (failure == EEXIST) {
        // A rename over an existing file makes some file systems (ext4) write the new data out
        // first, seconds for a large video, with a complete plain copy under the spare name all
        // the while; written out beforehand, the rename is short.
        if (fdatasync(file.handle()) != 0) {
            *error = errnoText(errno);
            return Placed::Failed;
        }
    }
    // Named beside the target, then renamed over it.
    for (int attempt = 0; failure == EEXIST && attempt < 16; ++attempt) {
        const QString spare = spareName();
        failure = link(spare);
        if (failure == 0) {
            if (renameOver(spare, target, error))
                return Placed::Done;
            QFile::remove(spare);
            return Placed::Failed;
        }
    }
    *error = errnoText(failure);
    return Placed::Failed;
}
#else
bool openUnnamedFile(const QString&, QFile*)
{
    return false;
}

Placed nameUnnamedFile(QFile&, const QString&, Existing, const std::function<QString()>&, QString* error)
{
    *error = QStringLiteral("unnamed files are not supported");
    return Placed::Failed;
}
#endif

Placed moveIntoPlace(const QString& from, const QString& to, Existing existing, QString* error)
{
    if (existing == Existing::Replace)
        return renameOver(from, to, error) ? Placed::Done : Placed::Failed;
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    if (MoveFileExW(Platform::win32Path(from).c_str(), Platform::win32Path(to).c_str(), 0))
        return Placed::Done;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        *error = QStringLiteral("File exists");
        return Placed::TargetExists;
    }
    *error = QStringLiteral("cannot be renamed (error %1)").arg(code);
    return Placed::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int failure = 0;
#ifdef Q_OS_LINUX
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placed::Done;
    failure = errno;
    if (failure != EINVAL && failure != ENOSYS) {
        *error = errnoText(failure);
        return failure == EEXIST ? Placed::TargetExists : Placed::Failed;
    }
#endif
    // No such rename here (NFS): a hard link never replaces a file either.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return Placed::Done;
    }
    failure = errno;
    if (failure != EPERM && failure != EOPNOTSUPP && failure != ENOSYS && failure != EMLINK) {
        *error = errnoText(failure);
        return failure == EEXIST ? Placed::TargetExists : Placed::Failed;
    }
    // A file system with neither: look right before the rename, the best it allows.
    struct stat status;
    if (lstat(target.constData(), &status) == 0) {
        *error = errnoText(EEXIST);
        return Placed::TargetExists;
    }
    if (errno != ENOENT) {
        *error = errnoText(errno);
        return Placed::Failed;
    }
    return renameOver(from, to, error) ? Placed::Done : Placed::Failed;
#endif
}

bool lockFile(QFile& file)
{
#ifdef Q_OS_UNIX
    return flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
#else
    // A file open here cannot be deleted elsewhere: Qt does not share it for deletion.
    Q_UNUSED(file);
    return true;
#endif
}

int removeAbandonedFiles(const QString& folder, const std::function<bool(const QString& name)>& ours)
{
    int removed = 0;
#ifdef Q_OS_UNIX
    const int directory = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return 0;
    DIR* const entries = fdopendir(directory);
    if (!entries) {
        ::close(directory);
        return 0;
    }
    while (const dirent* entry = readdir(entries)) {
        if (!ours(QFile::decodeName(entry->d_name)))
            continue;
        // Never a link, a device or a FIFO, never another user's file, never one being written.
        const int fd = openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        struct stat named;
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid()
            && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(directory, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
            && unlinkat(directory, entry->d_name, 0) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    closedir(entries);
#else
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QFileInfo info(dir.filePath(name));
        // A file still open for writing cannot be deleted here.
        if (ours(name) && info.isFile() && !info.isSymLink() && QFile::remove(info.filePath()))
            ++removed;
    }
#endif
    return removed;
}

bool copyPermissions(const QString& from, QFile& to, QString* error)
{
#ifdef Q_OS_UNIX
    // The link itself, never what it points to: the output replaces the link.
    struct stat status;
    if (lstat(QFile::encodeName(from).constData(), &status) != 0) {
        if (errno == ENOENT)
            return true;
        *error = errnoText(errno);
        return false;
    }
    // A file planted by someone else (in a shared folder), a link or anything but a regular file
    // hands on nothing; set-ID and sticky bits never pass, or the output, which anyone with the
    // public key can craft, would run as whoever runs this program.
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid())
        return true;
    if (fchmod(to.handle(), status.st_mode & 0777) != 0) {
        *error = errnoText(errno);
        return false;
    }
    return true;
#else
    // No set-ID bits here; a link is not looked through.
    const QFileInfo info(from);
    if (info.isSymLink() || !info.isFile())
        return true;
    if (!to.setPermissions(info.permissions())) {
        *error = to.errorString();
        return false;
    }
    return true;
#endif
}

bool copyModificationTime(QFile& from, QFile& to, QString* error)
{
#ifdef Q_OS_LINUX
    struct stat status;
    if (fstat(from.handle(), &status) != 0) {
        *error = errnoText(errno);
        return false;
    }
    // The access time too, as cp -p gives it: FUSE file systems built on the older interface
    // (exFAT's) drop a change of the modification time alone, and a later run would then not
    // know the output for this input's.
    const struct timespec times[2] = { status.st_atim, status.st_mtim };
    if (futimens(to.handle(), times) != 0) {
        *error = errnoText(errno);
        return false;
    }
    return true;
#else
    if (!to.setFileTime(from.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime)) {
        *error = to.errorString();
        return false;
    }
    return true;
#endif
}

bool flushFile(QFile& file, QString* error)
{
#if defined(Q_OS_WIN)
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())))) {
        *error = QStringLiteral("flushing failed (error %1)").arg(GetLastError());
        return false;
    }
#elif defined(Q_OS_LINUX)
    // Only started here, without waiting: the device writes this file while the next ones are
    // made, and the flush of the file system, which reports any failure, has less left to do.
    Q_UNUSED(error);
    sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#elif defined(Q_OS_UNIX)
    if (fsync(file.handle()) != 0) {
        *error = errnoText(errno);
        return false;
    }
#else
    Q_UNUSED(file);
    Q_UNUSED(error);
#endif
    return true;
}

FileSystemFlush::~FileSystemFlush()
{
#ifdef Q_OS_UNIX
    for (const int handle : std::as_const(m_handles)) {
        if (handle >= 0)
            ::close(handle);
    }
#endif
}

void FileSystemFlush::watch(const QString& folder)
{
#ifdef Q_OS_LINUX
    if (m_fileSystemOf.contains(folder) || m_unwatchable.contains(folder))
        return;
    QString path = QFileInfo(folder).absoluteFilePath();
    int handle = -1;
    int failure = ENOENT;
    // Only the file system matters: any folder on it that can be opened will do.
    for (;;) {
        handle = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle >= 0)
            break;
        failure = errno;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    struct stat status;
    if (handle < 0 || fstat(handle, &status) != 0) {
        m_unwatchable.insert(folder, errnoText(handle < 0 ? failure : errno));
        if (handle >= 0)
            ::close(handle);
        return;
    }
    const quint64 fileSystem = quint64(status.st_dev);
    m_fileSystemOf.insert(folder, fileSystem);
    if (m_handles.contains(fileSystem))
        ::close(handle);
    else
        m_handles.insert(fileSystem, handle);
#else
    Q_UNUSED(folder);
#endif
}

QHash<QString, QString> FileSystemFlush::flush(const QStringList& folders)
{
    QHash<QString, QString> failures;
#ifdef Q_OS_LINUX
    QHash<quint64, QString> flushed; // file system -> its failure, empty when it was flushed
    for (const QString& folder : folders) {
        watch(folder); // late, for a folder nobody told of: better than not at all
        const auto unwatchable = m_unwatchable.constFind(folder);
        if (unwatchable != m_unwatchable.constEnd()) {
            failures.insert(folder, unwatchable.value());
            continue;
        }
        const quint64 fileSystem = m_fileSystemOf.value(folder);
        auto known = flushed.constFind(fileSystem);
        if (known == flushed.constEnd()) {
            // The handle was opened before the writes, so syncfs reports every error since.
            const bool done = syncfs(m_handles.value(fileSystem)) == 0;
            known = flushed.insert(fileSystem, done ? QString() : errnoText(errno));
        }
        if (!known.value().isEmpty())
            failures.insert(folder, known.value());
    }
#else
    Q_UNUSED(folders);
#endif
    return failures;
}

} // namespace Platform
