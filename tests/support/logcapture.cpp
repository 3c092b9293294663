#include "logcapture.h"

#include <QMutexLocker>

namespace {
LogCapture* s_active = nullptr;
}

LogCapture::LogCapture(bool passThrough)
    : m_passThrough(passThrough)
{
    s_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_active = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LogCapture* self = s_active;
    if (!self)
        return;
    {
        QMutexLocker lock(&self->m_mutex);
        self->m_entries.append({ type, text });
    }
    if (self->m_passThrough && self->m_previous)
        self->m_previous(type, context, text);
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList LogCapture::texts() const
{
    QStringList result;
    for (const Entry& entry : entries())
        result << entry.text;
    return result;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList result;
    for (const Entry& entry : entries()) {
        if (entry.type == type)
            result << entry.text;
    }
    return result;
}

bool LogCapture::contains(const QString& fragment, QtMsgType type) const
{
    for (const Entry& entry : entries()) {
        if (entry.type == type && entry.text.contains(fragment))
            return true;
    }
    return false;
}

bool LogCapture::contains(const QString& fragment) const
{
    for (const Entry& entry : entries()) {
        if (entry.text.contains(fragment))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
