#pragma once

#include "factsystem/fact.h"

class QSettings;

// A fact that loads its value from the default settings store when it is made and writes it
// back on every change. String values of an enciphered fact are stored through SettingsCipher.
class SettingsFact : public Fact
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible CONSTANT)

public:
    SettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent, bool encrypted = false);
    explicit SettingsFact(QObject* parent = nullptr, bool encrypted = false);
    SettingsFact(const SettingsFact& other, QObject* parent = nullptr);

    const SettingsFact& operator=(const SettingsFact& other);

    bool visible() const { return m_visible; }
    bool encrypted() const { return m_encrypted; }
    QString settingsGroup() const { return m_settingsGroup; }

private slots:
    void _rawValueChanged(QVariant value);

private:
    bool enciphered() const;
    QVariant readStored(const QSettings& settings, const QVariant& defaultValue) const;
    void writeStored(QSettings& settings, const QVariant& value) const;

    QString m_settingsGroup;
    bool m_visible = true;
    bool m_encrypted = false;
};
