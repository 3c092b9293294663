#pragma once

#include "frame/tool.h"

class SettingsManager : public Tool
{
    Q_OBJECT

public:
    SettingsManager(Application* app, Toolbox* toolbox);

    void attachToolbox(Toolbox* toolbox) override;
};
