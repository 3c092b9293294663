#include "settings/settingsfact.h"

#include "settings/settingscipher.h"

#include <QDebug>
#include <QSettings>

SettingsFact::SettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent, bool encrypted)
    : Fact(0, metaData->name(), metaData->type(), parent)
    , m_settingsGroup(settingsGroup)
    , m_visible(true)
    , m_encrypted(encrypted)
{
    QSettings settings;
    if (!m_settingsGroup.isEmpty())
        settings.beginGroup(m_settingsGroup);

    m_visible = prepareSettingMetaData(m_settingsGroup, *metaData);

    setMetaData(metaData, false);

    if (metaData->defaultAvailable()) {
        const QVariant defaultValue = metaData->defaultRawValue();
        if (m_visible) {
            // A stored value that does not convert is taken as the conversion's fallback.
            QVariant typed;
            QString errorText;
            metaData->convertRaw(readStored(settings, defaultValue), true, typed, errorText);
            m_rawValue = typed;
        } else {
            writeStored(settings, defaultValue);
            m_rawValue = defaultValue;
        }
    }

    connect(this, &Fact::rawValueChanged, this, &SettingsFact::_rawValueChanged);
}

SettingsFact::SettingsFact(QObject* parent, bool encrypted)
    : Fact(parent)
    , m_encrypted(encrypted)
{
}

SettingsFact::SettingsFact(const SettingsFact& other, QObject* parent)
    : Fact(other, parent)
    , m_visible(other.m_visible)
    , m_encrypted(other.m_encrypted)
{
    m_settingsGroup = other.m_settingsGroup;
}

const SettingsFact& SettingsFact::operator=(const SettingsFact& other)
{
    Fact::operator=(other);
    m_settingsGroup = other.m_settingsGroup;
    return *this;
}

bool SettingsFact::enciphered() const
{
    return m_encrypted && m_metaData && m_metaData->type() == FactMetaData::String;
}

QVariant SettingsFact::readStored(const QSettings& settings, const QVariant& defaultValue) const
{
    if (!enciphered())
        return settings.value(m_name, defaultValue);
    if (!settings.contains(m_name))
        return defaultValue;

    QByteArray key;
    QString errorText;
    if (!SettingsCipher::configuredKey(key, errorText)) {
        qWarning().noquote() << "Enciphered setting" << m_name << "not read, its default stands:" << errorText;
        return defaultValue;
    }
    SettingsCipher cipher(key);
    return QVariant(cipher.decryptText(settings.value(m_name).toString()));
}

void SettingsFact::writeStored(QSettings& settings, const QVariant& value) const
{
    if (!enciphered()) {
        settings.setValue(m_name, value);
        return;
    }

    QByteArray key;
    QString errorText;
    if (!SettingsCipher::configuredKey(key, errorText)) {
        qWarning().noquote() << "Enciphered setting" << m_name << "not written:" << errorText;
        return;
    }
    SettingsCipher cipher(key);
    const QString stored = cipher.encryptText(value.toString());
    // The cipher has already said why; nothing is stored rather than something cut short.
    if (stored.isEmpty())
        return;
    settings.setValue(m_name, stored);
}

void SettingsFact::_rawValueChanged(QVariant value)
{
    QSettings settings;
    if (!m_settingsGroup.isEmpty())
        settings.beginGroup(m_settingsGroup);
    writeStored(settings, value);
}
