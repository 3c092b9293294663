// vaultrix-cli inspect (this file is named for what the command shows): the key identifiers in
// the slots of encrypted files, and the stored pairs they name.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/mediasearch.h"
#include "cli/output.h"
#include "cli/storedpairs.h"
#include "keys/keystore.h"
#include "media/mediafile.h"
#include "media/mediafinder.h"
#include "media/quoting.h"

namespace Cli {

namespace {

const char kHelp[] =
    "For each encrypted file, show the key identifier held in each of its three\n"
    "key slots and the names of the stored pairs that match it. A slot that is\n"
    "not in use holds arbitrary bytes and matches no pair. A FILE that is a\n"
    "folder is searched as by 'decrypt'; one that does not exist, and a folder\n"
    "without media, is reported on standard error.\n"
    "\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "Exit status is 0 if every file could be read, 1 otherwise, 2 for a usage\n"
    "error or when no FILE gave a file to inspect.\n";

int inspect(const CommandLine& line, const Keys::KeyStore& keys)
{
    const QList<StoredPair> pairs = storedPairs(keys);
    const Media::MediaFinder::Result found = Media::MediaFinder::search(line.operands());
    reportProblems(found);
    if (found.files.isEmpty())
        return UsageError;
    int status = found.problems.isEmpty() ? Ok : SomeFailed;
    for (const Media::MediaFinder::Found& file : found.files) {
        const auto identifiers = Media::readSlotIdentifiers(file.openPath);
        if (!identifiers) {
            Cli::error(Media::quoted(file.path) + QStringLiteral(" cannot be read or is too short for an encrypted media file"));
            status = SomeFailed;
            continue;
        }
        Cli::line(file.path);
        for (int slot = 0; slot < Media::kSlotCount; ++slot) {
            const QByteArray& identifier = (*identifiers)[size_t(slot)];
            QStringList names;
            for (const StoredPair& pair : pairs) {
                if (!pair.identifier.isEmpty() && pair.identifier == identifier)
                    names.append(pair.name);
            }
            QString text = QStringLiteral("  slot ") + QString::number(slot) + QStringLiteral(": ")
                + QString::fromLatin1(identifier.toHex());
            if (!names.isEmpty())
                text += QStringLiteral("  ") + names.join(QStringLiteral(", "));
            Cli::line(text);
        }
    }
    return status;
}

int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return inspect(line, keys);
}

} // namespace

const Command inspectCommand = {
    CommandId::Inspect,
    "inspect",
    "inspect FILE...",
    "show the key slots of encrypted files and the pairs\n"
    "that match them",
    kHelp,
    /* options */ {},
    /* required options */ {},
    /* operands */ { QStringLiteral("missing FILE") },
    /* the last operand repeats */ true,
    run,
};

} // namespace Cli
