// The commands that list, make, keep and bring back key pairs: keys, generate, backup, import.

#include "cli/commandrunner.h"

#include "cli/output.h"
#include "cli/storedpairs.h"
#include "keys/keybackup.h"
#include "keys/keypassword.h"
#include "keys/keystore.h"
#include "media/mediakeys.h"
#include "media/quoting.h"
#include "platform/terminal.h"


namespace {

const QString kNameRule = QStringLiteral("use 1 to 40 ASCII letters, digits or underscores");
const QString kPasswordRule = QStringLiteral("the password must be 8 to 32 ASCII letters or digits");

// One password, refused when it cannot be a password at all.
bool readUsablePassword(const QString& prompt, QByteArray* password)
{
    if (!Terminal::readPassword(prompt, password)) {
        Output::error(QStringLiteral("no password was read"));
        return false;
    }
    const QString reason = KeyPassword::unusableReason(*password);
    if (!reason.isEmpty()) {
        Terminal::wipe(password);
        Output::error(reason);
        return false;
    }
    return true;
}

// A new password, asked twice: the rules of the generation dialog.
bool readNewPassword(const QString& name, QByteArray* password)
{
    if (!readUsablePassword(QStringLiteral("New password for key pair ") + quoted(name) + QStringLiteral(": "), password))
        return false;
    if (!KeyPassword::meetsRule(*password)) {
        Terminal::wipe(password);
        Output::error(kPasswordRule);
        return false;
    }
    QByteArray again;
    if (!readUsablePassword(QStringLiteral("Repeat the password: "), &again)) {
        Terminal::wipe(password);
        return false;
    }
    const bool same = again == *password;
    Terminal::wipe(&again);
    if (!same) {
        Terminal::wipe(password);
        Output::error(QStringLiteral("the passwords do not match"));
        return false;
    }
    return true;
}

// "generated key pair NAME ID, public key written to FILE", or imported.
void reportStored(const QString& how, const KeyStore& keys, const QString& name)
{
    Output::line(how + QStringLiteral(" key pair ") + quoted(name) + QLatin1Char(' ')
                 + QString::fromLatin1(MediaFile::keyIdentifier(keys.publicKey(name).toUtf8()).toHex())
                 + QStringLiteral(", public key written to ") + KeyStore::documentsFile(name));
}

// How a pair that could not be stored reads, and the exit status that goes with it.
int refuse(PairResult result, const QString& name, const QString& file, const QString& holder, const QString& detail)
{
    const QString suffix = file.isEmpty() ? QString() : QStringLiteral("; choose another with --name");
    switch (result) {
    case PairResult::Ok:
        return CommandRunner::Ok;
    case PairResult::Unreadable:
        Output::error(QStringLiteral("cannot read ") + quoted(file) + QStringLiteral(": ") + detail);
        break;
    case PairResult::NotAKeyFile:
        Output::error(quoted(file) + QStringLiteral(" is not a key pair back-up or a private key: ") + detail);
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
        Output::error(kPasswordRule);
        break;
    case PairResult::KeyNotGenerated:
        Output::error(QStringLiteral("the key pair could not be generated (see --verbose)"));
        return CommandRunner::SomeFailed;
    case PairResult::StoreNotWritten:
        Output::error(QStringLiteral("the key pair store cannot be written (see --verbose); nothing was stored"));
        return CommandRunner::SomeFailed;
    case PairResult::PublicKeyFileNotWritten:
        Output::error(QStringLiteral("key pair ") + quoted(name) + QStringLiteral(" is stored, but its public key could not be written to ")
                   + quoted(KeyStore::documentsFile(name)) + QStringLiteral("; write it with 'vaultrix-cli export'"));
        return CommandRunner::SomeFailed;
    }
    return CommandRunner::UsageError;
}

// A change the store did not take: why, and that nothing was stored (nor will be later).
int notStored(const KeyStore& keys)
{
    const QString reason = keys.writeFailure().reason;
    Output::error(QStringLiteral("the key pair store cannot be written")
                  + (reason.isEmpty() ? QStringLiteral(" (see --verbose)") : QStringLiteral(": ") + reason)
                  + QStringLiteral("; nothing was stored"));
    return CommandRunner::SomeFailed;
}

} // namespace

