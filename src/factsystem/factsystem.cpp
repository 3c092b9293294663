#include "factsystem/factsystem.h"

#include "factsystem/fact.h"
#include "factsystem/factgroup.h"
#include "factsystem/factmetadata.h"

#include <QQmlEngine>

FactSystem::FactSystem(Application* app, QObject* parent)
    : Tool(app, parent)
{
}

void FactSystem::attachToolbox(Toolbox* toolbox)
{
    Tool::attachToolbox(toolbox);
    const char* const module = "FileDecryptor.FactSystem";
    qmlRegisterType<Fact>(module, 1, 0, "Fact");
    qmlRegisterType<FactMetaData>(module, 1, 0, "FactMetaData");
    qmlRegisterUncreatableType<FactGroup>(module, 1, 0, "FactGroup", QStringLiteral("ReferenceOnly"));
}
