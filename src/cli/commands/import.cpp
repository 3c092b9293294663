// vaultrix-cli import: a key pair from a back-up or a private key file, stored as a generated
// one; or with --check, only opened and checked.

#include "cli/commandline.h"
#include "cli/commands/commands.h"
#include "cli/exitstatus.h"
#include "cli/keyreports.h"
#include "cli/output.h"
#include "cli/passwords.h"
#include "keys/keybackup.h"
#include "keys/keypassword.h"
#include "keys/keystore.h"
#include "media/mediakeys.h"
#include "media/quoting.h"
#include "platform/filesearch.h"
#include "platform/terminal.h"

#include <memory>

namespace Cli {

namespace {

const char kHelp[] =
    "Store a key pair from FILE: a back-up made by 'backup' or by the desktop\n"
    "program, an encrypted PKCS#8 private key, or an unencrypted RSA-2048\n"
    "private key. Its public key is written to the Documents folder as\n"
    "NAME.PEM, as for a generated pair (a FIFO, a device or a folder of that\n"
    "name is left as it is).\n"
    "\n"
    "An encrypted key asks for its password, which must open it. Every key is\n"
    "stored as 'generate' stores one: encrypted with AES-256-CBC under a password\n"
    "of 8 to 32 ASCII letters or digits. An encrypted key keeps its password when\n"
    "that follows this rule; otherwise (an empty password, or other characters)\n"
    "a new password is asked twice once its own has opened it. An unencrypted\n"
    "key asks for a new password twice. The lines are read from --password-file\n"
    "FILE when given ('-' is standard input); else from the controlling terminal\n"
    "without echo, whatever standard input is; without a terminal (cron,\n"
    "services), from standard input.\n"
    "\n"
    "A key whose password protection would take too long to try is refused\n"
    "before any password is asked: more than 1000000 PBKDF2 (or PKCS#5 v1,\n"
    "PKCS#12) iterations, or scrypt with N times r times p above 1048576.\n"
    "\n"
    "      --check             open the key with its password, check that the\n"
    "                          back-up's public key belongs to it, print the\n"
    "                          pair's name and key identifier; store nothing\n"
    "  -n, --name=NAME         store the pair under NAME (default: the back-up's\n"
    "                          name, or the file's name without its extension)\n"
    "      --password-file=FILE\n"
    "                          read the password lines from FILE; '-' is\n"
    "                          standard input\n"
    "  -h, --help              display this help and exit\n"
    "\n"
    "Refused, with exit status 2 and the store unchanged: a file that holds no\n"
    "readable key, a key that is not RSA-2048, a wrong password, a back-up whose\n"
    "public key does not match, a name that is not allowed or already stored, a\n"
    "key already stored under another name, and a FILE that is not a regular\n"
    "file (a FIFO, a device). Exit status 1 if the store or the public key file\n"
    "could not be written. With --check, 0 if the key opens and is whole, 2 if\n"
    "it is refused.\n";

// import --check: what the file holds, opened as an import would open it; nothing stored.
int checkImportFile(const Keys::ImportSource& source, const QString& name, const QString& file, const QByteArray& password)
{
    Crypto::PrivateKey key;
    const Keys::PairResult result = Keys::openKey(source, password, &key);
    if (result != Keys::PairResult::Ok)
        return refusePair(result, name, file, QString(), QString());
    QString line = Media::quoted(name) + QLatin1Char(' ') + QString::fromLatin1(Media::keyIdentifier(key.get()).toHex());
    if (source.kind == Keys::ImportSource::Kind::PlainKey)
        line += QStringLiteral(": an unencrypted RSA-2048 key, importing it asks for a new password");
    else if (!Keys::passwordMeetsRule(password))
        line += QStringLiteral(": the password opens the key; it breaks the password rule, so importing it asks for a new one");
    else
        line += QStringLiteral(": the password opens the key");
    if (source.kind == Keys::ImportSource::Kind::Backup)
        line += QStringLiteral(" and the public key belongs to it");
    Cli::line(line + QStringLiteral("; nothing was stored"));
    return Ok;
}

int importPair(Keys::KeyStore& keys, const QString& file, const QString& chosenName, const QString& passwordFile, bool check)
{
    Keys::ImportSource source;
    QString detail;
    // A name that is not valid UTF-8 is read through an alias, as a found media file is.
    std::shared_ptr<const Platform::FileAlias> alias;
    if (!Platform::isExactPath(file)) {
        alias = Platform::FileAlias::open(file, &detail);
        if (!alias) {
            Cli::error(QStringLiteral("cannot read ") + Media::quoted(file) + QStringLiteral(": ") + detail);
            return UsageError;
        }
    }
    Keys::PairResult result = Keys::readImportFile(alias ? alias->path() : file, &source, &detail);
    const QString name = chosenName.isEmpty() ? Keys::suggestedName(file, source) : chosenName;
    QString holder;
    // A check is of the file alone; the name and the store matter only to an import.
    if (result == Keys::PairResult::Ok && !check)
        result = keys.checkImport(source, name, &holder);
    if (result != Keys::PairResult::Ok)
        return refusePair(result, name, file, holder, detail);

    std::unique_ptr<Platform::PasswordSource> passwords;
    if (!openPasswords(passwordFile, &passwords))
        return UsageError;
    QByteArray password;
    const QString prompt = QStringLiteral("Password for key pair ") + Media::quoted(name) + QStringLiteral(": ");
    if (check) {
        if (source.kind != Keys::ImportSource::Kind::PlainKey && !readUsablePassword(*passwords, prompt, &password))
            return UsageError;
        const int status = checkImportFile(source, name, file, password);
        Platform::wipe(&password);
        return status;
    }
    const bool read = source.kind == Keys::ImportSource::Kind::PlainKey ? readNewPassword(*passwords, name, &password)
                                                                  : readUsablePassword(*passwords, prompt, &password);
    if (!read)
        return UsageError;
    QByteArray newPassword;
    result = keys.importPair(source, name, password, newPassword, &holder);
    if (result == Keys::PairResult::NewPasswordNeeded) {
        // Opened, but a password the desktop program could never type: the key is stored under
        // a new one, asked as for a generated pair.
        Cli::error(QStringLiteral("the key's password breaks the password rule (") + passwordRule()
                      + QStringLiteral("): choose a new one to store it under"));
        if (!readNewPassword(*passwords, name, &newPassword)) {
            Platform::wipe(&password);
            return UsageError;
        }
        result = keys.importPair(source, name, password, newPassword, &holder);
        Platform::wipe(&newPassword);
    }
    Platform::wipe(&password);
    if (result == Keys::PairResult::StoreNotWritten)
        return notStored(keys);
    if (result == Keys::PairResult::PublicKeyFileNotWritten)
        detail = keys.publicKeyFileError();
    if (result != Keys::PairResult::Ok)
        return refusePair(result, name, file, holder, detail);
    reportStored(QStringLiteral("imported"), keys, name);
    return Ok;
}

int run(const CommandLine& line, Keys::KeyStore& keys)
{
    return importPair(keys, line.operands().at(0), line.importName(), line.passwordFile(), line.importCheck());
}

} // namespace

const Command importCommand = {
    CommandId::Import,
    "import",
    "import FILE [--name NAME]",
    "store a pair from a back-up or a private key file\n"
    "(with --check: only check that it opens)",
    kHelp,
    /* options */ { Option::PasswordFile, Option::Name, Option::Check },
    /* required options */ {},
    /* operands */ { QStringLiteral("missing FILE to import") },
    /* the last operand repeats */ false,
    run,
};

} // namespace Cli
