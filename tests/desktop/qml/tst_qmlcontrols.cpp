#include "app/application.h"
#include "app/qmlregistrations.h"
#include "frame/windowsizeunitconverter.h"

#include <QQmlEngine>
#include <QtQuickTest>

namespace {

// A desktop screen of 96 dots per inch at ratio 1.0: one unit is 1.8 pixels.
WindowSizeUnitConverter::ScreenMetrics desktopScreen()
{
    return { 96.0, 1.0 };
}

} // namespace

// The controls and dialog frames under the program's own application object and registrations.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        WindowSizeUnitConverter::setScreenMetricsSourceForTesting(&desktopScreen);
        registerQmlTypes();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qml"));
    }
};

int main(int argc, char** argv)
{
    auto* app = new Application(argc, argv);
    Setup setup;
    const int result = quick_test_main_with_setup(argc, argv, "qmlcontrols", QUICK_TEST_SOURCE_DIR, &setup);
    delete app;
    return result;
}

#include "tst_qmlcontrols.moc"
