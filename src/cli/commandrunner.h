#pragma once

#include "cli/commandline.h"
#include "media/mediaformat.h"

#include <QString>

class KeyStore;

// Runs one parsed command of vaultrix-cli over the program's own libraries: the key store,
// and the batch engine, outcomes and output naming of the media library (MediaCommands).
// Returns the exit status.
class CommandRunner
{
public:
    enum ExitStatus { Ok = 0, SomeFailed = 1, UsageError = 2, Interrupted = 130 };

    static int run(const CommandLine& line);

    // How one file's outcome reads on standard output: "PATH: CODE: detail".
    static QString outcomeLine(const QString& path, MediaFile::ResultCode code, const QString& detail);
    // Reports a name that is not stored; the exit status for it.
    static int unknownKey(const QString& name);

private:
    explicit CommandRunner(KeyStore* keys);

    // The commands on key pairs, in keycommands.cpp.
    void reportDamagedStore() const;
    int listKeys(bool longListing);
    int generate(const QString& name, const QString& passwordFile);
    // FILE "-" is standard output; force: an existing regular file may be replaced.
    int exportKey(const QString& name, const QString& file, bool force);
    int backup(const QString& name, const QString& file, bool force);
    int importPair(const QString& file, const QString& name, const QString& passwordFile, bool check);
    int changePassword(const QString& name, const QString& passwordFile);

    KeyStore* m_keys;
};
