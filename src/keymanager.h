#pragma once

#include "keys/keystore.h"
#include "lastdirectorysaver.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>


// What the key manager view sees of the key pair store: the names, generation, deletion and
// export of a pair's public key through a save dialog.
class KeyManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList keyNameList READ keyNameList NOTIFY keyListChanged)

public:
    explicit KeyManager(QObject* parent = nullptr);
    ~KeyManager() override;

    QVariantList keyNameList() const;

    // 1 on success; the all-ones value for a refused name, a name already stored, a public key
    // file that cannot be written or a store that cannot be written; else the OpenSSL error code.
    Q_INVOKABLE unsigned long generateKeyPair(QString name, QString pass);
    Q_INVOKABLE bool existKeyPairName(QString name) const;
    Q_INVOKABLE void delKey(QVariant name);
    // Asks for a target file and writes the pair's public key there; emits saveFinished
    // exactly once unless the user cancels.
    Q_INVOKABLE void regenKey(QVariant name);
    // Empty for a name that is not stored.
    Q_INVOKABLE QString getPrivateKey(QString name) const;
    // Names in UTF-16 code unit order.
    Q_INVOKABLE QVariantList getSortKeyNameList() const;

    // Not invokable: QML sees only the members above. Empty for a name that is not stored.
    QString getPublicKey(const QString& name) const;
    // What regenKey writes once the user chose the file; the command line tool exports through it
    // too. False when the name is not stored or the file cannot be written; an existing file then
    // stays as it was.
    bool exportPublicKey(const QVariant& name, const QString& path) const;

signals:
    void keyListChanged();
    void saveFinished(bool success);

private:
    // Only a string names a pair.
    static std::optional<QString> nameOf(const QVariant& name);

    KeyStore m_store;
    LastDirectorySaver m_lastDirectorySaver;
};
