/*
 * Drives the real window through decrypting three camera files with two stored key pairs and
 * compares the status text, result icons, messages and written files with what each key should
 * give. Setup stores both pairs, encrypts the files and stands in for the open-files dialog, then
 * starts the window once for all tests. Qt Test runs the slots in declaration order, and they
 * build on one another: the chosen files, the loaded key, the selected pair and the run report
 * carry over from one slot to the next. Moving, removing or running a slot alone can therefore
 * break later ones.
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

#include <openssl/evp.h>

#include <algorithm>

// Decrypting camera files through the decrypt view: password dialog, save folder, progress,
// one result per file, and when the password is asked again.
class TestDecrypt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resultAreaIsMovedRightNotNarrowed();
    void wrongPasswordKeepsDialogThenRunShowsEachResult();
    void checkSavedFilesAnswersFromTheRunReport();
    void secondRunWithSameKeySkipsPassword();
    void switchingKeysAsksForTheOtherPassword();
    void switchingBackAsksAgainInsteadOfUsingTheLoadedKey();
    void fileChoiceSetsStatusAndDecryptButton_data();
    void fileChoiceSetsStatusAndDecryptButton();
    void cleanupTestCase();

private:
    // Returns once OK is clicked, not when the password is accepted or a run ends; callers wait
    // for the outcome themselves.
    bool startRun(const QString& password);
    bool answerFolderDialog(const QString& folder);
    QStringList shownIcons();
    QStringList shownNames();

    QTemporaryDir m_media;
    // Save folders of the runs; they outlive each run, as a user's folders do.
    QTemporaryDir m_saveRoot;
    // One save folder for each of the three full runs, so that a file found in one cannot come
    // from another run. Index 0 is the first run with the first pair, 1 its repeat, 2 the run with
    // the second pair.
    QString m_out[3];
    // Paths of the encrypted files, in the order they are handed to the view. The entry at an
    // index belongs to the plaintext at the same index in m_plain.
    QStringList m_files;
    QList<QByteArray> m_plain;
    // Looked up once after the window starts and used by all later tests; not owned here.
    QObject* m_passwordDialog = nullptr;
};

namespace {
const QString kFirst = QStringLiteral("first");
const QString kSecond = QStringLiteral("second");
const QString kFirstPassword = QStringLiteral("password1");
const QString kSecondPassword = QStringLiteral("password2");
const QString kSuccess = QStringLiteral("qrc:/images/success.png");
const QString kFailed = QStringLiteral("qrc:/images/failed.png");
// Ends each full run in these tests, since either key opens only part of the three files: the
// first pair opens a and c, the second only b.
const QString kSomeFailed = QStringLiteral("Failed to decrypt some files");

using Pkey = Crypto::PrivateKey;
} // namespace

void TestDecrypt::initTestCase()
{
    // QVERIFY and QCOMPARE return from the function on failure, so nothing after a failed step of
    // the setup runs.
    QVERIFY(m_media.isValid() && m_saveRoot.isValid());
    for (int i = 0; i < 3; ++i) {
        m_out[i] = m_saveRoot.filePath(QStringLiteral("out%1").arg(i));
        QVERIFY(QDir().mkpath(m_out[i]));
    }
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    // Declared outside the block below because the raw pointers in recipes borrow from these two
    // until the last file is encrypted.
    Pkey first;
    Pkey second;
    {
        // The pairs are made by a separate key manager that is gone before the window starts, so
        // the window meets them as keys stored earlier.
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(kFirst, kFirstPassword), 1UL);
        QCOMPARE(earlier.generateKeyPair(kSecond, kSecondPassword), 1UL);
        first = UiDriver::openStoredKey(earlier, kFirst, kFirstPassword);
        second = UiDriver::openStoredKey(earlier, kSecond, kSecondPassword);
    }
    QVERIFY(first && second);

    // The middle file was made for the other pair.
    const QList<std::pair<QString, EVP_PKEY*>> recipes = {
        { QStringLiteral("a.JP_"), first.get() },
        { QStringLiteral("b.DN_"), second.get() },
        { QStringLiteral("c.MO_"), first.get() },
    };
    // Each file gets its own seed (7, 8, 9), so their contents differ and an output mixed up with
    // another file's would fail the comparison. The length runs 777 bytes past kHeadSize, so data
    // beyond the head is covered as well.
    quint32 seed = 7;
    for (const auto& [name, key] : recipes) {
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 777, seed++);
        const QString path = m_media.filePath(name);
        QVERIFY(TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys({ key })));
        m_files.append(path);
        m_plain.append(plain);
    }
    // The handler replaces the file dialog: a click on the choose button gets m_files as the
    // answer, read at the time of the call.
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_files; });

    QVERIFY(UiDriver::start());
    m_passwordDialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    QVERIFY(m_passwordDialog);
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptWindowMenuButton"))));
    QVERIFY(UiDriver::item(QStringLiteral("decryptWindow")));
}

void TestDecrypt::cleanupTestCase()
{
    // The handler captures this object, so it is taken out before the object goes away.
    FileDialogs::setOpenFilesHandler({});
}

QStringList TestDecrypt::shownIcons()
{
    // Icons appear only for files with a result, so an empty list means that no run has finished
    // for the present choice.
    return UiDriver::propertyByPosition(QStringLiteral("fileResultIcon"), "source");
}

QStringList TestDecrypt::shownNames()
{
    return UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text");
}

// Types the password into the open password dialog and confirms it.
bool TestDecrypt::startRun(const QString& password)
{
    // Also works when the dialog is already open, as after a wrong password, provided its field
    // has been emptied: an enabled OK before typing counts as failure.
    if (!UiDriver::waitOpen(m_passwordDialog))
        return false;
    QQuickItem* frame = UiDriver::popupItem(m_passwordDialog);
    QQuickItem* ok = UiDriver::button(QStringLiteral("OK"), frame);
    // Nothing typed yet: OK waits for a password.
    if (!ok || ok->isEnabled())
        return false;
    if (!UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordField"), frame), password))
        return false;
    return UiDriver::click(ok);
}

bool TestDecrypt::answerFolderDialog(const QString& folder)
{
    return UiDriver::answerFolderDialog(QStringLiteral("saveFolderDialog"), folder);
}

void TestDecrypt::resultAreaIsMovedRightNotNarrowed()
{
    // Left edges are compared in scene coordinates, because x() alone is relative to each item's
    // own parent.
    QQuickItem* area = UiDriver::item(QStringLiteral("resultDisplay"));
    QQuickItem* separator = UiDriver::item(QStringLiteral("decryptSeparator"));
    QVERIFY(area && separator);
    // 10 units at the reference density.
    QCOMPARE(area->mapToScene(QPointF()).x() - separator->mapToScene(QPointF()).x(), 18.0);
    // As wide as the column, within the layout's rounding to whole pixels.
    QVERIFY2(qAbs(area->width() - separator->parentItem()->width()) < 1, qPrintable(QString::number(area->width())));
}

void TestDecrypt::wrongPasswordKeepsDialogThenRunShowsEachResult()
{
    // This test needs the untouched start state, with no file chosen yet; it leaves the three
    // files chosen and the first pair's key loaded for the tests after it.
    QQuickItem* decrypt = UiDriver::item(QStringLiteral("decryptButton"));
    QVERIFY(!decrypt->isEnabled());
    QQuickItem* status = UiDriver::item(QStringLiteral("decryptErrorMessage"));
    QCOMPARE(status->property("text").toString(), QStringLiteral("Please select a file"));

    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton"))));
    QCOMPARE(status->property("text").toString(), QStringLiteral("3 file(s) selected"));
    QTRY_COMPARE(shownNames(), QStringList({ "a.JP_", "b.DN_", "c.MO_" }));
    // Choosing files lists their names but gives them no result yet.
    QVERIFY(shownIcons().isEmpty());
    QVERIFY(decrypt->isEnabled());

    QVERIFY(UiDriver::click(decrypt));
    // A password that fits neither pair. The dialog has to stay open, emptied and focused again
    // after the message, and the save folder must not be asked for.
    QVERIFY(startRun(QStringLiteral("password9")));
    QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { QStringLiteral("Password is incorrect.") });
    QVERIFY(UiDriver::popupOpen(m_passwordDialog));
    QQuickItem* field = UiDriver::item(QStringLiteral("passwordField"), UiDriver::popupItem(m_passwordDialog));
    QVERIFY(field->property("text").toString().isEmpty());
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral("Password is incorrect.")));
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(!UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));

    const QString& out = m_out[0];
    // Same dialog, second attempt: startRun finds OK disabled again because the field was cleared.
    QVERIFY(startRun(kFirstPassword));
    QVERIFY(answerFolderDialog(out));
    QTRY_VERIFY(!UiDriver::popupOpen(m_passwordDialog));
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList { kSomeFailed }, 60000);
    QVERIFY(UiDriver::acknowledgeMessage(kSomeFailed));

    // One icon per file, in the order the files were chosen.
    QTRY_COMPARE(shownIcons(), QStringList({ kSuccess, kFailed, kSuccess }));
    QCOMPARE(shownNames(), QStringList({ "a.JP_", "b.DN_", "c.MO_" }));
    QVERIFY(!UiDriver::item(QStringLiteral("progressBar")));
    QTRY_VERIFY(decrypt->isEnabled());
    // Only a and c have output to compare. The encrypted suffix is replaced, not extended: a.JP_
    // becomes a.JPG and c.MO_ becomes c.MOV.
    for (int index : { 0, 2 }) {
        const QString output = QDir(out).filePath(
            QFileInfo(m_files.at(index)).completeBaseName() + (index == 0 ? QStringLiteral(".JPG") : QStringLiteral(".MOV")));
        QFile plain(output);
        QVERIFY2(plain.open(QIODevice::ReadOnly), qPrintable(output));
        QCOMPARE(plain.readAll(), m_plain.at(index));
    }

    // The failure explains itself on a click; a success says nothing.
    const QList<QQuickItem*> icons = UiDriver::itemsByPosition(QStringLiteral("fileResultIcon"));
    QVERIFY(UiDriver::click(icons.at(0)));
    QVERIFY(UiDriver::openMessages().isEmpty());
    QVERIFY(UiDriver::click(icons.at(1)));
    QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { QStringLiteral("This key format is not supported.") });
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral("This key format is not supported.")));
}

// After the run above: its report names a.JPG and c.MOV, which are read back on a click.
void TestDecrypt::checkSavedFilesAnswersFromTheRunReport()
{
    // Reads the report of the run into the first folder, so it has to come before another run. Two
    // files are expected, not three, because b failed and was not saved.
    QQuickItem* check = UiDriver::item(QStringLiteral("checkSavedFilesButton"));
    QVERIFY(check && check->isEnabled());
    QVERIFY(UiDriver::click(check));
    const QString good = QStringLiteral("All 2 saved files are as the run report says.");
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList{ good }, 30000);
    QVERIFY(UiDriver::acknowledgeMessage(good));

    const QString output = QDir(m_out[0]).filePath(QStringLiteral("a.JPG"));
    QVERIFY(QFile::remove(output));
    // The button must be usable again after the first check before it can be clicked a second
    // time.
    QTRY_VERIFY(check->isEnabled());
    QVERIFY(UiDriver::click(check));
    const QString bad = QStringLiteral("1 of the 2 saved files are missing or changed:\na.JPG");
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList{ bad }, 30000);
    QVERIFY(UiDriver::acknowledgeMessage(bad));
    // Puts the removed file back with its original bytes, so the folder again holds what the
    // report lists.
    QFile restored(output);
    QVERIFY(restored.open(QIODevice::WriteOnly) && restored.write(m_plain.at(0)) == m_plain.at(0).size());
}

void TestDecrypt::secondRunWithSameKeySkipsPassword()
{
    // No files are chosen here and no password is typed: both come from the earlier run. The
    // folder dialog has to open straight away, without the password dialog.
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QTRY_VERIFY(UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
    QVERIFY(!UiDriver::popupOpen(m_passwordDialog));
    // The dialog opens in the folder of the last run.
    QObject* dialog = UiDriver::visibleObject(QStringLiteral("saveFolderDialog"));
    QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(m_out[0]));

    QVERIFY(answerFolderDialog(m_out[1]));
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList { kSomeFailed }, 60000);
    QVERIFY(UiDriver::acknowledgeMessage(kSomeFailed));
    QTRY_COMPARE(shownIcons(), QStringList({ kSuccess, kFailed, kSuccess }));
}

void TestDecrypt::switchingKeysAsksForTheOtherPassword()
{
    // Entry 1 is the second pair and entry 0 the first; the text is checked so that a different
    // order in the list fails here and not later as a puzzling decrypt result.
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 1));
    QCOMPARE(UiDriver::item(QStringLiteral("selectPrivateKey"))->property("currentText").toString(), kSecond);

    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY(startRun(kSecondPassword));
    const QString& out = m_out[2];
    QVERIFY(answerFolderDialog(out));
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList { kSomeFailed }, 60000);
    QVERIFY(UiDriver::acknowledgeMessage(kSomeFailed));
    // The exact reverse of the first pair's result: now only b opens, and its output is compared
    // below.
    QTRY_COMPARE(shownIcons(), QStringList({ kFailed, kSuccess, kFailed }));
    QFile plain(QDir(out).filePath(QStringLiteral("b.DNG")));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.readAll(), m_plain.at(1));
}

void TestDecrypt::switchingBackAsksAgainInsteadOfUsingTheLoadedKey()
{
    // The last run used the second pair's key. Going back to the first must ask again, even though
    // that password was accepted earlier. Cancelling must end the attempt without a folder dialog,
    // and leaves the results of the last run on view.
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 0));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QTRY_VERIFY(UiDriver::popupOpen(m_passwordDialog));
    QVERIFY(!UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Cancel"), UiDriver::popupItem(m_passwordDialog))));
    QTRY_VERIFY(!UiDriver::popupOpen(m_passwordDialog));
    QVERIFY(!UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
}

void TestDecrypt::fileChoiceSetsStatusAndDecryptButton_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("namesShown");
    QTest::addColumn<bool>("decryptEnabled");

    // The limit is 9999 files on Windows, 1000 elsewhere.
#ifdef Q_OS_WIN
    const int limit = 9999;
#else
    const int limit = 1000;
#endif
    // An empty answer stands for a cancelled dialog and must drop the earlier choice, not keep it.
    // The other rows sit on both sides of the limit: with 1000, a choice of 1001 is refused whole,
    // with no names and decrypting disabled, while exactly 1000 is accepted.
    QTest::newRow("cancelled after a choice") << 0 << QStringLiteral("Please select a file") << false << false;
    QTest::newRow(qPrintable(QStringLiteral("%1 files").arg(limit + 1)))
        << limit + 1 << QStringLiteral("The maximum number of files\nyou can select is %1.").arg(limit) << false << false;
    QTest::newRow(qPrintable(QStringLiteral("%1 files").arg(limit)))
        << limit << QStringLiteral("%1 file(s) selected").arg(limit) << true << true;
}

void TestDecrypt::fileChoiceSetsStatusAndDecryptButton()
{
    QFETCH(int, count);
    QFETCH(QString, status);
    QFETCH(bool, namesShown);
    QFETCH(bool, decryptEnabled);

    // A choice of five first, so each row shows what replaces an earlier choice.
    QStringList five;
    for (int i = 0; i < 5; ++i)
        five.append(m_media.filePath(QStringLiteral("five%1.JP_").arg(i)));
    QStringList answer;
    // The index is padded to four digits, so the first name is IMG_0000.JP_. The paths are only
    // names: no such files are created, as nothing is decrypted here.
    for (int i = 0; i < count; ++i)
        answer.append(m_media.filePath(QStringLiteral("IMG_%1.JP_").arg(i, 4, 10, QLatin1Char('0'))));
    QQuickItem* choose = UiDriver::item(QStringLiteral("chooseFileButton"));
    FileDialogs::setOpenFilesHandler([&](const QString&, const QString&, const QString&) { return five; });
    QVERIFY(UiDriver::click(choose));
    QTRY_COMPARE(shownNames().size(), 5);
    FileDialogs::setOpenFilesHandler([&](const QString&, const QString&, const QString&) { return answer; });
    QVERIFY(UiDriver::click(choose));
    // The handler above refers to the local answer, which ends with this function, so the lasting
    // one goes back before the comparisons below, which may return early.
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_files; });

    QCOMPARE(UiDriver::item(QStringLiteral("decryptErrorMessage"))->property("text").toString(), status);
    QCOMPARE(UiDriver::item(QStringLiteral("decryptButton"))->isEnabled(), decryptEnabled);
    // A new choice also clears the icons that an earlier run left.
    QVERIFY(shownIcons().isEmpty());
    const QStringList names = shownNames();
    if (namesShown) {
        QVERIFY(!names.isEmpty());
        QCOMPARE(names.constFirst(), QStringLiteral("IMG_0000.JP_"));
    } else {
        // Holds both when no name items are shown and when they are shown with empty text, since
        // all_of is true for an empty list.
        QVERIFY(std::all_of(names.cbegin(), names.cend(), [](const QString& name) { return name.isEmpty(); }));
    }
}

VAULTRIX_E2E_MAIN(TestDecrypt)

#include "tst_e2e_decrypt.moc"
