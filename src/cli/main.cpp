#include "cli/commandline.h"
#include "cli/commandtable.h"
#include "cli/exitstatus.h"
#include "cli/keyreports.h"
#include "cli/output.h"
#include "keys/keystore.h"
#include "platform/coredumps.h"
#include "platform/filesearch.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "platform/terminal.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

bool g_verbose = false;

// The library logs each step for the desktop program's diagnostics; here every outcome is
// already reported on its own line, so the log is shown only on request.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!g_verbose && type != QtFatalMsg)
        return;
    Platform::write(Platform::Stream::Error,
                    Platform::streamText(Cli::printable(qFormatLogMessage(type, context, text)) + QLatin1Char('\n')));
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything secret is read: passwords and decrypted private keys stay out of core files.
    Platform::disableCoreDumps();
    // A write past the file size limit then fails that one file instead of ending the program.
    Platform::ignoreFileSizeLimitSignal();
    Platform::useUtf8Console();
    qInstallMessageHandler(messageHandler);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vaultrix-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VAULTRIX_VERSION));

#ifdef Q_OS_WIN
    const QStringList arguments = QCoreApplication::arguments(); // Windows hands them on in UTF-16
#else
    // Every byte kept: a PATH whose name is not valid UTF-8 is found as a folder search finds it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(Platform::pathFromBytes(QByteArray(argv[i])));
#endif
    const Cli::CommandLine line = Cli::CommandLine::parse(arguments);
    g_verbose = line.verbose();
    if (!line.error().isEmpty()) {
        Cli::error(line.error());
        Platform::write(Platform::Stream::Error, Platform::streamText(Cli::CommandLine::tryHelpLine(line.command()) + QLatin1Char('\n')));
        return Cli::UsageError;
    }
    if (line.versionRequested()) {
        Platform::write(Platform::Stream::Output, QByteArray("vaultrix-cli " VAULTRIX_VERSION "\n"));
        return Cli::Ok;
    }
    if (line.helpRequested()) {
        Platform::write(Platform::Stream::Output, Platform::streamText(Cli::helpText(line.command())));
        return Cli::Ok;
    }
    // The store is read once for the run, and what is damaged in it said before any command.
    Keys::KeyStore keys;
    Cli::reportDamagedStore(keys);
    if (const Cli::Command* command = Cli::findCommand(line.command()))
        return command->run(line, keys);
    return Cli::UsageError;
}
