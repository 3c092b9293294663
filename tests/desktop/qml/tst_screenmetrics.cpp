/*
 * Checks how screen metrics become a dots-per-inch figure and how that figure turns units into
 * pixels, then what ScreenToolsController tells QML about platform, fonts and mouse. Most
 * conversion tests put injectedScreen in place of the real screen and steer it through file-level
 * variables. The converter reads its source once and keeps the result, so a test sets the
 * variables before the first conversion, and cleanup restores the defaults after each test and
 * row.
 */
#include "frame/screentoolscontroller.h"
#include "frame/windowsizeunitconverter.h"

#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// What the injected screen reports; the converter reads it through its metrics source.
qreal s_logicalDpi = 96.0;
qreal s_ratio = 1.0;
// Counts the reads of the injected screen. It is atomic because the concurrency test may reach
// injectedScreen from several threads.
std::atomic<int> s_reads { 0 };

WindowSizeUnitConverter::ScreenMetrics injectedScreen()
{
    ++s_reads;
    return { s_logicalDpi, s_ratio };
}

} // namespace

// Density-independent units, the one-time dots-per-inch rule and the platform facts for QML.
class TestScreenMetrics : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void effectiveDotsPerInch_data();
    void effectiveDotsPerInch();
    void convertToPx_data();
    void convertToPx();
    void dotsPerInchIsFixedAfterFirstCall();
    void concurrentFirstCallsReadTheScreenOnce();
    void defaultSourceReadsPrimaryScreenAndHighestRatio();
    void realScreen();

    void controllerFlags_data();
    void controllerFlags();
    void controllerFontFamilies();
    void controllerMousePosition();
};

void TestScreenMetrics::cleanup()
{
    // realScreen installs no source of its own, so it depends on the injected one being gone by
    // then.
    WindowSizeUnitConverter::setScreenMetricsSourceForTesting(nullptr);
    s_logicalDpi = 96.0;
    s_ratio = 1.0;
    s_reads = 0;
}

void TestScreenMetrics::effectiveDotsPerInch_data()
{
    QTest::addColumn<qreal>("logicalDpi");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("expected");

    // Below a ratio of 2.0 the result is dpi times ratio times 3, cut to an integer: 96 * 1.0 * 3
    // = 288.
    QTest::newRow("desktop 96 at 1.0") << 96.0 << 1.0 << 288;
    QTest::newRow("96 at 1.5") << 96.0 << 1.5 << 432;
    QTest::newRow("ratio exactly 2.0 is 244, not 576") << 96.0 << 2.0 << 244;
    QTest::newRow("ratio above 2.0") << 144.0 << 3.0 << 244;
    // 96 * 1.99 * 3 = 573.12, so 573: the fixed 244 does not apply until the ratio reaches 2.0.
    QTest::newRow("just below 2.0 follows the product") << 96.0 << 1.99 << 573;
    // 97 * 1.25 * 3 = 363.75, where rounding would give 364.
    QTest::newRow("product truncated") << 97.0 << 1.25 << 363;
}

void TestScreenMetrics::effectiveDotsPerInch()
{
    QFETCH(qreal, logicalDpi);
    QFETCH(qreal, ratio);
    QFETCH(int, expected);

    QCOMPARE(WindowSizeUnitConverter::effectiveDotsPerInch({ logicalDpi, ratio }), expected);
}

void TestScreenMetrics::convertToPx_data()
{
    QTest::addColumn<qreal>("logicalDpi");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<double>("dp");
    QTest::addColumn<double>("px");

    QTest::newRow("zero") << 96.0 << 1.0 << 0.0 << 0.0;
    // Pixels are units times dots per inch over 160: 360 * 288 / 160 = 648.
    QTest::newRow("360 at 96 dpi, ratio 1.0") << 96.0 << 1.0 << 360.0 << 648.0;
    QTest::newRow("one unit at ratio 1.5") << 96.0 << 1.5 << 1.0 << 2.7;
    // The fixed 244 applies here: 360 * 244 / 160 = 549, fewer pixels than the same 360 units take
    // at ratio 1.0.
    QTest::newRow("360 at ratio 2.0") << 96.0 << 2.0 << 360.0 << 549.0;
    QTest::newRow("negative margin") << 96.0 << 1.0 << -30.0 << -54.0;
    QTest::newRow("fraction of a unit") << 96.0 << 1.0 << 8.5 << 15.3;
}

void TestScreenMetrics::convertToPx()
{
    QFETCH(qreal, logicalDpi);
    QFETCH(qreal, ratio);
    QFETCH(double, dp);
    QFETCH(double, px);

    // Both values are set before the conversion, since the converter fixes its figure at the first
    // call.
    s_logicalDpi = logicalDpi;
    s_ratio = ratio;
    WindowSizeUnitConverter::setScreenMetricsSourceForTesting(&injectedScreen);
    WindowSizeUnitConverter converter;
    QCOMPARE(converter.convertToPx(dp), px);
}

