#pragma once

#include "cli/commandline.h"

#include <QList>
#include <QString>

namespace Cli {

struct Command;

// The commands of vaultrix-cli, one file each in commands/.
extern const Command keysCommand;
extern const Command exportCommand;
extern const Command inspectCommand;
extern const Command decryptCommand;
extern const Command generateCommand;
extern const Command backupCommand;
extern const Command importCommand;
extern const Command passwdCommand;

// Every command, in the order the tool's help lists them.
QList<const Command*> commands();
// nullptr when there is no such command.
const Command* findCommand(const QString& name);
const Command* findCommand(CommandLine::Command id);

// The help of the tool (Command::None) or of one command, as --help prints it.
QString helpText(CommandLine::Command id);

// Runs the parsed command over the key store; returns the exit status.
int runCommand(const CommandLine& line);

} // namespace Cli
