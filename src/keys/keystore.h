#pragma once

#include "keys/keybackup.h"
#include "keys/keyfiles.h"
#include "keys/keypairentry.h"

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Platform {
class FileLock;
}

namespace Keys {

class KeyStorage;

// The user's RSA key pairs under their names, kept in the named settings store: reading and
// rewriting the store, generation of new pairs, back-up and import, and writing a pair's public
// key as a PEM file. The desktop program's key manager and the command line tool share it.
//
// Any number of processes may use one store at once: every rewrite takes the store's lock,
// reads the stored array afresh and applies only this object's own change to it, so that no
// pair another process added is dropped and none it deleted comes back. A change is among the
// entries only once it is on disk and read back; one that could not be written is gone, never
// tried again behind the user's back.
class KeyStore
{
public:
    // Why the last change was not stored.
    struct WriteFailure
    {
        enum class Kind {
            None,       // it was stored, refused, or there was nothing to store
            Busy,       // another process held the store's lock for the whole wait
            NotWritten, // the store cannot be written (full disk, no folder, damaged without a copy)
        };
        Kind kind = Kind::None;
        QString reason; // for the log and the command line
    };

    // What generate returns for a refused name, a name already stored, a public key file that
    // cannot be written or a store that cannot be written; other failures give OpenSSL's code.
    static constexpr unsigned long kFailure = static_cast<unsigned long>(-1);

    KeyStore();
    ~KeyStore();
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;

    const QList<KeyPairEntry>& entries() const { return m_entries; }
    QStringList names() const;
    // Names in UTF-16 code unit order.
    QStringList sortedNames() const;
    // Code unit for code unit: no case folding or trimming. -1 when not stored.
    int indexOf(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    // Empty for a name that is not stored.
    QString privateKey(const QString& name) const;
    QString publicKey(const QString& name) const;

    // The key name rule of the generation dialog: 1 to 40 ASCII letters, digits or underscores.
    static bool isValidName(const QString& name);
    // Where generation and import write a pair's public key: NAME.PEM in the Documents folder.
    static QString documentsFile(const QString& name);

    // Where the store lives on this system: a file path, or the registry key.
    QString location() const;
    // What was found wrong with the store the last time it was read (at load and before each
    // rewrite), for the log and the command line; empty while it is sound. The readable pairs
    // are loaded all the same.
    const QStringList& damage() const { return m_damage; }
    // The copy kept beside a damaged store before anything rewrites it; empty when none was
    // needed or it could not be written (the store is then not rewritten).
    QString damagedCopy() const { return m_damagedCopy; }
    const WriteFailure& writeFailure() const { return m_failure; }
    // Why the public key file of the last pair stored could not be written (PublicKeyFileNotWritten).
    const QString& publicKeyFileError() const { return m_publicKeyFileError; }
    // How long a change waits while another process rewrites the store: the command line waits
    // for a stuck process as long as a lock can be live, the desktop program only a moment.
    void setLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }

    // 1 on success, else kFailure or an OpenSSL error code. The pair is stored, then its public
    // key written to the Documents folder as NAME.PEM; taken, when given, is called in between,
    // once the pair is stored and among the entries.
    unsigned long generate(const QString& name, const QString& password, const std::function<void()>& taken = {});
    // The same, with the outcome spelt out; openSslError receives the code of a failed key
    // generation (KeyNotGenerated).
    PairResult generatePair(const QString& name, const QByteArray& password, unsigned long* openSslError,
                            const std::function<void()>& taken = {});
    // The store is rewritten without the pair. False when the name is not stored or the store
    // could not be written (writeFailure says why); the pair then stays.
    bool remove(const QString& name);
    // False when the name is not stored or the file cannot be written; an existing file then
    // stays as it was.
    bool exportPublicKey(const QString& name, const QString& path) const;

    // The folder of the store, its lock and its damaged copies: no file the user names goes there.
    QString storeFolder() const;
    // What a back-up of the pair holds; empty for a name that is not stored.
    QByteArray backupText(const QString& name) const;
    // The pair's back-up (mode 0600) or public key written to a file the user named, by the rules
    // of Keys::writeKeyFile; NotWritten for a name that is not stored.
    Keys::KeyFileResult writeBackup(const QString& name, const QString& path, bool replace) const;
    Keys::KeyFileResult writePublicKey(const QString& name, const QString& path, bool replace) const;

    enum class PasswordChange { Changed, NotStored, WrongPassword, PasswordNotAllowed, KeyDamaged, StoreNotWritten };
    // Stores the pair's private key encrypted under newPassword as generation stores a new one;
    // the public key, and with it the key identifier, stays. One rewrite under the lock, the pair
    // in its place; NotStored also when another process changed or removed the pair meanwhile.
    // KeyDamaged: a stored key text does not read (no password would open it), or the stored
    // public key is not the private key's.
    PasswordChange changePassword(const QString& name, const QByteArray& oldPassword, const QByteArray& newPassword);
    // The import checks that need no password: the name, and an unencrypted key itself.
    // holder names the pair that already holds the key (KeyTaken).
    PairResult checkImport(const ImportSource& source, const QString& name, QString* holder) const;
    // The key alone: for an unencrypted key its kind, size and whether it is stored already.
    PairResult checkImportKey(const ImportSource& source, QString* holder) const;
    // Stores the pair from source under name, then writes its public key to Documents as
    // generation does. password opens an encrypted source, or becomes the password of an
    // unencrypted one (the password rule applies). The key is stored as generation stores one
    // (Keys::protectKey): an encrypted key whose password breaks the rule takes newPassword,
    // NewPasswordNeeded when it is empty. taken as for generate.
    PairResult importPair(const ImportSource& source, const QString& name, const QByteArray& password,
                          const QByteArray& newPassword, QString* holder, const std::function<void()>& taken = {});

private:
    // Changes the entries as stored right now, under the lock: Ok to write them, or the refusal
    // that leaves the store as it is. Every check of a change belongs in here, so that it holds
    // against what other processes stored meanwhile.
    using Edit = std::function<PairResult(QList<KeyPairEntry>* entries)>;

    // The one way the store changes: lock, read afresh, edit, write, read back. Ok once the change
    // is on disk (or there was nothing to change); the edit's refusal; or StoreNotWritten with
    // writeFailure set. The entries are then what the disk holds.
    PairResult rewrite(const Edit& edit);
    // Ok once this process holds the store's lock; else StoreNotWritten with writeFailure set.
    PairResult takeLock(Platform::FileLock& lock);
    PairResult notWritten(WriteFailure::Kind kind, const QString& reason);
    void noteDamage(const QStringList& damage, const QString& copy);
    PairResult store(const KeyPairEntry& entry, QString* holder, const std::function<void()>& taken);

    QList<KeyPairEntry> m_entries;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<KeyStorage> m_storage;
    QStringList m_damage;
    QString m_damagedCopy;
    WriteFailure m_failure;
    QString m_publicKeyFileError;
    int m_lockWaitMs;
};

} // namespace Keys
