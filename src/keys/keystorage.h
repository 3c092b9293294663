#pragma once

#include "keys/keypairentry.h"

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace Keys {

// Where this system keeps the "Keypairs" array of the named store, and how it is read fresh,
// written with a read-back check and copied aside when damaged. An INI file on Linux, read and
// written here; the registry elsewhere, through QSettings.
class KeyStorage
{
public:
    struct Snapshot
    {
        bool readable = true;          // false: the store is there but cannot be read
        QString error;                 // why it cannot be read
        QList<KeyPairEntry> entries;
        QStringList damage;            // empty when it is as this program writes it
        QByteArray copy;               // what a copy of the damaged store holds
    };
    enum class Written { Yes, No, ReadBackDiffers };

    static std::unique_ptr<KeyStorage> create(const QSettings& store);
    virtual ~KeyStorage() = default;

    // Where the store lives, as the user would look for it.
    virtual QString location() const = 0;
    QString lockPath() const { return m_lockPath; }

    // The folder of the store and its lock exists and only its owner may enter it.
    virtual bool prepare() = 0;
    virtual Snapshot read() const = 0;
    // Replaces the array with entries, the rest of the store as it was, and makes the change
    // durable; on No, status and reason say why. Only under the store's lock.
    virtual Written write(const QList<KeyPairEntry>& entries, QSettings::Status* status, QString* reason) = 0;
    // Removes what a rewrite killed before it was done left beside the store (a new store not yet
    // renamed into place, which holds encrypted keys). Only under the store's lock, when no
    // rewrite of any process is under way.
    virtual void removeLeftovers() {}
    // Keeps the damaged store's copy beside it, mode 0600, once: a copy with the same content is
    // reused. Its path, or empty when it could not be written.
    QString keepCopy(const Snapshot& snapshot) const;

protected:
    KeyStorage(QString lockPath, QString copyStem, QString copySuffix);

private:
    QString m_lockPath;
    QString m_copyStem;
    QString m_copySuffix;
};

} // namespace Keys
