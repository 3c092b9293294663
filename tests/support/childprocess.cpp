#include "childprocess.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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
    return qEnvironmentVariable("VAULTRIX_BUILD_DIR") + QStringLiteral("/src/cli/vaultrix-cli");
}
