#include "childprocess.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

void startWithoutConsole(QProcess& process)
{
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= DETACHED_PROCESS; });
#else
    Q_UNUSED(process);
#endif
}

ChildResult runChild(const QString& program, const QStringList& arguments, const QByteArray& input,
                     const QProcessEnvironment& environment, int timeoutMs)
{
    ChildResult result;
    QProcess process;
    process.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
    // A session of its own has no controlling terminal, as under cron or in CI: a program that
    // asks the terminal for a password reads standard input instead, also when the tests run
    // from a terminal.
    process.setChildProcessModifier([] { setsid(); });
#endif
    startWithoutConsole(process);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
#ifdef Q_OS_WIN
    // A Windows program ends its lines with CR LF on its text streams; the tests compare lines.
    result.out.replace("\r\n", "\n");
    result.err.replace("\r\n", "\n");
#endif
    return result;
}

ProcessRun finishProcess(QProcess& process)
{
    ProcessRun run;
    if (!process.waitForFinished(120000))
        process.kill();
    process.waitForFinished();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QString vaultrixCliPath()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("VAULTRIX_BUILD_DIR") + QStringLiteral("/src/cli/vaultrix-cli.exe");
#else
    return qEnvironmentVariable("VAULTRIX_BUILD_DIR") + QStringLiteral("/src/cli/vaultrix-cli");
#endif
}
