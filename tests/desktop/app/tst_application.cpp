#include "app/application.h"
#include "app/qmlregistrations.h"
#include "factsystem/factsystem.h"
#include "frame/coreplugin.h"
#include "frame/options.h"
#include "frame/qmlglobal.h"
#include "frame/toolbox.h"
#include "settings/settingsmanager.h"

#include "qmlobject.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <memory>

// The program's start-up in-process: the real main window, identity, context properties,
// the QML global object and the shut-down order.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identityAndDefaultStore();
    void windowTitleIsProductNameNotApplicationName();
    void contextProperties_data();
    void contextProperties();
    void qmlGlobalReachesTheTools();
    void registeredTypes_data();
    void registeredTypes();
    // Last: it tears the interface down.
    void shutdownDeletesEngineBeforeToolbox();

private:
    std::unique_ptr<QObject> create(const QByteArray& source);
    // A QtObject whose property "probe" holds expression, evaluated with module imported.
    std::unique_ptr<QObject> createProbe(const QByteArray& module, const QByteArray& expression);
};

std::unique_ptr<QObject> TestApplication::create(const QByteArray& source)
{
    return createQmlObject(theApp()->qmlEngine(), source, QUrl(QStringLiteral("qrc:/probe.qml")));
}

std::unique_ptr<QObject> TestApplication::createProbe(const QByteArray& module, const QByteArray& expression)
{
    return create("import QtQml\nimport " + module + "\nQtObject { property var probe: " + expression + " }");
}

void TestApplication::initTestCase()
{
    QVERIFY(theApp()->loadUserInterface());
    QVERIFY(theApp()->qmlEngine());
    QVERIFY(theApp()->mainRootWindow());
}

void TestApplication::identityAndDefaultStore()
{
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("ORG_NAME"));
    QCOMPARE(QCoreApplication::organizationDomain(), QStringLiteral("ORG_DOMAIN"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("VERSION"));
    QCOMPARE(QSettings::defaultFormat(), QSettings::IniFormat);
    const QSettings settings;
    QCOMPARE(settings.format(), QSettings::IniFormat);
    QCOMPARE(QDir::cleanPath(settings.fileName()),
        QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ORG_NAME/APP_NAME.ini")));
}

void TestApplication::windowTitleIsProductNameNotApplicationName()
{
    QCOMPARE(theApp()->mainRootWindow()->title(), QStringLiteral("Vaultrix"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("APP_NAME"));
    // Cached: the same window on every call.
    QCOMPARE(theApp()->mainRootWindow(), theApp()->mainRootWindow());
    QCOMPARE(static_cast<QObject*>(theApp()->mainRootWindow()), theApp()->qmlEngine()->rootObjects().constFirst());
}

void TestApplication::contextProperties_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("applicationName") << "applicationName" << "Vaultrix";
    QTest::newRow("appVersion") << "appVersion" << "1.0.1";
    QTest::newRow("releaseYear") << "releaseYear" << "2024";
}

void TestApplication::contextProperties()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QVariant property = theApp()->qmlEngine()->rootContext()->contextProperty(name);
    QCOMPARE(property.metaType(), QMetaType::fromType<QString>());
    QCOMPARE(property.toString(), value);
}

void TestApplication::qmlGlobalReachesTheTools()
{
    const auto object = create(R"(
        import QtQml
        import FileDecryptor
        QtObject {
            property var global: FileDecryptor
            property string appName: FileDecryptor.appName
            property var corePlugin: FileDecryptor.corePlugin
            property var settingsManager: FileDecryptor.settingsManager
            property var firstOptions: FileDecryptor.corePlugin.options
            property var secondOptions: FileDecryptor.corePlugin.options
            property real density: FileDecryptor.corePlugin.options.devicePixelDensity
            property real ratio: FileDecryptor.corePlugin.options.devicePixelRatio
            property int defaultSettings: FileDecryptor.corePlugin.defaultSettings
            property int settingsPages: FileDecryptor.corePlugin.settingsPages.length
        })");
    QVERIFY(object);
    Toolbox* toolbox = theApp()->toolbox();

    QCOMPARE(object->property("appName").toString(), QStringLiteral("APP_NAME"));
    QCOMPARE(object->property("corePlugin").value<QObject*>(), toolbox->corePlugin());
    QCOMPARE(object->property("settingsManager").value<QObject*>(), toolbox->settingsManager());
    QCOMPARE(object->property("density").toDouble(), 0.0);
    QCOMPARE(object->property("ratio").toDouble(), 0.0);
    QCOMPARE(object->property("defaultSettings").toInt(), 0);
    QCOMPARE(object->property("settingsPages").toInt(), 0);

    auto* options = object->property("firstOptions").value<QObject*>();
    QVERIFY(qobject_cast<Options*>(options));
    QCOMPARE(object->property("secondOptions").value<QObject*>(), options);
    QCOMPARE(options, toolbox->corePlugin()->options());
    QCOMPARE(options->parent(), nullptr);

    auto* global = qobject_cast<QmlGlobal*>(object->property("global").value<QObject*>());
    QVERIFY(global);
    QCOMPARE(global->parent(), nullptr);
    QCOMPARE(QQmlEngine::objectOwnership(global), QQmlEngine::JavaScriptOwnership);
    // One singleton per engine.
    const auto again = createProbe("FileDecryptor", "FileDecryptor");
    QVERIFY(again);
    QCOMPARE(again->property("probe").value<QObject*>(), global);
}

