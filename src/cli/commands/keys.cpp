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
    "  -h, --help              display this help and exit\n"
    "\n"
    "Exit status is 0 if the store is sound, 1 if it is damaged or a pair's public\n"
    "key cannot be read (every readable pair is still listed).\n";

int listKeys(const Keys::KeyStore& keys, bool longListing)
{
    if (longListing)
        Cli::line(QStringLiteral("store: ") + keys.location());
    int status = keys.damage().isEmpty() ? Ok : SomeFailed;
    for (const StoredPair& pair : storedPairs(keys)) {
        if (pair.identifier.isEmpty()) {
            Cli::error(QStringLiteral("the public key of ") + Media::quoted(pair.name) + QStringLiteral(" cannot be read"));
            status = SomeFailed;
            continue;
        }
        Cli::line(QString::fromLatin1(pair.identifier.toHex()) + QStringLiteral("  ") + pair.name);
    }
    return status;
}

int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return listKeys(keys, line.longListing());
}

} // namespace

const Command keysCommand = {
    CommandId::Keys,
    "keys",
    "keys",
    "list the stored key pairs with their key identifiers",
    kHelp,
    /* options */ { Option::Long },
    /* required options */ {},
    /* operands */ {},
    /* the last operand repeats */ false,
    run,
};

} // namespace Cli
