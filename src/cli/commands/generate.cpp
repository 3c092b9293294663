// vaultrix-cli generate: a new key pair, stored under a new password, its public key written to
// Documents.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/keyreports.h"
#include "cli/passwords.h"
#include "keys/keystore.h"
#include "platform/terminal.h"

#include <memory>

namespace Cli {

namespace {

const char kHelp[] =
    "Make a new RSA-2048 key pair named NAME, store it encrypted under a new\n"
    "password, and write its public key to the Documents folder as NAME.PEM, as\n"
    "the desktop program does. NAME is 1 to 40 ASCII letters, digits or\n"
    "underscores; the password 8 to 32 ASCII letters or digits. A file NAME.PEM\n"
    "there is replaced; a FIFO, a device or a folder of that name is left as it\n"
    "is, and the pair stays stored (write its public key with 'export').\n"
    "\n"
    "The password is read twice, two lines: the password, then its repetition.\n"
    "They are read from --password-file FILE when given ('-' is standard\n"
    "input); else from the controlling terminal without echo, whatever standard\n"
    "input is; without a terminal (cron, services), from standard input.\n"
    "\n"
    "      --password-file=FILE\n"
    "                          read the password and its repetition from FILE,\n"
    "                          one line each; '-' is standard input\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "Exit status is 0 if the pair was stored and its public key written, 1 if\n"
    "either could not be written, 2 for a usage error, a name that is not allowed\n"
    "or taken, or a password that is not allowed or not repeated.\n";

int generate(Keys::KeyStore& keys, const QString& name, const QString& passwordFile)
{
    // Refused before a password is asked for.
    const Keys::PairResult early = !Keys::KeyStore::isValidName(name) ? Keys::PairResult::NameNotAllowed
        : keys.contains(name)                             ? Keys::PairResult::NameTaken
                                                          : Keys::PairResult::Ok;
    if (early != Keys::PairResult::Ok)
        return refusePair(early, name, QString(), QString(), QString());
    std::unique_ptr<Platform::PasswordSource> passwords;
    if (!openPasswords(passwordFile, &passwords))
        return UsageError;
    QByteArray password;
    if (!readNewPassword(*passwords, name, &password))
        return UsageError;
    unsigned long openSslError = 0;
    const Keys::PairResult result = keys.generatePair(name, password, &openSslError);
    Platform::wipe(&password);
    if (result == Keys::PairResult::StoreNotWritten)
        return notStored(keys);
    if (result != Keys::PairResult::Ok)
        return refusePair(result, name, QString(), QString(), keys.publicKeyFileError());
    reportStored(QStringLiteral("generated"), keys, name);
    return Ok;
}

int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return generate(keys, line.operands().at(0), line.passwordFile());
}

} // namespace

const Command generateCommand = {
    CommandId::Generate,
    "generate",
    "generate NAME",
    "make a new key pair; its public key goes to Documents",
    kHelp,
    /* options */ { Option::PasswordFile },
    /* required options */ {},
    /* operands */ { QStringLiteral("missing NAME for the new key pair") },
    /* the last operand repeats */ false,
    run,
};

} // namespace Cli
