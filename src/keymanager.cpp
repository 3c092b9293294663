#include "keymanager.h"

#include "frame/filedialogs.h"

#include <QFileInfo>

namespace {

// The window does not answer while a change waits for the store's lock, so it waits only a
// moment: a rewrite by another process takes milliseconds, and one that takes longer is stuck.
constexpr int kLockWaitMs = 1000;

const QString kBackupSuffix = QStringLiteral("-backup.pem");

// The file dialogs' filters in the chosen language, read when a dialog opens so that a language
// switched meanwhile shows; the patterns stay out of the translations, which cannot break them.
QString publicKeyFilter()
{
    return KeyManager::tr("PEM Files") + QStringLiteral(" (*.pem)");
}

QString backupFilter()
{
    return KeyManager::tr("Key pair back-ups") + QStringLiteral(" (*.pem)");
}

QString importFilter()
{
    return KeyManager::tr("Key pair back-ups and private keys") + QStringLiteral(" (*.pem *.key);;")
        + KeyManager::tr("All files") + QStringLiteral(" (*)");
}

QString kindName(Keys::ImportSource::Kind kind)
{
    switch (kind) {
    case Keys::ImportSource::Kind::Backup:
        return QStringLiteral("backup");
    case Keys::ImportSource::Kind::EncryptedKey:
        return QStringLiteral("encrypted");
    case Keys::ImportSource::Kind::PlainKey:
        break;
    }
    return QStringLiteral("plain");
}

} // namespace

KeyManager::KeyManager(QObject* parent)
    : QObject(parent)
    , m_shownNames(m_store.names())
{
    m_store.setLockWait(kLockWaitMs);
}

KeyManager::~KeyManager() = default;

std::optional<QString> KeyManager::nameOf(const QVariant& name)
{
    // A name that is not text matches no pair, not even one named by its conversion.
    if (name.typeId() != QMetaType::QString)
        return std::nullopt;
    return name.toString();
}

QVariantList KeyManager::keyNameList() const
{
    const QStringList names = m_store.names();
    return QVariantList(names.cbegin(), names.cend());
}

bool KeyManager::existKeyPairName(QString name) const
{
    return m_store.contains(name);
}

QString KeyManager::getPrivateKey(QString name) const
{
    return m_store.privateKey(name);
}

QString KeyManager::getPublicKey(const QString& name) const
{
    return m_store.publicKey(name);
}

QVariantList KeyManager::getSortKeyNameList() const
{
    const QStringList names = m_store.sortedNames();
    return QVariantList(names.cbegin(), names.cend());
}

void KeyManager::delKey(QVariant name)
{
    const bool wasDamaged = storeDamaged();
    const std::optional<QString> text = nameOf(name);
    if (!text || !m_store.contains(*text))
        return;
    m_store.remove(*text);
    announceList();
    announceFailure();
    announceDamage(wasDamaged);
}

unsigned long KeyManager::generateKeyPair(QString name, QString pass)
{
    const bool wasDamaged = storeDamaged();
    // Announced once the pair is stored, before its public key file is written.
    const bool stored = m_store.contains(name);
    const unsigned long result = m_store.generate(name, pass, [this] { announceList(); });
    announceList();
    announceFailure();
    announceDamage(wasDamaged);
    // Storing the pair is the step before its public key file, the last that can fail.
    if (result != 1 && !stored && m_store.contains(name))
        emit publicKeyFileNotWritten(name);
    return result;
}

void KeyManager::announceList()
{
    const QStringList names = m_store.names();
    if (names == m_shownNames)
        return;
    m_shownNames = names;
    emit keyListChanged();
}

void KeyManager::announceFailure()
{
    switch (m_store.writeFailure().kind) {
    case Keys::KeyStore::WriteFailure::Kind::None:
        return;
    case Keys::KeyStore::WriteFailure::Kind::Busy:
        emit changeNotStored(StoreBusy);
        return;
    case Keys::KeyStore::WriteFailure::Kind::NotWritten:
        emit changeNotStored(StoreNotWritten);
        return;
    }
}

QString KeyManager::askSavePath(const QString& fileName, const QString& filter)
{
    const QString path = FileDialogs::getSaveFileName(
        tr("Save File"), m_lastDirectorySaver.loadLastDirectory() + QLatin1Char('/') + fileName, filter);
    // Remembered even when the write fails, so the next dialog opens where the user looked.
    if (!path.isEmpty())
        m_lastDirectorySaver.saveLastDirectory(QFileInfo(path).absolutePath());
    return path;
}

