#include "settings/settingsgroup.h"

#include "factsystem/factmetadata.h"
#include "settings/settingsfact.h"

#include <QDebug>
#include <QQmlEngine>

#include <cstdlib>

SettingsGroup::SettingsGroup(const QString& name, const QString& settingsGroup, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_settingsGroup(settingsGroup)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    m_nameToMetaDataMap = FactMetaData::metaDataMapFromFile(metaDataFileName(m_name), this);
}

QString SettingsGroup::metaDataFileName(const QString& name)
{
    return QStringLiteral(":/json/%1.SettingsGroup.json").arg(name);
}

void SettingsGroup::setVisible(bool visible)
{
    m_visible = visible;
    emit visibleChanged();
}

SettingsFact* SettingsGroup::createSettingsFact(const QString& factName, bool encrypted)
{
    FactMetaData* metaData = m_nameToMetaDataMap.value(factName);
    if (!metaData) {
        // A setting the program asks for but its file lacks is a build fault, not a user error.
        qCritical().noquote() << "Fact name" << factName << "not found in" << metaDataFileName(m_name);
        std::exit(-1);
    }
    return new SettingsFact(m_settingsGroup, metaData, this, encrypted);
}
