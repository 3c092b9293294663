/*
 * Drives the running program with key presses and clicks through UiDriver, then checks focus,
 * focus rings, open dialogs and stored key pairs. The tests form a chain: two pairs are stored
 * before the program starts, one test chooses the encrypted file, and the later decrypt tests go
 * on with that file and view. The generation test leaves the key manager view open for the export
 * test, and the test that deletes a pair runs last. The password prompt and the key generation
 * form are the same dialog object, so both are awaited through one pointer.
 */
#include "e2emain.h"
#include "testencryptor.h"
#include "testhome.h"
#include "uidriver.h"

#include "keymanager.h"
#include "media/mediafile.h"
#include "frame/filedialogs.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

// The program as a keyboard user meets it: a ring on the control Tab reached, Enter and Escape
// in the dialogs, and keys that always reach a control once a dialog has closed.
class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared, with each _data slot feeding the test of the
    // same name, so moving a line changes the state the next test starts from.
    void initTestCase();
    void tabShowsARingOnEachControl_data();
    void tabShowsARingOnEachControl();
    void clickDrawsNoRing();
    void escapeCancelsThePasswordDialog();
    void typingAfterAKeyChoiceReachesThePasswordField();
    void enterAnswersPasswordThenMessage();
    void generationDialogKeys_data();
    void generationDialogKeys();
    void messageWithOnlyOkClosesOnEscape();
    void deleteConfirmationKeys();
    void cleanupTestCase();

private:
    bool focusIs(const QString& objectName);
    // Looked up by name once the program has started; it belongs to the program's interface and is
    // not deleted here.
    QObject* m_inputDialog = nullptr;
    // Holds the encrypted input, while m_out takes decrypted and exported files; both folders are
    // removed along with the test object.
    QTemporaryDir m_media;
    QTemporaryDir m_out;
};

namespace {
const QString kPassword = QStringLiteral("password1");
const QString kIncorrect = QStringLiteral("Password is incorrect.");

} // namespace

void TestKeyboard::initTestCase()
{
    QVERIFY(m_media.isValid() && m_out.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    // Declared outside the block because the file is encrypted with it after the KeyManager is
    // gone.
    Crypto::PrivateKey key;
    {
        // Gone again before UiDriver::start(), so the program starts with both pairs already
        // stored.
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("first"), kPassword), 1UL);
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("second"), kPassword), 1UL);
        // For the pair shown first, so that choosing the file leaves the box where it is.
        key = UiDriver::openStoredKey(earlier, QStringLiteral("first"), kPassword);
    }
    const QString file = m_media.filePath(QStringLiteral("IMG_0001.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(file, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10, 3),
                                         TestEncryptor::forKeys({ key.get() })));
    // Stands in for the file dialog behind the choose button. The lambda copies the path, since it
    // is called long after this function has returned.
    FileDialogs::setOpenFilesHandler([file](const QString&, const QString&, const QString&) {
        return QStringList { file };
    });
    QVERIFY(UiDriver::start());
    m_inputDialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    QVERIFY(m_inputDialog);
}

void TestKeyboard::cleanupTestCase()
{
    FileDialogs::setOpenFilesHandler({});
}

bool TestKeyboard::focusIs(const QString& objectName)
{
    // No focus at all counts as false, so the check can be polled while a closing dialog has yet
    // to hand the focus back.
    return UiDriver::focusedItem() && UiDriver::focusedItem()->objectName() == objectName;
}

void TestKeyboard::tabShowsARingOnEachControl_data()
{
    QTest::addColumn<QString>("view");
    // The controls Tab reaches in the view, by objectName, before it goes on to the side menu.
    QTest::addColumn<QStringList>("controls");

    // The save and delete buttons come twice because there is one of each per stored pair: 1 sort
    // button + 2 x 2 row buttons + 2 below make 7. Adding or removing a pair before this test
    // changes the expected list.
    QTest::newRow("key manager") << "keyManagerWindow"
                                 << QStringList { "sortNameButton", "genPublicKeyButton", "delKeyButton",
                                                  "genPublicKeyButton", "delKeyButton", "keyGenerateButton",
                                                  "keyBackupMenuButton" };
    // No file has been chosen yet at this point, and decryptButton is not among the stops.
    QTest::newRow("decrypt") << "decryptWindow" << QStringList { "zephyrinComboBoxBox", "chooseFileButton",
                                                                   "chooseFolderButton" };
    QTest::newRow("settings") << "settingsWindow" << QStringList { "zephyrinComboBoxBox" };
}

