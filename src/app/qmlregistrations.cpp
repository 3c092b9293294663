/*
 * Makes C++ classes usable from QML and gives the engine its picture source. Registration is
 * process-wide and needs no engine; the singleton factories run later, when QML first uses a
 * singleton, and read theApp() only then. An image provider belongs to one engine, so it is added
 * separately once that engine exists.
 */
#include "app/qmlregistrations.h"

#include "app/application.h"
#include "cardwatcher.h"
#include "filedecryptor.h"
#include "frame/qmlglobal.h"
#include "frame/screentoolscontroller.h"
#include "frame/toolbox.h"
#include "frame/windowsizeunitconverter.h"
#include "keymanager.h"
#include "runannouncer.h"
#include "thumbnailprovider.h"

#include <QQmlEngine>
#include <QQuickStyle>

void registerQmlTypes()
{
    // Has to come before any QML that imports Qt Quick Controls is loaded; a later call has no
    // effect.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    qmlRegisterType<ScreenToolsController>("FileDecryptor.Controllers", 1, 0, "ScreenToolsController");
    // The engine owns what the factories return.
    qmlRegisterSingletonType<QmlGlobal>("FileDecryptor", 1, 0, "FileDecryptor",
        [](QQmlEngine*, QJSEngine*) -> QObject* {
            // The tool box pointer stays valid because Application::shutdown() deletes the engine,
            // and this object with it, before the tool box.
            auto* global = new QmlGlobal(theApp(), theApp()->toolbox());
            global->attachToolbox(theApp()->toolbox());
            return global;
        });
    qmlRegisterSingletonType<ScreenToolsController>("FileDecryptor.ScreenToolsController", 1, 0,
        "ScreenToolsController",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ScreenToolsController(nullptr); });
    qmlRegisterSingletonType<WindowSizeUnitConverter>("WindowSizeUnitConverter", 1, 0,
        "WindowSizeUnitConverter",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new WindowSizeUnitConverter(nullptr); });

    qmlRegisterType<FileDecryptor>("filedecryptor", 1, 0, "FileDecryptor");
    qmlRegisterType<KeyManager>("keymanager", 1, 0, "KeyManager");
    qmlRegisterType<CardWatcher>("cardwatcher", 1, 0, "CardWatcher");
    qmlRegisterType<RunAnnouncer>("runannouncer", 1, 0, "RunAnnouncer");
}

void addImageProviders(QQmlEngine* engine)
{
    engine->addImageProvider(QLatin1String(ThumbnailProvider::kProviderId), new ThumbnailProvider);
}
