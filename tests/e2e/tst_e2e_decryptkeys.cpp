/*
 * Drives the running application through UiDriver, mostly by key presses, and checks after each
 * step which control has the focus. Files to decrypt come from makeFiles(), which encrypts them
 * for a stored pair, and reach the view through the file dialog handlers. holdFiles() swaps in a
 * file procedure that blocks, so that a run stays under way while its focus is checked; release()
 * lets it go on. The tests share one application and one decryptor, so cleanup() ends the run and
 * closes the dialogs before the next test begins.
 */
#include "e2emain.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testhome.h"
#include "uidriver.h"

#include "filedecryptor.h"
#include "frame/desktopservices.h"
#include "frame/filedialogs.h"
#include "keymanager.h"
#include "keys/keystore.h"
#include "media/mediafile.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

// The decrypt view as a keyboard user meets it: after the save-folder dialog, a message, the
// password dialog or Cancel, the focus lands on a control that can act, with its ring when the
// keyboard was in use; and the whole round of a pair (made, used, a run cancelled, backed up)
// without the mouse.
class TestDecryptKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void enterAndSpacePressTheFocusedButton_data();
    void enterAndSpacePressTheFocusedButton();
    void saveFolderDialogLeftFocusOnNothing_data();
    void saveFolderDialogLeftFocusOnNothing();
    void folderPathDialogByKeyboardGivesDecryptItsRing();
    void fileChoiceTookTheRingAway_data();
    void fileChoiceTookTheRingAway();
    void generateDecryptCancelAndBackUpByKeyboardOnly();
    void cleanupTestCase();

private:
    bool tabTo(QQuickItem* control);
    // Files that each wait at their start until release() lets them go on, then decrypt for real.
    void holdFiles();
    void release();
    QStringList makeFiles(const QString& pair, const QString& password, const QString& folder, int count);

    // Shared by the test and the file procedure it installs. The test goes on waiting while files
    // are blocked here, so the procedure runs on other threads and the counter has to be atomic.
    struct Gate
    {
        std::atomic_int entered{ 0 };
        // Starts with no permits, so each acquire() blocks until release() hands some out.
        QSemaphore go;
    };
    // Null while no files are held, which is how release() knows there is nothing to do. The
    // procedure keeps a reference of its own, so a reset here does not destroy a gate that a file
    // still waits on.
    std::shared_ptr<Gate> m_gate;
    QTemporaryDir m_files;
    FileDecryptor* m_decryptor = nullptr;
    QObject* m_passwordDialog = nullptr;
    QStringList m_answer; // what the Select dialog returns
    // Numbers the save folders out0, out1 and so on, so that a run does not find an earlier run's
    // files in its folder and a count of the results covers that run alone.
    int m_runs = 0;
};

namespace {
const QString kPassword = QStringLiteral("password1");
const QString kBackedUp = QStringLiteral("Key pair backed up. Keep the file in a safe place; it opens only with the key pair's password.");
const QString kCancelled = QStringLiteral("Decryption was cancelled.");


QQuickItem* control(const char* objectName)
{
    return UiDriver::item(QString::fromLatin1(objectName));
}

// The focusable box inside the key selector. Tests put the focus here first, so that moving it on
// to the control under test is a real change of focus.
QQuickItem* keyBox()
{
    return UiDriver::item(QStringLiteral("zephyrinComboBoxBox"), control("selectPrivateKey"));
}

// The stand-in save-folder dialog, answered from the keyboard: the folder picked, then Return.
bool answerSaveFolderByKeyboard(const QString& folder)
{
    QObject* dialog = nullptr;
    // The lambda stores the pointer it finds, and a null pointer means wait on; once the wait
    // succeeds, dialog is set.
    if (!QTest::qWaitFor([&] { return (dialog = UiDriver::visibleObject(QStringLiteral("saveFolderDialog"))); }))
        return false;
    // The folder has to be in place before Return, since that key accepts the dialog.
    dialog->setProperty("selectedFolder", QUrl::fromLocalFile(folder));
    UiDriver::pressKey(Qt::Key_Return);
    // Looked at once, without a wait: Return must have closed the dialog by the time pressKey() is
    // back.
    return !UiDriver::visibleObject(QStringLiteral("saveFolderDialog"));
}
} // namespace