void KeyManager::regenKey(QVariant name)
{
    const QString path = askSavePath(name.toString() + QStringLiteral(".PEM"), publicKeyFilter());
    if (path.isEmpty())
        return;
    emit saveFinished(exportPublicKey(name, path));
}

bool KeyManager::exportPublicKey(const QVariant& name, const QString& path) const
{
    const std::optional<QString> text = nameOf(name);
    return text && m_store.exportPublicKey(*text, path);
}

bool KeyManager::storeDamaged() const
{
    return !m_store.damage().isEmpty();
}

QString KeyManager::damagedStoreCopy() const
{
    return m_store.damagedCopy();
}

void KeyManager::announceDamage(bool wasDamaged)
{
    if (storeDamaged() != wasDamaged)
        emit storeDamageChanged();
}

void KeyManager::backupKeyPair(QVariant name)
{
    const QString path = askSavePath(name.toString() + kBackupSuffix, backupFilter());
    if (path.isEmpty())
        return;
    const std::optional<QString> text = nameOf(name);
    // The save dialog has asked before an existing file is replaced.
    const Keys::KeyFileResult written = text ? m_store.writeBackup(*text, path, true) : Keys::KeyFileResult();
    const bool success = written.outcome == Keys::KeyFileOutcome::Written;
    if (success && written.readableByOthers)
        emit backupReadableByOthers();
    emit backupFinished(success);
}

int KeyManager::changeKeyPassword(QString name, QString oldPassword, QString newPassword)
{
    const bool wasDamaged = storeDamaged();
    QByteArray old = oldPassword.toUtf8();
    QByteArray fresh = newPassword.toUtf8();
    const Keys::KeyStore::PasswordChange result = m_store.changePassword(name, old, fresh);
    old.fill('\0');
    fresh.fill('\0');
    // The change read the store afresh: pairs another window stored or deleted meanwhile show.
    announceList();
    if (result == Keys::KeyStore::PasswordChange::StoreNotWritten)
        announceFailure();
    announceDamage(wasDamaged);
    return int(result);
}

QVariantMap KeyManager::chooseImportFile()
{
    const QString path = FileDialogs::getOpenFileName(tr("Open File"), m_lastDirectorySaver.loadLastDirectory(),
                                                      importFilter());
    QVariantMap choice { { QStringLiteral("path"), path } };
    if (path.isEmpty())
        return choice;
    m_lastDirectorySaver.saveLastDirectory(QFileInfo(path).absolutePath());

    Keys::ImportSource source;
    QString detail;
    Keys::PairResult result = Keys::readImportFile(path, &source, &detail);
    // Proposed in a field the user can change, so it follows the rule rather than being refused.
    const QString name = Keys::proposedName(path, source);
    QString holder;
    // The name is the user's to change in the dialog; the key is checked at once where it can be.
    if (result == Keys::PairResult::Ok)
        result = m_store.checkImportKey(source, &holder);
    choice.insert(QStringLiteral("result"), int(result));
    choice.insert(QStringLiteral("kind"), kindName(source.kind));
    choice.insert(QStringLiteral("name"), name);
    choice.insert(QStringLiteral("holder"), holder);
    return choice;
}

QVariantMap KeyManager::importKeyPair(QString path, QString name, QString password)
{
    return importKeyPairWithNewPassword(path, name, password, QString());
}

QVariantMap KeyManager::importKeyPairWithNewPassword(QString path, QString name, QString password, QString newPassword)
{
    const bool wasDamaged = storeDamaged();
    Keys::ImportSource source;
    QString detail;
    QString holder;
    Keys::PairResult result = Keys::readImportFile(path, &source, &detail);
    if (result == Keys::PairResult::Ok) {
        QByteArray bytes = password.toUtf8();
        QByteArray newBytes = newPassword.toUtf8();
        result = m_store.importPair(source, name, bytes, newBytes, &holder, [this] { announceList(); });
        bytes.fill('\0');
        newBytes.fill('\0');
    }
    announceList();
    if (result == Keys::PairResult::StoreNotWritten)
        announceFailure();
    announceDamage(wasDamaged);
    return { { QStringLiteral("result"), int(result) }, { QStringLiteral("holder"), holder } };
}
