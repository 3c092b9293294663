// The commands that list, make, keep and bring back key pairs: keys, generate, export, backup,
// import, passwd.

#include "cli/commandrunner.h"

#include "cli/output.h"
#include "cli/storedpairs.h"
#include "keys/keybackup.h"
#include "keys/keymaterial.h"
#include "keys/keypassword.h"
#include "keys/keystore.h"
#include "media/mediakeys.h"
#include "media/quoting.h"
#include "platform/filesearch.h"
#include "platform/terminal.h"

#include <functional>
#include <memory>


namespace {

const QString kNameRule = QStringLiteral("use 1 to 40 ASCII letters, digits or underscores");
// Shared by the new password prompt, the refusals and the import, so the rule reads the same
// wherever it is given. It has no capital or full stop because it is put inside longer sentences.
const QString kPasswordRule = QStringLiteral("the password must be 8 to 32 ASCII letters or digits");

// One password, refused when it cannot be a password at all.
bool readUsablePassword(Terminal::PasswordSource& source, const QString& prompt, QByteArray* password)
{
    // False means that the reason has been reported, so callers just return. The prompt goes
    // through printable because it can contain a name from the command line.
    if (!source.read(Output::printable(prompt), password)) {
        Output::error(QStringLiteral("no password was read"));
        return false;
    }
    // This test is weaker than meetsRule: a password that opens an existing key may break the rule
    // for new ones and must still be accepted here.
    const QString reason = KeyPassword::unusableReason(*password);
    if (!reason.isEmpty()) {
        Terminal::wipe(password);
        Output::error(reason);
        return false;
    }
    return true;
}

// A new password, asked twice: the rules of the generation dialog.
bool readNewPassword(Terminal::PasswordSource& source, const QString& name, QByteArray* password)
{
    // On every false return the password has been wiped or was not accepted by readUsablePassword,
    // so the caller has nothing of it left to clear.
    if (!readUsablePassword(source, QStringLiteral("New password for key pair ") + quoted(name) + QStringLiteral(": "), password))
        return false;
    // The rule is tested before the repeat is asked for, so nobody types a second time a password
    // that is then refused.
    if (!KeyPassword::meetsRule(*password)) {
        Terminal::wipe(password);
        Output::error(kPasswordRule);
        return false;
    }
    QByteArray again;
    if (!readUsablePassword(source, QStringLiteral("Repeat the password: "), &again)) {
        Terminal::wipe(password);
        return false;
    }
    // The comparison is kept in a variable so that the second copy can be wiped before either
    // branch returns.
    const bool same = again == *password;
    Terminal::wipe(&again);
    if (!same) {
        Terminal::wipe(password);
        Output::error(QStringLiteral("the passwords do not match"));
        return false;
    }
    return true;
}

// Where the passwords of one command come from: --password-file, else the terminal, else
// standard input. False, said, when the file cannot be opened.
bool openPasswords(const QString& file, std::unique_ptr<Terminal::PasswordSource>* source)
{
    *source = file.isEmpty() ? std::make_unique<Terminal::PasswordSource>() : std::make_unique<Terminal::PasswordSource>(file);
    // On failure the source has already been handed to the caller but is not open; it must not be
    // read from.
    QString error;
    if ((*source)->open(&error))
        return true;
    Output::error(QStringLiteral("cannot read the password file ") + quoted(file) + QStringLiteral(": ") + error);
    return false;
}

// Writes a back-up or public key where the command line names it: "-" is standard output.
int writeKeyFile(const QString& file, bool force, const QByteArray& data,
                 const std::function<KeyFiles::Result(bool)>& write)
{
    // There are two routes. For "-" the bytes in data are written as they are and force plays no
    // part; for a file data is ignored and the write callback does the work in the store.
    if (file == QLatin1String("-")) {
        if (!Terminal::writeAll(Terminal::Stream::Output, data)) {
            Output::error(QStringLiteral("cannot write to standard output"));
            return CommandRunner::SomeFailed;
        }
        return CommandRunner::Ok;
    }
    // Written, it would get a name of U+FFFD instead: not the file the user will look for.
    if (!Platform::isExactPath(file)) {
        Output::error(QStringLiteral("cannot write ") + quoted(file) + QStringLiteral(": its name is not valid UTF-8"));
        return CommandRunner::UsageError;
    }
    // The callback receives force as its permission to replace. Refusals that another file name or
    // --force would settle give status 2; a write that was tried and failed gives 1.
    const KeyFiles::Result written = write(force);
    switch (written.outcome) {
    case KeyFiles::Outcome::Written:
        // The file is complete in this case, so the note does not change the status.
        if (written.readableByOthers)
            Output::error(QStringLiteral("note: ") + quoted(file)
                       + QStringLiteral(" is on a medium without file modes (FAT or exFAT, say): anyone who can reach it can "
                                        "read it; the private key in it is encrypted, keep its password to yourself"));
        return CommandRunner::Ok;
    case KeyFiles::Outcome::Exists:
        Output::error(quoted(file) + QStringLiteral(" exists; give --force to replace it"));
        return CommandRunner::UsageError;
    case KeyFiles::Outcome::NotARegularFile:
        Output::error(QStringLiteral("cannot write ") + quoted(file)
                   + QStringLiteral(": it is not a regular file (a device, a FIFO, a folder or a link to nothing)"));
        return CommandRunner::UsageError;
    case KeyFiles::Outcome::InStoreFolder:
        Output::error(QStringLiteral("cannot write ") + quoted(file)
                   + QStringLiteral(": it is in the folder of the key pair store, which holds the store and its lock; "
                                    "choose a file elsewhere"));
        return CommandRunner::UsageError;
    // Leaves the switch for the message at the end, the one that carries the error text of the
    // write itself.
    case KeyFiles::Outcome::NotWritten:
        break;
    }
    Output::error(QStringLiteral("cannot write ") + quoted(file) + QStringLiteral(": ") + written.error);
    return CommandRunner::SomeFailed;
}

// "generated key pair NAME ID, public key written to FILE", or imported.
void reportStored(const QString& how, const KeyStore& keys, const QString& name)
{
    // The identifier is worked out from the public key now in the store, looked up by name, so the
    // call makes sense only once the pair is stored.
    Output::line(how + QStringLiteral(" key pair ") + quoted(name) + QLatin1Char(' ')
                 + QString::fromLatin1(MediaFile::keyIdentifier(keys.publicKey(name).toUtf8()).toHex())
                 + QStringLiteral(", public key written to ") + KeyStore::documentsFile(name));
}

// How a pair that could not be stored reads, and the exit status that goes with it.
int refuse(PairResult result, const QString& name, const QString& file, const QString& holder, const QString& detail)
{
    // An empty file means that the pair was being generated, not imported. The advice to use
    // --name is then left out, here and for a name that is not allowed.
    const QString suffix = file.isEmpty() ? QString() : QStringLiteral("; choose another with --name");
    // Cases that break end in status 2 at the bottom, since the user can change what was given.
    // The three that return SomeFailed are failures of the work itself. The holder is used for
    // KeyTaken alone, and detail may be empty.
    switch (result) {
    case PairResult::Ok:
        return CommandRunner::Ok;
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
                      + kPasswordRule);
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
    // The holder is the name of the stored pair that has this key. Another name would not help, so
    // the --name advice is not added.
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
    // The pair is in the store already. Running the command again would be refused because the
    // name is taken, so the message points to export, which writes the public key alone.
    case PairResult::PublicKeyFileNotWritten:
        Output::error(QStringLiteral("key pair ") + quoted(name) + QStringLiteral(" is stored, but its public key could not be written to ")
                   + quoted(KeyStore::documentsFile(name)) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)
                   + QStringLiteral("; write it with 'vaultrix-cli export'"));
        return CommandRunner::SomeFailed;
    }
    return CommandRunner::UsageError;
}