void TestKeyboard::tabShowsARingOnEachControl()
{
    QFETCH(QString, view);
    QFETCH(QStringList, controls);

    QVERIFY(UiDriver::showView(view));
    QVERIFY(UiDriver::focusRing(UiDriver::focusedItem()));
    QVERIFY(!UiDriver::focusRing(UiDriver::focusedItem())->isVisible());
    // From the menu entry the click focused, Tab goes through the side menu into the view.
    QStringList reached;
    // Twelve presses cover the longest list, 7 controls, with 5 to spare for side menu entries. If
    // Tab never gets there, the loop still ends and the comparison below shows how far it came.
    for (int i = 0; i < 12 && reached.size() < controls.size(); ++i) {
        UiDriver::pressKey(Qt::Key_Tab);
        QQuickItem* now = UiDriver::focusedItem();
        QVERIFY(now);
        QQuickItem* ring = UiDriver::focusRing(now);
        // Checked before the side menu entries are filtered out, so those must show a ring too.
        QVERIFY2(ring && UiDriver::isShown(ring), qPrintable(now->objectName()));
        if (!now->objectName().endsWith(QLatin1String("WindowMenuButton")))
            reached.append(now->objectName());
    }
    QCOMPARE(reached, controls);
}

void TestKeyboard::clickDrawsNoRing()
{
    QVERIFY(UiDriver::showView(QStringLiteral("keyManagerWindow")));
    QQuickItem* sort = UiDriver::item(QStringLiteral("sortNameButton"));
    QVERIFY(UiDriver::click(sort));
    // Without this, a hidden ring could simply mean that the click never gave the button the
    // focus.
    QVERIFY(sort->hasActiveFocus());
    QVERIFY(!UiDriver::focusRing(sort)->isVisible());
}

void TestKeyboard::escapeCancelsThePasswordDialog()
{
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    // The file stays chosen after this test, and the next two tests press decryptButton without
    // choosing one again.
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton"))));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY(UiDriver::waitOpen(m_inputDialog));
    QVERIFY(focusIs(QStringLiteral("passwordField")));
    UiDriver::typeText(QStringLiteral("abc"));
    UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!m_inputDialog->property("visible").toBool());
    // The folder dialog is the step after an accepted password, so its absence shows that Escape
    // did not count as an answer.
    QVERIFY(!UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
    // Back where the user was.
    QTRY_VERIFY(focusIs(QStringLiteral("decryptButton")));
}

// Once the OK of a first password dialog took the focus, the next dialog, the one a key choice
// asks for, opened with the focus on nothing and the typed password was lost.
void TestKeyboard::typingAfterAKeyChoiceReachesThePasswordField()
{
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY(UiDriver::waitOpen(m_inputDialog));
    UiDriver::typeText(kPassword);
    // Clicked rather than answered with Enter, because the click is what moves the focus from the
    // field to the button.
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("OK"), UiDriver::popupItem(m_inputDialog))));
    QVERIFY(UiDriver::answerFolderDialog(QStringLiteral("saveFolderDialog"), m_out.path()));
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessages().size(), 1, 60000);
    QVERIFY(UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().constFirst()));
    QTRY_VERIFY(focusIs(QStringLiteral("decryptButton")));

    // The password just given must not carry over to the newly chosen entry. Both stored pairs use
    // kPassword, so the same text fits either one.
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 1));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY(UiDriver::waitOpen(m_inputDialog));
    UiDriver::typeText(kPassword);
    QCOMPARE(UiDriver::item(QStringLiteral("passwordField"))->property("text").toString(), kPassword);
    // Leaves the chosen pair without its password, so the next test gets the password dialog again
    // at its first click.
    UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!m_inputDialog->property("visible").toBool());
}

void TestKeyboard::enterAnswersPasswordThenMessage()
{
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY(UiDriver::waitOpen(m_inputDialog));
    // An empty field: Enter does nothing, as the disabled OK would.
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::openMessages().isEmpty());

    // The Enter that answers the password dialog does not also close the message it opens.
    UiDriver::typeText(QStringLiteral("wrongpass"));
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { kIncorrect });
    // Gives a leftover Enter 50 ms to close the message. The polled comparison above passes as
    // soon as the message appears, which would be too early to notice.
    QTest::qWait(50);
    QCOMPARE(UiDriver::openMessageTexts(), QStringList { kIncorrect });
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    // A wrong password keeps the dialog open and puts the focus back in the field, so the user can
    // type again at once.
    QVERIFY(UiDriver::popupOpen(m_inputDialog));
    QTRY_VERIFY(focusIs(QStringLiteral("passwordField")));

    UiDriver::typeText(kPassword);
    // Key_Enter is the keypad's key and Key_Return the main one; this test uses both, so each has
    // to answer the dialog.
    UiDriver::pressKey(Qt::Key_Enter);
    QObject* folderDialog = nullptr;
    // The macro repeats the assignment on each poll until the dialog is found; the doubled
    // parentheses mark it as an assignment and not a comparison.
    QTRY_VERIFY((folderDialog = UiDriver::visibleObject(QStringLiteral("saveFolderDialog"))));
    UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
    QTRY_VERIFY(focusIs(QStringLiteral("decryptButton")));
}