void TestDecryptKeys::initTestCase()
{
    QVERIFY(m_files.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        // This manager is gone before the application starts, so the application meets "alpha" as
        // a pair already in the store, not as one made while it runs.
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("alpha"), kPassword), 1UL);
    }
    // m_answer is read when the dialog is asked for, not now, so a test chooses its files by
    // setting the member before it presses the button.
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_answer; });
    QVERIFY(UiDriver::start());
    m_decryptor = qobject_cast<FileDecryptor*>(UiDriver::object(QStringLiteral("fileDecryptor")));
    m_passwordDialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    QVERIFY(m_decryptor && m_passwordDialog);
}

// Qt Test calls this after each test, also after one that failed halfway, so nothing here may
// assume that a run was started or a dialog closed.
void TestDecryptKeys::cleanup()
{
    // Must come first: files still blocked on the gate would keep isDecrypting() true and the wait
    // below would time out.
    release();
    // A run let go ends with its message: closed with the others.
    QTRY_VERIFY(!m_decryptor->isDecrypting());
    QTRY_VERIFY(!UiDriver::item(QStringLiteral("progressBar")));
    // The list is fetched anew on each pass, because closing a message changes it.
    while (!UiDriver::openMessageTexts().isEmpty())
        UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().last());
    if (QObject* dialog = UiDriver::visibleObject(QStringLiteral("saveFolderDialog")))
        QMetaObject::invokeMethod(dialog, "reject");
    // At most three presses: a dialog that ignores Escape then fails the check below instead of
    // looping for ever.
    for (int i = 0; i < 3 && UiDriver::popupOpen(m_passwordDialog); ++i)
        UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!UiDriver::popupOpen(m_passwordDialog));
    QTRY_VERIFY(!m_decryptor->isDecrypting());
}

void TestDecryptKeys::cleanupTestCase()
{
    // The open-files handler captures this, so it must not outlive the test object.
    FileDialogs::setOpenFilesHandler({});
    FileDialogs::setFolderHandler({});
    FileDialogs::setSaveFileHandler({});
}

// Presses Tab up to 20 times and stops once the control has the focus; with the focus already
// there no key is sent. A control that Tab does not reach gives false, not an endless loop.
bool TestDecryptKeys::tabTo(QQuickItem* control)
{
    for (int i = 0; i < 20 && UiDriver::focusedItem() != control; ++i)
        UiDriver::pressKey(Qt::Key_Tab);
    return UiDriver::focusOn(control);
}

void TestDecryptKeys::holdFiles()
{
    m_gate = std::make_shared<Gate>();
    // The gate is captured by value and this is not captured, so the procedure stays valid after
    // release() has dropped m_gate.
    m_decryptor->setFileProcedure([gate = m_gate](const QString& input, const QString& output, EVP_PKEY* key,
                                                   const QByteArray& id) {
        // Counted before the block, so entered > 0 tells a test that a file is under way and
        // waiting.
        ++gate->entered;
        gate->go.acquire();
        return Media::decryptFileTo(input, output, key, id);
    });
}

void TestDecryptKeys::release()
{
    if (!m_gate)
        return;
    // Each file takes one permit and the largest run here has 12 files, so 1000 is enough for
    // those waiting now and for those of the same run that have yet to start.
    m_gate->go.release(1000);
    // With the procedure emptied, later runs are no longer held until holdFiles() is called again.
    m_decryptor->setFileProcedure({});
    m_gate.reset();
}

