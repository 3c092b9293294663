#pragma once

#include "factsystem/factmetadata.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// A named, typed value for QML. Every write goes through the metadata's conversion; the limits
// are left to the user interface to enforce.
class Fact : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant max READ maximum NOTIFY maxChanged)
    Q_PROPERTY(QVariant min READ minimum NOTIFY minChanged)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QVariant value READ value WRITE assignValue NOTIFY valueChanged)
    Q_PROPERTY(QVariant rawValue READ rawValue WRITE setRawValue NOTIFY rawValueChanged)

public:
    // Adjusts a setting's metadata before a fact takes it and tells whether the setting is shown.
    using SettingMetaDataHook = std::function<bool(const QString& settingsGroup, FactMetaData& metaData)>;

    explicit Fact(QObject* parent = nullptr);
    Fact(int tag, const QString& name, FactMetaData::ValueType type, QObject* parent = nullptr);
    Fact(const Fact& other, QObject* parent = nullptr);
    Fact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent = nullptr);

    const Fact& operator=(const Fact& other);

    QString name() const { return m_name; }
    int tag() const { return m_tag; }
    FactMetaData::ValueType type() const { return m_type; }
    FactMetaData* metaData() const { return m_metaData; }
    bool sendValueChangedSignals() const { return m_sendValueChangedSignals; }
    bool deferredValueChange() const { return m_deferredValueChange; }

    QVariant value() const;
    QVariant rawValue() const { return m_rawValue; }
    QVariant minimum() const;
    QVariant maximum() const;
    QVariant defaultRawValue() const;

    void setRawValue(const QVariant& value);
    void assignValue(const QVariant& value);
    void setMetaData(FactMetaData* metaData, bool setDefaultFromMetaData);
    void setSendValueChangedSignals(bool sendValueChangedSignals);
    void sendDeferredValueChangedSignal();

    // Installed by whoever owns the settings' policy (the tool box, from its core plugin); an
    // empty hook leaves every metadata as it is and every setting shown.
    static void setSettingMetaDataHook(SettingMetaDataHook hook);

signals:
    void sendValueChangedSignalsChanged(bool sendValueChangedSignals);
    void valueChanged(QVariant value);
    void rawValueChanged(QVariant value);
    void _containerRawValueChanged(QVariant value);
    void minChanged();
    void maxChanged();

protected:
    // Hands a setting's metadata to the installed hook and tells whether the setting is shown
    // (true when no hook is installed).
    static bool prepareSettingMetaData(const QString& settingsGroup, FactMetaData& metaData);
    void warnMetaDataMissing() const;

    QString m_name;
    int m_tag = -1;
    QVariant m_rawValue = 0;
    FactMetaData::ValueType m_type = FactMetaData::Int32;
    FactMetaData* m_metaData = nullptr;
    bool m_sendValueChangedSignals = true;
    bool m_deferredValueChange = false;
};
