/*
 * Changes the stored key pairs while the decrypt view has a file and a pair selected, and checks
 * that a key opened earlier is not used for another pair. One file, encrypted for the first alpha,
 * serves every test and is chosen only once. The tests depend on their order, as the list goes
 * from [alpha, bravo, charlie] to [bravo, charlie], then [bravo, charlie, alpha] and finally
 * [charlie, alpha]. Helpers choose a pair by name and carry a run from the folder dialog to its
 * end message.
 */
#include "e2emain.h"
#include "testencryptor.h"
#include "testhome.h"
#include "uidriver.h"

#include "keymanager.h"
#include "media/mediafile.h"
#include "frame/filedialogs.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

// The key list changing under the decrypt view: a deleted pair, a new pair under its name, and
// the combo box keeping its place while the list moves. Whatever changes, a pair's files open
// only with that pair's password.
class TestKeyChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deletedPairNeverDecryptsAgain();
    void newPairUnderDeletedNameAsksForItsPassword();
    void listMovingUnderTheShownNameAsksForItsPassword();
    void cleanupTestCase();

private:
    bool chooseKey(const QString& name);
    QString shownKey();
    bool finishRun(const QString& folder, QString* endMessage);

    QTemporaryDir m_media;
    QTemporaryDir m_out;
    // Encrypted for the first alpha's key only, so after that pair is deleted no pair in the list
    // can open it.
    QString m_oldAlphaFile;
    QByteArray m_oldAlphaPlain;
    QObject* m_passwordDialog = nullptr;
};

namespace {
const QString kAlpha = QStringLiteral("alpha");
const QString kBravo = QStringLiteral("bravo");
const QString kCharlie = QStringLiteral("charlie");
const QString kPassword = QStringLiteral("password1");
// Differs from the first alpha's password, so the two pairs share nothing but the name.
const QString kNewAlphaPassword = QStringLiteral("password3");
const QString kSomeFailed = QStringLiteral("Failed to decrypt some files");
const QString kCompleted = QStringLiteral("Decryption process completed.");
} // namespace

void TestKeyChange::initTestCase()
{
    QVERIFY(m_media.isValid() && m_out.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    // Outlives the KeyManager below, because the file is encrypted after that block.
    Crypto::PrivateKey alpha;
    {
        KeyManager earlier;
        // The order matters: alpha is expected to be shown first, and bravo to take its index once
        // alpha is deleted.
        for (const QString& name : { kAlpha, kBravo, kCharlie })
            QCOMPARE(earlier.generateKeyPair(name, kPassword), 1UL);
        alpha = UiDriver::openStoredKey(earlier, kAlpha, kPassword);
    }
    QVERIFY(alpha);
    m_oldAlphaPlain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 321, 5);
    m_oldAlphaFile = m_media.filePath(QStringLiteral("IMG_0001.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(m_oldAlphaFile, m_oldAlphaPlain, TestEncryptor::forKeys({ alpha.get() })));
    // Reads the member through this at call time, so the handler has to be cleared before the test
    // object goes; cleanupTestCase does that.
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) {
        return QStringList { m_oldAlphaFile };
    });

    QVERIFY(UiDriver::start());
    m_passwordDialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    QVERIFY(m_passwordDialog);
}

void TestKeyChange::cleanupTestCase()
{
    FileDialogs::setOpenFilesHandler({});
}

QString TestKeyChange::shownKey()
{
    // The text the user sees, not the index, since the same index can stand for another pair after
    // a deletion.
    return UiDriver::property(UiDriver::item(QStringLiteral("selectPrivateKey")), "currentText").toString();
}

bool TestKeyChange::chooseKey(const QString& name)
{
    // Turns the name into its place in the manager's list: with [bravo, charlie, alpha], alpha
    // gives 2, and an unknown name gives -1. The comparison with the shown text afterwards catches
    // a box whose entries are in another order than the list.
    const QVariantList names = UiDriver::property(UiDriver::object(QStringLiteral("keyManager")), "keyNameList").toList();
    return UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), int(names.indexOf(name)))
        && shownKey() == name;
}

// Answers the save-folder dialog and waits for the end message, which it closes.
bool TestKeyChange::finishRun(const QString& folder, QString* endMessage)
{
    // Needs an accepted password first, as that is what opens the folder dialog. On a false return
    // from here or from the wait below, endMessage is left unchanged.
    if (!UiDriver::answerFolderDialog(QStringLiteral("saveFolderDialog"), folder))
        return false;
    if (!QTest::qWaitFor([] { return !UiDriver::openMessages().isEmpty(); }, 60000))
        return false;
    *endMessage = UiDriver::openMessageTexts().constLast();
    return UiDriver::acknowledgeMessage(*endMessage);
}