// Encrypts count files for a pair that must already be in the store, and returns their paths. A
// wrong password, a folder that cannot be made or a failed write gives an empty list, never a
// partial one.
QStringList TestDecryptKeys::makeFiles(const QString& pair, const QString& password, const QString& folder, int count)
{
    const auto* keys = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    // Owns the key for the whole function; forKeys() below gets the bare pointer from it.
    const Crypto::PrivateKey key = UiDriver::openStoredKey(*keys, pair, password);
    QStringList files;
    if (!key || !QDir().mkpath(folder))
        return files;
    for (int i = 0; i < count; ++i) {
        // The number is padded to two digits: i = 3 gives P03.JP_, i = 11 gives P11.JP_.
        const QString file = QDir(folder).filePath(QStringLiteral("P%1.JP_").arg(i, 2, 10, QLatin1Char('0')));
        // Adding i to the size makes the files differ in length: the first has exactly kHeadSize
        // bytes of content, the fourth three more.
        if (!TestEncryptor::encryptToFile(file, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + i, 40),
                                          TestEncryptor::forKeys({ key.get() })))
            return {};
        files << file;
    }
    return files;
}

void TestDecryptKeys::enterAndSpacePressTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");

    const QList<std::pair<const char*, int>> keys = {
        { "Return", Qt::Key_Return }, { "keypad Enter", Qt::Key_Enter }, { "Space", Qt::Key_Space } };
    // Three keys by four buttons give twelve rows, named like "decryptButton, Space".
    for (const auto& [keyName, key] : keys) {
        // The column is a QString though button is a const char*; Qt Test's operator<< for const
        // char* makes the conversion.
        for (const char* button : { "chooseFileButton", "chooseFolderButton", "decryptButton", "cancelButton" })
            QTest::addRow("%s, %s", button, keyName) << button << key;
    }
}

void TestDecryptKeys::enterAndSpacePressTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);

    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    const QString media = m_files.filePath(QStringLiteral("pressed"));
    m_answer = makeFiles(QStringLiteral("alpha"), kPassword, media, 2);
    // The files are chosen through the handler from initTestCase(), before the counting ones go
    // in, so this click does not add to fileDialogs.
    QVERIFY(UiDriver::click(control("chooseFileButton")));
    int fileDialogs = 0;
    FileDialogs::setOpenFilesHandler([&](const QString&, const QString&, const QString&) {
        ++fileDialogs;
        return m_answer;
    });
    FileDialogs::setFolderHandler([&](const QString&, const QString&) {
        ++fileDialogs;
        return media;
    });
    // The counting handlers refer to locals of this function. The guard is declared after those
    // locals and so runs before they are destroyed, also when a failed check returns early.
    const auto restore = qScopeGuard([this] {
        FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_answer; });
        FileDialogs::setFolderHandler({});
    });
    QQuickItem* cancel = UiDriver::items(QStringLiteral("cancelButton")).value(0);
    if (button == QLatin1String("cancelButton")) {
        // A run under way, its files held.
        holdFiles();
        const QString out = m_files.filePath(QStringLiteral("out%1").arg(m_runs++));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(UiDriver::startDecryption(kPassword, out));
        // Once a file waits at the gate the run cannot finish by itself, so Cancel stays enabled
        // until the key press below.
        QTRY_VERIFY(m_gate->entered > 0);
        QVERIFY(cancel->isEnabled());
    }

    QQuickItem* pressed = button == QLatin1String("cancelButton") ? cancel : UiDriver::item(button);
    // Tab's way there: from another control, since a control that has the focus keeps its reason.
    keyBox()->forceActiveFocus(Qt::TabFocusReason);
    pressed->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(UiDriver::focusOn(pressed));
    UiDriver::pressKey(key);
    // Each button shows its press in another way: Cancel disables itself, Decrypt opens a dialog,
    // and the two choosers call their handler.
    if (button == QLatin1String("cancelButton")) {
        QTRY_VERIFY(!cancel->isEnabled());
    } else if (button == QLatin1String("decryptButton")) {
        // Which dialog comes depends on whether an earlier test left the pair loaded: the password
        // is asked for first only if it is not.
        QTRY_VERIFY(UiDriver::popupOpen(m_passwordDialog) || UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
    } else {
        // Exactly one call: zero means that the key did nothing, two that one press was taken
        // twice.
        QCOMPARE(fileDialogs, 1);
        QTRY_VERIFY(UiDriver::focusOn(pressed));
    }
}

