/*
 * Loads the stored key pairs into a list at construction, answers lookups from that list, and
 * sends each change of the store through rewrite. A rewrite takes the store's lock, reads the disk
 * afresh, lets a caller's edit alter a copy of what it read, and writes the copy back when it
 * differs. Generation and import meet in store, whose edit repeats the name and key checks under
 * the lock; the public key file follows once the pair is on disk. Checks made earlier against the
 * list in memory spare work or a prompt, but another process may have outdated them, so the edit
 * decides. Refusals travel back as PairResult, with the reason for a failed write kept in
 * m_failure.
 */
#include "keys/keystore.h"

#include "crypto/pemkeys.h"
#include "keys/keymaterial.h"
#include "keys/keypassword.h"
#include "keys/keystorage.h"
#include "media/mediakeys.h"
#include "platform/filelock.h"
#include "platform/platform.h"
#include "platform/privatefiles.h"
#include "platform/terminal.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace Keys {

namespace {

// Counted in QString code units. isValidName lets through nothing but ASCII, so for an accepted
// name this is also its length in characters and in UTF-8 bytes.
constexpr int kMaxNameLength = 40;

// Generation and import both leave the public key where the user looks for it: the folder is
// made when it is missing, and a regular file of that name replaced, as generation always did.
// Anything else there (a FIFO, a device) is never written over and never waited on.
Keys::KeyFileResult writeDocumentsFile(const QString& name, const QByteArray& pem, const QString& storeFolder)
{
    const QString path = KeyStore::documentsFile(name);
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder); // a failure shows as the write failing
    // The fourth argument allows an existing regular file to be replaced. The third is false for
    // public keys, here and in writePublicKey, and true for back-ups.
    Keys::KeyFileResult written = Keys::writeKeyFile(path, pem, false, true, storeFolder);
    switch (written.outcome) {
    case Keys::KeyFileOutcome::Written:
        return written;
    case Keys::KeyFileOutcome::NotARegularFile:
        // The outcome stays as it was and just the text is filled in, because store hands this
        // text on as publicKeyFileError.
        written.error = QStringLiteral("it is not a regular file (a device, a FIFO, a folder or a link to nothing)");
        break;
    case Keys::KeyFileOutcome::InStoreFolder:
        written.error = QStringLiteral("it is in the folder of the key pair store");
        break;
    case Keys::KeyFileOutcome::Exists:
    case Keys::KeyFileOutcome::NotWritten:
        // Begun and cut short (a full disk), or never begun for want of a folder.
        if (QFileInfo(folder).isDir()) {
            qCritical() << "Can't write public key file: " << written.error << __FILE__ << __LINE__;
            return written;
        }
        // With no folder to write into, the failure is logged with its path by the lines below, as
        // the two refusals above are.
        break;
    }
    qCritical() << "Can't open file in write only mode: " << __FILE__ << __LINE__;
    qCritical().noquote() << "Can't write public key file" << path << "-" << written.error;
    return written;
}

// Takes the list as an argument instead of using indexOf, because store must ask this of the list
// just read under the lock, not of m_entries. The comparison is exact: "Cam" and "cam" are two
// names.
bool nameTaken(const QList<KeyPairEntry>& entries, const QString& name)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const KeyPairEntry& entry) { return entry.name == name; });
}

// The pair whose public key has this media key identifier; empty when none has.
QString holderOf(const QList<KeyPairEntry>& entries, const QByteArray& identifier)
{
    for (const KeyPairEntry& entry : entries) {
        // The identifier is computed from the parsed key. An entry whose public key text does not
        // parse yields no key and is passed over, so a damaged entry cannot block an import or a
        // generation.
        const Crypto::PublicKey key = Crypto::readPublicKey(entry.publicKey.toUtf8());
        if (key && Media::keyIdentifier(key.get()) == identifier)
            return entry.name;
    }
    return QString();
}

} // namespace

