/*
 * Builds one real Application in main and then checks the state its constructor left: who owns the
 * tool box's parts, what was logged on the way, and how the core plugin alters settings metadata.
 * The debug lines have to be caught while the constructor runs, so main stores them in
 * s_constructionLog for a later test to read. The tests reach the tool box through theApp(), which
 * means the application must exist before QTest::qExec and outlive it.
 */
#include "app/application.h"
#include "factsystem/fact.h"
#include "factsystem/factmetadata.h"
#include "factsystem/factsystem.h"
#include "frame/coreplugin.h"
#include "frame/options.h"
#include "frame/qmlglobal.h"
#include "frame/toolbox.h"
#include "settings/settingsfact.h"
#include "settings/settingsmanager.h"

#include "logcapture.h"

#include <QTest>

namespace {
// Debug lines logged while the application object was constructed.
QStringList s_constructionLog;
} // namespace

// The tool box as the application constructor leaves it, without any QML.
class TestToolbox : public QObject
{
    Q_OBJECT

private slots:
    void toolsAndOwnership();
    void languageAppliedWhileToolsInitialise();
    void corePluginHooks();
    void prepareSettingMetaData_data();
    void prepareSettingMetaData();
    void settingFactsPassThroughTheCorePlugin_data();
    void settingFactsPassThroughTheCorePlugin();
    void corePluginProperties_data();
    void corePluginProperties();
    void optionsMeanNoOverride();
    void qmlGlobalIsParentlessAndAttaches();
};

void TestToolbox::toolsAndOwnership()
{
    Toolbox* toolbox = theApp()->toolbox();
    QVERIFY(toolbox);
    QCOMPARE(toolbox->parent(), nullptr);
    QVERIFY(toolbox->settingsManager());
    QVERIFY(toolbox->factSystem());
    QVERIFY(toolbox->corePlugin());
    // Settings manager first, fact system last; the core plugin in between belongs to nobody.
    const QObjectList expected { toolbox->settingsManager(), toolbox->factSystem() };
    // children() keeps the order in which children were added, so list equality pins the creation
    // order and also rules out a third child.
    QCOMPARE(toolbox->children(), expected);
    QCOMPARE(toolbox->corePlugin()->parent(), nullptr);
}

void TestToolbox::languageAppliedWhileToolsInitialise()
{
    // An extra debug message anywhere on the construction path breaks this count. The first line
    // is compared by prefix because the rest depends on the machine's locale.
    QCOMPARE(s_constructionLog.size(), 2);
    QVERIFY2(s_constructionLog.at(0).startsWith(QLatin1String("System reported locale: QLocale(")),
        qPrintable(s_constructionLog.at(0)));
    QCOMPARE(s_constructionLog.at(1), QStringLiteral("langID 0 false"));
    // A default-constructed QLocale is the process-wide default, so this shows that the
    // application's language was installed there and not just remembered.
    QCOMPARE(QLocale().name(), theApp()->getCurrentLanguage().name());
}

void TestToolbox::corePluginHooks()
{
    CorePlugin* corePlugin = theApp()->toolbox()->corePlugin();
    QVERIFY(corePlugin->settingsPages().isEmpty());
    // Addresses are compared, not contents: both calls must hand out the same list object.
    QCOMPARE(&corePlugin->settingsPages(), &corePlugin->settingsPages());
    QCOMPARE(corePlugin->defaultSettings(), 0);
    Options* options = corePlugin->options();
    QVERIFY(options);
    // A second call must return the same object, so callers may keep the pointer instead of asking
    // again.
    QCOMPARE(corePlugin->options(), options);
    QCOMPARE(options->parent(), nullptr);
}

void TestToolbox::prepareSettingMetaData_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("fileDefault");
    QTest::addColumn<QVariant>("expectedDefault");

    QTest::newRow("language 4 becomes system") << "App" << "language" << QVariant(4) << QVariant(0);
    QTest::newRow("language 11 becomes system") << "App" << "language" << QVariant(11) << QVariant(0);
    // The group plays no part in the match: "Other" with a default of 20 ends at 0 just as "App"
    // does.
    QTest::newRow("language in another group") << "Other" << "language" << QVariant(20) << QVariant(0);
    QTest::newRow("name compared case-sensitively") << "App" << "Language" << QVariant(4) << QVariant(4);
    QTest::newRow("other setting unchanged") << "App" << "appFontPointSize" << QVariant(12) << QVariant(12);
}