void TestDecryptKeys::saveFolderDialogLeftFocusOnNothing_data()
{
    QTest::addColumn<bool>("byKeyboard");
    // Whether the save-folder dialog is cancelled rather than answered with a folder.
    QTest::addColumn<bool>("cancelled");

    // Each row name ends with the control expected to have the focus. "No ring" is the row where
    // byKeyboard is false, and that value is handed to focusOn() as the expected ring.
    QTest::newRow("keyboard, a folder chosen: Cancel") << true << false;
    QTest::newRow("mouse, a folder chosen: Cancel, no ring") << false << false;
    QTest::newRow("keyboard, dialog cancelled: Decrypt") << true << true;
}

// Cancel was seven Tabs away once the save-folder dialog had closed: the focus was on nothing.
void TestDecryptKeys::saveFolderDialogLeftFocusOnNothing()
{
    QFETCH(bool, byKeyboard);
    QFETCH(bool, cancelled);

    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    m_answer = makeFiles(QStringLiteral("alpha"), kPassword, m_files.filePath(QStringLiteral("media")), 3);
    QVERIFY(UiDriver::click(control("chooseFileButton")));
    // The pair unloaded, so that the password dialog comes first.
    m_decryptor->unloadKey();
    m_decryptor->setCurrentKeyName(QString());
    // Held before the start, since a run over three small files could end before the focus on
    // Cancel is looked at.
    holdFiles();
    const QString out = m_files.filePath(QStringLiteral("out%1").arg(m_runs++));
    QVERIFY(QDir().mkpath(out));
    QQuickItem* decrypt = control("decryptButton");
    QQuickItem* cancel = UiDriver::items(QStringLiteral("cancelButton")).value(0);

    if (byKeyboard) {
        keyBox()->forceActiveFocus(Qt::TabFocusReason);
        decrypt->forceActiveFocus(Qt::TabFocusReason);
        UiDriver::pressKey(Qt::Key_Space);
        QVERIFY(UiDriver::waitOpen(m_passwordDialog));
        UiDriver::typeText(kPassword);
        UiDriver::pressKey(Qt::Key_Return);
        QObject* dialog = nullptr;
        // Waits until the dialog shows, because an Escape or Return sent earlier would go to
        // whatever has the focus then.
        QTRY_VERIFY((dialog = UiDriver::visibleObject(QStringLiteral("saveFolderDialog"))));
        if (cancelled)
            UiDriver::pressKey(Qt::Key_Escape);
        else
            QVERIFY(answerSaveFolderByKeyboard(out));
    } else {
        QVERIFY(UiDriver::startDecryption(kPassword, out));
    }
    QTRY_VERIFY(!UiDriver::popupOpen(m_passwordDialog));
    // No folder means no run, so the focus goes back to Decrypt and there is no message to close.
    // The gate stays in place and cleanup() takes it away.
    if (cancelled) {
        QTRY_VERIFY(UiDriver::focusOn(decrypt));
        return;
    }
    QTRY_VERIFY(m_gate->entered > 0);
    QTRY_VERIFY(UiDriver::focusOn(cancel, byKeyboard));

    // The end message closed from the keyboard: Decrypt has the focus and its ring.
    release();
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessages().size(), 1, 60000);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QTRY_VERIFY(UiDriver::focusOn(decrypt));
    // One result for each of the three files; reports in the folder are left out of the count.
    QCOMPARE(TestFiles::filesBesideReports(out).size(), 3);
}