// Members are initialised in the order the class declares them, so m_settings has to stay declared
// before m_storage, which is created from it.
KeyStore::KeyStore()
    : m_settings(Platform::openNamedStore())
    , m_storage(KeyStorage::create(*m_settings))
    , m_lockWaitMs(Platform::FileLock::kStaleAgeMs)
{
    // Loading takes no lock. That is enough for lookups, since rewrite reads the store again under
    // the lock before it changes anything.
    const KeyStorage::Snapshot snapshot = m_storage->read();
    // The object stays usable with an empty list. damage() then tells an unreadable store from an
    // empty one, and a rewrite is refused for as long as the store cannot be read.
    if (!snapshot.readable) {
        qCritical() << "Can't read key pair store: " << snapshot.error << __FILE__ << __LINE__;
        m_damage << QStringLiteral("the store cannot be read: ") + snapshot.error;
        return;
    }
    m_entries = snapshot.entries;
    if (!snapshot.damage.isEmpty())
        noteDamage(snapshot.damage, m_storage->keepCopy(snapshot));
}

// Defined here because the header merely forward-declares KeyStorage, and destroying a unique_ptr
// needs the complete type.
KeyStore::~KeyStore() = default;

QString KeyStore::location() const
{
    return m_storage->location();
}

// The name goes into the path unchecked: "cam_1" becomes cam_1.PEM in the folder. generatePair and
// checkImport apply isValidName before a pair reaches store, which keeps slashes and dots out.
QString KeyStore::documentsFile(const QString& name)
{
    return Platform::publicKeyFolder() + QLatin1Char('/') + name + QStringLiteral(".PEM");
}

QStringList KeyStore::names() const
{
    QStringList names;
    names.reserve(m_entries.size());
    for (const KeyPairEntry& entry : m_entries)
        names.append(entry.name);
    return names;
}

// Sorts a copy; m_entries keeps the order of the store. Digits come before capitals, then the
// underscore, then small letters: "a1", "B2", "_c", "10" gives "10", "B2", "_c", "a1".
QStringList KeyStore::sortedNames() const
{
    QStringList sorted = names();
    // QString's operator< compares UTF-16 code units, case-sensitively.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The index holds until the next rewrite, which replaces m_entries and may bring in or drop pairs
// of other processes.
int KeyStore::indexOf(const QString& name) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).name == name)
            return i;
    }
    return -1;
}

// Gives the text as stored, which for a generated or imported pair is the encrypted PEM. An entry
// with an empty text looks like a missing one here, so use contains to ask whether a name is
// stored.
QString KeyStore::privateKey(const QString& name) const
{
    const int index = indexOf(name);
    return index < 0 ? QString() : m_entries.at(index).privateKey;
}

QString KeyStore::publicKey(const QString& name) const
{
    const int index = indexOf(name);
    return index < 0 ? QString() : m_entries.at(index).publicKey;
}

bool KeyStore::isValidName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return false;
    // The ranges are spelt out because QChar's own letter and digit tests also accept characters
    // outside ASCII. "cam_1" passes; "cam-1", "cam 1" and "é" do not.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    });
}

// Shared by the constructor and rewrite. An empty copy is recorded too: rewrite looks at
// m_damagedCopy right afterwards and refuses to go on without one.
void KeyStore::noteDamage(const QStringList& damage, const QString& copy)
{
    m_damage = damage;
    m_damagedCopy = copy;
    qWarning().noquote() << "Key pair store is damaged:" << m_storage->location() << "-" << damage.join(QStringLiteral("; "));
    if (copy.isEmpty())
        qCritical() << "Can't keep a copy of the damaged key pair store: " << m_storage->location() << __FILE__ << __LINE__;
    else
        qWarning().noquote() << "Copy of the damaged key pair store kept as" << copy;
}

// PairResult has one value for a store that was not written; the kind kept here is what lets a
// caller tell a busy store from a broken one.
PairResult KeyStore::notWritten(WriteFailure::Kind kind, const QString& reason)
{
    m_failure = { kind, reason };
    return PairResult::StoreNotWritten;
}

