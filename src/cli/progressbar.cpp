#include "cli/progressbar.h"

#include "platform/terminal.h"

ProgressBar::ProgressBar(int total, bool wanted)
    : m_total(total)
    , m_shown(wanted && Terminal::isTerminal(Terminal::Stream::Error))
{
}

QString ProgressBar::render(int done, int total, const QString& name, int width)
{
    const int barWidth = 20;
    const int filled = total > 0 ? int(qint64(done) * barWidth / total) : barWidth;
    const QString count = QString::number(total);
    QString text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('.'))
        + QStringLiteral("] ") + QString::number(done).rightJustified(count.size()) + QLatin1Char('/') + count;
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name;
    if (text.size() > width)
        text.truncate(qMax(0, width));
    return text;
}

void ProgressBar::show(int done, const QString& name)
{
    if (!m_shown)
        return;
    // One column is left free: writing the last one makes some terminals wrap early.
    QString text = render(done, m_total, name, Terminal::columns() - 1);
    const int length = int(text.size());
    // Spaces rather than an erase sequence: every console understands them.
    if (length < m_drawnLength)
        text += QString(m_drawnLength - length, QLatin1Char(' '));
    Terminal::write(Terminal::Stream::Error, "\r" + text.toLocal8Bit());
    m_drawnLength = length;
}

void ProgressBar::clear()
{
    if (m_drawnLength == 0)
        return;
    Terminal::write(Terminal::Stream::Error, "\r" + QByteArray(m_drawnLength, ' ') + "\r");
    m_drawnLength = 0;
}
