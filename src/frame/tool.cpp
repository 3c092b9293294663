#include "frame/tool.h"

Tool::Tool(Application* app, QObject* parent)
    : QObject(parent)
    , m_app(app)
{
}

void Tool::attachToolbox(Toolbox* toolbox)
{
    m_toolbox = toolbox;
}
