// vaultrix-cli keys: the stored key pairs with their key identifiers.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/output.h"
#include "cli/storedpairs.h"
#include "keys/keystore.h"
#include "media/quoting.h"

namespace Cli {

namespace {

const char kHelp[] =
    "List the stored key pairs in stored order, one a line: the 6-byte key\n"
    "identifier in hexadecimal, two spaces, the pair's name. Encrypted files\n"
    "carry the same identifiers in their key slots.\n"
    "\n"
    "  -l, --long              first show where the key pair store lives\n"
    "      --json              print one JSON object per line instead\n"
    "  -q, --quiet             print only the summary \"N key pairs\"\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "With --json each pair is an object {\"type\": \"key\", \"name\", \"identifier\"}\n"
    "and the last line {\"type\": \"summary\", \"keys\", \"unreadable\", \"store\"}:\n"
    "how many are listed, how many have a public key that cannot be read, where\n"
    "the store lives. Nothing else goes to standard output.\n"
    "\n"
    "Exit status is 0 if the store is sound, 1 if it is damaged or a pair's public\n"
    "key cannot be read (every readable pair is still listed).\n";

int listKeys(const Keys::KeyStore& keys, const CommandLine& line)
{
    if (line.longListing() && !line.json() && !line.quiet())
        Cli::line(QStringLiteral("store: ") + keys.location());
    int status = keys.damage().isEmpty() ? Ok : SomeFailed;
    int listed = 0;
    int unreadable = 0;
    for (const StoredPair& pair : storedPairs(keys)) {
        if (pair.identifier.isEmpty()) {
            Cli::error(QStringLiteral("the public key of ") + Media::quoted(pair.name) + QStringLiteral(" cannot be read"));
            status = SomeFailed;
            ++unreadable;
            continue;
        }
        ++listed;
        const QString identifier = QString::fromLatin1(pair.identifier.toHex());
        if (line.json())
            Cli::jsonLine({ { QStringLiteral("type"), QStringLiteral("key") },
                            { QStringLiteral("name"), Media::printable(pair.name) },
                            { QStringLiteral("identifier"), identifier } });
        else if (!line.quiet())
            Cli::line(identifier + QStringLiteral("  ") + pair.name);
    }
    if (line.json())
        Cli::jsonLine({ { QStringLiteral("type"), QStringLiteral("summary") },
                        { QStringLiteral("keys"), listed },
                        { QStringLiteral("unreadable"), unreadable },
                        { QStringLiteral("store"), Media::printable(keys.location()) } });
    else if (line.quiet())
        Cli::line(listed == 1 ? QStringLiteral("1 key pair") : QStringLiteral("%1 key pairs").arg(listed));
    return status;
}

int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return listKeys(keys, line);
}

} // namespace

const Command keysCommand = {
    CommandId::Keys,
    "keys",
    "keys",
    "list the stored key pairs with their key identifiers",
    kHelp,
    /* options */ { Option::Long, Option::Json, Option::Quiet },
    /* required options */ {},
    /* operands */ {},
    /* the last operand repeats */ false,
    run,
};

} // namespace Cli
