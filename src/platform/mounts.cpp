#include "platform/mounts.h"

#include <QDir>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Platform {

QList<MountedVolume> mountedVolumes()
{
    QList<MountedVolume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !storage.isReady())
            continue;
        QString name = storage.name();
        if (name.isEmpty()) {
            // "/media/user/CARD" is CARD; "E:/" is E:.
            const QString root = QDir::cleanPath(storage.rootPath());
            name = root.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
            if (name.isEmpty())
                name = root;
        }
        volumes.append({ storage.rootPath(), name });
    }
    return volumes;
}

MountWatch::MountWatch(QObject* parent)
    : QObject(parent)
{
#ifdef Q_OS_LINUX
    // The kernel marks the mount table as exceptional (POLLPRI) whenever the process's namespace
    // mounts or unmounts anything; no read is needed to wait for the next change.
    m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &MountWatch::changed);
        return;
    }
#endif
    // Windows tells of new drives only to a window's message loop; asking on a timer needs none
    // and finds every kind of volume the same way.
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &MountWatch::changed);
    m_timer->start();
}

MountWatch::~MountWatch()
{
    delete m_notifier;
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

} // namespace Platform
