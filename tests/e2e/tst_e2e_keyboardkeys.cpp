#include "e2emain.h"
#include "testfiles.h"
#include "testhome.h"
#include "uidriver.h"

#include "crypto/pemkeys.h"
#include "frame/filedialogs.h"
#include "keymanager.h"
#include "keys/keystore.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

// The key manager window as a keyboard user meets it: Enter and Space press the focused button,
// and whatever closes (a dialog, a message, the back-up menu, a file dialog, a deleted row) the
// focus lands on a control that can act, with its ring when the keyboard was in use.
class TestKeyboardKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void enterDidNotPressTheFocusedButton_data();
    void enterDidNotPressTheFocusedButton();
    void backUpOrImportLeftFocusOnNothing_data();
    void backUpOrImportLeftFocusOnNothing();
    void keyboardDeleteLeftFocusOnARowThatCannotAct_data();
    void keyboardDeleteLeftFocusOnARowThatCannotAct();
    void fileDialogWindowTookTheRingAway();
    void generateBackUpAndChangePasswordByKeyboardOnly();

private:
    // Whether the focused control is control and shows its ring (or, with ring false, hides it).
    bool pressDownTo(const QString& entry);
    QQuickItem* rowControl(const QString& name, const char* control);

    QTemporaryDir m_files;
};

namespace {
const QString kPassword = QStringLiteral("password1");
const QString kBackedUp = QStringLiteral("Key pair backed up. Keep the file in a safe place; it opens only with the key pair's password.");

// A menu entry by its objectName, or the entry that opens a submenu by the submenu's.
QString entryName(QQuickItem* entry)
{
    if (!entry)
        return QString();
    const QObject* subMenu = entry->property("subMenu").value<QObject*>();
    return subMenu ? subMenu->objectName() : entry->objectName();
}

QObject* backupMenu()
{
    return UiDriver::object(QStringLiteral("keyBackupMenu"));
}
} // namespace

void TestKeyboardKeys::initTestCase()
{
    QVERIFY(m_files.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("alpha"), kPassword), 1UL);
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("bravo"), kPassword), 1UL);
    }
    QVERIFY(UiDriver::start());
    QVERIFY(UiDriver::showView(QStringLiteral("keyManagerWindow")));
}

void TestKeyboardKeys::cleanup()
{
    FileDialogs::setSaveFileHandler({});
    FileDialogs::setOpenFileHandler({});
    while (!UiDriver::openMessageTexts().isEmpty())
        UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().last());
    for (const char* name : { "mainWindowSettingsDialog", "mainWindowConfirmDialog", "keyBackupMenu" }) {
        QObject* popup = UiDriver::object(QString::fromLatin1(name));
        for (int i = 0; i < 3 && UiDriver::popupOpen(popup); ++i)
            UiDriver::pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!UiDriver::popupOpen(popup));
    }
}

bool TestKeyboardKeys::pressDownTo(const QString& entry)
{
    for (int i = 0; i < 8 && entryName(UiDriver::focusedItem()) != entry; ++i)
        UiDriver::pressKey(Qt::Key_Down);
    return entryName(UiDriver::focusedItem()) == entry;
}

QQuickItem* TestKeyboardKeys::rowControl(const QString& name, const char* control)
{
    return UiDriver::item(QString::fromLatin1(control), UiDriver::item(QStringLiteral("keyPair_") + name));
}

void TestKeyboardKeys::enterDidNotPressTheFocusedButton_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    // What the press opens, closed again with Escape; empty for a button that opens nothing.
    QTest::addColumn<QString>("opens");

    const QList<std::pair<const char*, int>> keys = {
        { "Return", Qt::Key_Return }, { "keypad Enter", Qt::Key_Enter }, { "Space", Qt::Key_Space } };
    for (const auto& [keyName, key] : keys) {
        // Space always pressed the buttons that open nothing.
        if (key != Qt::Key_Space) {
            QTest::addRow("sort, %s", keyName) << "sortNameButton" << key << "";
            QTest::addRow("save encryption key, %s", keyName) << "genPublicKeyButton" << key << "";
        }
        QTest::addRow("delete, %s", keyName) << "delKeyButton" << key << "mainWindowConfirmDialog";
        QTest::addRow("generate, %s", keyName) << "keyGenerateButton" << key << "mainWindowSettingsDialog";
        QTest::addRow("back up or import, %s", keyName) << "keyBackupMenuButton" << key << "keyBackupMenu";
    }
}

