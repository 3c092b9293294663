#include "frame/desktopnotifier.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>
#endif

#include <QDebug>

namespace {

#ifdef Q_OS_WIN
// Windows shows no message for a window's program; the taskbar button flashes until the user
// comes back to the window.
class TaskbarFlash : public DesktopNotifier
{
public:
    void notify(QWindow* window, const QString&, const QString&) override
    {
        if (window)
            window->alert(0);
    }
};
#else
// The desktop's notification service; where none answers (no session bus, no service, an error
// or no answer in time), the message goes to the system tray instead.
class FreedesktopNotifier : public DesktopNotifier
{
public:
    explicit FreedesktopNotifier(QObject* parent)
        : m_parent(parent)
    {
    }

    void notify(QWindow*, const QString& summary, const QString& body) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            showInTray(summary, body);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        const QVariantMap hints{ { QStringLiteral("desktop-entry"), QStringLiteral("org.vaultrix.Vaultrix") } };
        // Application name, no notification replaced, icon, texts, no actions, hints, the
        // desktop's own time to show it.
        call << QGuiApplication::applicationDisplayName() << 0u << QStringLiteral("org.vaultrix.Vaultrix") << summary
             << body << QStringList() << hints << -1;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs), m_parent);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_parent,
                         [this, watcher, summary, body] {
                             watcher->deleteLater();
                             if (watcher->isError()) {
                                 qWarning() << "No notification service answered:" << watcher->error().message();
                                 showInTray(summary, body);
                             }
                         });
    }

private:
    static constexpr int kAnswerTimeoutMs = 5000;

    void showInTray(const QString& summary, const QString& body)
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(QGuiApplication::windowIcon(), m_parent);
            m_tray->setToolTip(QGuiApplication::applicationDisplayName());
        }
        m_tray->show();
        m_tray->showMessage(summary, body, QSystemTrayIcon::Information);
    }

    QObject* m_parent;
    QPointer<QSystemTrayIcon> m_tray;
};
#endif

} // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::forSystem(QObject* parent)
{
#ifdef Q_OS_WIN
    Q_UNUSED(parent)
    return std::make_unique<TaskbarFlash>();
#else
    return std::make_unique<FreedesktopNotifier>(parent);
#endif
}