// The end message's "Open save folder" without a file manager, its path dialog and its copy
// button, by keyboard: back in the view, Decrypt has the focus and its ring.
void TestDecryptKeys::folderPathDialogByKeyboardGivesDecryptItsRing()
{
    // Returning false plays a system that cannot open the folder, which makes the application show
    // the path in a dialog instead.
    DesktopServices::setOpenUrlHandler([](const QUrl&) { return false; });
    const auto restore = qScopeGuard([] { DesktopServices::setOpenUrlHandler({}); });
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    m_answer = makeFiles(QStringLiteral("alpha"), kPassword, m_files.filePath(QStringLiteral("shown")), 1);
    QVERIFY(UiDriver::click(control("chooseFileButton")));
    const QString out = m_files.filePath(QStringLiteral("out%1").arg(m_runs++));
    QVERIFY(QDir().mkpath(out));

    QQuickItem* decrypt = control("decryptButton");
    keyBox()->forceActiveFocus(Qt::TabFocusReason);
    decrypt->forceActiveFocus(Qt::TabFocusReason);
    UiDriver::pressKey(Qt::Key_Return);
    // Either dialog is right: the pair may still be loaded from an earlier test, and then no
    // password is asked for.
    QTRY_VERIFY(UiDriver::popupOpen(m_passwordDialog) || UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
    if (UiDriver::popupOpen(m_passwordDialog)) {
        UiDriver::typeText(kPassword);
        UiDriver::pressKey(Qt::Key_Return);
    }
    QVERIFY(answerSaveFolderByKeyboard(out));
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessages().size(), 1, 60000);
    // Searched inside the message's own popup, so that a button of the same name elsewhere is not
    // taken.
    QQuickItem* action = UiDriver::item(QStringLiteral("messageActionButton"),
                                        UiDriver::popupItem(UiDriver::openMessages().constFirst()));
    QVERIFY(tabTo(action));
    UiDriver::pressKey(Qt::Key_Return);

    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    QVERIFY(UiDriver::waitOpen(dialog));
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QQuickItem* copy = UiDriver::item(QStringLiteral("copyPathButton"), UiDriver::popupItem(dialog));
    QVERIFY(tabTo(copy));
    // Emptied first, so that the text compared below can come from this press alone.
    QGuiApplication::clipboard()->clear();
    UiDriver::pressKey(Qt::Key_Return);
    // The dialog copies the path as the platform writes it; on Windows that means backslashes
    // where out has forward slashes.
    QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(out));
    UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
    QTRY_VERIFY(UiDriver::focusOn(decrypt));
}

void TestDecryptKeys::fileChoiceTookTheRingAway_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Select") << "chooseFileButton";
    QTest::newRow("Select folder") << "chooseFolderButton";
}

// A file dialog is a window of its own: back from it the button had the focus without its ring,
// though the user pressed it with the keyboard.
void TestDecryptKeys::fileChoiceTookTheRingAway()
{
    QFETCH(QString, button);

    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    const QString media = m_files.filePath(QStringLiteral("chosen"));
    const QStringList files = makeFiles(QStringLiteral("alpha"), kPassword, media, 1);
    QVERIFY(!files.isEmpty());
    QQuickWindow* main = UiDriver::window();
    // The dialog takes the focus away, as a real one does.
    const auto away = [main] {
        QWindow dialog;
        dialog.resize(200, 100);
        dialog.show();
        dialog.requestActivate();
        const bool taken = QTest::qWaitForWindowActive(&dialog);
        dialog.close();
        main->requestActivate();
        return taken && QTest::qWaitForWindowActive(main);
    };
    // If the focus did not really move, the handler answers like a cancelled dialog, and the "1
    // file(s) selected" check fails instead of passing without having tested anything.
    FileDialogs::setOpenFilesHandler([&](const QString&, const QString&, const QString&) {
        return away() ? files : QStringList();
    });
    FileDialogs::setFolderHandler([&](const QString&, const QString&) { return away() ? media : QString(); });
    const auto restore = qScopeGuard([this] {
        FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_answer; });
        FileDialogs::setFolderHandler({});
    });

    QQuickItem* pressed = UiDriver::item(button);
    pressed->forceActiveFocus(Qt::TabFocusReason);
    UiDriver::pressKey(Qt::Key_Return);
    // The same text serves both rows: the folder holds just the one file that the other row picks
    // directly.
    QTRY_COMPARE(UiDriver::item(QStringLiteral("decryptErrorMessage"))->property("text").toString(),
                 QStringLiteral("1 file(s) selected"));
    QTRY_VERIFY(UiDriver::focusOn(pressed));
}