void TestKeyboardKeys::enterDidNotPressTheFocusedButton()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, opens);

    QQuickItem* button = UiDriver::item(control, UiDriver::item(QStringLiteral("keyPair_alpha")));
    if (!button)
        button = UiDriver::item(control);
    QVERIFY(button);
    const QString sortBefore = UiDriver::property(UiDriver::item(QStringLiteral("sortIcon")), "source").toString();
    int saveDialogs = 0;
    FileDialogs::setSaveFileHandler([&](const QString&, const QString&, const QString&) {
        ++saveDialogs;
        return QString();
    });

    // Where Tab leaves it.
    button->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(UiDriver::focusOn(button));
    UiDriver::pressKey(key);
    if (control == QLatin1String("sortNameButton")) {
        QVERIFY(UiDriver::property(UiDriver::item(QStringLiteral("sortIcon")), "source").toString() != sortBefore);
    } else if (control == QLatin1String("genPublicKeyButton")) {
        QCOMPARE(saveDialogs, 1);
    } else {
        QObject* popup = UiDriver::object(opens);
        QVERIFY2(UiDriver::waitOpen(popup), "the press did not open it");
        UiDriver::pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!UiDriver::popupOpen(popup));
    }
    QTRY_VERIFY(UiDriver::focusOn(button));
}

void TestKeyboardKeys::backUpOrImportLeftFocusOnNothing_data()
{
    QTest::addColumn<bool>("openedByKeyboard");
    // How it is left: "Escape", "Escape twice" (from a submenu), "press outside", "import by
    // keyboard" or "import by mouse" (the file dialog cancelled).
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("ring");

    QTest::newRow("opened by keyboard, Escape") << true << "Escape" << true;
    QTest::newRow("opened by mouse, Escape") << false << "Escape" << true;
    QTest::newRow("Escape from a submenu, then from the menu") << true << "Escape twice" << true;
    QTest::newRow("opened by keyboard, a press outside") << true << "press outside" << false;
    QTest::newRow("import chosen by keyboard") << false << "import by keyboard" << true;
    QTest::newRow("import chosen by mouse") << true << "import by mouse" << false;
}

void TestKeyboardKeys::backUpOrImportLeftFocusOnNothing()
{
    QFETCH(bool, openedByKeyboard);
    QFETCH(QString, leave);
    QFETCH(bool, ring);

    FileDialogs::setOpenFileHandler([](const QString&, const QString&, const QString&) { return QString(); });
    QQuickItem* menuButton = UiDriver::item(QStringLiteral("keyBackupMenuButton"));
    if (openedByKeyboard) {
        menuButton->forceActiveFocus(Qt::TabFocusReason);
        UiDriver::pressKey(Qt::Key_Space);
    } else {
        QVERIFY(UiDriver::click(menuButton));
    }
    QVERIFY(UiDriver::waitOpen(backupMenu()));

    if (leave == QLatin1String("Escape")) {
        UiDriver::pressKey(Qt::Key_Escape);
    } else if (leave == QLatin1String("Escape twice")) {
        QVERIFY(pressDownTo(QStringLiteral("backUpKeyPairMenu")));
        UiDriver::pressKey(Qt::Key_Right);
        QTRY_VERIFY(UiDriver::popupOpen(UiDriver::object(QStringLiteral("backUpKeyPairMenu"))));
        UiDriver::pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!UiDriver::popupOpen(UiDriver::object(QStringLiteral("backUpKeyPairMenu"))));
        QVERIFY(UiDriver::popupOpen(backupMenu()));
        UiDriver::pressKey(Qt::Key_Escape);
    } else if (leave == QLatin1String("press outside")) {
        // On the page's empty top left, where nothing takes the focus.
        QTest::mouseClick(UiDriver::window(), Qt::LeftButton, Qt::NoModifier,
                          UiDriver::item(QStringLiteral("keyManagerWindow"))->mapToScene(QPointF(4, 4)).toPoint());
    } else if (leave == QLatin1String("import by keyboard")) {
        QVERIFY(pressDownTo(QStringLiteral("importKeyPairItem")));
        UiDriver::pressKey(Qt::Key_Return);
    } else {
        QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("importKeyPairItem"))));
    }
    QTRY_VERIFY(!UiDriver::popupOpen(backupMenu()));
    QTRY_VERIFY(UiDriver::focusOn(menuButton, ring));
}

