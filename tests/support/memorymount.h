#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// A file system in memory (tmpfs, ramfs) of the given type mounted in folder with the given
// options while this lives, unmounted lazily after. Needs root; why() says what was missing.
class MemoryMount
{
public:
    MemoryMount(const QString& type, const QString& folder, const QString& options)
        : m_folder(folder)
    {
#ifdef Q_OS_LINUX
        if (geteuid() != 0) {
            m_why = QStringLiteral("needs root to mount ") + type;
            return;
        }
        QDir().mkpath(folder);
        QProcess mount;
        mount.start(QStringLiteral("mount"), { QStringLiteral("-t"), type, QStringLiteral("-o"), options, type, folder });
        m_mounted = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!m_mounted)
            m_why = QStringLiteral("cannot mount ") + type + QStringLiteral(": ")
                + QString::fromLocal8Bit(mount.readAllStandardError());
#else
        Q_UNUSED(options)
        m_why = QStringLiteral("mounts ") + type + QStringLiteral(" only on Linux");
#endif
    }

    ~MemoryMount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), m_folder });
    }

    MemoryMount(const MemoryMount&) = delete;
    MemoryMount& operator=(const MemoryMount&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};