void CommandRunner::reportDamagedStore() const
{
    if (m_keys->damage().isEmpty())
        return;
    Output::error(QStringLiteral("the key pair store ") + quoted(m_keys->location()) + QStringLiteral(" is damaged: ")
               + m_keys->damage().join(QStringLiteral("; ")));
    if (m_keys->damagedCopy().isEmpty())
        Output::error(QStringLiteral("no copy of the damaged store could be kept, so nothing will be written to it"));
    else
        Output::error(QStringLiteral("every readable pair is kept; a copy of the damaged store is ") + quoted(m_keys->damagedCopy()));
}

int CommandRunner::listKeys(bool longListing)
{
    if (longListing)
        Output::line(QStringLiteral("store: ") + m_keys->location());
    int status = m_keys->damage().isEmpty() ? Ok : SomeFailed;
    for (const StoredPair& pair : storedPairs(*m_keys)) {
        if (pair.identifier.isEmpty()) {
            Output::error(QStringLiteral("the public key of ") + quoted(pair.name) + QStringLiteral(" cannot be read"));
            status = SomeFailed;
            continue;
        }
        Output::line(QString::fromLatin1(pair.identifier.toHex()) + QStringLiteral("  ") + pair.name);
    }
    return status;
}

int CommandRunner::generate(const QString& name)
{
    // Refused before a password is asked for.
    const PairResult early = !KeyStore::isValidName(name) ? PairResult::NameNotAllowed
        : m_keys->contains(name)                          ? PairResult::NameTaken
                                                          : PairResult::Ok;
    if (early != PairResult::Ok)
        return refuse(early, name, QString(), QString(), QString());
    QByteArray password;
    if (!readNewPassword(name, &password))
        return UsageError;
    unsigned long openSslError = 0;
    const PairResult result = m_keys->generatePair(name, password, &openSslError);
    Terminal::wipe(&password);
    if (result == PairResult::StoreNotWritten)
        return notStored(*m_keys);
    if (result != PairResult::Ok)
        return refuse(result, name, QString(), QString(), QString());
    reportStored(QStringLiteral("generated"), *m_keys, name);
    return Ok;
}

int CommandRunner::backup(const QString& name, const QString& file)
{
    if (!m_keys->contains(name))
        return unknownKey(name);
    QString error;
    if (!m_keys->backup(name, file, &error)) {
        Output::error(QStringLiteral("cannot write ") + quoted(file) + QStringLiteral(": ") + error);
        return SomeFailed;
    }
    return Ok;
}

int CommandRunner::importPair(const QString& file, const QString& chosenName)
{
    ImportSource source;
    QString detail;
    PairResult result = KeyBackup::read(file, &source, &detail);
    const QString name = chosenName.isEmpty() ? KeyBackup::suggestedName(file, source) : chosenName;
    QString holder;
    if (result == PairResult::Ok)
        result = m_keys->checkImport(source, name, &holder);
    if (result != PairResult::Ok)
        return refuse(result, name, file, holder, detail);

    QByteArray password;
    const bool read = source.kind == ImportSource::Kind::PlainKey
        ? readNewPassword(name, &password)
        : readUsablePassword(QStringLiteral("Password for key pair ") + quoted(name) + QStringLiteral(": "), &password);
    if (!read)
        return UsageError;
    result = m_keys->importPair(source, name, password, &holder);
    Terminal::wipe(&password);
    if (result == PairResult::StoreNotWritten)
        return notStored(*m_keys);
    if (result != PairResult::Ok)
        return refuse(result, name, file, holder, detail);
    reportStored(QStringLiteral("imported"), *m_keys, name);
    return Ok;
}