void TestKeyboardKeys::keyboardDeleteLeftFocusOnARowThatCannotAct_data()
{
    // Rows by their place in the list as shown, whichever order it is sorted in.
    QTest::addColumn<int>("pairs");
    QTest::addColumn<int>("deleted");
    // The row whose Delete has the focus afterwards; -1 for the generate button.
    QTest::addColumn<int>("focusedRow");

    QTest::newRow("a middle row: the row in its place") << 3 << 1 << 1;
    QTest::newRow("the first row: the row in its place") << 2 << 0 << 0;
    QTest::newRow("the last row: the row above") << 2 << 1 << 0;
    QTest::newRow("the only row: the generate button") << 1 << 0 << -1;
}

void TestKeyboardKeys::keyboardDeleteLeftFocusOnARowThatCannotAct()
{
    QFETCH(int, pairs);
    QFETCH(int, deleted);
    QFETCH(int, focusedRow);

    // The list made to hold exactly that many pairs.
    const QStringList wanted = QStringList { "kilo", "lima", "mike" }.mid(0, pairs);
    for (const QString& name : UiDriver::propertyByPosition(QStringLiteral("keyNameLabel"), "text")) {
        if (!wanted.contains(name))
            QVERIFY(UiDriver::deletePair(name));
    }
    for (const QString& name : wanted) {
        if (!Keys::KeyStore().contains(name))
            QVERIFY(UiDriver::generatePair(name, kPassword));
    }
    const QStringList shown = UiDriver::propertyByPosition(QStringLiteral("keyNameLabel"), "text");
    QCOMPARE(shown.size(), pairs);

    rowControl(shown.at(deleted), "delKeyButton")->forceActiveFocus(Qt::TabFocusReason);
    UiDriver::pressKey(Qt::Key_Space);
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    QVERIFY(UiDriver::waitOpen(dialog));
    for (int i = 0; i < 4 && UiDriver::focusedItem()->objectName() != QLatin1String("dialogAcceptButton"); ++i)
        UiDriver::pressKey(Qt::Key_Tab);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QVERIFY(!Keys::KeyStore().contains(shown.at(deleted)));

    const QStringList left = UiDriver::propertyByPosition(QStringLiteral("keyNameLabel"), "text");
    QQuickItem* expected = focusedRow < 0 ? UiDriver::item(QStringLiteral("keyGenerateButton"))
                                          : rowControl(left.value(focusedRow), "delKeyButton");
    QTRY_VERIFY(UiDriver::focusOn(expected));
}

// A file dialog is a window of its own: when it closes, the main window gets the focus back for
// a reason that draws no ring, though the user is still on the keyboard.
void TestKeyboardKeys::fileDialogWindowTookTheRingAway()
{
    QVERIFY(UiDriver::generatePair(QStringLiteral("oscar"), kPassword));
    QQuickWindow* main = UiDriver::window();
    FileDialogs::setSaveFileHandler([main](const QString&, const QString&, const QString&) {
        QWindow dialog;
        dialog.resize(200, 100);
        dialog.show();
        dialog.requestActivate();
        const bool away = QTest::qWaitForWindowActive(&dialog);
        dialog.close();
        main->requestActivate();
        return away && QTest::qWaitForWindowActive(main) ? QString() : QStringLiteral("/the dialog never took the focus");
    });
    QQuickItem* save = rowControl(QStringLiteral("oscar"), "genPublicKeyButton");
    save->forceActiveFocus(Qt::TabFocusReason);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::focusOn(save));

    // The same from the back-up menu, whose entry closed it first.
    QQuickItem* menuButton = UiDriver::item(QStringLiteral("keyBackupMenuButton"));
    menuButton->forceActiveFocus(Qt::TabFocusReason);
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::waitOpen(backupMenu()));
    QVERIFY(pressDownTo(QStringLiteral("backUpKeyPairMenu")));
    UiDriver::pressKey(Qt::Key_Right);
    QVERIFY(pressDownTo(QStringLiteral("backUpKeyPair_oscar")));
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(!UiDriver::popupOpen(backupMenu()));
    QTRY_VERIFY(UiDriver::focusOn(menuButton));
}

