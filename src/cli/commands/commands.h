#pragma once

#include "cli/command.h"

// The commands of vaultrix-cli, each defined in the file of its name beside this one and listed
// in the table of commandtable.cpp.
namespace Cli {

extern const Command keysCommand;
extern const Command exportCommand;
extern const Command inspectCommand;
extern const Command decryptCommand;
extern const Command generateCommand;
extern const Command backupCommand;
extern const Command importCommand;
extern const Command passwdCommand;
extern const Command verifyCommand;

} // namespace Cli
