/*
 * Sends one parsed command to the code that does its work and returns that code's exit status. The
 * key store lives in run() for the length of one command; the runner holds only a pointer to it,
 * and the media commands get the same store by reference. The check for a damaged store comes
 * before the dispatch.
 */
#include "cli/commandrunner.h"

#include "cli/mediacommands.h"
#include "cli/output.h"
#include "keys/keystore.h"
#include "media/quoting.h"

CommandRunner::CommandRunner(KeyStore* keys)
    : m_keys(keys)
{
}

// Operands are taken by position without a size check, so line must have parsed without an error.
int CommandRunner::run(const CommandLine& line)
{
    KeyStore keys;
    CommandRunner runner(&keys);
    runner.reportDamagedStore();
    const QStringList operands = line.operands();
    switch (line.command()) {
    case CommandLine::Command::Keys:
        return runner.listKeys(line.longListing());
    case CommandLine::Command::Export:
        return runner.exportKey(operands.at(0), operands.at(1), line.force());
    case CommandLine::Command::Inspect:
        return MediaCommands::inspect(line, keys);
    case CommandLine::Command::Decrypt:
        return MediaCommands::decrypt(line, keys);
    case CommandLine::Command::Generate:
        return runner.generate(operands.at(0), line.passwordFile());
    case CommandLine::Command::Backup:
        return runner.backup(operands.at(0), operands.at(1), line.force());
    case CommandLine::Command::Import:
        return runner.importPair(operands.at(0), line.importName(), line.passwordFile(), line.importCheck());
    case CommandLine::Command::Passwd:
        return runner.changePassword(operands.at(0), line.passwordFile());
    case CommandLine::Command::None:
        break;
    }
    return UsageError;
}

// Returns the status as well, so a caller can report and leave in one statement.
int CommandRunner::unknownKey(const QString& name)
{
    Output::error(QStringLiteral("no key pair named ") + quoted(name) + QStringLiteral(" (see 'vaultrix-cli keys')"));
    return UsageError;
}

QString CommandRunner::outcomeLine(const QString& path, MediaFile::ResultCode code, const QString& detail)
{
    return path + QStringLiteral(": ") + MediaFile::resultCodeName(code) + QStringLiteral(": ") + detail;
}
