#include "frame/qmlglobal.h"

#include "frame/coreplugin.h"
#include "frame/toolbox.h"
#include "settings/settingsmanager.h"

#include <QCoreApplication>

QmlGlobal::QmlGlobal(Application* app, Toolbox* toolbox)
    : Tool(app, toolbox)
{
    // The QML engine takes ownership of the singleton, so it must not have a parent.
    setParent(nullptr);
}

void QmlGlobal::attachToolbox(Toolbox* toolbox)
{
    Tool::attachToolbox(toolbox);
    m_corePlugin = toolbox->corePlugin();
    m_settingsManager = toolbox->settingsManager();
}

QString QmlGlobal::appName() const
{
    return QCoreApplication::applicationName();
}
