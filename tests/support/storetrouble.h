#pragma once

#include "keystoretestutil.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QThread>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// What keeps a change from reaching the store, as users meet it: another running Vaultrix that
// holds the store's lock, and a full disk under the store's folder.
namespace StoreTrouble {

enum class Kind { LockHeld, FolderFull, RoomForTheLockOnly };

inline QString lockPath()
{
    const std::unique_ptr<QSettings> store = Platform::openNamedStore();
    return Platform::namedStoreLockPath(*store);
}

// The store's lock as another running copy holds it: a Qt lock file and the system's lock on it,
// held by this (live) test process until released.
class HeldLock
{
public:
    HeldLock()
        : m_lock(lockPath())
    {
        // Never taken for stale while this process lives, however long it holds it.
        m_lock.setStaleLockTime(0);
        m_held = QDir().mkpath(QFileInfo(lockPath()).absolutePath()) && m_lock.tryLock(0);
    }
    bool held() const { return m_held; }
    void release() { m_lock.unlock(); }

private:
    QLockFile m_lock;
    bool m_held = false;
};

#ifdef Q_OS_LINUX
// The store's folder on a small file system of its own (tmpfs, mounted as root), holding the
// store as it was and filled up, so that a write there fails as on a full disk.
class FullFolder
{
public:
    // Leaves room for a lock file (one page) when told to, not for a new store.
    static constexpr bool kPossible = true;

    explicit FullFolder(bool roomForTheLock)
        : m_folder(QFileInfo(KeyStoreTest::storePath()).absolutePath())
    {
        const QByteArray store = TestFiles::read(KeyStoreTest::storePath());
        const bool hadStore = QFileInfo::exists(KeyStoreTest::storePath());
        if (geteuid() != 0) {
            m_problem = QStringLiteral("needs root to mount a file system");
            return;
        }
        QDir().mkpath(m_folder);
        m_mounted = run(QStringLiteral("mount"), { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                   QStringLiteral("size=256k,mode=0700"), QStringLiteral("tmpfs"), m_folder });
        if (!m_mounted)
            return;
        if (hadStore && !TestFiles::write(KeyStoreTest::storePath(), store)) {
            m_problem = QStringLiteral("cannot put the store on the small file system");
            return;
        }
        if (!fill(roomForTheLock ? 4096 : 0))
            m_problem = QStringLiteral("cannot fill the small file system");
    }
    ~FullFolder()
    {
        if (m_mounted)
            run(QStringLiteral("umount"), { QStringLiteral("-l"), m_folder });
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    // Empty once the folder is full.
    QString problem() const { return m_problem; }
    bool freeSpace() { return QFile::remove(fillerPath()); }
    // Everything in the folder but the filler, for what a failed change may leave behind.
    QStringList files() const
    {
        QStringList names = QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QFileInfo(fillerPath()).fileName());
        return names;
    }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/filler"); }

    // Writes the filler until the file system refuses, then gives back room bytes.
    bool fill(qint64 room)
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        qint64 size = 0;
        for (;;) {
            const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
            if (written <= 0)
                break;
            size += written;
        }
        const bool full = errno == ENOSPC && (room == 0 || ::ftruncate(fd, qMax<qint64>(0, size - room)) == 0);
        ::close(fd);
        return full;
    }

    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        const bool done = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        if (!done)
            m_problem = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return done;
    }

    QString m_folder;
    QString m_problem;
    bool m_mounted = false;
};

// A holder killed at the lock and not yet reaped by its parent: its record stays in the lock
// file, the system has dropped its lock, and its process number still answers as a zombie.
class KilledHolder
{
public:
    KilledHolder()
    {
        const QByteArray path = QFile::encodeName(lockPath());
        // The record as a Qt lock file has it, written by a process of this program's name.
        const QByteArray tail = "\nvaultrix-cli\n" + QSysInfo::machineHostName().toUtf8() + '\n';
        QDir().mkpath(QFileInfo(lockPath()).absolutePath());
        m_pid = fork();
        if (m_pid == 0) {
            // System calls only between fork and the end.
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                _exit(1);
            char digits[24];
            int at = int(sizeof digits);
            for (pid_t pid = getpid(); pid > 0; pid /= 10)
                digits[--at] = char('0' + pid % 10);
            if (::write(fd, digits + at, size_t(int(sizeof digits) - at)) < 0
                || ::write(fd, tail.constData(), size_t(tail.size())) < 0)
                _exit(1);
            for (;;)
                pause();
        }
        if (m_pid < 0)
            return;
        // Killed once its record is complete; waited for without being reaped.
        for (int i = 0; i < 500 && !TestFiles::read(lockPath()).endsWith(tail); ++i)
            QThread::msleep(10);
        siginfo_t info {};
        m_ready = TestFiles::read(lockPath()).endsWith(tail) && ::kill(m_pid, SIGKILL) == 0
            && waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) == 0;
    }
    ~KilledHolder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    KilledHolder(const KilledHolder&) = delete;
    KilledHolder& operator=(const KilledHolder&) = delete;

    bool ready() const { return m_ready; }
    // Still a zombie: the system has its number, as a live process would.
    bool zombie() const
    {
        const QByteArray stat = TestFiles::read(QStringLiteral("/proc/%1/stat").arg(m_pid));
        const qsizetype end = stat.lastIndexOf(')');
        return end > 0 && stat.mid(end + 2, 1) == "Z";
    }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};
#else
// No small file system of its own can be mounted by a test elsewhere.
class FullFolder
{
public:
    static constexpr bool kPossible = false;

    explicit FullFolder(bool) {}
    QString problem() const { return QStringLiteral("the full store folder is a tmpfs mounted on Linux"); }
};
#endif

} // namespace StoreTrouble
