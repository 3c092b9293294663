#include "frame/toolbox.h"

#include "app/application.h"
#include "factsystem/factsystem.h"
#include "frame/coreplugin.h"
#include "settings/settingsmanager.h"

Toolbox::Toolbox(Application* app)
    : QObject(nullptr)
{
    m_settingsManager = new SettingsManager(app, this);
    // The application stores its tool box pointer only after this constructor returns,
    // so the core plugin is created without a parent and lives until the process ends.
    m_corePlugin = new CorePlugin(app, app->toolbox());
    m_factSystem = new FactSystem(app, this);
}

void Toolbox::initializeTools()
{
    m_settingsManager->attachToolbox(this);
    theApp()->applyLanguage();
    m_factSystem->attachToolbox(this);
}