void TestKeyChange::deletedPairNeverDecryptsAgain()
{
    // alpha used once, as a user would.
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    // This first run must succeed: it proves that file, key and password fit together, so the
    // later failure can only come from the deletion.
    QCOMPARE(shownKey(), kAlpha);
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton"))));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY(UiDriver::waitOpen(m_passwordDialog));
    QQuickItem* frame = UiDriver::popupItem(m_passwordDialog);
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordField"), frame), kPassword));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("OK"), frame)));
    QString end;
    QVERIFY(finishRun(m_out.path(), &end));
    QCOMPARE(end, kCompleted);
    const QString output = QDir(m_out.path()).filePath(QStringLiteral("IMG_0001.JPG"));
    QFile plain(output);
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.readAll(), m_oldAlphaPlain);
    // Closed before removal, because Windows does not delete a file that is still open.
    plain.close();
    // The check at the end of this test looks for the same path, so the output of the good run
    // must not be left there.
    QVERIFY(QFile::remove(output));

    QVERIFY(UiDriver::showView(QStringLiteral("keyManagerWindow")));
    QVERIFY(UiDriver::deletePair(kAlpha));

    // What the window would hand the decryptor if it still held the key: nothing opens.
    QObject* decryptor = UiDriver::object(QStringLiteral("fileDecryptor"));
    QVERIFY(decryptor);
    // Called by name, past the password dialog and the combo box, so that only the decryptor's own
    // state decides. The invoke itself fails if no method matches these argument types.
    QVERIFY(QMetaObject::invokeMethod(decryptor, "decrypt", Q_ARG(QStringList, QStringList { m_oldAlphaFile }),
                                      Q_ARG(QUrl, QUrl::fromLocalFile(m_out.path()))));
    // Compares the whole list, so exactly one message, the failure, must be open.
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList { kSomeFailed }, 60000);
    QVERIFY(UiDriver::acknowledgeMessage(kSomeFailed));
    QVERIFY(!QFileInfo::exists(output));
}

void TestKeyChange::newPairUnderDeletedNameAsksForItsPassword()
{
    // The box now shows bravo at the index where alpha was.
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    QCOMPARE(shownKey(), kBravo);
    // The new alpha goes to the end of the list, while the box stays on bravo until chooseKey
    // moves it.
    QVERIFY(UiDriver::generatePair(kAlpha, kNewAlphaPassword));
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    QVERIFY(chooseKey(kAlpha));

    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY2(UiDriver::waitOpen(m_passwordDialog), "the new pair was used without its password");
    // With a key still held, the click would go straight to the folder dialog, so that dialog must
    // not be showing.
    QVERIFY(!UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
    QQuickItem* frame = UiDriver::popupItem(m_passwordDialog);
    QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordField"), frame), kNewAlphaPassword));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("OK"), frame)));
    QString end;
    // The new password is accepted and the run takes place; it is the file that fails, since its
    // key was the old alpha's.
    QVERIFY(finishRun(m_out.path(), &end));
    // The file was made for the deleted pair.
    QCOMPARE(end, kSomeFailed);
    // One chosen file gives one icon, so the single entry also rules out a leftover result from an
    // earlier run.
    QCOMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultIcon"), "source"),
             QStringList { QStringLiteral("qrc:/images/failed.png") });
    QVERIFY(!QFileInfo::exists(QDir(m_out.path()).filePath(QStringLiteral("IMG_0001.JPG"))));
}

void TestKeyChange::listMovingUnderTheShownNameAsksForItsPassword()
{
    // [bravo, charlie, alpha] with the new alpha loaded; charlie is shown, bravo goes, and the
    // box moves to index 0 where charlie now is.
    QVERIFY(chooseKey(kCharlie));
    QVERIFY(UiDriver::showView(QStringLiteral("keyManagerWindow")));
    QVERIFY(UiDriver::deletePair(kBravo));
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    // Index and text are checked together: charlie goes from 1 to 0 while the shown name stays the
    // same. If the index had not moved, the click below would not test this case.
    QCOMPARE(UiDriver::property(UiDriver::item(QStringLiteral("selectPrivateKey")), "currentIndex").toInt(), 0);
    QCOMPARE(shownKey(), kCharlie);

    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY2(UiDriver::waitOpen(m_passwordDialog), "charlie was used with alpha's key");
    // The dialog opening is the whole result, so Cancel ends the test without a run or an end
    // message.
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Cancel"), UiDriver::popupItem(m_passwordDialog))));
    QTRY_VERIFY(!UiDriver::popupOpen(m_passwordDialog));
}

VAULTRIX_E2E_MAIN(TestKeyChange)

#include "tst_e2e_keychange.moc"
