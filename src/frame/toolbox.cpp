#include "frame/toolbox.h"

#include "factsystem/fact.h"
#include "factsystem/factsystem.h"
#include "frame/coreplugin.h"
#include "frame/languagerule.h"
#include "settings/settingsmanager.h"

Toolbox::Toolbox(Application* app, LanguageRule* languageRule)
    : QObject(nullptr)
    , m_languageRule(languageRule)
{
    m_settingsManager = new SettingsManager(app, this);
    // The core plugin belongs to nobody and lives until the process ends.
    m_corePlugin = new CorePlugin(app, nullptr, languageRule);
    m_factSystem = new FactSystem(app, this);
}

Toolbox::~Toolbox()
{
    // Settings made after this tool box is gone are not the core plugin's to adjust.
    if (m_metaDataHookInstalled)
        Fact::setSettingMetaDataHook(nullptr);
}

void Toolbox::initializeTools()
{
    // Every settings fact has its metadata adjusted by the core plugin, the first one included:
    // attaching the settings manager creates the "language" fact.
    Fact::setSettingMetaDataHook([corePlugin = m_corePlugin](const QString& group, FactMetaData& metaData) {
        return corePlugin->prepareSettingMetaData(group, metaData);
    });
    m_metaDataHookInstalled = true;
    m_settingsManager->attachToolbox(this);
    m_languageRule->applyLanguage();
    m_factSystem->attachToolbox(this);
}
