/*
 * Keeps one typed raw value and presents it through its metadata, which converts a write to the
 * type and translates between the raw and the shown form. A shown value passes through assignValue
 * into setRawValue, which stores it and tells the observers. The value signal can be held back,
 * and sendDeferredValueChangedSignal then delivers the latest value. Without metadata a warning is
 * logged, reads give a fallback and writes are dropped. The settings hook is shared by all facts
 * and acts on settings facts built after it is installed.
 */
#include "factsystem/fact.h"

#include <QDebug>
#include <QQmlEngine>

namespace {
Fact::SettingMetaDataHook s_settingMetaDataHook;
} // namespace

Fact::Fact(QObject* parent)
    : QObject(parent)
{
    // Without this the QML engine may take a parentless fact returned from an invokable method as
    // its own and delete it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    setMetaData(new FactMetaData(m_type, this), false);
}

Fact::Fact(int tag, const QString& name, FactMetaData::ValueType type, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_tag(tag)
    , m_type(type)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    setMetaData(new FactMetaData(m_type, this), false);
}

Fact::Fact(const Fact& other, QObject* parent)
    : QObject(parent)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    *this = other;
}

Fact::Fact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent)
    : QObject(parent)
    , m_name(metaData->name())
    , m_tag(0)
    , m_type(metaData->type())
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // The hook comes first because setMetaData takes over the default, and a default the hook
    // changed has to be in place by then.
    prepareSettingMetaData(settingsGroup, *metaData);
    setMetaData(metaData, true);
}

void Fact::setSettingMetaDataHook(SettingMetaDataHook hook)
{
    s_settingMetaDataHook = std::move(hook);
}

bool Fact::prepareSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    if (s_settingMetaDataHook)
        return s_settingMetaDataHook(settingsGroup, metaData);
    return true;
}

const Fact& Fact::operator=(const Fact& other)
{
    m_name = other.m_name;
    m_tag = other.m_tag;
    m_rawValue = other.m_rawValue;
    m_type = other.m_type;
    m_sendValueChangedSignals = other.m_sendValueChangedSignals;
    m_deferredValueChange = other.m_deferredValueChange;
    if (m_metaData && other.m_metaData)
        *m_metaData = *other.m_metaData;
    else
        m_metaData = nullptr;
    return *this;
}

void Fact::warnMetaDataMissing() const
{
    qWarning().noquote() << "Meta data pointer missing" << m_name;
}

QVariant Fact::value() const
{
    if (!m_metaData) {
        warnMetaDataMissing();
        return m_rawValue;
    }
    return m_metaData->rawToValue()(m_rawValue);
}

QVariant Fact::minimum() const
{
    if (!m_metaData) {
        warnMetaDataMissing();
        return QVariant(int(0));
    }
    return m_metaData->valueMinimum();
}

QVariant Fact::maximum() const
{
    if (!m_metaData) {
        warnMetaDataMissing();
        return QVariant(int(0));
    }
    return m_metaData->valueMaximum();
}

QVariant Fact::defaultRawValue() const
{
    if (!m_metaData) {
        warnMetaDataMissing();
        return QVariant(int(0));
    }
    if (!m_metaData->defaultAvailable())
        qDebug() << "Access to unavailable default value";
    return m_metaData->defaultRawValue();
}

void Fact::setRawValue(const QVariant& value)
{
    if (!m_metaData) {
        warnMetaDataMissing();
        return;
    }
    QVariant typed;
    QString errorText;
    // The true skips the limits and leaves only the type to be enforced, so 300 is stored for a
    // Uint8.
    if (!m_metaData->convertRaw(value, true, typed, errorText))
        return;
    // A write that changes nothing raises no signal, which also stops observers that write the
    // same value back from looping.
    if (typed == m_rawValue)
        return;
    m_rawValue = typed;

    // Observers of the value hear of it before the container that persists it.
    const QVariant current = this->value();
    // Only valueChanged can be held back; the container and raw signals below go out on each
    // change.
    if (m_sendValueChangedSignals) {
        emit valueChanged(current);
        m_deferredValueChange = false;
    } else {
        m_deferredValueChange = true;
    }
    emit _containerRawValueChanged(m_rawValue);
    emit rawValueChanged(m_rawValue);
}

void Fact::assignValue(const QVariant& value)
{
    if (!m_metaData) {
        warnMetaDataMissing();
        return;
    }
    setRawValue(m_metaData->valueToRaw()(value));
}

void Fact::setMetaData(FactMetaData* metaData, bool setDefaultFromMetaData)
{
    m_metaData = metaData;
    // The pointer has to be set before this, as both calls read it.
    if (setDefaultFromMetaData)
        setRawValue(defaultRawValue());
    emit valueChanged(value());
}

void Fact::setSendValueChangedSignals(bool sendValueChangedSignals)
{
    if (sendValueChangedSignals == m_sendValueChangedSignals)
        return;
    m_sendValueChangedSignals = sendValueChangedSignals;
    emit sendValueChangedSignalsChanged(sendValueChangedSignals);
}

void Fact::sendDeferredValueChangedSignal()
{
    // Several changes since the last delivery end in one signal with the newest value.
    if (!m_deferredValueChange)
        return;
    m_deferredValueChange = false;
    emit valueChanged(value());
}
