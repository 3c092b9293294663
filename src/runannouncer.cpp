#include "runannouncer.h"

#include "frame/desktopnotifier.h"

RunAnnouncer::RunAnnouncer(QObject* parent)
    : QObject(parent)
    , m_notifier(DesktopNotifier::forSystem(this))
{
}

RunAnnouncer::~RunAnnouncer() = default;

QWindow* RunAnnouncer::window() const
{
    return m_window;
}

void RunAnnouncer::setWindow(QWindow* window)
{
    if (m_window == window)
        return;
    m_window = window;
    emit windowChanged();
}

void RunAnnouncer::runStarted()
{
    m_run.start();
}

bool RunAnnouncer::runEnded(const QString& summary, const QString& body)
{
    const bool long_ = m_run.isValid() && m_run.elapsed() >= kLongRunMs;
    m_run.invalidate();
    if (!long_ || !m_window || m_window->isActive())
        return false;
    m_notifier->notify(m_window, summary, body);
    return true;
}
