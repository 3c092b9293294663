#include "platform/privatefiles.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

bool makeOwnerOnly(const QString& path)
{
#ifdef Q_OS_WIN
    return QFileInfo::exists(path);
#else
    return chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
#endif
}

bool makeOwnerOnly(QFileDevice& file)
{
#ifdef Q_OS_WIN
    return file.isOpen();
#else
    return file.handle() >= 0 && fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
#endif
}

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
#endif
}

bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    // The store there is the registry; files are committed by QSaveFile, which flushes them.
    return true;
#else
    return fsync(file.handle()) == 0;
#endif
}

bool flushFolder(const QString& path, QString* error)
{
#ifdef Q_OS_WIN
    // NTFS journals changes to names, and the system offers no flush of a folder.
    Q_UNUSED(path)
    Q_UNUSED(error)
    return true;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Some file systems cannot flush a folder and say so; their names are then as durable as
    // they get.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!flushed)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return flushed;
#endif
}

bool isOwnRegularFile(const QString& path)
{
#ifdef Q_OS_WIN
    // The user's profile folders hold only the user's own files.
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(native.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
#else
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::geteuid();
#endif
}

} // namespace Platform
