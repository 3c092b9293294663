#include "settings/settingsmanager.h"

#include "settings/appsettings.h"

#include <QQmlEngine>

SettingsManager::SettingsManager(Application* app, QObject* parent)
    : Tool(app, parent)
{
}

void SettingsManager::attachToolbox(Toolbox* toolbox)
{
    Tool::attachToolbox(toolbox);
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<SettingsManager>(
        "FileDecryptor.SettingsManager", 1, 0, "SettingsManager", QStringLiteral("Reference only"));
    m_appSettings = new AppSettings(this);
}

QObject* SettingsManager::appSettings() const
{
    return m_appSettings;
}
