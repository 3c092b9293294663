/*
 * Runs a program on a pseudo terminal and drives it by the text it prints. The child gets the
 * slave end as its terminal while the test keeps the master, from which output is gathered into
 * one growing buffer that waits search in order. Nothing reads in the background: output moves
 * only while a wait or finish() polls, so a program left alone for long can block on a full
 * terminal. On systems other than Linux no child starts.
 */
#include "terminalchild.h"

#include <QDeadlineTimer>

#ifdef Q_OS_LINUX
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

TerminalChild::TerminalChild(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment, const std::optional<QByteArray>& pipedInput)
{
#ifdef Q_OS_LINUX
    int slave = -1;
    if (openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0)
        return;
    const int master = m_master;
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    const bool piped = pipedInput.has_value();
    m_process.setChildProcessModifier([master, slave, piped] {
        // A process can take a controlling terminal only as a session leader without one, so
        // setsid() comes before TIOCSCTTY.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (!piped)
            dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
    });
    m_process.start();
    m_started = m_process.waitForStarted();
    // An open slave in this process would keep the master from reporting that the child's side is
    // closed, and m_closed would stay false.
    close(slave);
    if (m_started && piped) {
        m_process.write(*pipedInput);
        m_process.closeWriteChannel();
        m_process.waitForBytesWritten(10000); // no event loop runs to write it
    }
#else
    Q_UNUSED(program)
    Q_UNUSED(arguments)
    Q_UNUSED(environment)
    Q_UNUSED(pipedInput)
#endif
}

TerminalChild::~TerminalChild()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
#ifdef Q_OS_LINUX
    if (m_master >= 0)
        close(m_master);
#endif
}

void TerminalChild::readAvailable(int waitMs)
{
#ifdef Q_OS_LINUX
    if (m_closed)
        return;
    pollfd fd = { m_master, POLLIN, 0 };
    if (poll(&fd, 1, waitMs) <= 0)
        return;
    char buffer[4096];
    const ssize_t got = read(m_master, buffer, sizeof buffer);
    if (got <= 0)
        m_closed = true; // every slave end is closed: the child is gone
    else
        m_screen.append(buffer, got);
#else
    Q_UNUSED(waitMs)
#endif
}

bool TerminalChild::waitFor(const QByteArray& text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Searching before the checks below lets text already received count even after the child
        // has ended. Starting at m_consumed makes a repeated prompt count once: a 10-byte prompt
        // found at 0 moves the start to 10, so the next wait needs a second one.
        const qsizetype at = m_screen.indexOf(text, m_consumed);
        if (at >= 0) {
            m_consumed = at + text.size();
            return true;
        }
        if (m_closed || deadline.hasExpired() || !m_started)
            return false;
        readAvailable(100);
    }
}

bool TerminalChild::typeLine(const QByteArray& line)
{
#ifdef Q_OS_LINUX
    const QByteArray typed = line + '\n';
    return m_started && write(m_master, typed.constData(), size_t(typed.size())) == ssize_t(typed.size());
#else
    Q_UNUSED(line)
    return false;
#endif
}

int TerminalChild::finish(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Output is drained until the terminal closes, since a program blocked on writing to it would
    // not exit.
    while (!m_closed && !deadline.hasExpired() && m_started)
        readAvailable(100);
    if (!m_process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1000)))) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

std::optional<bool> TerminalChild::echoOn() const
{
#ifdef Q_OS_LINUX
    termios mode = {};
    if (m_master >= 0 && tcgetattr(m_master, &mode) == 0)
        return (mode.c_lflag & ECHO) != 0;
#endif
    return std::nullopt;
}

TerminalRun runInTerminal(const QString& program, const QStringList& arguments, const QList<TerminalReply>& replies,
                          const std::optional<QByteArray>& pipedInput, int timeoutMs)
{
    TerminalRun run;
    TerminalChild child(program, arguments, QProcessEnvironment::systemEnvironment(), pipedInput);
    if (!child.started())
        return run;
    // One deadline covers all the replies: with 60000 ms, a first prompt that takes 20000 leaves
    // 40000 for the rest.
    const QDeadlineTimer deadline(timeoutMs);
    for (const TerminalReply& reply : replies) {
        if (!child.waitFor(reply.first, int(qMax<qint64>(deadline.remainingTime(), 0))) || !child.typeLine(reply.second))
            break;
        ++run.answered;
    }
    run.status = child.finish(int(qMax<qint64>(deadline.remainingTime(), 1000)));
    // Asked while child still holds the master open, which keeps the settings readable after the
    // program has exited.
    const std::optional<bool> echo = child.echoOn();
    run.modeKnown = echo.has_value();
    run.echoAfterwards = echo.value_or(false);
    run.screen = child.screen();
    return run;
}
