/*
 * Starts the ScreenTools QML singleton on top of the real settings and checks the font sizes and
 * platform values it derives. Each test makes its own engine and reads the singleton through a
 * small QML object, while fontSizeFact reaches the setting from C++ and storedSize reads the
 * settings store directly. The store outlives the engines and carries values from one row and test
 * to the next, so the order of the rows matters. The application object has to exist before any of
 * this runs.
 */
#include "app/application.h"
#include "app/qmlregistrations.h"
#include "factsystem/fact.h"
#include "frame/qmlglobal.h"
#include "frame/toolbox.h"
#include "settings/appsettings.h"
#include "settings/settingsmanager.h"

#include "qmlobject.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QSettings>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Copies the singleton's values into plain properties by bindings, so C++ can read them with
// property() and sees a later change as well.
const char kScreenToolsReader[] = R"(
import QtQuick
import QmlControls.ScreenTools

QtObject {
    property real platformFontPointSize: ScreenTools.platformFontPointSize
    property real defaultFontPointSize: ScreenTools.defaultFontPointSize
    property real defaultFontPixelHeight: ScreenTools.defaultFontPixelHeight
    property real defaultFontPixelWidth: ScreenTools.defaultFontPixelWidth
    property real smallFontPointSize: ScreenTools.smallFontPointSize
    property real mediumFontPointSize: ScreenTools.mediumFontPointSize
    property real largeFontPointSize: ScreenTools.largeFontPointSize
    property real minTouchPixels: ScreenTools.minTouchPixels
    property real realPixelDensity: ScreenTools.realPixelDensity
    property bool isWindows: ScreenTools.isWindows
    property bool isMac: ScreenTools.isMac
    property string normalFontFamily: ScreenTools.normalFontFamily
    property string demiboldFontFamily: ScreenTools.demiboldFontFamily
}
)";

} // namespace

// The screen tools singleton with the real font size setting behind it: each engine is a new
// start of the interface over the same store.
class TestScreenTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startSizeFromTheSetting_data();
    void startSizeFromTheSetting();
    void settingChangeResizes();
    void platformFacts();

private:
    Fact* fontSizeFact() const;
    std::unique_ptr<QObject> startInterface(QQmlEngine& engine);
    double storedSize() const;
};

void TestScreenTools::initTestCase()
{
    // The types must be registered before an engine loads QML that imports them. The check after
    // it stops the run early, because the tests use the fact without testing it for null.
    registerQmlTypes();
    QVERIFY(fontSizeFact());
}

void TestScreenTools::startSizeFromTheSetting_data()
{
    QTest::addColumn<bool>("firstStart");
    QTest::addColumn<double>("stored");
    // True where the start is expected to discard the stored size and write the platform size in
    // its place.
    QTest::addColumn<bool>("replaced");

    // Rows run in order; the first meets a store that has never held the setting.
    QTest::newRow("first start: nothing stored, default 0") << true << 0.0 << true;
    // The rows fix the accepted range at 6 to 48 with both ends included; 5.5 and 48.5 probe just
    // outside it.
    QTest::newRow("60 is above the maximum") << false << 60.0 << true;
    QTest::newRow("20 is kept") << false << 20.0 << false;
    QTest::newRow("the minimum 6 is kept") << false << 6.0 << false;
    QTest::newRow("the maximum 48 is kept") << false << 48.0 << false;
    QTest::newRow("5.5 is below the minimum") << false << 5.5 << true;
    QTest::newRow("48.5 is above the maximum") << false << 48.5 << true;
    QTest::newRow("0 stored again") << false << 0.0 << true;
}

void TestScreenTools::startSizeFromTheSetting()
{
    QFETCH(bool, firstStart);
    QFETCH(double, stored);
    QFETCH(bool, replaced);

    if (firstStart) {
        // Proves that the store is really untouched; a value left by an earlier run would make
        // this an ordinary start.
        QVERIFY(!QSettings().contains(QStringLiteral("appFontPointSize")));
    } else {
        fontSizeFact()->setProperty("value", stored);
        // Even a value outside the range reaches the store at this point. The replacement is the
        // work of the interface start below.
        QCOMPARE(storedSize(), stored);
    }

    // Declared before the reader object, so that object is destroyed first and does not outlive
    // its engine.
    QQmlEngine engine;
    std::unique_ptr<QObject> tools = startInterface(engine);
    QVERIFY(tools);
    const double platform = tools->property("platformFontPointSize").toDouble();
    QVERIFY(platform > 0);
    QVERIFY2(platform != stored, "a kept size must differ from the platform size to tell the two apart");

    const double expected = replaced ? platform : stored;
    // The same size must be found in three places: the singleton, the fact and the store. A
    // replacement that stayed in QML would fail the last two checks.
    QCOMPARE(tools->property("defaultFontPointSize").toDouble(), expected);
    QCOMPARE(fontSizeFact()->property("value").toDouble(), expected);
    QCOMPARE(storedSize(), expected);
}