// Generate a pair, back it up and change its password without the mouse, the focused control
// checked after every step.
void TestKeyboardKeys::generateBackUpAndChangePasswordByKeyboardOnly()
{
    const QString name = QStringLiteral("papa");
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    QQuickItem* generate = UiDriver::item(QStringLiteral("keyGenerateButton"));
    QQuickItem* menuButton = UiDriver::item(QStringLiteral("keyBackupMenuButton"));
    const QString backup = m_files.filePath(QStringLiteral("papa-backup.pem"));
    FileDialogs::setSaveFileHandler([&](const QString&, const QString&, const QString&) { return backup; });

    // From the side menu entry, Tab goes through the view to the generate button.
    QVERIFY(UiDriver::showView(QStringLiteral("keyManagerWindow")));
    for (int i = 0; i < 16 && UiDriver::focusedItem() != generate; ++i)
        UiDriver::pressKey(Qt::Key_Tab);
    QVERIFY(UiDriver::focusOn(generate));
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::waitOpen(dialog));
    QTRY_COMPARE(UiDriver::focusedItem()->objectName(), QStringLiteral("keyPairNameTextField"));
    UiDriver::typeText(name);
    UiDriver::pressKey(Qt::Key_Tab);
    QCOMPARE(UiDriver::focusedItem()->objectName(), QStringLiteral("passwordTextField"));
    UiDriver::typeText(kPassword);
    UiDriver::pressKey(Qt::Key_Tab);
    QCOMPARE(UiDriver::focusedItem()->objectName(), QStringLiteral("passwordCheckTextField"));
    UiDriver::typeText(kPassword);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessages().size(), 1, 60000);
    QVERIFY(!UiDriver::popupOpen(dialog));
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QTRY_VERIFY(UiDriver::focusOn(generate));

    // Back up: Tab to the menu, Space, down to the pair in the submenu, Enter.
    UiDriver::pressKey(Qt::Key_Tab);
    QVERIFY(UiDriver::focusOn(menuButton));
    UiDriver::pressKey(Qt::Key_Space);
    QVERIFY(UiDriver::waitOpen(backupMenu()));
    QVERIFY(pressDownTo(QStringLiteral("backUpKeyPairMenu")));
    UiDriver::pressKey(Qt::Key_Right);
    QVERIFY(pressDownTo(QStringLiteral("backUpKeyPair_") + name));
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { kBackedUp });
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QTRY_VERIFY(UiDriver::focusOn(menuButton));
    QVERIFY(TestFiles::read(backup).startsWith("Vaultrix key pair back-up\nName: papa\n"));

    // Change its password: Enter on the menu button, the submenu, then the dialog's three fields.
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::waitOpen(backupMenu()));
    QVERIFY(pressDownTo(QStringLiteral("changePasswordMenu")));
    UiDriver::pressKey(Qt::Key_Right);
    QVERIFY(pressDownTo(QStringLiteral("changePassword_") + name));
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::waitOpen(dialog));
    QTRY_COMPARE(UiDriver::focusedItem()->objectName(), QStringLiteral("currentPasswordTextField"));
    UiDriver::typeText(kPassword);
    UiDriver::pressKey(Qt::Key_Tab);
    UiDriver::typeText(QStringLiteral("N3wPassw0rd"));
    UiDriver::pressKey(Qt::Key_Tab);
    QCOMPARE(UiDriver::focusedItem()->objectName(), QStringLiteral("newPasswordCheckTextField"));
    UiDriver::typeText(QStringLiteral("N3wPassw0rd"));
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QTRY_COMPARE(UiDriver::openMessages().size(), 1);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QTRY_VERIFY(UiDriver::focusOn(menuButton));
    QVERIFY(Crypto::readEncryptedPrivateKey(Keys::KeyStore().privateKey(name).toUtf8(), "N3wPassw0rd"));
}

VAULTRIX_E2E_MAIN(TestKeyboardKeys)

#include "tst_e2e_keyboardkeys.moc"
