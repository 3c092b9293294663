#pragma once

#include "frame/coreplugin.h"
#include "frame/tool.h"
#include "settings/settingsmanager.h"


// The singleton through which QML reaches the tools.
class QmlGlobal : public Tool
{
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(CorePlugin* corePlugin READ corePlugin CONSTANT)
    Q_PROPERTY(SettingsManager* settingsManager READ settingsManager CONSTANT)

public:
    QmlGlobal(Application* app, Toolbox* toolbox);

    void attachToolbox(Toolbox* toolbox) override;

    QString appName() const;
    CorePlugin* corePlugin() const { return m_corePlugin; }
    SettingsManager* settingsManager() const { return m_settingsManager; }

private:
    CorePlugin* m_corePlugin = nullptr;
    SettingsManager* m_settingsManager = nullptr;
};
