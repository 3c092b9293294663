#pragma once

#include "memorymount.h"

#include <QDir>
#include <QProcess>
#include <QString>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

// Moves this process into a mount namespace of its own (as root on Linux, else nothing changes),
// so that the cards it mounts show in no other test's decrypt view and theirs not in its own. Call
// first in main, before any thread starts.
inline void keepMountsToThisProcess()
{
#ifdef Q_OS_LINUX
    if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0)
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
#endif
}

// A card as the system mounts it: a small tmpfs filled first and then shown whole at its mount
// folder (a bind mount of a folder inside it), so that whoever watches the mounts never sees a
// card half made. The tmpfs itself holds no DCIM folder at its root. Needs root on Linux; why()
// says what was missing.
class CardMount
{
public:
    // staging is where the tmpfs goes, folder where the card shows.
    CardMount(const QString& staging, const QString& folder)
        : m_tmpfs(QStringLiteral("tmpfs"), staging, QStringLiteral("size=16m"))
        , m_content(QDir(staging).filePath(QStringLiteral("card")))
        , m_folder(folder)
    {
        if (m_tmpfs.mounted())
            QDir().mkpath(m_content);
    }

    ~CardMount() { unmount(); }

    CardMount(const CardMount&) = delete;
    CardMount& operator=(const CardMount&) = delete;

    bool ready() const { return m_tmpfs.mounted(); }
    QString why() const { return m_tmpfs.why(); }
    // Where the card's files are made before it is mounted.
    QString content() const { return m_content; }

    bool mount()
    {
        QDir().mkpath(m_folder);
        m_mounted = QProcess::execute(QStringLiteral("mount"), { QStringLiteral("--bind"), m_content, m_folder }) == 0;
        return m_mounted;
    }

    bool unmount()
    {
        if (!m_mounted)
            return true;
        m_mounted = QProcess::execute(QStringLiteral("umount"), { m_folder }) != 0;
        return !m_mounted;
    }

private:
    MemoryMount m_tmpfs;
    QString m_content;
    QString m_folder;
    bool m_mounted = false;
};