void TestToolbox::prepareSettingMetaData()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QVariant, fileDefault);
    QFETCH(QVariant, expectedDefault);

    FactMetaData metaData(FactMetaData::Int32, name);
    metaData.setRawDefault(fileDefault);
    metaData.setShortDescription(QStringLiteral("kept"));
    // The hook edits the metadata in place and returns true for unchanged settings too, so the
    // return value does not tell whether the default was replaced.
    QVERIFY(theApp()->toolbox()->corePlugin()->prepareSettingMetaData(group, metaData));
    QCOMPARE(metaData.rawDefault().toInt(), expectedDefault.toInt());
    QCOMPARE(metaData.name(), name);
    QCOMPARE(metaData.shortDescription(), QStringLiteral("kept"));
}

void TestToolbox::settingFactsPassThroughTheCorePlugin_data()
{
    QTest::addColumn<bool>("settingsFact");
    QTest::newRow("fact of a settings group") << false;
    QTest::newRow("settings fact") << true;
}

// The fact system never asks the tool box itself: the hook the tool box installed is what makes a
// "language" whose file default is not 0 start at 0.
void TestToolbox::settingFactsPassThroughTheCorePlugin()
{
    QFETCH(bool, settingsFact);

    QObject owner;
    auto* metaData = new FactMetaData(FactMetaData::Uint32, QStringLiteral("language"), &owner);
    metaData->setRawDefault(uint(4));
    Fact* fact = settingsFact ? new SettingsFact(QStringLiteral("Probe"), metaData, &owner)
                              : new Fact(QStringLiteral("Probe"), metaData, &owner);
    // Constructing the fact is the only step between setting 4 and reading 0, so the constructor
    // itself must have run the hook on the caller's metadata object.
    QCOMPARE(metaData->rawDefault(), QVariant(int(0)));
    QCOMPARE(fact->rawValue().toUInt(), 0u);
}

void TestToolbox::corePluginProperties_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("constant");
    QTest::addColumn<QByteArray>("notifySignal");
    QTest::newRow("settingsPages") << QByteArray("settingsPages") << false << QByteArray("settingsPagesChanged");
    QTest::newRow("defaultSettings") << QByteArray("defaultSettings") << true << QByteArray();
    QTest::newRow("options") << QByteArray("options") << true << QByteArray();
}

void TestToolbox::corePluginProperties()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, constant);
    QFETCH(QByteArray, notifySignal);
    const QMetaObject* meta = &CorePlugin::staticMetaObject;
    // An unknown name gives index -1, and property(-1) is an invalid QMetaProperty, which the next
    // check catches.
    const QMetaProperty property = meta->property(meta->indexOfProperty(name.constData()));
    QVERIFY(property.isValid());
    QVERIFY(property.isReadable());
    QVERIFY(!property.isWritable());
    QCOMPARE(property.isConstant(), constant);
    // A property without a notify signal yields an invalid QMetaMethod with an empty name, which
    // matches the empty value in the constant rows.
    QCOMPARE(property.notifySignal().name(), notifySignal);
}

void TestToolbox::optionsMeanNoOverride()
{
    Options* options = theApp()->toolbox()->corePlugin()->options();
    QCOMPARE(options->devicePixelRatio(), 0.0f);
    QCOMPARE(options->devicePixelDensity(), 0.0f);
    // The same values again, looked up by property name through the meta-object, as QML does.
    QCOMPARE(options->property("devicePixelRatio").toFloat(), 0.0f);
    QCOMPARE(options->property("devicePixelDensity").toFloat(), 0.0f);
}

void TestToolbox::qmlGlobalIsParentlessAndAttaches()
{
    Toolbox* toolbox = theApp()->toolbox();
    QmlGlobal global(theApp(), toolbox);
    QCOMPARE(global.parent(), nullptr);
    // Passing the tool box to the constructor is not enough: both accessors stay null until
    // attachToolbox is called.
    QCOMPARE(global.corePlugin(), nullptr);
    QCOMPARE(global.settingsManager(), nullptr);
    QCOMPARE(global.appName(), QStringLiteral("APP_NAME"));

    global.attachToolbox(toolbox);
    QCOMPARE(global.corePlugin(), toolbox->corePlugin());
    QCOMPARE(global.settingsManager(), toolbox->settingsManager());
    QCOMPARE(global.property("corePlugin").value<QObject*>(), toolbox->corePlugin());
    QCOMPARE(global.parent(), nullptr);
}

// Written out instead of using QTEST_MAIN because the application must be constructed under a log
// capture.
int main(int argc, char** argv)
{
    Application* app = nullptr;
    {
        // The capture lives just for this block, so its texts are copied out before it ends and
        // the test run's own output stays out of the list.
        const LogCapture log;
        app = new Application(argc, argv);
        s_constructionLog = log.texts(QtDebugMsg);
    }
    TestToolbox test;
    const int result = QTest::qExec(&test, argc, argv);
    // shutdown() comes before the delete, and the test result is held back until both are done so
    // that it becomes the exit code.
    app->shutdown();
    delete app;
    return result;
}

#include "tst_toolbox.moc"
