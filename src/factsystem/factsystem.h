#pragma once

#include "frame/tool.h"

// Makes the fact types known to QML.
class FactSystem : public Tool
{
    Q_OBJECT

public:
    FactSystem(Application* app, QObject* parent);

    void attachToolbox(Toolbox* toolbox) override;
};
