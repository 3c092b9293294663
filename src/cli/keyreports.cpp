#include "cli/keyreports.h"

#include "cli/exitstatus.h"
#include "cli/output.h"
#include "cli/passwords.h"
#include "keys/keystore.h"
#include "media/mediakeys.h"
#include "media/quoting.h"

namespace Cli {

namespace {

const QString kNameRule = QStringLiteral("use 1 to 40 ASCII letters, digits or underscores");

} // namespace

void reportDamagedStore(const KeyStore& keys)
{
    if (keys.damage().isEmpty())
        return;
    Output::error(QStringLiteral("the key pair store ") + quoted(keys.location()) + QStringLiteral(" is damaged: ")
               + keys.damage().join(QStringLiteral("; ")));
    if (keys.damagedCopy().isEmpty())
        Output::error(QStringLiteral("no copy of the damaged store could be kept, so nothing will be written to it"));
    else
        Output::error(QStringLiteral("every readable pair is kept; a copy of the damaged store is ") + quoted(keys.damagedCopy()));
}

int unknownKey(const QString& name)
{
    Output::error(QStringLiteral("no key pair named ") + quoted(name) + QStringLiteral(" (see 'vaultrix-cli keys')"));
    return UsageError;
}

void reportStored(const QString& how, const KeyStore& keys, const QString& name)
{
    Output::line(how + QStringLiteral(" key pair ") + quoted(name) + QLatin1Char(' ')
                 + QString::fromLatin1(MediaFile::keyIdentifier(keys.publicKey(name).toUtf8()).toHex())
                 + QStringLiteral(", public key written to ") + KeyStore::documentsFile(name));
}

int refusePair(PairResult result, const QString& name, const QString& file, const QString& holder, const QString& detail)
{
    const QString suffix = file.isEmpty() ? QString() : QStringLiteral("; choose another with --name");
    switch (result) {
    case PairResult::Ok:
        return Ok;
    case PairResult::Unreadable:
        Output::error(QStringLiteral("cannot read ") + quoted(file) + QStringLiteral(": ") + detail);
        break;
    case PairResult::NotAKeyFile:
        // Every refusal says why; a key block that no reader took before says so here.
        Output::error(quoted(file) + QStringLiteral(" is not a key pair back-up or a private key: ")
                      + (detail.isEmpty() ? QStringLiteral("its private key cannot be read") : detail));
        break;
    case PairResult::ProtectionRefused:
        Output::error(QStringLiteral("the key in ") + quoted(file) + QStringLiteral(" is not opened: ") + detail);
        break;
    case PairResult::NewPasswordNeeded:
        Output::error(QStringLiteral("the password of the key in ") + quoted(file) + QStringLiteral(" breaks the password rule; ")
                      + passwordRule());
        break;
    case PairResult::WrongPassword:
        Output::error(QStringLiteral("the password does not open the key in ") + quoted(file));
        break;
    case PairResult::NotRsa2048:
        Output::error(QStringLiteral("the key in ") + quoted(file)
                   + QStringLiteral(" is not an RSA key of 2048 bits, the only kind the camera takes"));
        break;
    case PairResult::PublicKeyMismatch:
        Output::error(QStringLiteral("the public key in ") + quoted(file) + QStringLiteral(" does not belong to its private key"));
        break;
    case PairResult::NameNotAllowed:
        Output::error(QStringLiteral("the name ") + quoted(name) + QStringLiteral(" is not allowed: ") + kNameRule
                   + (file.isEmpty() ? QString() : QStringLiteral(" (give one with --name)")));
        break;
    case PairResult::NameTaken:
        Output::error(QStringLiteral("a key pair named ") + quoted(name) + QStringLiteral(" is already stored") + suffix);
        break;
    case PairResult::KeyTaken:
        Output::error(QStringLiteral("this key is already stored as ") + quoted(holder));
        break;
    case PairResult::PasswordNotAllowed:
        Output::error(passwordRule());
        break;
    case PairResult::KeyNotGenerated:
        Output::error(QStringLiteral("the key pair could not be generated (see --verbose)"));
        return SomeFailed;
    case PairResult::StoreNotWritten:
        Output::error(QStringLiteral("the key pair store cannot be written (see --verbose); nothing was stored"));
        return SomeFailed;
    case PairResult::PublicKeyFileNotWritten:
        Output::error(QStringLiteral("key pair ") + quoted(name) + QStringLiteral(" is stored, but its public key could not be written to ")
                   + quoted(KeyStore::documentsFile(name)) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)
                   + QStringLiteral("; write it with 'vaultrix-cli export'"));
        return SomeFailed;
    }
    return UsageError;
}

int notStored(const KeyStore& keys, const QString& outcome)
{
    const QString reason = keys.writeFailure().reason;
    Output::error(QStringLiteral("the key pair store cannot be written")
                  + (reason.isEmpty() ? QStringLiteral(" (see --verbose)") : QStringLiteral(": ") + reason)
                  + QStringLiteral("; ") + outcome);
    return SomeFailed;
}

} // namespace Cli
