// vaultrix-cli export: the public key of a stored pair, to a file or standard output.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/keyfileoutput.h"
#include "cli/keyreports.h"
#include "keys/keystore.h"

namespace Cli {

namespace {

const char kHelp[] =
    "Write the public key of the stored pair NAME to FILE as a PEM file, the\n"
    "same bytes the desktop program saves for it; FILE '-' is standard output.\n"
    "\n"
    "An existing FILE is refused unless --force is given; it is then replaced\n"
    "only once the new one is complete. Never written: anything that is not a\n"
    "regular file (a device, a FIFO, a folder), and any file in the folder of the\n"
    "key pair store (see 'keys --long'), the store itself included.\n"
    "\n"
    "  -f, --force             replace an existing regular file\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "Exit status is 0 if the file was written, 1 if it could not be, 2 for a\n"
    "usage error, an unknown NAME or a FILE refused.\n";

// FILE "-" is standard output; force: an existing regular file may be replaced.
int exportKey(const Keys::KeyStore& keys, const QString& name, const QString& file, bool force)
{
    if (!keys.contains(name))
        return unknownKey(name);
    return writeKeyFile(file, force, keys.publicKey(name).toLatin1(),
                        [&](bool replace) { return keys.writePublicKey(name, file, replace); });
}

int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return exportKey(keys, line.operands().at(0), line.operands().at(1), line.force());
}

} // namespace

const Command exportCommand = {
    CommandId::Export,
    "export",
    "export NAME FILE",
    "write the public key of the pair NAME to FILE ('-':\n"
    "standard output)",
    kHelp,
    /* options */ { Option::Force },
    /* required options */ {},
    /* operands */ { QStringLiteral("missing key pair NAME"), QStringLiteral("missing FILE to write the public key to") },
    /* the last operand repeats */ false,
    run,
};

} // namespace Cli
