#pragma once

#include "cli/commandline.h"
#include "media/mediaformat.h"

#include <QByteArray>
#include <QList>
#include <QString>

class KeyStore;

// Runs one parsed command of vaultrix-cli over the program's own libraries: the key store,
// and the batch engine, outcomes and output naming of the media library.
// Returns the exit status.
class CommandRunner
{
public:
    enum ExitStatus { Ok = 0, SomeFailed = 1, UsageError = 2 };

    static int run(const CommandLine& line);

    // How one file's outcome reads on standard output: "PATH: CODE: detail".
    static QString outcomeLine(const QString& path, MediaFile::ResultCode code, const QString& detail);

private:
    struct StoredPair
    {
        QString name;
        QByteArray identifier; // empty when the stored public key cannot be read
    };

    explicit CommandRunner(KeyStore* keys);

    int keys();
    int exportKey(const QString& name, const QString& file);
    int inspect(const QStringList& files);
    int decrypt(const QString& name, const QString& outputFolder, const QStringList& paths, int jobs, bool verbose);

    QList<StoredPair> storedPairs() const;

    // The commands on key pairs, in keycommands.cpp.
    void reportDamagedStore() const;
    int listKeys(bool longListing);
    int generate(const QString& name);
    int backup(const QString& name, const QString& file);
    int importPair(const QString& file, const QString& name);

    KeyStore* m_keys;
};