// The lock belongs to the caller, so it outlives this call and covers the whole rewrite.
PairResult KeyStore::takeLock(Platform::FileLock& lock)
{
    switch (lock.lock(m_lockWaitMs)) {
    case Platform::FileLock::Result::Locked:
        return PairResult::Ok;
    case Platform::FileLock::Result::Busy: {
        // The holder may be unknown, so the message below falls back to naming the lock alone.
        const QString holder = lock.holder();
        qCritical() << "Can't lock key pair store: " << m_storage->lockPath() << holder << __FILE__ << __LINE__;
        return notWritten(WriteFailure::Kind::Busy,
                          QStringLiteral("another Vaultrix is using it: ")
                              + (holder.isEmpty() ? QStringLiteral("its lock %1 is held").arg(m_storage->lockPath())
                                                  : QStringLiteral("%1 holds its lock %2").arg(holder, m_storage->lockPath())));
    }
    case Platform::FileLock::Result::Failed:
        break;
    }
    qCritical() << "Can't lock key pair store: " << lock.error() << __FILE__ << __LINE__;
    return notWritten(WriteFailure::Kind::NotWritten, lock.error());
}

PairResult KeyStore::rewrite(const Edit& edit)
{
    // Cleared first, so that writeFailure speaks of this change and not of an earlier one.
    m_failure = {};
    // Has to come before the lock, because the lock lies in the folder that this makes.
    if (!m_storage->prepare()) {
        qCritical() << "Can't write key pair store: " << QSettings::AccessError << __FILE__ << __LINE__;
        return notWritten(WriteFailure::Kind::NotWritten,
                          QStringLiteral("its folder %1 cannot be made").arg(QFileInfo(m_storage->lockPath()).absolutePath()));
    }
    // A local of this function, so it spans the read, the edit and the write, and is gone by the
    // time store calls taken or writes the public key file.
    Platform::FileLock lock(m_storage->lockPath());
    if (const PairResult locked = takeLock(lock); locked != PairResult::Ok)
        return locked;
    // Holding the lock means that no other rewrite is under way, so whatever lies there was left
    // by one that was killed.
    m_storage->removeLeftovers();

    // What is on disk now, whoever wrote it, is what this rewrite starts from.
    const KeyStorage::Snapshot disk = m_storage->read();
    if (!disk.readable) {
        qCritical() << "Can't read key pair store: " << disk.error << __FILE__ << __LINE__;
        return notWritten(WriteFailure::Kind::NotWritten, QStringLiteral("it cannot be read: ") + disk.error);
    }
    // Taken over before the edit runs, so even a refused or failed change leaves this object with
    // what was just read. Indexes and references into the old list are void from here on.
    m_entries = disk.entries;
    if (disk.damage.isEmpty()) {
        // Sound again (made whole by an earlier rewrite), so damage found later is news.
        m_damage.clear();
    } else {
        noteDamage(disk.damage, m_storage->keepCopy(disk));
        // The write would replace the array with the readable pairs alone, so without a copy the
        // damaged part would be lost for good.
        if (m_damagedCopy.isEmpty())
            return notWritten(WriteFailure::Kind::NotWritten,
                              QStringLiteral("it is damaged and no copy of it could be kept beside it"));
    }

    QList<KeyPairEntry> entries = disk.entries;
    // The edit works on a copy, and disk.entries stays untouched for the comparison. An edit that
    // changes nothing returns Ok without a write, as when remove finds the pair gone already.
    const PairResult edited = edit(&entries);
    if (edited != PairResult::Ok || entries == disk.entries)
        return edited;

    QSettings::Status status = QSettings::NoError;
    QString reason;
    switch (m_storage->write(entries, &status, &reason)) {
    case KeyStorage::Written::Yes:
        // Reached on a confirmed write alone; after the other outcomes m_entries keeps the list
        // that was read before the edit.
        m_entries = entries;
        return PairResult::Ok;
    case KeyStorage::Written::No:
        qCritical() << "Can't write key pair store: " << status << reason << __FILE__ << __LINE__;
        break;
    case KeyStorage::Written::ReadBackDiffers:
        qCritical() << "Can't write key pair store: " << "read back differs" << __FILE__ << __LINE__;
        break;
    }
    return notWritten(WriteFailure::Kind::NotWritten,
                      reason.isEmpty() ? QStringLiteral("the new store did not read back as written") : reason);
}

