#include "nativetypesfortests.h"

#include "frame/windowsizeunitconverter.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

namespace {

// A desktop screen of 96 dots per inch at ratio 1.0: one unit is 1.8 pixels.
WindowSizeUnitConverter::ScreenMetrics desktopScreen()
{
    return { 96.0, 1.0 };
}

} // namespace

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        WindowSizeUnitConverter::setScreenMetricsSourceForTesting(&desktopScreen);
        NativeTypesForTests::registerTypes();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qml"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qmlcontrols, Setup)

#include "tst_qmlcontrols.moc"
