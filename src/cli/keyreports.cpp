/*
 * Words the results of key pair store operations and pairs them with exit statuses. The store is
 * only read here: its damage, location and last write failure come from the KeyStore, the rest
 * from the caller's arguments. Problems return UsageError when another name, file or password
 * could cure them, and SomeFailed when generating or writing went wrong.
 */
#include "cli/keyreports.h"

#include "cli/exitstatus.h"
#include "cli/output.h"
#include "cli/passwords.h"
#include "keys/keystore.h"
#include "media/mediakeys.h"
#include "media/quoting.h"

namespace Cli {

namespace {

// Text only: no name is checked against it here, so it has to be kept in step with the code that
// yields NameNotAllowed.
const QString kNameRule = QStringLiteral("use 1 to 40 ASCII letters, digits or underscores");

} // namespace

void reportDamagedStore(const Keys::KeyStore& keys)
{
    if (keys.damage().isEmpty())
        return;
    Cli::error(QStringLiteral("the key pair store ") + Media::quoted(keys.location()) + QStringLiteral(" is damaged: ")
               + keys.damage().join(QStringLiteral("; ")));
    // An empty path stands for a copy that was not made, so it picks the message and is not
    // quoted.
    if (keys.damagedCopy().isEmpty())
        Cli::error(QStringLiteral("no copy of the damaged store could be kept, so nothing will be written to it"));
    else
        Cli::error(QStringLiteral("every readable pair is kept; a copy of the damaged store is ") + Media::quoted(keys.damagedCopy()));
}

// Message and status come together, so a caller can end with "return unknownKey(name)".
int unknownKey(const QString& name)
{
    Cli::error(QStringLiteral("no key pair named ") + Media::quoted(name) + QStringLiteral(" (see 'vaultrix-cli keys')"));
    return UsageError;
}

void reportStored(const QString& how, const Keys::KeyStore& keys, const QString& name)
{
    // The pair must already be in the store, because its public key is looked up by name to work
    // out the identifier, shown as two hex digits per byte.
    Cli::line(how + QStringLiteral(" key pair ") + Media::quoted(name) + QLatin1Char(' ')
                 + QString::fromLatin1(Media::keyIdentifier(keys.publicKey(name).toUtf8()).toHex())
                 + QStringLiteral(", public key written to ") + Keys::KeyStore::documentsFile(name));
}

// Ok prints nothing, the three failures of generating or writing return SomeFailed from inside the
// switch, and every other case breaks out to the UsageError at the end. There is no default case,
// so a new PairResult without a case of its own would end as UsageError with no message.
int refusePair(Keys::PairResult result, const QString& name, const QString& file, const QString& holder, const QString& detail)
{
    // Only an import has a file, and only then is --name suggested: a taken name ends in "is
    // already stored; choose another with --name" for an import, and in "is already stored" for
    // generate.
    const QString suffix = file.isEmpty() ? QString() : QStringLiteral("; choose another with --name");
    switch (result) {
    case Keys::PairResult::Ok:
        return Ok;
    case Keys::PairResult::Unreadable:
        Cli::error(QStringLiteral("cannot read ") + Media::quoted(file) + QStringLiteral(": ") + detail);
        break;
    case Keys::PairResult::NotAKeyFile:
        // Every refusal says why; a key block that no reader took before says so here.
        Cli::error(Media::quoted(file) + QStringLiteral(" is not a key pair back-up or a private key: ")
                      + (detail.isEmpty() ? QStringLiteral("its private key cannot be read") : detail));
        break;
    case Keys::PairResult::ProtectionRefused:
        Cli::error(QStringLiteral("the key in ") + Media::quoted(file) + QStringLiteral(" is not opened: ") + detail);
        break;
    case Keys::PairResult::NewPasswordNeeded:
        Cli::error(QStringLiteral("the password of the key in ") + Media::quoted(file) + QStringLiteral(" breaks the password rule; ")
                      + passwordRule());
        break;
    case Keys::PairResult::WrongPassword:
        Cli::error(QStringLiteral("the password does not open the key in ") + Media::quoted(file));
        break;
    case Keys::PairResult::NotRsa2048:
        Cli::error(QStringLiteral("the key in ") + Media::quoted(file)
                   + QStringLiteral(" is not an RSA key of 2048 bits, the only kind the camera takes"));
        break;
    case Keys::PairResult::PublicKeyMismatch:
        Cli::error(QStringLiteral("the public key in ") + Media::quoted(file) + QStringLiteral(" does not belong to its private key"));
        break;
    case Keys::PairResult::NameNotAllowed:
        Cli::error(QStringLiteral("the name ") + Media::quoted(name) + QStringLiteral(" is not allowed: ") + kNameRule
                   + (file.isEmpty() ? QString() : QStringLiteral(" (give one with --name)")));
        break;
    case Keys::PairResult::NameTaken:
        Cli::error(QStringLiteral("a key pair named ") + Media::quoted(name) + QStringLiteral(" is already stored") + suffix);
        break;
    // The clash is in the key, not the name, so another --name would not help; the message gives
    // the pair that holds it instead.
    case Keys::PairResult::KeyTaken:
        Cli::error(QStringLiteral("this key is already stored as ") + Media::quoted(holder));
        break;
    case Keys::PairResult::PasswordNotAllowed:
        Cli::error(passwordRule());
        break;
    case Keys::PairResult::KeyNotGenerated:
        Cli::error(QStringLiteral("the key pair could not be generated (see --verbose)"));
        return SomeFailed;
    case Keys::PairResult::StoreNotWritten:
        Cli::error(QStringLiteral("the key pair store cannot be written (see --verbose); nothing was stored"));
        return SomeFailed;
    // The pair is in the store despite the SomeFailed status, so the message points to export,
    // which writes the missing file, and not to another attempt at storing.
    case Keys::PairResult::PublicKeyFileNotWritten:
        Cli::error(QStringLiteral("key pair ") + Media::quoted(name) + QStringLiteral(" is stored, but its public key could not be written to ")
                   + Media::quoted(Keys::KeyStore::documentsFile(name)) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)
                   + QStringLiteral("; write it with 'vaultrix-cli export'"));
        return SomeFailed;
    }
    return UsageError;
}

int notStored(const Keys::KeyStore& keys, const QString& outcome)
{
    // A recorded reason goes into the message after a colon; without one the user is sent to
    // --verbose. The outcome closes the line either way, by default "; nothing was stored".
    const QString reason = keys.writeFailure().reason;
    Cli::error(QStringLiteral("the key pair store cannot be written")
                  + (reason.isEmpty() ? QStringLiteral(" (see --verbose)") : QStringLiteral(": ") + reason)
                  + QStringLiteral("; ") + outcome);
    return SomeFailed;
}

} // namespace Cli
