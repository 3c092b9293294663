#pragma once

#include <QList>
#include <QStringList>

namespace Cli { class CommandLine; }
namespace Keys { class KeyStore; }

namespace Cli {

// The commands, as the parsed arguments name them; None: no command (the tool's own help).
enum class CommandId { None, Keys, Export, Inspect, Decrypt, Generate, Backup, Import, Passwd, Verify };

// Every option any command takes; each command lists those it takes.
enum class Option {
    Help, Verbose, Long, Flat, Overwrite, Force, PasswordFile, Key, Out, Jobs, Name, Check,
    Report, NoReport, Json, Quiet, Card,
};

// One command of vaultrix-cli as a whole: how it is called, what its help says, which options
// and operands it takes and what it does. Each is defined in a file of its own in commands/
// and listed once in the table of commandtable.cpp, from which the parser and the help take it,
// and so the man page (written from the help) and the bash completion (which reads it).
struct Command
{
    // An option the command cannot run without, and the usage error its absence gives.
    struct RequiredOption
    {
        Option option;
        const char* missing;
    };

    CommandId id;
    const char* name;
    // Its usage: the name and its operands, as in "Usage: vaultrix-cli SYNOPSIS".
    const char* synopsis;
    // What it does, under "Commands:" in the tool's help: lines of at most 53 characters.
    const char* summary;
    // Its help after the usage line.
    const char* help;
    // The options it takes besides --help and --verbose, which every command takes.
    QList<Option> options;
    QList<RequiredOption> requiredOptions;
    // Its operands in order, each named by the usage error its absence gives; with lastRepeats
    // the last one may be given any number of times, else more operands are an error.
    QStringList operands;
    bool lastRepeats;
    // Does the work over the key store, read once for the run; returns the exit status.
    int (*run)(const CommandLine& line, Keys::KeyStore& keys);
};

} // namespace Cli
