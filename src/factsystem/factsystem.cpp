#include "factsystem/factsystem.h"

#include "frame/toolbox.h"

FactSystem::FactSystem(Application* app, Toolbox* toolbox)
    : Tool(app, toolbox)
{
}

void FactSystem::attachToolbox(Toolbox* toolbox)
{
    Tool::attachToolbox(toolbox);
}
