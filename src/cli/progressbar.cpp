#include "cli/progressbar.h"

#include "platform/platform.h"
#include "platform/terminal.h"

#include <cmath>

namespace {

constexpr int kBarWidth = 20;
// Less than this, and a rate says more about start-up than about the copy.
constexpr double kRateAfterSeconds = 1.0;

QString rateText(double bytesPerSecond)
{
    static const char* const units[] = { "B/s", "KiB/s", "MiB/s", "GiB/s" };
    int unit = 0;
    while (bytesPerSecond >= 1024.0 && unit < 3) {
        bytesPerSecond /= 1024.0;
        ++unit;
    }
    return QString::number(bytesPerSecond, 'f', bytesPerSecond < 10.0 && unit > 0 ? 1 : 0) + QLatin1Char(' ')
        + QLatin1String(units[unit]);
}

QString durationText(qint64 seconds)
{
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(seconds / 60 % 60, seconds >= 3600 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return seconds >= 3600 ? QString::number(seconds / 3600) + QLatin1Char(':') + minutesAndSeconds
                           : minutesAndSeconds;
}

QString barText(int filled, int done, int total)
{
    const QString count = QString::number(total);
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'))
        + QStringLiteral("] ") + QString::number(done).rightJustified(count.size()) + QLatin1Char('/') + count;
}

QString withName(QString text, const QString& name, int width)
{
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name;
    if (text.size() > width)
        text.truncate(qMax(0, width));
    return text;
}

} // namespace

ProgressBar::ProgressBar(int total, bool wanted)
    : m_total(total)
    , m_shown(wanted && Terminal::isTerminal(Terminal::Stream::Error))
{
    m_clock.start();
}

QString ProgressBar::render(int done, int total, const QString& name, int width)
{
    const int filled = total > 0 ? int(qint64(done) * kBarWidth / total) : kBarWidth;
    return withName(barText(filled, done, total), name, width);
}

QString ProgressBar::render(int done, int total, const QString& name, int width, const Bytes& bytes)
{
    if (bytes.total <= 0)
        return render(done, total, name, width);
    const int filled = int(qBound<qint64>(0, bytes.done, bytes.total) * kBarWidth / bytes.total);
    QString text = barText(filled, done, total);
    if (bytes.done > 0 && bytes.seconds >= kRateAfterSeconds) {
        const double rate = double(bytes.done) / bytes.seconds;
        const qint64 left = qint64(std::ceil(double(qMax<qint64>(0, bytes.total - bytes.done)) / rate));
        text += QLatin1Char(' ') + rateText(rate) + QLatin1Char(' ') + durationText(left) + QStringLiteral(" left");
    }
    return withName(text, name, width);
}

void ProgressBar::setTotalBytes(qint64 bytes)
{
    m_bytesTotal = bytes;
}

void ProgressBar::show(int done, const QString& name, qint64 bytesDone)
{
    m_done = done;
    m_name = name;
    m_bytesDone = bytesDone;
    draw();
}

void ProgressBar::showBytes(qint64 bytesDone)
{
    m_bytesDone = bytesDone;
    draw();
}

void ProgressBar::draw()
{
    if (!m_shown)
        return;
    const Bytes bytes{ m_bytesDone, m_bytesTotal, double(m_clock.nsecsElapsed()) / 1e9 };
    // One column is left free: writing the last one makes some terminals wrap early.
    QString text = render(m_done, m_total, m_name, Terminal::columns() - 1, bytes);
    const int length = int(text.size());
    // Spaces rather than an erase sequence: every console understands them.
    if (length < m_drawnLength)
        text += QString(m_drawnLength - length, QLatin1Char(' '));
    Terminal::write(Terminal::Stream::Error, "\r" + Platform::streamText(text));
    m_drawnLength = length;
}

void ProgressBar::clear()
{
    if (m_drawnLength == 0)
        return;
    Terminal::write(Terminal::Stream::Error, "\r" + QByteArray(m_drawnLength, ' ') + "\r");
    m_drawnLength = 0;
}