// import --check: what the file holds, opened as an import would open it; nothing stored.
int checkImportFile(const ImportSource& source, const QString& name, const QString& file, const QByteArray& password)
{
    // The opened key lives only in this local object and is used for its identifier. The store is
    // not passed in, so this path cannot change it.
    Crypto::PrivateKey key;
    const PairResult result = KeyBackup::openKey(source, password, &key);
    if (result != PairResult::Ok)
        return refuse(result, name, file, QString(), QString());
    QString line = quoted(name) + QLatin1Char(' ') + QString::fromLatin1(MediaFile::keyIdentifier(key.get()).toHex());
    // The unencrypted key must be tested first: its password was not asked for and is empty, so
    // the rule test below would describe it wrongly.
    if (source.kind == ImportSource::Kind::PlainKey)
        line += QStringLiteral(": an unencrypted RSA-2048 key, importing it asks for a new password");
    else if (!KeyPassword::meetsRule(password))
        line += QStringLiteral(": the password opens the key; it breaks the password rule, so importing it asks for a new one");
    else
        line += QStringLiteral(": the password opens the key");
    // Added for a back-up only, and it rests on openKey having returned Ok above.
    if (source.kind == ImportSource::Kind::Backup)
        line += QStringLiteral(" and the public key belongs to it");
    Output::line(line + QStringLiteral("; nothing was stored"));
    return CommandRunner::Ok;
}

