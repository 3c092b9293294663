/*
 * Drives the program's real main window through UiDriver and checks its opening size, the switch
 * between views from the side menu, and the two dialogs it opens through its QML functions. Qt
 * Test runs the private slots in declaration order against the one window started in initTestCase,
 * so each test inherits the state the previous one left. For that reason the view test ends on the
 * view it began with, and each dialog test closes its dialog and waits until it is invisible. The
 * dialog tests compile small QML components in memory and hand them to the window as content.
 */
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
    void menuLabelsStartTwentyPixelsFromTheTabEdge();
    void secondConfirmationWhileOneIsOpenIsRefused();
    void loneButtonIsCentred_data();
    void loneButtonIsCentred();
    void inputDialogReloadMakesAFreshContentItem();
};

// Runs once before the tests. If the start fails here, Qt Test runs none of them, so they can use
// UiDriver::window() without checking it again.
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

    // These logical sizes equal pixels only because the ratio above is 1.0. The width of 648 is
    // also the base of the positions worked out in keyManagerIsShownBesideTheMenu.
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
    // With the window 648 wide, the view starts at 129.6 + 4 = 133.6 and is 518.4 wide. QCOMPARE
    // compares doubles approximately, so the fractions need no rounding.
    QCOMPARE(keys->width(), 648 * 0.8);

    QVERIFY(UiDriver::item(QStringLiteral("keyManagerWindowMenuButton")));
    QVERIFY(UiDriver::item(QStringLiteral("settingsWindowMenuButton")));
    QVERIFY(!UiDriver::item(QStringLiteral("decryptWindowMenuButton")));

    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("settingsWindowMenuButton"))));
    QVERIFY(UiDriver::item(QStringLiteral("settingsWindow")));
    QVERIFY(!UiDriver::item(QStringLiteral("keyManagerWindow")));
    // Going back proves the switch works in both directions and leaves the key manager showing for
    // the tests that follow.
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("keyManagerWindowMenuButton"))));
    QVERIFY(UiDriver::item(QStringLiteral("keyManagerWindow")));
}

void TestMainWindow::menuLabelsStartTwentyPixelsFromTheTabEdge()
{
    const QList<QQuickItem*> labels = UiDriver::itemsByPosition(QStringLiteral("menuEntryLabel"));
    // Checked first, because the loop below would pass without testing anything if no label were
    // found.
    QCOMPARE(labels.size(), 2);
    for (QQuickItem* label : labels) {
        QQuickItem* tab = label->parentItem();
        // The text begins after the label's own left padding, so that inner point is what gets
        // mapped into the tab. A label at x 5 with a padding of 15 would give 20, as would one at
        // 0 with a padding of 20.
        const qreal textStart = label->mapToItem(tab, QPointF(label->property("leftPadding").toReal(), 0)).x();
        QCOMPARE(textStart, 20.0);
    }
}

// Each row is one run of loneButtonIsCentred. An empty label stands for the button that is left
// out, so each dialog is tried once with only its reject button and once with only its accept
// button.
void TestMainWindow::loneButtonIsCentred_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("show");
    QTest::addColumn<QString>("reject");
    QTest::addColumn<QString>("accept");

    QTest::newRow("confirmation, reject alone") << "mainWindowConfirmDialog" << "showConfirmDialog" << "Cancel" << "";
    QTest::newRow("confirmation, accept alone") << "mainWindowConfirmDialog" << "showConfirmDialog" << "" << "OK";
    QTest::newRow("input, reject alone") << "mainWindowSettingsDialog" << "showInputFieldDialog" << "Cancel" << "";
    QTest::newRow("input, accept alone") << "mainWindowSettingsDialog" << "showInputFieldDialog" << "" << "OK";
}

