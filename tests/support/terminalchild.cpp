#include "terminalchild.h"

#ifdef Q_OS_LINUX
#include <QDeadlineTimer>
#include <QProcess>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

TerminalRun runInTerminal(const QString& program, const QStringList& arguments, const QList<TerminalReply>& replies,
                          const std::optional<QByteArray>& pipedInput, int timeoutMs)
{
    TerminalRun run;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    const bool piped = pipedInput.has_value();
    process.setChildProcessModifier([master, slave, piped] {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (!piped)
            dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
    });
    process.start();
    close(slave);
    if (!process.waitForStarted()) {
        close(master);
        return run;
    }
    if (piped) {
        process.write(*pipedInput);
        process.closeWriteChannel();
        process.waitForBytesWritten(10000); // no event loop runs below to write it
    }
    qsizetype searchFrom = 0;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        pollfd fd = { master, POLLIN, 0 };
        if (poll(&fd, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0)
                break; // every slave end is closed: the program is gone
            run.screen.append(buffer, got);
        }
        if (run.answered < replies.size()) {
            const TerminalReply& reply = replies.at(run.answered);
            const qsizetype at = run.screen.indexOf(reply.first, searchFrom);
            if (at >= 0) {
                const QByteArray line = reply.second + '\n';
                if (write(master, line.constData(), size_t(line.size())) != ssize_t(line.size()))
                    break;
                searchFrom = at + reply.first.size();
                ++run.answered;
            }
        }
    }
    termios mode = {};
    run.modeKnown = tcgetattr(master, &mode) == 0;
    run.echoAfterwards = run.modeKnown && (mode.c_lflag & ECHO);
    close(master);
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}
#endif