// A change the store did not take: why, and what holds instead (nothing is stored later).
int notStored(const KeyStore& keys, const QString& outcome = QStringLiteral("nothing was stored"))
{
    // The reason is asked of the store after the fact, so this belongs directly after the change
    // that failed. Generate and import come here instead of using refuse's StoreNotWritten text,
    // which has no reason in it. If the store gives none, the message points to --verbose.
    const QString reason = keys.writeFailure().reason;
    Output::error(QStringLiteral("the key pair store cannot be written")
                  + (reason.isEmpty() ? QStringLiteral(" (see --verbose)") : QStringLiteral(": ") + reason)
                  + QStringLiteral("; ") + outcome);
    return CommandRunner::SomeFailed;
}

} // namespace

void CommandRunner::reportDamagedStore() const
{
    // An intact store has an empty damage list and nothing is said. Otherwise two messages follow:
    // what is damaged, then what that means for writing.
    if (m_keys->damage().isEmpty())
        return;
    Output::error(QStringLiteral("the key pair store ") + quoted(m_keys->location()) + QStringLiteral(" is damaged: ")
               + m_keys->damage().join(QStringLiteral("; ")));
    // An empty path means that no copy was kept, and the store then takes no changes; with a copy
    // kept, the message tells where it is.
    if (m_keys->damagedCopy().isEmpty())
        Output::error(QStringLiteral("no copy of the damaged store could be kept, so nothing will be written to it"));
    else
        Output::error(QStringLiteral("every readable pair is kept; a copy of the damaged store is ") + quoted(m_keys->damagedCopy()));
}

int CommandRunner::listKeys(bool longListing)
{
    if (longListing)
        Output::line(QStringLiteral("store: ") + m_keys->location());
    // A damaged store gives status 1 even if every pair left in it can be listed.
    int status = m_keys->damage().isEmpty() ? Ok : SomeFailed;
    for (const StoredPair& pair : storedPairs(*m_keys)) {
        if (pair.identifier.isEmpty()) {
            Output::error(QStringLiteral("the public key of ") + quoted(pair.name) + QStringLiteral(" cannot be read"));
            // One unreadable public key does not end the listing: with three pairs and the second
            // unreadable, the first and third are still printed and the status is 1.
            status = SomeFailed;
            continue;
        }
        Output::line(QString::fromLatin1(pair.identifier.toHex()) + QStringLiteral("  ") + pair.name);
    }
    return status;
}

// The name is tested for its form first and then for being taken; the store makes the pair only
// after the password has been entered twice. The result of generatePair is still examined in full,
// as the early test covers just these two refusals.
int CommandRunner::generate(const QString& name, const QString& passwordFile)
{
    // Refused before a password is asked for.
    const PairResult early = !KeyStore::isValidName(name) ? PairResult::NameNotAllowed
        : m_keys->contains(name)                          ? PairResult::NameTaken
                                                          : PairResult::Ok;
    if (early != PairResult::Ok)
        return refuse(early, name, QString(), QString(), QString());
    std::unique_ptr<Terminal::PasswordSource> passwords;
    if (!openPasswords(passwordFile, &passwords))
        return UsageError;
    QByteArray password;
    if (!readNewPassword(*passwords, name, &password))
        return UsageError;
    unsigned long openSslError = 0;
    const PairResult result = m_keys->generatePair(name, password, &openSslError);
    // Wiped before the result is looked at, so none of the returns below leaves the password in
    // memory here.
    Terminal::wipe(&password);
    if (result == PairResult::StoreNotWritten)
        return notStored(*m_keys);
    // The store's error about the public key file is passed as detail; refuse uses it when the
    // pair was stored but that file could not be written.
    if (result != PairResult::Ok)
        return refuse(result, name, QString(), QString(), m_keys->publicKeyFileError());
    reportStored(QStringLiteral("generated"), *m_keys, name);
    return Ok;
}