void TestApplication::registeredTypes_data()
{
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("expression");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<bool>("parentless");

    QTest::newRow("creatable ScreenToolsController")
        << QByteArray("FileDecryptor.Controllers as C") << QByteArray("C.ScreenToolsController {}")
        << QByteArray("ScreenToolsController") << false;
    QTest::newRow("singleton ScreenToolsController")
        << QByteArray("FileDecryptor.ScreenToolsController as S") << QByteArray("S.ScreenToolsController")
        << QByteArray("ScreenToolsController") << true;
    QTest::newRow("singleton WindowSizeUnitConverter")
        << QByteArray("WindowSizeUnitConverter") << QByteArray("WindowSizeUnitConverter")
        << QByteArray("WindowSizeUnitConverter") << true;
    QTest::newRow("creatable FileDecryptor")
        << QByteArray("filedecryptor") << QByteArray("FileDecryptor {}")
        << QByteArray("FileDecryptor") << false;
    QTest::newRow("creatable KeyManager")
        << QByteArray("keymanager") << QByteArray("KeyManager {}")
        << QByteArray("KeyManager") << false;
    QTest::newRow("creatable CardWatcher")
        << QByteArray("cardwatcher") << QByteArray("CardWatcher {}")
        << QByteArray("CardWatcher") << false;
    QTest::newRow("creatable RunAnnouncer")
        << QByteArray("runannouncer") << QByteArray("RunAnnouncer {}")
        << QByteArray("RunAnnouncer") << false;
}

void TestApplication::registeredTypes()
{
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, expression);
    QFETCH(QByteArray, className);
    QFETCH(bool, parentless);
    const auto object = createProbe(module, expression);
    QVERIFY(object);
    QObject* probe = object->property("probe").value<QObject*>();
    QVERIFY(probe);
    QCOMPARE(QByteArray(probe->metaObject()->className()), className);
    if (parentless) {
        QCOMPARE(probe->parent(), nullptr);
        QCOMPARE(QQmlEngine::objectOwnership(probe), QQmlEngine::JavaScriptOwnership);
    }
}

void TestApplication::shutdownDeletesEngineBeforeToolbox()
{
    auto holder = createProbe("FileDecryptor", "FileDecryptor");
    QVERIFY(holder);
    QObject* global = holder->property("probe").value<QObject*>();
    QVERIFY(global);
    holder.reset();

    Toolbox* toolbox = theApp()->toolbox();
    QStringList order;
    const auto record = [&order](QObject* object, const QString& name) {
        connect(object, &QObject::destroyed, [&order, name] { order << name; });
    };
    record(global, QStringLiteral("qmlGlobal"));
    record(theApp()->mainRootWindow(), QStringLiteral("mainWindow"));
    record(theApp()->qmlEngine(), QStringLiteral("engine"));
    record(toolbox, QStringLiteral("toolbox"));
    record(toolbox->settingsManager(), QStringLiteral("settingsManager"));
    record(toolbox->factSystem(), QStringLiteral("factSystem"));
    CorePlugin* corePlugin = toolbox->corePlugin();
    record(corePlugin, QStringLiteral("corePlugin"));

    theApp()->shutdown();

    QCOMPARE(theApp()->qmlEngine(), nullptr);
    QCOMPARE(theApp()->toolbox(), nullptr);
    QVERIFY2(order.contains(QStringLiteral("engine")), qPrintable(order.join(QLatin1Char(' '))));
    for (const char* qmlSide : { "qmlGlobal", "mainWindow", "engine" }) {
        for (const char* toolSide : { "toolbox", "settingsManager", "factSystem" }) {
            const qsizetype before = order.indexOf(QLatin1String(qmlSide));
            const qsizetype after = order.indexOf(QLatin1String(toolSide));
            QVERIFY2(before >= 0 && after > before, qPrintable(order.join(QLatin1Char(' '))));
        }
    }
    // The core plugin has no parent and outlives the tool box.
    QVERIFY(!order.contains(QStringLiteral("corePlugin")));
    QCOMPARE(corePlugin->options()->devicePixelDensity(), 0.0f);
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    registerQmlTypes();
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
