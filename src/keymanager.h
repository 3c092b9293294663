#pragma once

#include "keys/keystore.h"
#include "lastdirectorysaver.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>


// What the key manager view sees of the key pair store: the names, generation, deletion and
// export of a pair's public key through a save dialog.
class KeyManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList keyNameList READ keyNameList NOTIFY keyListChanged)
    // The store was found damaged: every readable pair is listed, and the damaged file is kept
    // as damagedStoreCopy (empty when no copy could be written; nothing is then written to it).
    Q_PROPERTY(bool storeDamaged READ storeDamaged NOTIFY storeDamageChanged)
    Q_PROPERTY(QString damagedStoreCopy READ damagedStoreCopy NOTIFY storeDamageChanged)

public:
    // What importKeyPair and chooseImportFile report, for the view to word.
    enum ImportResult {
        ImportSucceeded = int(Keys::PairResult::Ok),
        ImportUnreadable = int(Keys::PairResult::Unreadable),
        ImportNotAKeyFile = int(Keys::PairResult::NotAKeyFile),
        ImportWrongPassword = int(Keys::PairResult::WrongPassword),
        ImportNotRsa2048 = int(Keys::PairResult::NotRsa2048),
        ImportPublicKeyMismatch = int(Keys::PairResult::PublicKeyMismatch),
        ImportNameNotAllowed = int(Keys::PairResult::NameNotAllowed),
        ImportNameTaken = int(Keys::PairResult::NameTaken),
        ImportKeyTaken = int(Keys::PairResult::KeyTaken),
        ImportPasswordNotAllowed = int(Keys::PairResult::PasswordNotAllowed),
        ImportStoreNotWritten = int(Keys::PairResult::StoreNotWritten),
        ImportPublicKeyFileNotWritten = int(Keys::PairResult::PublicKeyFileNotWritten),
        ImportNewPasswordNeeded = int(Keys::PairResult::NewPasswordNeeded),
        ImportProtectionRefused = int(Keys::PairResult::ProtectionRefused),
    };
    Q_ENUM(ImportResult)
    // Why changeNotStored was emitted.
    enum StoreFailure {
        StoreBusy = 1,       // another Vaultrix was changing the store all the while
        StoreNotWritten = 2, // the store cannot be written (a full disk, say)
    };
    Q_ENUM(StoreFailure)

    // What changeKeyPassword reports, for the view to word.
    enum PasswordChangeResult {
        PasswordChanged = int(Keys::KeyStore::PasswordChange::Changed),
        PasswordPairNotStored = int(Keys::KeyStore::PasswordChange::NotStored),
        PasswordWrong = int(Keys::KeyStore::PasswordChange::WrongPassword),
        PasswordNotAllowed = int(Keys::KeyStore::PasswordChange::PasswordNotAllowed),
        PasswordKeyDamaged = int(Keys::KeyStore::PasswordChange::KeyDamaged),
        PasswordStoreNotWritten = int(Keys::KeyStore::PasswordChange::StoreNotWritten),
    };
    Q_ENUM(PasswordChangeResult)

    explicit KeyManager(QObject* parent = nullptr);
    ~KeyManager() override;

    QVariantList keyNameList() const;
    bool storeDamaged() const;
    QString damagedStoreCopy() const;

    // 1 on success; the all-ones value for a refused name, a name already stored, a public key
    // file that cannot be written or a store that cannot be written (changeNotStored is then
    // emitted first); else the OpenSSL error code.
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
    // Asks for a file and writes the pair's back-up there (mode 0600); emits backupFinished
    // exactly once unless the user cancels.
    Q_INVOKABLE void backupKeyPair(QVariant name);
    // Asks for a file to import and says what it holds: "path" (empty when cancelled),
    // "result" (an ImportResult: ImportSucceeded when it can be imported), "kind" ("backup",
    // "encrypted" or "plain": a plain key needs a new password), "name" (a proposed name that follows
    // the key name rule).
    Q_INVOKABLE QVariantMap chooseImportFile();
    // Stores the pair from the file under name; password opens an encrypted file or becomes the
    // password of a plain one. "result" (an ImportResult) and "holder" (the pair that already
    // holds the key, for ImportKeyTaken). Emits keyListChanged once the pair is stored.
    // ImportNewPasswordNeeded: the password opens the key but breaks the password rule; the
    // pair is stored only by importKeyPairWithNewPassword.
    Q_INVOKABLE QVariantMap importKeyPair(QString path, QString name, QString password);
    // Stores the pair's private key encrypted under newPassword (the password rule applies) in one
    // rewrite of the store; its public key and key identifier stay. A PasswordChangeResult.
    Q_INVOKABLE int changeKeyPassword(QString name, QString oldPassword, QString newPassword);
    // The same for an encrypted key whose password breaks the rule: stored under newPassword.
    Q_INVOKABLE QVariantMap importKeyPairWithNewPassword(QString path, QString name, QString password, QString newPassword);

    // Not invokable: QML sees only the members above. Empty for a name that is not stored.
    QString getPublicKey(const QString& name) const;
    // What regenKey writes once the user chose the file; the command line tool exports through it
    // too. False when the name is not stored or the file cannot be written; an existing file then
    // stays as it was.
    bool exportPublicKey(const QVariant& name, const QString& path) const;

signals:
    void keyListChanged();
    void saveFinished(bool success);
    void backupFinished(bool success);
    // Just before backupFinished(true): the back-up went onto a medium without file modes (FAT,
    // exFAT), so other users can read it; the key in it is still encrypted.
    void backupReadableByOthers();
    void storeDamageChanged();
    // A generation, deletion or import could not be written to the store, so nothing changed;
    // failure is a StoreFailure. Nothing is tried again later.
    void changeNotStored(int failure);
    // A generated pair is stored, but its public key could not be written to Documents/NAME.PEM
    // (a full disk, or something there that is not a regular file); generateKeyPair returns the
    // all-ones value. The pair can still be saved with the export.
    void publicKeyFileNotWritten(const QString& name);

private:
    // Only a string names a pair.
    static std::optional<QString> nameOf(const QVariant& name);
    // The save dialog opened in the last folder with fileName proposed; the folder chosen is
    // remembered. Empty when cancelled.
    QString askSavePath(const QString& fileName, const QString& filter);
    // A rewrite may find the store damaged by another program since it was loaded.
    void announceDamage(bool wasDamaged);
    // The list as the store now holds it, announced once whenever it differs from what was shown:
    // a rewrite also brings in what other processes stored.
    void announceList();
    void announceFailure();

    Keys::KeyStore m_store;
    LastDirectorySaver m_lastDirectorySaver;
    QStringList m_shownNames;
};