// No password is asked for, as only the public key leaves the store.
int CommandRunner::exportKey(const QString& name, const QString& file, bool force)
{
    if (!m_keys->contains(name))
        return unknownKey(name);
    // The bytes serve standard output and the callback serves a file. The callback captures by
    // reference, which holds because writeKeyFile calls it before returning.
    return writeKeyFile(file, force, m_keys->publicKey(name).toLatin1(),
                        [&](bool replace) { return m_keys->writePublicKey(name, file, replace); });
}

int CommandRunner::backup(const QString& name, const QString& file, bool force)
{
    // This test also protects the lookup below: indexOf is used as a position in entries without a
    // further check, so the name must be known.
    if (!m_keys->contains(name))
        return unknownKey(name);
    // Standard output gets no back-up of unusable key material either.
    if (const QString unusable = KeyMaterial::unusableReason(m_keys->entries().at(m_keys->indexOf(name)));
        !unusable.isEmpty()) {
        Output::error(QStringLiteral("cannot write ") + quoted(file) + QStringLiteral(": the stored key pair is damaged: ")
                      + unusable);
        return SomeFailed;
    }
    // The text is built for a file target too, although only standard output uses it; writeBackup
    // makes the file from the name.
    return writeKeyFile(file, force, m_keys->backupText(name),
                        [&](bool replace) { return m_keys->writeBackup(name, file, replace); });
}

// What can be refused without a password is refused first: an unknown name, then damaged key
// material. Both passwords are then read from one source, the current one before the new one, and
// the store is called once with the two.
int CommandRunner::changePassword(const QString& name, const QString& passwordFile)
{
    if (!m_keys->contains(name))
        return unknownKey(name);
    // Said before any password is asked: none would open damaged key material.
    if (const QString unusable = KeyMaterial::unusableReason(m_keys->entries().at(m_keys->indexOf(name)));
        !unusable.isEmpty()) {
        Output::error(QStringLiteral("key pair ") + quoted(name) + QStringLiteral(" is damaged in the store ")
                      + quoted(m_keys->location()) + QStringLiteral(": ") + unusable + QStringLiteral("; nothing was stored"));
        return SomeFailed;
    }
    std::unique_ptr<Terminal::PasswordSource> passwords;
    if (!openPasswords(passwordFile, &passwords))
        return UsageError;
    QByteArray old;
    // Only usability is required of the current password, not the rule for new ones, so an old
    // password that breaks the rule can still be replaced.
    if (!readUsablePassword(*passwords, QStringLiteral("Current password for key pair ") + quoted(name) + QStringLiteral(": "), &old))
        return UsageError;
    QByteArray fresh;
    // readNewPassword clears its own buffer when it fails, but the current password read before it
    // has to be wiped here.
    if (!readNewPassword(*passwords, name, &fresh)) {
        Terminal::wipe(&old);
        return UsageError;
    }
    const KeyStore::PasswordChange result = m_keys->changePassword(name, old, fresh);
    // Both are wiped ahead of the switch, so its many returns need no clean-up of their own.
    Terminal::wipe(&old);
    Terminal::wipe(&fresh);
    // A wrong password or one that breaks the rule gives status 2, as the user can enter another.
    // A pair changed meanwhile, a damaged key and a store that was not written give 1.
    switch (result) {
    case KeyStore::PasswordChange::Changed:
        Output::line(QStringLiteral("changed the password of key pair ") + quoted(name) + QLatin1Char(' ')
                     + QString::fromLatin1(MediaFile::keyIdentifier(m_keys->publicKey(name).toUtf8()).toHex()));
        return Ok;
    case KeyStore::PasswordChange::NotStored:
        Output::error(QStringLiteral("key pair ") + quoted(name)
                   + QStringLiteral(" was changed or deleted by another program meanwhile; nothing was stored"));
        return SomeFailed;
    case KeyStore::PasswordChange::WrongPassword:
        Output::error(QStringLiteral("the password is incorrect for key pair ") + quoted(name));
        return UsageError;
    case KeyStore::PasswordChange::PasswordNotAllowed:
        Output::error(kPasswordRule);
        return UsageError;
    case KeyStore::PasswordChange::KeyDamaged:
        Output::error(QStringLiteral("the stored public key of ") + quoted(name)
                   + QStringLiteral(" does not belong to its private key; nothing was stored"));
        return SomeFailed;
    // Handled after the switch with a text of its own: here a failed write means that the old
    // password stays in force, which the default text would not say.
    case KeyStore::PasswordChange::StoreNotWritten:
        break;
    }
    return notStored(*m_keys, QStringLiteral("the old password still holds"));
}

