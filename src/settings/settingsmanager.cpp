#include "settings/settingsmanager.h"

#include "frame/toolbox.h"

SettingsManager::SettingsManager(Application* app, Toolbox* toolbox)
    : Tool(app, toolbox)
{
}

void SettingsManager::attachToolbox(Toolbox* toolbox)
{
    Tool::attachToolbox(toolbox);
}
