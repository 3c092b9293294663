#include "platform/userfiles.h"

#include "platform/filecopy.h"
#include "platform/filesearch.h"
#include "platform/platform.h"
#include "platform/privatefiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

namespace {

// ".NAME.XXXXXX" beside the target: hidden, and on the same file system so that the rename is atomic.
QString temporaryBeside(const QString& path)
{
    const QFileInfo target(path);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') + suffix;
}

#ifdef Q_OS_WIN
QString windowsErrorText(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                   MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString result = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(code);
    LocalFree(text);
    return result;
}

std::wstring native(const QString& path)
{
    return Platform::win32Path(path);
}

// NUL, CON, COM1, \\.\... answer no attribute query as a file would (Qt finds none of them), so
// the name is opened as the system reads it, without any access right, so that nothing reaches
// the device, and asked what it is.
bool isDevice(const QString& path)
{
    const QString name = QDir::toNativeSeparators(path);
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(name.utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// A volume without access control lists (FAT, exFAT) lets every user of the computer read it.
bool volumeKeepsOthersOut(const std::wstring& path)
{
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD flags = 0;
    if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH)
        || !GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}
#else

// Renames without replacing; EEXIST when the target is there.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without that rename: a hard link fails on an existing name.
    if (link(from.constData(), to.constData()) == 0) {
        unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat status;
    if (lstat(to.constData(), &status) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}
#endif

} // namespace

PathKind pathKind(const QString& path)
{
#ifdef Q_OS_WIN
    if (isDevice(path))
        return PathKind::Other;
    const QFileInfo info(path);
    if (!info.exists())
        return info.isSymLink() ? PathKind::DanglingLink : PathKind::Missing;
    return info.isFile() ? PathKind::RegularFile : PathKind::Other;
#else
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (lstat(name.constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    if (S_ISLNK(status.st_mode) && stat(name.constData(), &status) != 0)
        return errno == ENOENT ? PathKind::DanglingLink : PathKind::Other;
    return S_ISREG(status.st_mode) ? PathKind::RegularFile : PathKind::Other;
#endif
}

UserFileWrite writeUserFile(const QString& path, const QByteArray& data, bool ownerOnly, bool replace,
                            bool* readableByOthers, QString* error)
{
    *readableByOthers = false;
#ifdef Q_OS_WIN
    // Private from its creation, whatever the folder grants (a shared folder, a stick); a volume
    // without access lists (FAT, exFAT) keeps none, which is said below.
    const OwnerOnlySecurity ownerOnlySecurity;
    const auto security = static_cast<SECURITY_ATTRIBUTES*>(ownerOnly ? ownerOnlySecurity.attributes() : nullptr);
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = native(temporaryBeside(path));
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            *error = windowsErrorText(GetLastError());
            return UserFileWrite::Failed;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = windowsErrorText(GetLastError());
        return UserFileWrite::Failed;
    }
    DWORD written = 0;
    const bool complete = WriteFile(file, data.constData(), DWORD(data.size()), &written, nullptr)
                          && written == DWORD(data.size()) && FlushFileBuffers(file);
    const DWORD writeError = GetLastError();
    CloseHandle(file);
    if (!complete) {
        DeleteFileW(temporary.c_str());
        *error = windowsErrorText(writeError);
        return UserFileWrite::Failed;
    }
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temporary.c_str(), native(path).c_str(), flags)) {
        const DWORD moveError = GetLastError();
        DeleteFileW(temporary.c_str());
        if (moveError == ERROR_ALREADY_EXISTS || moveError == ERROR_FILE_EXISTS)
            return UserFileWrite::Exists;
        *error = windowsErrorText(moveError);
        return UserFileWrite::Failed;
    }
    *readableByOthers = ownerOnly && (!security || !volumeKeepsOthersOut(native(path)));
    return UserFileWrite::Written;
#else
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryBeside(path));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, ownerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            *error = errorText(errno);
            return UserFileWrite::Failed;
        }
    }
    if (fd < 0) {
        *error = errorText(errno);
        return UserFileWrite::Failed;
    }
    auto fail = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        unlink(temporary.constData());
        *error = errorText(code);
        return UserFileWrite::Failed;
    };
    if (ownerOnly) {
        // FAT and exFAT refuse the change (their files take the mode of the mount); the key in a
        // back-up is encrypted, so the file is written and the user told.
        fchmod(fd, S_IRUSR | S_IWUSR);
        struct stat status;
        if (fstat(fd, &status) != 0)
            return fail(errno);
        *readableByOthers = (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    }
    if (!Platform::writeAll(fd, data) || fsync(fd) != 0)
        return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    const QByteArray target = QFile::encodeName(path);
    if (replace) {
        if (::rename(temporary.constData(), target.constData()) != 0)
            return fail(errno);
    } else if (const int renamed = renameNoReplace(temporary, target); renamed != 0) {
        unlink(temporary.constData());
        if (renamed == EEXIST)
            return UserFileWrite::Exists;
        *error = errorText(renamed);
        return UserFileWrite::Failed;
    }
    // In place and visible; only its durability is then in question, which is not worth losing
    // the file over.
    QString flushError;
    if (!flushFolder(QFileInfo(path).absolutePath(), &flushError))
        qWarning().noquote() << "Can't flush the folder of" << path << "-" << flushError;
    return UserFileWrite::Written;
#endif
}

bool readRegularFile(const QString& path, qint64 limit, QByteArray* bytes, QString* error)
{
    bytes->clear();
    if (pathKind(path) == PathKind::Missing) {
        *error = QStringLiteral("No such file or directory");
        return false;
    }
#ifdef Q_OS_WIN
    if (pathKind(path) != PathKind::RegularFile) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
#else
    // Opened without waiting (a FIFO would block until a writer came) and looked at once open,
    // so that what is read is what was checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errorText(errno);
        return false;
    }
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bytes->resize(limit + 1);
    qint64 got = 0;
    while (got < limit + 1) {
        const ssize_t n = ::read(fd, bytes->data() + got, size_t(limit + 1 - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errorText(errno);
            ::close(fd);
            bytes->clear();
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes->resize(got);
    return true;
#endif
}

} // namespace Platform