void TestMainWindow::loneButtonIsCentred()
{
    QFETCH(QString, dialog);
    QFETCH(QString, show);
    QFETCH(QString, reject);
    QFETCH(QString, accept);

    QQmlComponent content(qmlEngine(UiDriver::window()));
    // The source is given directly, so the URL only serves as the base for resolving names and for
    // error messages. The newline is needed to end the import statement.
    content.setData("import QmlControls\nZephyrinConfirmMessage { message: \"one button\" }",
        QUrl(QStringLiteral("qrc:/qml/probe.qml")));
    QVERIFY2(content.isReady(), qPrintable(content.errorString()));
    QObject* popup = UiDriver::object(dialog);
    QVERIFY(popup);
    // Functions written in QML take and return QVariant, and invokeMethod matches on argument
    // types, so even the component pointer and the booleans travel as QVariant.
    const QVariant component = QVariant::fromValue<QObject*>(&content);
    const QVariant title = QStringLiteral("Probe");
    if (show == QLatin1String("showConfirmDialog")) {
        QVariant shown;
        QVERIFY(QMetaObject::invokeMethod(UiDriver::window(), "showConfirmDialog", Q_RETURN_ARG(QVariant, shown),
            Q_ARG(QVariant, component), Q_ARG(QVariant, title), Q_ARG(QVariant, reject), Q_ARG(QVariant, accept),
            Q_ARG(QVariant, false), Q_ARG(QVariant, QStringLiteral("#656574"))));
    } else {
        QVERIFY(QMetaObject::invokeMethod(UiDriver::window(), "showInputFieldDialog", Q_ARG(QVariant, component),
            Q_ARG(QVariant, title), Q_ARG(QVariant, reject), Q_ARG(QVariant, accept), Q_ARG(QVariant, true)));
    }
    QVERIFY(UiDriver::waitOpen(popup));

    QQuickItem* frame = UiDriver::popupItem(popup);
    // Looks for whichever label the row filled in: "Cancel" in the reject rows, "OK" in the accept
    // rows, where reject is empty.
    QQuickItem* button = UiDriver::button(reject.isEmpty() ? accept : reject, frame);
    QVERIFY(button);
    // Both centres are measured while the popup is open but compared only after it has closed, so
    // a failed comparison does not leave the dialog open for the next row.
    const qreal buttonCentre = button->mapToScene(QPointF(button->width() / 2, 0)).x();
    const qreal frameCentre = frame->mapToScene(QPointF(frame->width() / 2, 0)).x();
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Less than one pixel of difference is accepted, since centring an odd width in an even one
    // leaves half a pixel: centres of 324 and 324.5 pass.
    QVERIFY2(qAbs(buttonCentre - frameCentre) < 1, qPrintable(QStringLiteral("%1 against %2").arg(buttonCentre).arg(frameCentre)));
}

void TestMainWindow::secondConfirmationWhileOneIsOpenIsRefused()
{
    QQmlComponent content(qmlEngine(UiDriver::window()));
    content.setData("import QmlControls\nZephyrinConfirmMessage { message: \"first question\" }",
        QUrl(QStringLiteral("qrc:/qml/probe.qml")));
    QVERIFY2(content.isReady(), qPrintable(content.errorString()));

    // Returns what the QML function returned, or an invalid QVariant if the call could not be
    // made; cast to QObject*, that gives null.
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

    // Created between the two calls, so that the warning found below belongs to the second one.
    LogCapture log;
    const QVariant refused = show(QStringLiteral("Second"));
    QVERIFY(!qvariant_cast<QObject*>(refused));
    // A null result alone could also mean that the call never reached the function; the warning
    // shows that it ran and refused.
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

    // QPointer turns null when its item is destroyed. A plain pointer to the replaced item would
    // dangle, and a new item at the same address would compare equal to it.
    QList<QPointer<QQuickItem>> made;
    QStringList textAtOpening;
    // The first round creates the item, the second must reuse it, and the third must replace it.
    for (bool reload : { false, false, true }) {
        QMetaObject::invokeMethod(UiDriver::window(), "showInputFieldDialog",
            Q_ARG(QVariant, QVariant::fromValue<QObject*>(&content)), Q_ARG(QVariant, QStringLiteral("Probe")),
            Q_ARG(QVariant, QStringLiteral("Cancel")), Q_ARG(QVariant, QStringLiteral("OK")), Q_ARG(QVariant, reload));
        QTRY_VERIFY(UiDriver::popupOpen(dialog));
        QQuickItem* field = UiDriver::item(QStringLiteral("probeField"), UiDriver::popupItem(dialog));
        QVERIFY(field);
        // Read before this round types anything, so it shows what the previous round left behind.
        textAtOpening.append(field->property("text").toString());
        // Accept starts disabled on every opening.
        QVERIFY(!UiDriver::button(QStringLiteral("OK"), UiDriver::popupItem(dialog))->isEnabled());
        QVERIFY(UiDriver::typeInto(field, QStringLiteral("typed")));
        made.append(field);
        QMetaObject::invokeMethod(dialog, "close");
        // The next round needs a closed dialog; otherwise its popupOpen check could be met by this
        // round's opening.
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
    // The same component keeps its item, typed text and all, unless a reload is asked for.
    QCOMPARE(made.at(1), made.at(0));
    // If the reload destroyed the old item, made.at(1) is null by now and still differs from the
    // live third one.
    QVERIFY(made.at(2) != made.at(1));
    QCOMPARE(textAtOpening, QStringList({ QString(), QStringLiteral("typed"), QString() }));
}

VAULTRIX_E2E_MAIN(TestMainWindow)

#include "tst_e2e_mainwindow.moc"
