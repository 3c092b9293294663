#pragma once

#include "cli/command.h"

#include <QList>
#include <QString>

// The one table of the commands of vaultrix-cli, and the help made from it.
namespace Cli {

// Every command, in the order the tool's help lists them.
QList<const Command*> commands();
// nullptr when there is no such command.
const Command* findCommand(const QString& name);
const Command* findCommand(CommandId id);

// The help of the tool (CommandId::None) or of one command, as --help prints it.
QString helpText(CommandId id);

} // namespace Cli
