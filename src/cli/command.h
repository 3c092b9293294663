#pragma once

#include "cli/commandline.h"

#include <QList>
#include <QStringList>

class KeyStore;

namespace Cli {

// One command of vaultrix-cli as a whole: how it is called, what its help says, which options
// and operands it takes and what it does. Each is defined in a file of its own in commands/
// and listed once in the table of commandtable.cpp, from which the parser, the help, the man
// page and the bash completion (both written from the help) all take it.
struct Command
{
    // An option the command cannot run without, and the usage error its absence gives.
    struct RequiredOption
    {
        CommandLine::Option option;
        const char* missing;
    };

    CommandLine::Command id;
    const char* name;
    // Its usage: the name and its operands, as in "Usage: vaultrix-cli SYNOPSIS".
    const char* synopsis;
    // What it does, under "Commands:" in the tool's help: lines of at most 53 characters.
    const char* summary;
    // Its help after the usage line.
    const char* help;
    // The options it takes besides --help and --verbose, which every command takes.
    QList<CommandLine::Option> options;
    QList<RequiredOption> requiredOptions;
    // Its operands in order, each named by the usage error its absence gives; with lastRepeats
    // the last one may be given any number of times, else more operands are an error.
    QStringList operands;
    bool lastRepeats;
    // Does the work over the key store, read once for the run; returns the exit status.
    int (*run)(const CommandLine& line, KeyStore& keys);
};

} // namespace Cli
