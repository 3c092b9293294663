#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace Platform {

// A file system the system has mounted, as the user knows it.
struct MountedVolume
{
    QString rootPath;
    // The volume's label; where it has none, the name of the folder it is mounted on (a drive
    // root's "E:").
    QString name;
};

// Every mounted volume. Asks each of them, so a slow or dead network mount can keep it waiting:
// call it off the interface thread.
QList<MountedVolume> mountedVolumes();

// Says when volumes may have been mounted or unmounted: at once on Linux, where the kernel
// wakes a reader of the process's mount table, and within a couple of seconds elsewhere, where
// the table is asked again on a timer. changed() may come without a change; the caller compares.
class MountWatch : public QObject
{
    Q_OBJECT

public:
    explicit MountWatch(QObject* parent = nullptr);
    ~MountWatch() override;

    // How often the table is asked where the system wakes nobody.
    static constexpr int kPollIntervalMs = 2000;

signals:
    void changed();

private:
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_timer = nullptr;
    int m_fd = -1;
};

} // namespace Platform
