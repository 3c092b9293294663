#include "e2emain.h"
#include "uidriver.h"

#include <QQuickWindow>
#include <QScreen>
#include <QTest>

// On a screen less than 120 mm high the main window takes the whole screen.
class TestShortScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensFullScreen();
};

void TestShortScreen::initTestCase()
{
    QVERIFY(UiDriver::start());
}

void TestShortScreen::opensFullScreen()
{
    QQuickWindow* window = UiDriver::window();
    QScreen* screen = window->screen();
    // 400 pixels at 96 dots per inch: about 106 mm.
    QCOMPARE(screen->geometry().height(), 400);
    QVERIFY2(screen->physicalSize().height() < 120, qPrintable(QString::number(screen->physicalSize().height())));
    QTRY_COMPARE(window->visibility(), QWindow::FullScreen);
    QTRY_COMPARE(window->size(), screen->geometry().size());
}

VAULTRIX_E2E_MAIN(TestShortScreen)

#include "tst_e2e_shortscreen.moc"
