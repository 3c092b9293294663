#include "cli/progressbar.h"

#include "platform/platform.h"
#include "platform/terminal.h"

#include <cmath>

namespace Cli {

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

// The longest start of text that fits in width columns; a wide character or a pair of
// surrogates is never cut in two.
QString cutToColumns(const QString& text, int width)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        // A combining mark stays with the character before it.
        const int columns = Platform::textColumns(QStringView(text).mid(i, units));
        if (used + columns > width)
            break;
        used += columns;
        i += units;
    }
    return text.left(i);
}

QString withName(QString text, const QString& name, int width)
{
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name;
    return cutToColumns(text, qMax(0, width));
}

} // namespace

ProgressBar::ProgressBar(int total, bool wanted)
    : m_total(total)
    , m_shown(wanted && Platform::isTerminal(Platform::Stream::Error))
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
    if (bytes.total <= 0 && !bytes.flushing)
        return render(done, total, name, width);
    const int filled = bytes.total > 0 ? int(qBound<qint64>(0, bytes.done, bytes.total) * kBarWidth / bytes.total)
                       : total > 0      ? int(qint64(done) * kBarWidth / total)
                                        : kBarWidth;
    QString text = barText(filled, done, total);
    // Nothing is read while the flush runs, so a rate or a time left would only mislead.
    if (bytes.flushing)
        return withName(text + QStringLiteral(" flushing"), QString(), width);
    // Once every file is written only outcomes are left to come: no time is left to tell.
    if (done < total && bytes.done > 0 && bytes.seconds >= kRateAfterSeconds) {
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

void ProgressBar::show(int reported, const QString& name, qint64 bytesDone)
{
    m_reported = reported;
    m_name = name;
    m_bytesDone = bytesDone;
    m_flushing = false;
    draw();
}

void ProgressBar::showBytes(qint64 bytesDone)
{
    m_bytesDone = bytesDone;
    draw();
}

void ProgressBar::setWritten(int written)
{
    m_written = written;
    draw();
}

void ProgressBar::showFlushing()
{
    m_flushing = true;
    draw();
}

void ProgressBar::draw()
{
    if (!m_shown)
        return;
    const Bytes bytes{ m_bytesDone, m_bytesTotal, double(m_clock.nsecsElapsed()) / 1e9, m_flushing };
    // One column is left free: writing the last one makes some terminals wrap early.
    QString text = render(qMax(m_written, m_reported), m_total, m_name, Platform::terminalColumns() - 1, bytes);
    // Columns, not characters: a wide name takes two a character, and what is left of a longer
    // line drawn before must be overwritten in full.
    const int columns = Platform::textColumns(text);
    // Spaces rather than an erase sequence: every console understands them.
    if (columns < m_drawnColumns)
        text += QString(m_drawnColumns - columns, QLatin1Char(' '));
    Platform::write(Platform::Stream::Error, "\r" + Platform::streamText(text));
    m_drawnColumns = columns;
}

void ProgressBar::clear()
{
    if (m_drawnColumns == 0)
        return;
    Platform::write(Platform::Stream::Error, "\r" + QByteArray(m_drawnColumns, ' ') + "\r");
    m_drawnColumns = 0;
}

} // namespace Cli