bool KeyStore::remove(const QString& name)
{
    m_failure = {};
    // Looks at the list in memory. False with writeFailure still at None means the name was not
    // known here; a store that could not be written sets the kind.
    const int index = indexOf(name);
    if (index < 0)
        return false;
    // The pair as this object knows it: one of the same name that another process stored
    // meanwhile holds another key and stays. Gone already is as good as removed.
    const KeyPairEntry known = m_entries.at(index);
    // removeOne takes out an entry equal to the known one. When there is none the list is
    // unchanged, nothing is written, and the result is still true.
    return rewrite([&](QList<KeyPairEntry>* entries) {
               entries->removeOne(known);
               return PairResult::Ok;
           })
        == PairResult::Ok;
}

PairResult KeyStore::store(const KeyPairEntry& entry, QString* holder, const std::function<void()>& taken)
{
    m_publicKeyFileError.clear();
    const QByteArray identifier = Media::keyIdentifier(entry.publicKey.toUtf8());
    // Both checks run on the list just read from disk. If two processes generate "cam" at once,
    // the second to get the lock finds the name there and is refused, although its own m_entries
    // did not show it.
    const PairResult stored = rewrite([&](QList<KeyPairEntry>* entries) {
        if (nameTaken(*entries, entry.name))
            return PairResult::NameTaken;
        if (const QString other = holderOf(*entries, identifier); !other.isEmpty()) {
            *holder = other;
            // holder is set in this case alone; after the other results it keeps what the caller
            // had in it.
            return PairResult::KeyTaken;
        }
        entries->append(entry);
        return PairResult::Ok;
    });
    // No public key goes out while its private key is not on disk.
    if (stored != PairResult::Ok)
        return stored;
    // Tested because calling an empty std::function throws.
    if (taken)
        taken();
    const Keys::KeyFileResult written = writeDocumentsFile(entry.name, entry.publicKey.toUtf8(), storeFolder());
    if (written.outcome == Keys::KeyFileOutcome::Written)
        return PairResult::Ok;
    // The pair is not taken back: it stays stored, and its public key can still be written
    // elsewhere with exportPublicKey.
    m_publicKeyFileError = written.error;
    return PairResult::PublicKeyFileNotWritten;
}

unsigned long KeyStore::generate(const QString& name, const QString& pass, const std::function<void()>& taken)
{
    unsigned long openSslError = 0;
    QByteArray password = pass.toUtf8();
    const PairResult result = generatePair(name, password, &openSslError, taken);
    // A core file or a later heap read must not find the password.
    Platform::wipe(&password);
    switch (result) {
    case PairResult::Ok:
        return 1;
    case PairResult::KeyNotGenerated:
        // A code of 0 is replaced, so a caller never receives 0 for a failed generation.
        return openSslError != 0 ? openSslError : kFailure;
    default:
        // Also covers PublicKeyFileNotWritten, where the pair is stored all the same; generatePair
        // tells these cases apart.
        return kFailure;
    }
}

PairResult KeyStore::generatePair(const QString& name, const QByteArray& password, unsigned long* openSslError,
                                  const std::function<void()>& taken)
{
    m_failure = {};
    // The name becomes part of a file path; outside the rule it could point out of Documents.
    if (!isValidName(name)) {
        qDebug() << "Key pair name not allowed:" << name;
        return PairResult::NameNotAllowed;
    }
    // Refuses a known name before the slow RSA generation. A name stored by another process since
    // the last read is caught in store.
    if (indexOf(name) >= 0) {
        qDebug() << "This key pair name already exist";
        return PairResult::NameTaken;
    }

    // Stale entries would hide the code of this failure.
    Crypto::clearErrors();
    const Crypto::PrivateKey key = Crypto::generateRsaKey(Keys::kKeyBits);
    if (!key) {
        qCritical() << "Failed to generate key pair: " << __FILE__ << __LINE__;
        *openSslError = Crypto::takeError();
        return PairResult::KeyNotGenerated;
    }

    // The pass phrase is the password's UTF-8 bytes; decryption passes the same bytes.
    const QByteArray privatePem = Crypto::encryptedPrivateKeyPem(key.get(), password);
    const QByteArray publicPem = Crypto::publicKeyPem(key.get());
    if (privatePem.isEmpty() || publicPem.isEmpty()) {
        qCritical() << "Failed to write key pair: " << __FILE__ << __LINE__;
        *openSslError = Crypto::takeError();
        return PairResult::KeyNotGenerated;
    }

    // store needs a place for the name of a pair that already holds the key; nothing here reads
    // it.
    QString holder;
    const PairResult stored
        = store(KeyPairEntry { name, QString::fromUtf8(privatePem), QString::fromUtf8(publicPem) }, &holder, taken);
    if (stored == PairResult::NameTaken)
        qDebug() << "This key pair name already exist";
    return stored;
}