void TestKeyboard::generationDialogKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("generated");

    // The int conversion matches the column type, which Qt Test requires of both the streamed
    // value and the QFETCH.
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << false;
    QTest::newRow("Return generates") << int(Qt::Key_Return) << true;
}

void TestKeyboard::generationDialogKeys()
{
    QFETCH(int, key);
    QFETCH(bool, generated);

    // The key's number keeps the rows apart: Return is 0x01000004, giving by_keyboard_16777220,
    // and Escape gives by_keyboard_16777216. A pair made by one row therefore cannot affect the
    // name check of the other.
    const QString name = QStringLiteral("by_keyboard_%1").arg(key);
    QVERIFY(UiDriver::showView(QStringLiteral("keyManagerWindow")));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("keyGenerateButton"))));
    QVERIFY(UiDriver::waitOpen(m_inputDialog));
    // Typing has to wait for this, or the first characters of the name could go elsewhere.
    QTRY_VERIFY(focusIs(QStringLiteral("keyPairNameTextField")));
    UiDriver::typeText(name);
    UiDriver::pressKey(Qt::Key_Tab);
    UiDriver::typeText(kPassword);
    UiDriver::pressKey(Qt::Key_Tab);
    UiDriver::typeText(kPassword);
    // Both rows fill in the form completely, so only this key decides whether a pair is made.
    UiDriver::pressKey(key);
    // Up to a minute, because in the Return row the pair is generated before the result can be
    // checked.
    QTRY_VERIFY_WITH_TIMEOUT(!m_inputDialog->property("visible").toBool(), 60000);

    auto* keyManager = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    QCOMPARE(keyManager->existKeyPairName(name), generated);
    if (generated) {
        QTRY_COMPARE(UiDriver::openMessages().size(), 1);
        UiDriver::pressKey(Qt::Key_Return);
        QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    }
    QTRY_VERIFY(focusIs(QStringLiteral("keyGenerateButton")));
}

void TestKeyboard::messageWithOnlyOkClosesOnEscape()
{
    const QString exported = m_out.filePath(QStringLiteral("first.PEM"));
    // The lambda refers to the local path, so it must not stay installed after this function. It
    // is cleared right after the click, which relies on the click having asked for the file name
    // by then.
    FileDialogs::setSaveFileHandler([&](const QString&, const QString&, const QString&) { return exported; });
    // Every row has a button of this name, so the search is limited to the row of the pair.
    QQuickItem* save = UiDriver::item(QStringLiteral("genPublicKeyButton"), UiDriver::item(QStringLiteral("keyPair_first")));
    QVERIFY(UiDriver::click(save));
    FileDialogs::setSaveFileHandler({});
    QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { QStringLiteral("Encryption key has been generated.") });
    UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    // Compared by pointer, since the object name alone would also match the same button in another
    // row.
    QTRY_VERIFY(UiDriver::focusedItem() == save);
}

void TestKeyboard::deleteConfirmationKeys()
{
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    QVERIFY(dialog);
    auto* keyManager = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    QVERIFY(UiDriver::showView(QStringLiteral("keyManagerWindow")));
    QQuickItem* del = UiDriver::item(QStringLiteral("delKeyButton"), UiDriver::item(QStringLiteral("keyPair_second")));
    QVERIFY(del);

    // Nothing that cannot be undone happens on an Enter the user did not aim; Escape cancels.
    QVERIFY(UiDriver::click(del));
    QVERIFY(UiDriver::waitOpen(dialog));
    UiDriver::pressKey(Qt::Key_Return);
    // That nothing happens can only be seen after some time; checked at once, the dialog would
    // still be open even if Enter had accepted it.
    QTest::qWait(200);
    QVERIFY(UiDriver::popupOpen(dialog));
    UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(keyManager->existKeyPairName(QStringLiteral("second")));
    QTRY_VERIFY(UiDriver::focusedItem() == del);

    // Enter on the button Tab moved to answers with it.
    QVERIFY(UiDriver::click(del));
    QVERIFY(UiDriver::waitOpen(dialog));
    // At most 4 Tabs, none if the button already has the focus. The check after the loop stops the
    // test before Return is pressed on some other control.
    for (int i = 0; i < 4 && !focusIs(QStringLiteral("dialogAcceptButton")); ++i)
        UiDriver::pressKey(Qt::Key_Tab);
    QVERIFY(focusIs(QStringLiteral("dialogAcceptButton")));
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(!keyManager->existKeyPairName(QStringLiteral("second")));
    // The delete button went away with its row and can no longer be compared, so any focused
    // control will do.
    QTRY_VERIFY(UiDriver::focusedItem());
}

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after the class
// definition.
VAULTRIX_E2E_MAIN(TestKeyboard)

#include "tst_e2e_keyboard.moc"
