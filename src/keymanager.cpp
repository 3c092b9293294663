#include "keymanager.h"

#include "frame/filedialogs.h"

#include <QFileInfo>

KeyManager::KeyManager(QObject* parent)
    : QObject(parent)
{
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
    const std::optional<QString> text = nameOf(name);
    if (!text || !m_store.remove(*text))
        return;
    emit keyListChanged();
}

unsigned long KeyManager::generateKeyPair(QString name, QString pass)
{
    // Announced once the pair is stored, before its public key file is written.
    return m_store.generate(name, pass, [this] { emit keyListChanged(); });
}

void KeyManager::regenKey(QVariant name)
{
    const QString lastDirectory = m_lastDirectorySaver.loadLastDirectory();
    const QString path = FileDialogs::getSaveFileName(QStringLiteral("Save File"),
                                                      lastDirectory + QLatin1Char('/') + name.toString()
                                                          + QStringLiteral(".PEM"),
                                                      QStringLiteral("PEM Files (*.pem)"));
    if (path.isEmpty())
        return;
    // Remembered even when the write fails, so the next dialog opens where the user looked.
    m_lastDirectorySaver.saveLastDirectory(QFileInfo(path).absolutePath());

    emit saveFinished(exportPublicKey(name, path));
}

bool KeyManager::exportPublicKey(const QVariant& name, const QString& path) const
{
    const std::optional<QString> text = nameOf(name);
    return text && m_store.exportPublicKey(*text, path);
}