bool KeyStore::exportPublicKey(const QString& name, const QString& path) const
{
    // The save dialog has asked before an existing file is replaced.
    return writePublicKey(name, path, true).outcome == Keys::KeyFileOutcome::Written;
}

QString KeyStore::storeFolder() const
{
    // The lock and the damaged copies lie beside the store, on Windows beside the lock.
    return QFileInfo(m_storage->lockPath()).absolutePath();
}

QByteArray KeyStore::backupText(const QString& name) const
{
    const int index = indexOf(name);
    return index < 0 ? QByteArray() : Keys::backupFileText(m_entries.at(index));
}

Keys::KeyFileResult KeyStore::writeBackup(const QString& name, const QString& path, bool replace) const
{
    // Looks the pair up before any file is touched, so an unknown name leaves an existing file
    // alone.
    const int index = indexOf(name);
    if (index < 0)
        return { Keys::KeyFileOutcome::NotWritten, false, QStringLiteral("no such key pair") };
    // A back-up of key material that cannot be used would only look like one.
    if (const QString unusable = Keys::unusableReason(m_entries.at(index)); !unusable.isEmpty())
        return { Keys::KeyFileOutcome::NotWritten, false, QStringLiteral("the stored key pair is damaged: ") + unusable };
    const Keys::KeyFileResult written = Keys::writeKeyFile(path, backupText(name), true, replace, storeFolder());
    // The other outcomes, such as a file that exists and may not be replaced, go back unlogged for
    // the caller to act on.
    if (written.outcome == Keys::KeyFileOutcome::NotWritten)
        qCritical() << "Can't write key pair back-up: " << written.error << __FILE__ << __LINE__;
    return written;
}

Keys::KeyFileResult KeyStore::writePublicKey(const QString& name, const QString& path, bool replace) const
{
    if (!contains(name))
        return { Keys::KeyFileOutcome::NotWritten, false, QStringLiteral("no such key pair") };
    // PEM text is ASCII, for which Latin-1 and UTF-8 give the same bytes. Passing the store's
    // folder lets the write be refused there.
    const Keys::KeyFileResult written = Keys::writeKeyFile(path, publicKey(name).toLatin1(), false, replace, storeFolder());
    if (written.outcome == Keys::KeyFileOutcome::NotWritten)
        qCritical() << "Can't write public key file: " << written.error << __FILE__ << __LINE__;
    return written;
}