// The work goes in stages: read the file, settle the name, ask the store whether it would take the
// pair, read the password, then store. With check set, the store is left out and checkImportFile
// gives the result.
int CommandRunner::importPair(const QString& file, const QString& chosenName, const QString& passwordFile, bool check)
{
    ImportSource source;
    QString detail;
    // A name that is not valid UTF-8 is read through an alias, as a found media file is.
    std::shared_ptr<const Platform::FileAlias> alias;
    if (!Platform::isExactPath(file)) {
        alias = Platform::FileAlias::open(file, &detail);
        if (!alias) {
            Output::error(QStringLiteral("cannot read ") + quoted(file) + QStringLiteral(": ") + detail);
            return UsageError;
        }
    }
    // The alias serves for reading only; messages and the suggested name use the path as the user
    // gave it.
    PairResult result = KeyBackup::read(alias ? alias->path() : file, &source, &detail);
    // Worked out even when the read failed, because refuse below takes a name in every case. A
    // name given by the user wins over the suggested one.
    const QString name = chosenName.isEmpty() ? KeyBackup::suggestedName(file, source) : chosenName;
    QString holder;
    // A check is of the file alone; the name and the store matter only to an import.
    if (result == PairResult::Ok && !check)
        result = m_keys->checkImport(source, name, &holder);
    if (result != PairResult::Ok)
        return refuse(result, name, file, holder, detail);

    std::unique_ptr<Terminal::PasswordSource> passwords;
    if (!openPasswords(passwordFile, &passwords))
        return UsageError;
    QByteArray password;
    const QString prompt = QStringLiteral("Password for key pair ") + quoted(name) + QStringLiteral(": ");
    // An unencrypted key needs no password to be opened, so for a check none is asked and the
    // empty one is passed on.
    if (check) {
        if (source.kind != ImportSource::Kind::PlainKey && !readUsablePassword(*passwords, prompt, &password))
            return UsageError;
        const int status = checkImportFile(source, name, file, password);
        Terminal::wipe(&password);
        return status;
    }
    // An unencrypted key brings no password of its own, so the one asked for is new: it must meet
    // the rule and be repeated. For the other kinds it is the password that opens the file, which
    // need only be usable.
    const bool read = source.kind == ImportSource::Kind::PlainKey ? readNewPassword(*passwords, name, &password)
                                                                  : readUsablePassword(*passwords, prompt, &password);
    if (!read)
        return UsageError;
    // Left empty for the first attempt. If the store answers NewPasswordNeeded, a new one is read
    // and the import is called a second time with the same file and password.
    QByteArray newPassword;
    result = m_keys->importPair(source, name, password, newPassword, &holder);
    if (result == PairResult::NewPasswordNeeded) {
        // Opened, but a password the desktop program could never type: the key is stored under
        // a new one, asked as for a generated pair.
        Output::error(QStringLiteral("the key's password breaks the password rule (") + kPasswordRule
                      + QStringLiteral("): choose a new one to store it under"));
        // The first password is kept until now because the second attempt needs it to open the key
        // again; if no new one is given, it is wiped here and nothing is stored.
        if (!readNewPassword(*passwords, name, &newPassword)) {
            Terminal::wipe(&password);
            return UsageError;
        }
        result = m_keys->importPair(source, name, password, newPassword, &holder);
        Terminal::wipe(&newPassword);
    }
    // This one wipe serves the path with a single attempt and the path with two.
    Terminal::wipe(&password);
    if (result == PairResult::StoreNotWritten)
        return notStored(*m_keys);
    // Up to this point detail belongs to reading the file, so it is replaced by the store's own
    // error before refuse prints it.
    if (result == PairResult::PublicKeyFileNotWritten)
        detail = m_keys->publicKeyFileError();
    // The holder may have been filled by either import call, for a key that the earlier check did
    // not find stored.
    if (result != PairResult::Ok)
        return refuse(result, name, file, holder, detail);
    reportStored(QStringLiteral("imported"), *m_keys, name);
    return Ok;
}