void TestScreenTools::settingChangeResizes()
{
    QQmlEngine engine;
    std::unique_ptr<QObject> tools = startInterface(engine);
    QVERIFY(tools);
    // After the rows above the store holds the platform size, as the last one replaces its 0, so
    // this is the height at that size.
    const double heightBefore = tools->property("defaultFontPixelHeight").toDouble();

    fontSizeFact()->setProperty("value", 24.0);
    QCOMPARE(tools->property("defaultFontPointSize").toDouble(), 24.0);
    // The other sizes are fixed multiples of the default: 24 * 0.75 = 18, 24 * 1.25 = 30 and 24 *
    // 1.5 = 36.
    QCOMPARE(tools->property("smallFontPointSize").toDouble(), 18.0);
    QCOMPARE(tools->property("mediumFontPointSize").toDouble(), 30.0);
    QCOMPARE(tools->property("largeFontPointSize").toDouble(), 36.0);
    const double height = tools->property("defaultFontPixelHeight").toDouble();
    const double width = tools->property("defaultFontPixelWidth").toDouble();
    QVERIFY(height > heightBefore);
    // Height and width are expected to be even pixel counts, hence the remainder of 0 when divided
    // by 2.
    QCOMPARE(std::fmod(height, 2.0), 0.0);
    QCOMPARE(std::fmod(width, 2.0), 0.0);
    QVERIFY(width > 0);
    QCOMPARE(storedSize(), 24.0);
}

void TestScreenTools::platformFacts()
{
    QQmlEngine engine;
    std::unique_ptr<QObject> tools = startInterface(engine);
    QVERIFY(tools);
#ifdef Q_OS_WIN
    QVERIFY(tools->property("isWindows").toBool());
#else
    QVERIFY(!tools->property("isWindows").toBool());
#endif
    QVERIFY(!tools->property("isMac").toBool());
    QCOMPARE(tools->property("normalFontFamily").toString(), QStringLiteral("Noto Sans CJK JP"));
    QCOMPARE(tools->property("demiboldFontFamily").toString(), QStringLiteral("Noto Sans JP"));
    QVERIFY(tools->property("realPixelDensity").toDouble() > 0);
    // Ten millimetres, or three text lines where that would take more than 15 % of the screen.
    const double density = tools->property("realPixelDensity").toDouble();
    const double touch = tools->property("minTouchPixels").toDouble();
    const double screenHeight = QGuiApplication::primaryScreen()->size().height();
    // With 4 pixels per millimetre, ten millimetres are 40 pixels. On a screen 800 pixels high the
    // limit is 120, so 40 stands; on one 200 pixels high the limit is 30, and three text lines are
    // used instead.
    if (std::round(10 * density) > screenHeight * 0.15)
        QCOMPARE(touch, tools->property("defaultFontPixelHeight").toDouble() * 3);
    else
        QCOMPARE(touch, std::round(10 * density));
}

// Gives null if the settings manager or its application settings are missing. The fact stays the
// property of the settings, so callers must not delete it.
Fact* TestScreenTools::fontSizeFact() const
{
    SettingsManager* manager = theApp()->toolbox()->settingsManager();
    AppSettings* settings = manager ? manager->applicationSettings() : nullptr;
    return settings ? settings->appFontPointSize() : nullptr;
}

// The import path must be set before the reader is created, since its imports are resolved then.
// The caller has to destroy the result before the engine.
std::unique_ptr<QObject> TestScreenTools::startInterface(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    return createQmlObject(&engine, kScreenToolsReader, QUrl(QStringLiteral("qrc:/screenToolsReader.qml")));
}

double TestScreenTools::storedSize() const
{
    // Uses a fresh QSettings and not the fact, so it shows what was really stored. A missing key
    // reads as 0.
    return QSettings().value(QStringLiteral("appFontPointSize")).toDouble();
}

int main(int argc, char** argv)
{
    // Created first because theApp() and the default-constructed QSettings need it. The result is
    // kept in a variable so that the application can be deleted before main returns.
    auto* app = new Application(argc, argv);
    TestScreenTools test;
    const int result = QTest::qExec(&test, argc, argv);
    delete app;
    return result;
}

#include "tst_screentools.moc"