KeyStore::PasswordChange KeyStore::changePassword(const QString& name, const QByteArray& oldPassword,
                                                  const QByteArray& newPassword)
{
    const int index = indexOf(name);
    if (index < 0)
        return PasswordChange::NotStored;
    // A copy, not a reference: rewrite assigns m_entries, and the edit below still compares
    // against this entry afterwards.
    const KeyPairEntry current = m_entries.at(index);
    // No password opens damaged key material: that is the store's damage, never a wrong password.
    if (!Keys::unusableReason(current).isEmpty())
        return PasswordChange::KeyDamaged;
    // Tested before the old password is tried, so a new password that breaks the rule is reported
    // even when the old one is wrong as well.
    if (!Keys::passwordMeetsRule(newPassword))
        return PasswordChange::PasswordNotAllowed;
    const Crypto::PrivateKey key = Crypto::readEncryptedPrivateKey(current.privateKey.toUtf8(), oldPassword);
    if (!key)
        return PasswordChange::WrongPassword;
    // The camera knows the pair by a digest over the stored public key's text, which stays as it
    // is; it has to be this key's.
    if (Crypto::publicKeyPem(key.get()) != current.publicKey.toUtf8())
        return PasswordChange::KeyDamaged;
    const QByteArray privatePem = Crypto::encryptedPrivateKeyPem(key.get(), newPassword);
    if (privatePem.isEmpty()) {
        qCritical() << "Failed to write key pair: " << __FILE__ << __LINE__;
        return PasswordChange::StoreNotWritten;
    }
    // The public key text is carried over unchanged, so the identifier made from it stays the
    // same.
    const KeyPairEntry changed { name, QString::fromUtf8(privatePem), current.publicKey };
    // The edit has to refuse with a PairResult, and StoreNotWritten is also what a failed write
    // gives; this flag keeps the two apart.
    bool gone = false;
    const PairResult result = rewrite([&](QList<KeyPairEntry>* entries) {
        // Under the lock: the pair as this object read it is still what the store holds, and the
        // changed pair keeps its place in the list.
        const qsizetype at = entries->indexOf(current);
        if (at < 0) {
            gone = true;
            return PairResult::StoreNotWritten;
        }
        (*entries)[at] = changed;
        return PairResult::Ok;
    });
    if (gone)
        return PasswordChange::NotStored;
    return result == PairResult::Ok ? PasswordChange::Changed : PasswordChange::StoreNotWritten;
}

// Works on the list in memory without a lock, so Ok is provisional; importPair runs it again and
// store decides.
PairResult KeyStore::checkImport(const ImportSource& source, const QString& name, QString* holder) const
{
    if (!isValidName(name))
        return PairResult::NameNotAllowed;
    if (contains(name))
        return PairResult::NameTaken;
    return checkImportKey(source, holder);
}

PairResult KeyStore::checkImportKey(const ImportSource& source, QString* holder) const
{
    // An encrypted key cannot be looked into without its password, so Ok here says nothing about
    // its kind, size or whether it is stored.
    if (source.kind != ImportSource::Kind::PlainKey)
        return PairResult::Ok;
    const Crypto::PrivateKey key = Crypto::readUnencryptedPrivateKey(source.privatePem);
    if (!key)
        return PairResult::NotAKeyFile;
    if (!Keys::isRsa2048(key.get()))
        return PairResult::NotRsa2048;
    *holder = holderOf(m_entries, Media::keyIdentifier(key.get()));
    return holder->isEmpty() ? PairResult::Ok : PairResult::KeyTaken;
}

PairResult KeyStore::importPair(const ImportSource& source, const QString& name, const QByteArray& password,
                                const QByteArray& newPassword, QString* holder, const std::function<void()>& taken)
{
    m_failure = {};
    const PairResult checked = checkImport(source, name, holder);
    if (checked != PairResult::Ok)
        return checked;

    Crypto::PrivateKey key;
    QByteArray privatePem;
    // protectKey runs just when the source has opened, since it needs the key; the first refusal
    // of the two is what the caller gets.
    PairResult opened = Keys::openKey(source, password, &key);
    if (opened == PairResult::Ok)
        opened = Keys::protectKey(source, key.get(), password, newPassword, &privatePem);
    if (opened != PairResult::Ok)
        return opened;
    // Derived from the private key that was opened, so the stored halves belong together whatever
    // else the source contained.
    const QByteArray publicPem = Crypto::publicKeyPem(key.get());
    if (privatePem.isEmpty() || publicPem.isEmpty()) {
        qCritical() << "Failed to write key pair: " << __FILE__ << __LINE__;
        return PairResult::StoreNotWritten;
    }
    *holder = holderOf(m_entries, Media::keyIdentifier(key.get()));
    // For an encrypted source this is the first time the key can be compared with the stored ones.
    // store repeats the test under the lock.
    if (!holder->isEmpty())
        return PairResult::KeyTaken;
    return store(KeyPairEntry { name, QString::fromUtf8(privatePem), QString::fromUtf8(publicPem) }, holder, taken);
}

} // namespace Keys