void TestScreenMetrics::dotsPerInchIsFixedAfterFirstCall()
{
    WindowSizeUnitConverter::setScreenMetricsSourceForTesting(&injectedScreen);
    WindowSizeUnitConverter first;
    // 160 units are one inch, so the pixel result equals the dots-per-inch figure itself.
    QCOMPARE(first.convertToPx(160), 288.0);

    // The window moving to a denser screen changes nothing, for any converter object.
    s_ratio = 2.0;
    WindowSizeUnitConverter second;
    QCOMPARE(second.convertToPx(160), 288.0);
    QCOMPARE(first.convertToPx(160), 288.0);
    // One read for three conversions through two objects shows that the figure is shared, not kept
    // per converter.
    QCOMPARE(s_reads.load(), 1);
}

void TestScreenMetrics::concurrentFirstCallsReadTheScreenOnce()
{
    s_ratio = 1.5;
    WindowSizeUnitConverter::setScreenMetricsSourceForTesting(&injectedScreen);
    WindowSizeUnitConverter converter;
    // Sized in advance, so each thread writes to its own element and the vector never reallocates
    // under them.
    std::vector<double> results(8, 0.0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&converter, &results, i] { results[i] = converter.convertToPx(160); });
    // The joins must come before the checks: they make the threads' writes visible here and ensure
    // that no thread outlives the locals it refers to.
    for (std::thread& thread : threads)
        thread.join();

    QCOMPARE(s_reads.load(), 1);
    for (double result : results)
        QCOMPARE(result, 432.0);
}

void TestScreenMetrics::defaultSourceReadsPrimaryScreenAndHighestRatio()
{
    const WindowSizeUnitConverter::ScreenMetrics metrics = WindowSizeUnitConverter::applicationScreenMetrics();
    QVERIFY(QGuiApplication::primaryScreen());
    QCOMPARE(metrics.logicalDotsPerInch, QGuiApplication::primaryScreen()->logicalDotsPerInch());
    // The application's ratio is the highest among its screens, so it can exceed that of the
    // primary screen.
    QCOMPARE(metrics.devicePixelRatio, qGuiApp->devicePixelRatio());
}

// Run once as the headless platform starts (96 dpi, ratio 1.0) and once with QT_SCALE_FACTOR=2.
void TestScreenMetrics::realScreen()
{
    // The expected figure comes from the environment because the same test runs under different
    // scale factors: 288 at 96 dpi and ratio 1.0, 244 at ratio 2.0.
    const QByteArray expected = qgetenv("VAULTRIX_EXPECTED_DOTS_PER_INCH");
    QVERIFY2(!expected.isEmpty(), "the test registration names the expected dots per inch");
    WindowSizeUnitConverter converter;
    QCOMPARE(converter.convertToPx(160), expected.toDouble());
}

void TestScreenMetrics::controllerFlags_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<bool>("expected");

    QTest::newRow("isAndroid") << QByteArray("isAndroid") << false;
    QTest::newRow("isiOS") << QByteArray("isiOS") << false;
    QTest::newRow("isMobile") << QByteArray("isMobile") << false;
    QTest::newRow("isDebug") << QByteArray("isDebug") << false;
    QTest::newRow("isMacOS") << QByteArray("isMacOS") << false;
#if defined(Q_OS_LINUX)
    QTest::newRow("isLinux") << QByteArray("isLinux") << true;
    QTest::newRow("isWindows") << QByteArray("isWindows") << false;
#elif defined(Q_OS_WIN)
    QTest::newRow("isLinux") << QByteArray("isLinux") << false;
    QTest::newRow("isWindows") << QByteArray("isWindows") << true;
#endif
    QTest::newRow("isSerialAvailable") << QByteArray("isSerialAvailable") << true;
}

void TestScreenMetrics::controllerFlags()
{
    QFETCH(QByteArray, property);
    QFETCH(bool, expected);

    ScreenToolsController controller;
    const QVariant value = controller.property(property.constData());
    // An unknown property gives an invalid QVariant, which toBool reads as false. Without this
    // check a renamed flag would still pass the rows that expect false.
    QVERIFY(value.isValid());
    QCOMPARE(value.toBool(), expected);
}

void TestScreenMetrics::controllerFontFamilies()
{
    ScreenToolsController controller;
    QCOMPARE(controller.property("normalFontFamily").toString(), QStringLiteral("Noto Sans CJK JP"));
    QCOMPARE(controller.property("boldFontFamily").toString(), QStringLiteral("Noto Sans JP"));
    QCOMPARE(controller.property("fixedFontFamily").toString(),
        QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QVERIFY(controller.property("iOSDevice").toString().isEmpty());
}

void TestScreenMetrics::controllerMousePosition()
{
    QCursor::setPos(37, 41);
    // Compares with the position read back, not with 37, 41, so the test does not depend on the
    // platform moving the cursor exactly there.
    const QPoint position = QCursor::pos();
    ScreenToolsController controller;
    int x = -1;
    int y = -1;
    // Called by name through the meta-object, as QML does it, so the test also fails if the method
    // stops being invokable.
    QVERIFY(QMetaObject::invokeMethod(&controller, "mouseX", Q_RETURN_ARG(int, x)));
    QVERIFY(QMetaObject::invokeMethod(&controller, "mouseY", Q_RETURN_ARG(int, y)));
    QCOMPARE(QPoint(x, y), position);
}

QTEST_MAIN(TestScreenMetrics)
#include "tst_screenmetrics.moc"
