#include "e2emain.h"
#include "logcapture.h"
#include "uidriver.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

// The main window as it opens: its size at the reference density, the side menu and the one
// confirmation dialog that refuses a second caller.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensAtMinimumSizeAtReferenceDensity();
    void keyManagerIsShownBesideTheMenu();
    void secondConfirmationWhileOneIsOpenIsRefused();
    void inputDialogReloadMakesAFreshContentItem();
};

void TestMainWindow::initTestCase()
{
    QVERIFY(UiDriver::start());
}

void TestMainWindow::opensAtMinimumSizeAtReferenceDensity()
{
    QQuickWindow* window = UiDriver::window();
    // The offscreen screen is the reference: 96 dots per inch, device pixel ratio 1.0.
    QCOMPARE(window->screen()->logicalDotsPerInch(), 96.0);
    QCOMPARE(window->devicePixelRatio(), 1.0);

    QCOMPARE(window->width(), 648);
    QCOMPARE(window->height(), 432);
    QCOMPARE(window->minimumWidth(), 648);
    QCOMPARE(window->minimumHeight(), 432);
    QCOMPARE(window->title(), QStringLiteral("Vaultrix"));
    QVERIFY(window->visibility() != QWindow::FullScreen);
}

void TestMainWindow::keyManagerIsShownBesideTheMenu()
{
    QQuickItem* keys = UiDriver::item(QStringLiteral("keyManagerWindow"));
    QVERIFY(keys);
    QVERIFY(!UiDriver::item(QStringLiteral("decryptWindow")));
    QVERIFY(!UiDriver::item(QStringLiteral("settingsWindow")));
    // Side menu (20 %) and the 4-pixel separator come first.
    QCOMPARE(keys->mapToScene(QPointF()).x(), 648 * 0.2 + 4);
    QCOMPARE(keys->width(), 648 * 0.8);

    QVERIFY(UiDriver::item(QStringLiteral("keyManagerWindowMenuButton")));
    QVERIFY(UiDriver::item(QStringLiteral("settingsWindowMenuButton")));
    QVERIFY(!UiDriver::item(QStringLiteral("decryptWindowMenuButton")));

    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("settingsWindowMenuButton"))));
    QVERIFY(UiDriver::item(QStringLiteral("settingsWindow")));
    QVERIFY(!UiDriver::item(QStringLiteral("keyManagerWindow")));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("keyManagerWindowMenuButton"))));
    QVERIFY(UiDriver::item(QStringLiteral("keyManagerWindow")));
}

void TestMainWindow::secondConfirmationWhileOneIsOpenIsRefused()
{
    QQmlComponent content(qmlEngine(UiDriver::window()));
    content.setData("import QmlControls\nZephyrinConfirmMessage { message: \"first question\" }",
        QUrl(QStringLiteral("qrc:/qml/probe.qml")));
    QVERIFY2(content.isReady(), qPrintable(content.errorString()));

    auto show = [&](const QString& title) {
        QVariant result;
        QMetaObject::invokeMethod(UiDriver::window(), "showConfirmDialog", Q_RETURN_ARG(QVariant, result),
            Q_ARG(QVariant, QVariant::fromValue<QObject*>(&content)), Q_ARG(QVariant, title),
            Q_ARG(QVariant, QStringLiteral("Cancel")), Q_ARG(QVariant, QString()), Q_ARG(QVariant, false),
            Q_ARG(QVariant, QStringLiteral("#656574")));
        return result;
    };

    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    QVERIFY(dialog);
    QCOMPARE(qvariant_cast<QObject*>(show(QStringLiteral("First"))), dialog);
    QTRY_VERIFY(UiDriver::popupOpen(dialog));

    LogCapture log;
    const QVariant refused = show(QStringLiteral("Second"));
    QVERIFY(!qvariant_cast<QObject*>(refused));
    QVERIFY(log.contains(QStringLiteral("showComponentDialog called while dialog is already visible"),
        QtWarningMsg));
    QCOMPARE(dialog->property("titleText").toString(), QStringLiteral("First"));

    // The only button is Cancel; the message's reject closes the dialog.
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Cancel"), UiDriver::popupItem(dialog))));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestMainWindow::inputDialogReloadMakesAFreshContentItem()
{
    QQmlComponent content(qmlEngine(UiDriver::window()));
    content.setData("import QmlControls\nDialogInputTextField { objectName: \"probeField\" }",
        QUrl(QStringLiteral("qrc:/qml/probe.qml")));
    QVERIFY2(content.isReady(), qPrintable(content.errorString()));
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    QVERIFY(dialog);

    QList<QPointer<QQuickItem>> made;
    QStringList textAtOpening;
    for (bool reload : { false, false, true }) {
        QMetaObject::invokeMethod(UiDriver::window(), "showInputFieldDialog",
            Q_ARG(QVariant, QVariant::fromValue<QObject*>(&content)), Q_ARG(QVariant, QStringLiteral("Probe")),
            Q_ARG(QVariant, QStringLiteral("Cancel")), Q_ARG(QVariant, QStringLiteral("OK")), Q_ARG(QVariant, reload));
        QTRY_VERIFY(UiDriver::popupOpen(dialog));
        QQuickItem* field = UiDriver::item(QStringLiteral("probeField"), UiDriver::popupItem(dialog));
        QVERIFY(field);
        textAtOpening.append(field->property("text").toString());
        // Accept starts disabled on every opening.
        QVERIFY(!UiDriver::button(QStringLiteral("OK"), UiDriver::popupItem(dialog))->isEnabled());
        QVERIFY(UiDriver::typeInto(field, QStringLiteral("typed")));
        made.append(field);
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
    // The same component keeps its item, typed text and all, unless a reload is asked for.
    QCOMPARE(made.at(1), made.at(0));
    QVERIFY(made.at(2) != made.at(1));
    QCOMPARE(textAtOpening, QStringList({ QString(), QStringLiteral("typed"), QString() }));
}

VAULTRIX_E2E_MAIN(TestMainWindow)

#include "tst_e2e_mainwindow.moc"
