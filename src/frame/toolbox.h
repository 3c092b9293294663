#pragma once

#include <QObject>

class Application;
class CorePlugin;
class FactSystem;
class SettingsManager;

class Toolbox : public QObject
{
    Q_OBJECT

public:
    explicit Toolbox(Application* app);

    void initializeTools();

    CorePlugin* corePlugin() const { return m_corePlugin; }
    FactSystem* factSystem() const { return m_factSystem; }
    SettingsManager* settingsManager() const { return m_settingsManager; }

private:
    CorePlugin* m_corePlugin = nullptr;
    FactSystem* m_factSystem = nullptr;
    SettingsManager* m_settingsManager = nullptr;
};
