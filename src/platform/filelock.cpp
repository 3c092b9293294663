#include "platform/filelock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

namespace {

#ifndef Q_OS_WIN
// A live holder of a Qt lock file keeps the system's lock on it from before it writes its record
// until it lets go, and the system drops that lock when the process ends, however it ends. So a
// lock file with a record and without the system's lock has lost its holder. False whenever that
// cannot be told (the file is gone or empty, or its file system keeps no such locks).
bool holderIsGone(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status = {};
    bool gone = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (gone)
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return gone;
}

// A live holder that is letting go has dropped the system's lock but not yet removed its file;
// it does so at once, well within this.
constexpr int kSecondLookMs = 30;
#endif

// A lock file's record takes less than a block of the disk.
constexpr qint64 kLockFileRoom = 4096;

// This machine's name as a Qt lock file records it: on Windows the computer name, which is not
// the host name QSysInfo gives (upper case, at most 15 characters).
QString lockMachineName()
{
#ifdef Q_OS_WIN
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(name, &length))
        return QString::fromWCharArray(name, int(length));
    return QString();
#else
    return QSysInfo::machineHostName();
#endif
}

} // namespace

FileLock::FileLock(const QString& path)
    : m_path(path)
    , m_lock(path)
{
    m_lock.setStaleLockTime(kStaleAgeMs);
}

FileLock::~FileLock() = default;

FileLock::Result FileLock::lock(int waitMs)
{
    const QDeadlineTimer deadline(qBound(0, waitMs, kStaleAgeMs));
    unsigned long pauseMs = 5;
    for (;;) {
        if (m_lock.tryLock(0))
            return Result::Locked;
        if (m_lock.error() != QLockFile::LockFailedError)
            return Result::Failed;
        if (removeLeftLock())
            continue;
        if (deadline.hasExpired())
            return Result::Busy;
        QThread::msleep(qMin<unsigned long>(pauseMs, static_cast<unsigned long>(qMax<qint64>(1, deadline.remainingTime()))));
        pauseMs = qMin<unsigned long>(pauseMs * 2, 100);
    }
}

bool FileLock::removeLeftLock()
{
#ifndef Q_OS_WIN
    if (!holderIsGone(m_path))
        return false;
    QThread::msleep(kSecondLookMs);
    if (!holderIsGone(m_path))
        return false;
#endif
    // One remover at a time, as Qt's own removal of a stale lock goes; the removal itself fails
    // while a holder has the file locked (Unix) or open (Windows).
    QLockFile remover(m_path + QStringLiteral(".rmlock"));
    if (!remover.tryLock(0))
        return false;
    return m_lock.removeStaleLockFile();
}

QString FileLock::holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application))
        return QString();
    QString text = QStringLiteral("process %1").arg(pid);
    if (!application.isEmpty())
        text += QStringLiteral(" (%1)").arg(application);
    if (!host.isEmpty() && host != lockMachineName())
        text += QStringLiteral(" on ") + host;
    return text;
}

QString FileLock::error() const
{
    switch (m_lock.error()) {
    case QLockFile::PermissionError:
        return QStringLiteral("the lock file %1 cannot be made: permission denied").arg(m_path);
    case QLockFile::LockFailedError:
        return QStringLiteral("the lock file %1 is held").arg(m_path);
    case QLockFile::UnknownError:
    case QLockFile::NoError:
        break;
    }
    // Qt tells a full disk from other failures no further than this.
    const QStorageInfo disk(QFileInfo(m_path).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < kLockFileRoom)
        return QStringLiteral("there is no room on the disk for its lock file %1").arg(m_path);
    return QStringLiteral("the lock file %1 cannot be made").arg(m_path);
}

} // namespace Platform
