#include "cli/commandtable.h"

#include "cli/commands/commands.h"

#include <iterator>

namespace Cli {

namespace {

// The one table. A new command is a file in commands/, its id in CommandId (command.h) and
// a line here.
const Command* const kCommands[] = {
    &keysCommand,
    &exportCommand,
    &inspectCommand,
    &decryptCommand,
    &generateCommand,
    &backupCommand,
    &importCommand,
    &passwdCommand,
    &verifyCommand,
};

const char kUsage[] = "Usage: vaultrix-cli ";

const char kToolHead[] =
    "Usage: vaultrix-cli [OPTION]... COMMAND [ARG]...\n"
    "Decrypt drone media and manage key pairs from scripts and terminals, on the\n"
    "same key store as the Vaultrix desktop program.\n"
    "\n"
    "Commands:\n";

const char kToolTail[] =
    "\n"
    "Options:\n"
    "  -h, --help              display this help and exit\n"
    "      --version           output version information and exit\n"
    "  -v, --verbose           also show the diagnostic log on standard error\n"
    "\n"
    "Run 'vaultrix-cli COMMAND --help' for the options of a command.\n"
    "\n"
    "Exit status:\n"
    " 0  if OK,\n"
    " 1  if some file could not be processed,\n"
    " 2  for a usage error, an unknown key pair name, a wrong password or when\n"
    "    no PATH gave a file to process.\n";

// Where a command's summary starts in the tool's help; a synopsis too long to leave two spaces
// before it goes on a line of its own.
const int kSummaryColumn = 26;

// A command's lines under "Commands:": its synopsis, then its summary in the second column.
QString commandLines(const Command& command)
{
    const QString indent(kSummaryColumn, QLatin1Char(' '));
    QString text = QStringLiteral("  ") + QString::fromUtf8(command.synopsis);
    if (text.size() + 2 <= kSummaryColumn)
        text = text.leftJustified(kSummaryColumn);
    else
        text += QLatin1Char('\n') + indent;
    const QStringList summary = QString::fromUtf8(command.summary).split(QLatin1Char('\n'));
    text += summary.join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
    return text;
}

} // namespace

QList<const Command*> commands()
{
    return QList<const Command*>(std::begin(kCommands), std::end(kCommands));
}

const Command* findCommand(const QString& name)
{
    for (const Command* command : kCommands) {
        if (name == QLatin1String(command->name))
            return command;
    }
    return nullptr;
}

const Command* findCommand(CommandId id)
{
    for (const Command* command : kCommands) {
        if (command->id == id)
            return command;
    }
    return nullptr;
}

QString helpText(CommandId id)
{
    if (const Command* command = findCommand(id))
        return QLatin1String(kUsage) + QString::fromUtf8(command->synopsis) + QLatin1Char('\n')
            + QString::fromUtf8(command->help);
    QString text = QString::fromUtf8(kToolHead);
    for (const Command* command : kCommands)
        text += commandLines(*command);
    return text + QString::fromUtf8(kToolTail);
}

} // namespace Cli
