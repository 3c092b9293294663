#pragma once

#include <QObject>

class Application;
class CorePlugin;
class FactSystem;
class LanguageRule;
class SettingsManager;

class Toolbox : public QObject
{
    Q_OBJECT

public:
    // languageRule is the application's own, run while the tools initialise.
    Toolbox(Application* app, LanguageRule* languageRule);
    ~Toolbox() override;

    void initializeTools();

    CorePlugin* corePlugin() const { return m_corePlugin; }
    FactSystem* factSystem() const { return m_factSystem; }
    SettingsManager* settingsManager() const { return m_settingsManager; }

private:
    LanguageRule* m_languageRule = nullptr;
    CorePlugin* m_corePlugin = nullptr;
    FactSystem* m_factSystem = nullptr;
    SettingsManager* m_settingsManager = nullptr;
    bool m_metaDataHookInstalled = false;
};
