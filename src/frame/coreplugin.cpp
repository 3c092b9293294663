#include "frame/coreplugin.h"

#include "frame/options.h"

#include <QQmlApplicationEngine>

struct CorePlugin::Private
{
    Options* options = nullptr;
    QVariantList settingsPages;
};

CorePlugin::CorePlugin(Application* app, QObject* parent)
    : Tool(app, parent)
    , d(new Private)
{
}

CorePlugin::~CorePlugin()
{
    delete d->options;
    delete d;
}

QVariantList& CorePlugin::settingsPages()
{
    return d->settingsPages;
}

int CorePlugin::defaultSettings()
{
    return 0;
}

Options* CorePlugin::options()
{
    if (!d->options)
        d->options = new Options(nullptr);
    return d->options;
}

bool CorePlugin::prepareSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    // TODO(frame): set the "language" default to 0 once FactMetaData exists.
    Q_UNUSED(settingsGroup);
    Q_UNUSED(metaData);
    return true;
}

QQmlApplicationEngine* CorePlugin::createQmlEngine(QObject* parent)
{
    auto* engine = new QQmlApplicationEngine(parent);
    engine->addImportPath(QStringLiteral("qrc:/qml"));
    engine->load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    return engine;
}
