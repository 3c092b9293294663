#include "frame/coreplugin.h"

#include "factsystem/factmetadata.h"
#include "frame/languagerule.h"
#include "frame/options.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>

struct CorePlugin::Private
{
    Options* options = nullptr;
    QVariantList settingsPages;
    LanguageRule* languageRule = nullptr;
};

CorePlugin::CorePlugin(Application* app, QObject* parent, LanguageRule* languageRule)
    : Tool(app, parent)
    , d(new Private)
{
    d->languageRule = languageRule;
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
    Q_UNUSED(settingsGroup);
    // Following the system language is the default whatever the metadata file says.
    if (metaData.name() == QLatin1String("language"))
        metaData.setRawDefault(QVariant(int(0)));
    return true;
}

QQmlApplicationEngine* CorePlugin::createQmlEngine(QObject* parent)
{
    auto* engine = new QQmlApplicationEngine(parent);
    QQmlContext* context = engine->rootContext();
    // The product name shown to the user; the application object's own name stays an identity key.
    context->setContextProperty(QStringLiteral("applicationName"), QStringLiteral("Vaultrix"));
    engine->addImportPath(QStringLiteral("qrc:/qml"));
    context->setContextProperty(QStringLiteral("initialLocale"), d->languageRule->currentLocaleName());
    context->setContextProperty(QStringLiteral("appVersion"), QStringLiteral("1.0.1"));
    context->setContextProperty(QStringLiteral("releaseYear"), QStringLiteral("2024"));
    engine->load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    return engine;
}