// A new pair made, a folder of its files decrypted into a chosen save folder, a second run
// cancelled, and the pair backed up, all without the mouse; the focused control is checked
// after every step.
void TestDecryptKeys::generateDecryptCancelAndBackUpByKeyboardOnly()
{
    const QString name = QStringLiteral("quebec");
    const QString media = m_files.filePath(QStringLiteral("card"));
    const QString firstOut = m_files.filePath(QStringLiteral("first-run"));
    const QString secondOut = m_files.filePath(QStringLiteral("second-run"));
    const QString backup = m_files.filePath(QStringLiteral("quebec-backup.pem"));
    QVERIFY(QDir().mkpath(firstOut) && QDir().mkpath(secondOut));
    QObject* dialog = m_passwordDialog;

    // Generate: from the key manager's tab, Tab to the generate button.
    QVERIFY(UiDriver::showView(QStringLiteral("keyManagerWindow")));
    QQuickItem* generate = control("keyGenerateButton");
    QQuickItem* decryptTab = control("decryptWindowMenuButton");
    QQuickItem* keysTab = control("keyManagerWindowMenuButton");
    // A known starting point, so that the Tab presses that follow do not depend on where an
    // earlier test left the focus.
    keysTab->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(tabTo(generate));
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::waitOpen(dialog));
    // The dialog itself must put the focus in the name field, because the typing starts without a
    // Tab or a click.
    QTRY_COMPARE(UiDriver::focusedItem()->objectName(), QStringLiteral("keyPairNameTextField"));
    UiDriver::typeText(name);
    UiDriver::pressKey(Qt::Key_Tab);
    UiDriver::typeText(kPassword);
    UiDriver::pressKey(Qt::Key_Tab);
    QCOMPARE(UiDriver::focusedItem()->objectName(), QStringLiteral("passwordCheckTextField"));
    UiDriver::typeText(kPassword);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessages().size(), 1, 60000);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QTRY_VERIFY(UiDriver::focusOn(generate));
    // Asks the store through a new KeyStore, so the pair is shown to be saved and not just
    // announced by a message.
    QVERIFY(Keys::KeyStore().contains(name));

    // The card's folder: files of the new pair, several more than the engine takes at once.
    const QStringList files = makeFiles(name, kPassword, media, 12);
    QVERIFY(!files.isEmpty());
    FileDialogs::setFolderHandler([&](const QString&, const QString&) { return media; });

    // To the decrypt view through its tab, then Tab to Select folder.
    QVERIFY(tabTo(decryptTab));
    UiDriver::pressKey(Qt::Key_Space);
    QTRY_VERIFY(UiDriver::isShown(control("decryptWindow")));
    QQuickItem* folderButton = control("chooseFolderButton");
    QQuickItem* decrypt = control("decryptButton");
    QVERIFY(tabTo(folderButton));
    UiDriver::pressKey(Qt::Key_Return);
    // Nobody picked the pair in the box: choosing the folder selects the one its files are
    // encrypted for.
    QTRY_COMPARE(UiDriver::property(control("selectPrivateKey"), "currentText").toString(), name);
    QTRY_VERIFY(UiDriver::focusOn(folderButton));

    // Decrypt: Tab on to Decrypt, the password, the save folder.
    QVERIFY(tabTo(decrypt));
    // Without the hold the run could end before the focus on Cancel is checked.
    holdFiles();
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(UiDriver::waitOpen(dialog));
    QTRY_COMPARE(UiDriver::focusedItem()->objectName(), QStringLiteral("passwordField"));
    UiDriver::typeText(kPassword);
    UiDriver::pressKey(Qt::Key_Return);
    QVERIFY(answerSaveFolderByKeyboard(firstOut));
    QQuickItem* cancel = UiDriver::items(QStringLiteral("cancelButton")).value(0);
    QTRY_VERIFY(UiDriver::focusOn(cancel));
    release();
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessages().size(), 1, 60000);
    QCOMPARE(UiDriver::openMessages().constFirst()->property("text").toString(),
             QStringLiteral("Decryption process completed."));
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QTRY_VERIFY(UiDriver::focusOn(decrypt));
    QCOMPARE(TestFiles::filesBesideReports(firstOut).size(), files.size());

    // A second run, cancelled with Space on Cancel while its first files are under way.
    holdFiles();
    UiDriver::pressKey(Qt::Key_Return);
    // No password this time: the pair is still loaded from the first run, so Return on Decrypt
    // leads straight to the save folder.
    QVERIFY(answerSaveFolderByKeyboard(secondOut));
    QTRY_VERIFY(UiDriver::focusOn(cancel));
    QTRY_VERIFY(m_gate->entered > 0);
    UiDriver::pressKey(Qt::Key_Space);
    QTRY_VERIFY(!cancel->isEnabled());
    // Cancel can no longer act: the key box, the one control that still can, has the focus.
    QTRY_VERIFY(UiDriver::focusOn(keyBox()));
    // Let go only after the checks above. While the files are held the cancelled run cannot end,
    // so the state between the press and the message stays long enough to be seen.
    release();
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessages().size(), 1, 60000);
    QCOMPARE(UiDriver::openMessages().constFirst()->property("text").toString(), kCancelled);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QTRY_VERIFY(UiDriver::focusOn(decrypt));
    // Fewer than 12, not an exact number: how many files were already under way when Cancel was
    // pressed is not fixed.
    QVERIFY(TestFiles::filesBesideReports(secondOut).size() < files.size());

    // Back up: Tab to the key manager's tab, Space, Tab to the menu, down to the pair, Enter.
    FileDialogs::setSaveFileHandler([&](const QString&, const QString&, const QString&) { return backup; });
    QVERIFY(tabTo(keysTab));
    UiDriver::pressKey(Qt::Key_Space);
    QTRY_VERIFY(UiDriver::isShown(control("keyManagerWindow")));
    QQuickItem* menuButton = control("keyBackupMenuButton");
    QVERIFY(tabTo(menuButton));
    UiDriver::pressKey(Qt::Key_Return);
    QObject* menu = UiDriver::object(QStringLiteral("keyBackupMenu"));
    QVERIFY(UiDriver::waitOpen(menu));
    // Names the focused menu entry: one that opens a submenu by the submenu's object name, another
    // by its own, and an empty string when nothing has the focus.
    const auto entry = [this] {
        QQuickItem* item = UiDriver::focusedItem();
        const QObject* subMenu = item ? item->property("subMenu").value<QObject*>() : nullptr;
        return subMenu ? subMenu->objectName() : item ? item->objectName() : QString();
    };
    // Walks down by name rather than by a fixed number of presses, so the order of the menu does
    // not matter; after eight presses the check below reports where it stopped.
    for (int i = 0; i < 8 && entry() != QLatin1String("backUpKeyPairMenu"); ++i)
        UiDriver::pressKey(Qt::Key_Down);
    QCOMPARE(entry(), QStringLiteral("backUpKeyPairMenu"));
    // Right opens the submenu. Its entries are named after the pairs, here backUpKeyPair_quebec,
    // and "alpha" is in the store too, so the right one has to be looked for.
    UiDriver::pressKey(Qt::Key_Right);
    for (int i = 0; i < 8 && entry() != QStringLiteral("backUpKeyPair_") + name; ++i)
        UiDriver::pressKey(Qt::Key_Down);
    QCOMPARE(entry(), QStringLiteral("backUpKeyPair_") + name);
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { kBackedUp });
    UiDriver::pressKey(Qt::Key_Return);
    QTRY_VERIFY(UiDriver::openMessages().isEmpty());
    QTRY_VERIFY(UiDriver::focusOn(menuButton));
    // Checks the readable head of the file, which carries the pair's name, so a back-up of "alpha"
    // would fail here.
    QVERIFY(TestFiles::read(backup).startsWith("Vaultrix key pair back-up\nName: quebec\n"));
}

VAULTRIX_E2E_MAIN(TestDecryptKeys)

#include "tst_e2e_decryptkeys.moc"
