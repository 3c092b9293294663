#pragma once

#include "crypto/pemkeys.h"
#include "keys/keypairentry.h"

#include <QByteArray>
#include <QString>

namespace Keys {

// What storing a new pair, imported or generated, ends in.
enum class PairResult {
    Ok,
    KeyNotGenerated,         // OpenSSL could not make the key
    Unreadable,              // the file cannot be read
    NotAKeyFile,             // neither a back-up nor a private key this program takes
    WrongPassword,           // the password does not open the encrypted key
    NotRsa2048,              // not an RSA key of 2048 bits
    PublicKeyMismatch,       // the back-up's public key is not that of its private key
    NameNotAllowed,          // outside the key name rule
    NameTaken,               // a pair of that name is stored
    KeyTaken,                // the key is stored under another name
    PasswordNotAllowed,      // the new password of an unencrypted key breaks the password rule
    StoreNotWritten,         // the store could not be written; nothing was stored
    PublicKeyFileNotWritten, // stored, but its public key file in Documents could not be written
    NewPasswordNeeded,       // the key opened, but its password breaks the password rule: ask for a new one
    ProtectionRefused,       // the key's protection would cost too much to try, or cannot be opened at all
};

// A file a pair can be imported from.
struct ImportSource
{
    enum class Kind { Backup, EncryptedKey, PlainKey };

    Kind kind = Kind::PlainKey;
    QString name;          // the name a back-up carries; empty otherwise
    QByteArray privatePem; // the private key block as found
    QByteArray publicPem;  // a back-up's public key block
};

// A pair's back-up: a short heading with its name, then its encrypted PKCS#8 private key exactly
// as stored and its public key. PEM readers skip the heading, so the file also opens with
// standard tools; the password is not in it.
QByteArray backupFileText(const KeyPairEntry& entry);

// Reads and classifies an import file: a back-up, an encrypted PKCS#8 key or an unencrypted
// private key. Ok, Unreadable, NotAKeyFile (a key block that does not parse included) or
// ProtectionRefused; detail says what is wrong. All of it before any password is asked for.
PairResult readImportFile(const QString& path, ImportSource* source, QString* detail);

// Opens the private key of a source read above: password opens an encrypted one (an
// unencrypted one needs none). Ok with key set, WrongPassword, NotRsa2048 or PublicKeyMismatch
// (a back-up's public key must be its private key's).
PairResult openKey(const ImportSource& source, const QByteArray& password, Crypto::PrivateKey* key);

// The opened key as the store keeps it, as generation stores a new key: AES-256-CBC PKCS#8
// under a password that follows the password rule. An unencrypted key takes password as its
// new one. An encrypted key keeps its password when it follows the rule (and its very text when
// it is already protected so), else takes newPassword; NewPasswordNeeded when that is empty,
// PasswordNotAllowed when it breaks the rule too.
PairResult protectKey(const ImportSource& source, EVP_PKEY* key, const QByteArray& password, const QByteArray& newPassword,
                   QByteArray* privatePem);

// The name to import under when none is chosen: the back-up's, else the file's name without its
// last extension.
QString suggestedName(const QString& path, const ImportSource& source);

// The suggested name made to follow the key name rule, for a view that proposes a name the user
// may still change: accents and full-width forms fall back to their plain letters, each run of
// other characters becomes one underscore ("gamma-plain" gives "gamma_plain"), and the name is
// cut to the rule's length. "imported_key" when nothing of the name is left.
QString proposedName(const QString& path, const ImportSource& source);

} // namespace Keys
