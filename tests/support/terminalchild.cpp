#include "terminalchild.h"

#include <QDeadlineTimer>

#ifdef Q_OS_LINUX
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

TerminalChild::TerminalChild(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment)
{
#ifdef Q_OS_LINUX
    int slave = -1;
    if (openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0)
        return;
    const int master = m_master;
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.setChildProcessModifier([master, slave] {
        // The pseudo terminal becomes the child's controlling terminal and all three streams.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
    });
    m_process.start();
    m_started = m_process.waitForStarted();
    close(slave);
#else
    Q_UNUSED(program)
    Q_UNUSED(arguments)
    Q_UNUSED(environment)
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
    while (!m_closed && !deadline.hasExpired() && m_started)
        readAvailable(100);
    if (!m_process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1000)))) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}
