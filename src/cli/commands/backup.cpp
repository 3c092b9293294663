// vaultrix-cli backup: a stored pair, its private key still encrypted, to a file or standard
// output.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/keyfileoutput.h"
#include "cli/keyreports.h"
#include "cli/output.h"
#include "keys/keymaterial.h"
#include "keys/keystore.h"
#include "media/quoting.h"

namespace Cli {

namespace {

const char kHelp[] =
    "Write a back-up of the stored pair NAME to FILE: its name, its private key\n"
    "exactly as stored (encrypted under the pair's password) and its public key,\n"
    "as PEM text; FILE '-' is standard output. No password is needed and none is\n"
    "written; keep the password, the back-up needs it to be of any use.\n"
    "\n"
    "FILE gets mode 0600. A medium without file modes (FAT or exFAT, as on most\n"
    "memory sticks) cannot keep other users from reading it: the back-up is\n"
    "written all the same and a note says so (the key in it stays encrypted).\n"
    "An existing FILE is refused unless --force is given; it is then replaced\n"
    "only once the new one is complete. Never written: anything that is not a\n"
    "regular file (a device, a FIFO, a folder), and any file in the folder of the\n"
    "key pair store (see 'keys --long'), the store itself included.\n"
    "\n"
    "  -f, --force             replace an existing regular file\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "Exit status is 0 if the back-up was written, 1 if it could not be, 2 for a\n"
    "usage error, an unknown NAME or a FILE refused.\n";

int backup(const Keys::KeyStore& keys, const QString& name, const QString& file, bool force)
{
    // Has to come first: indexOf(name) below is used as an index into entries() without a further
    // check.
    if (!keys.contains(name))
        return unknownKey(name);
    // Standard output gets no back-up of unusable key material either.
    if (const QString unusable = Keys::unusableReason(keys.entries().at(keys.indexOf(name)));
        !unusable.isEmpty()) {
        // Damage gives status 1, the back-up could not be written, whereas an unknown name counts
        // as a usage error.
        Cli::error(QStringLiteral("cannot write ") + Media::quoted(file) + QStringLiteral(": the stored key pair is damaged: ")
                      + unusable);
        return SomeFailed;
    }
    // The back-up is handed over twice, as text and as a call that writes it to the file. The
    // lambda captures by reference, so it must not be kept beyond this call.
    return writeKeyFile(file, force, keys.backupText(name),
                        [&](bool replace) { return keys.writeBackup(name, file, replace); });
}

// Both operands exist if parsing gave no error, since the table entry below names two.
int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return backup(keys, line.operands().at(0), line.operands().at(1), line.force());
}

} // namespace

// The values go by position and must keep the order of the fields in Command. The extern
// declaration in commands.h gives this const object external linkage; without that include other
// files could not refer to it. Leaving Force out of the options would make the parser reject -f.
const Command backupCommand = {
    CommandId::Backup,
    "backup",
    "backup NAME FILE",
    "write a back-up of the pair NAME to FILE ('-':\n"
    "standard output)",
    kHelp,
    /* options */ { Option::Force },
    /* required options */ {},
    /* operands */ { QStringLiteral("missing key pair NAME"), QStringLiteral("missing FILE to write the back-up to") },
    /* the last operand repeats */ false,
    run,
};

} // namespace Cli
