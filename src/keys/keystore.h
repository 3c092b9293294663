#pragma once

#include "keys/keypairentry.h"

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The user's RSA key pairs under their names, kept in the named settings store: reading and
// rewriting the store, generation of new pairs, and writing a pair's public key as a PEM file.
// The desktop program's key manager and the command line tool share it.
class KeyStore
{
public:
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

    // 1 on success, else kFailure or an OpenSSL error code. The pair is stored, then its public
    // key written to the Documents folder as NAME.PEM; taken, when given, is called in between,
    // once the pair is among the entries (also when the store could not be written).
    unsigned long generate(const QString& name, const QString& password, const std::function<void()>& taken = {});
    // False when the name is not stored; the store is rewritten without it.
    bool remove(const QString& name);
    // False when the name is not stored or the file cannot be written; an existing file then
    // stays as it was.
    bool exportPublicKey(const QString& name, const QString& path) const;

private:
    bool save();

    QList<KeyPairEntry> m_entries;
    std::unique_ptr<QSettings> m_settings;
    bool m_storeUnsaved = false; // the last rewrite did not reach the disk intact
};
