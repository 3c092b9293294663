#pragma once

#include "childprocess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// A small exFAT file system on a loop device, mounted in folder: a medium without file modes, as
// a memory stick is. Needs root, losetup and the exFAT tools (scripts/install-deps.sh); the
// kernel here may lack a FAT driver, exFAT goes through FUSE. why() says what was missing.
class ModelessMedium
{
public:
    explicit ModelessMedium(const QString& folder)
        : m_folder(folder)
        , m_image(folder + QStringLiteral(".img"))
    {
#ifdef Q_OS_LINUX
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.exfat"));
        const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount.exfat-fuse"));
        m_losetup = QStandardPaths::findExecutable(QStringLiteral("losetup"));
        if (getuid() != 0 || mkfs.isEmpty() || mount.isEmpty() || m_losetup.isEmpty()) {
            m_why = QStringLiteral("needs root, losetup and the exFAT tools (scripts/install-deps.sh installs them)");
            return;
        }
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(8 * 1024 * 1024) || !QDir().mkpath(folder)) {
            m_why = QStringLiteral("cannot make the image");
            return;
        }
        image.close();
        if (runChild(mkfs, { m_image }, {}).status != 0) {
            m_why = QStringLiteral("mkfs.exfat failed");
            return;
        }
        const ChildResult loop = runChild(m_losetup, { QStringLiteral("-f"), QStringLiteral("--show"), m_image }, {});
        if (loop.status != 0) {
            m_why = QStringLiteral("no loop device is free here");
            return;
        }
        m_device = QString::fromLocal8Bit(loop.out).trimmed();
        const ChildResult mounted = runChild(mount, { m_device, folder }, {});
        if (mounted.status != 0) {
            m_why = QStringLiteral("cannot mount exFAT here: ") + QString::fromLocal8Bit(mounted.err);
            return;
        }
        m_mounted = true;
#else
        m_why = QStringLiteral("mounts through a Linux loop device");
#endif
    }

    ~ModelessMedium()
    {
        if (m_mounted)
            runChild(QStandardPaths::findExecutable(QStringLiteral("umount")), { m_folder }, {});
        if (!m_device.isEmpty())
            runChild(m_losetup, { QStringLiteral("-d"), m_device }, {});
        QFile::remove(m_image);
    }

    ModelessMedium(const ModelessMedium&) = delete;
    ModelessMedium& operator=(const ModelessMedium&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

private:
    QString m_folder;
    QString m_image;
    QString m_losetup;
    QString m_device;
    QString m_why;
    bool m_mounted = false;
};
