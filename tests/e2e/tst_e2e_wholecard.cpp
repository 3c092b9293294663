/*
 * Drives the decrypt view of the running application through UiDriver and checks both what the
 * window shows and what lands in the save folder. Tests encrypt small files for stored key pairs,
 * choose or drop them, start a run and read the end message, the rows and the written files. The
 * open-files, folder and open-URL dialogs are replaced by handlers, and the engine's per-file step
 * and slot reader can be swapped to hold a run at a chosen moment. One window, its key box and the
 * files in m_media are shared by the tests, so each starts from what the one before it left.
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
#include "media/decryptionbatch.h"
#include "media/keychoice.h"
#include "media/mediafile.h"

#include <QDir>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QDeadlineTimer>

#include <atomic>
#include <memory>

// A whole card through the decrypt view: a folder dropped or chosen, the key box finding the
// right pair, a run cancelled halfway, failures that say why, and the end message's counts and
// its way to the save folder.
class TestWholeCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void droppedFolderOfNestedMediaDecryptsInFull();
    // Qt Test runs these slots in the order they are declared, and the order matters here: this
    // test writes K1.JP_ to K4.JP_ into m_media, and chosenFolderKeepsTheFileLimit,
    // failedRowShowsItsReason and endMessageCountsAndOpensTheSaveFolder choose them again without
    // making them.
    void keyBoxMovesToThePairThatOpensMostFiles();
    void windowStoodStillWhileASlowCardWasRead_data();
    void windowStoodStillWhileASlowCardWasRead();
    void chosenFolderKeepsTheFileLimit_data();
    void chosenFolderKeepsTheFileLimit();
    void failedRowShowsItsReason_data();
    void failedRowShowsItsReason();
    void cancelInTheMiddleOfABatch();
    void secondCardOfTheSameNamesReplacedTheFirst();
    void endMessageCountsAndOpensTheSaveFolder();
    void dropUnderAnOpenDialogReplacedTheFiles_data();
    void dropUnderAnOpenDialogReplacedTheFiles();
    void dropUnderTheEndMessageReplacedTheResults();
    void barStayedAtZeroWhileLaterFilesWereWritten();
    void cancelSaidNothingUntilTheEndMessage();
    void saveFolderWithoutAFileManagerClosedSilently();
    void cleanupTestCase();

private:
    // Decrypts with the shown pair (its password when it is asked for) into folder; the end
    // message once it shows.
    QObject* runToEndMessage(const QString& folder);
    // Null when no message came in time, so callers check it with QVERIFY before they read its
    // properties.
    QObject* endMessage();
    bool choose(const QStringList& files);
    // The name in the key box. It also serves as the key into kPasswords, where an unknown name
    // gives an empty password.
    QString shownKey();
    QString keyLine();
    // An empty string when the folder could not be made.
    QString freshFolder();
    // From now on each file waits at its start until go is released for it, then is decrypted
    // for real; entered counts those that came.
    struct FileGate
    {
        // Atomic because the engine's worker threads raise it while the test thread reads it.
        std::atomic_int entered{ 0 };
        // Starts without permits, and each file takes one. Releasing as many as there are files is
        // enough however many have come, and permits left over do no harm because each gated test
        // makes its own gate.
        QSemaphore go;
    };
    std::shared_ptr<FileGate> gateEachFile();
    // Files of the first pair, made in folder.
    QStringList firstPairFiles(const QTemporaryDir& folder, int count);

    // Removed with its contents when the test object goes. Files put here stay for the later
    // tests; a test whose files concern nobody else makes its own QTemporaryDir.
    QTemporaryDir m_media;
    QTemporaryDir m_saveRoot;
    // Number of the next save folder, raised by freshFolder, so no two runs that ask for a fresh
    // one share it.
    int m_folders = 0;
    QStringList m_answer;              // what the file dialog returns
    // This and m_decryptor are looked up once in initTestCase. The tests use them unchecked, since
    // Qt Test runs no test function after initTestCase has failed.
    QObject* m_passwordDialog = nullptr;
    FileDecryptor* m_decryptor = nullptr;
};

namespace {
// The first pair is entry 0 of the key box and the second is entry 1; the tests pick them by these
// positions.
const QString kFirst = QStringLiteral("first");
const QString kSecond = QStringLiteral("second");
const QMap<QString, QString> kPasswords = { { kFirst, QStringLiteral("password1") },
                                            { kSecond, QStringLiteral("password2") } };
// The icons a result row can show. A file already saved gets the success icon, a file never
// started gets the failed one.
const QString kSuccess = QStringLiteral("qrc:/images/success.png");
const QString kFailed = QStringLiteral("qrc:/images/failed.png");

} // namespace

// The gate is shared between the caller and the procedure installed in the decryptor, so it lives
// as long as either of them needs it. Callers put the real procedure back with
// setFileProcedure({}) and release the permits in a scope guard, or a failed check would leave
// workers waiting.
std::shared_ptr<TestWholeCard::FileGate> TestWholeCard::gateEachFile()
{
    const auto gate = std::make_shared<FileGate>();
    m_decryptor->setFileProcedure([gate](const QString& input, const QString& output, EVP_PKEY* key, const QByteArray& id) {
        // Counted before the wait: once entered is above zero, a file is known to be under way and
        // held, not finished.
        ++gate->entered;
        gate->go.acquire();
        // The real result is handed back, so the counts, rows and written files are those of a
        // true decryption and only the timing is changed.
        return Media::decryptFileTo(input, output, key, id);
    });
    return gate;
}

void TestWholeCard::initTestCase()
{
    QVERIFY(m_media.isValid() && m_saveRoot.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        // Both pairs are made by a manager that is gone again before the window starts. The
        // application's own key manager then finds them stored, as it would after an earlier
        // session.
        KeyManager earlier;
        for (const QString& name : { kFirst, kSecond })
            QCOMPARE(earlier.generateKeyPair(name, kPasswords.value(name)), 1UL);
    }
    // The handler reads m_answer when the dialog would open, not now, so choose only has to set
    // the field before it clicks.
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_answer; });
    QVERIFY(UiDriver::start());
    m_passwordDialog = UiDriver::object(QStringLiteral("mainWindowSettingsDialog"));
    // The cast gives null for a missing object and for one of another type alike; the check below
    // catches both.
    m_decryptor = qobject_cast<FileDecryptor*>(UiDriver::object(QStringLiteral("fileDecryptor")));
    QVERIFY(m_passwordDialog && m_decryptor);
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
}

void TestWholeCard::cleanupTestCase()
{
    // The open-files handler refers to this object, so it is taken out while the object still
    // exists.
    FileDialogs::setOpenFilesHandler({});
    FileDialogs::setFolderHandler({});
    DesktopServices::setOpenUrlHandler({});
}

QString TestWholeCard::freshFolder()
{
    // The counter is raised after its value is used: the first folder is out0, the next out1. The
    // number is spent even when the folder cannot be made.
    const QString folder = m_saveRoot.filePath(QStringLiteral("out%1").arg(m_folders++));
    return QDir().mkpath(folder) ? folder : QString();
}

// Encrypts count files named F00.JP_, F01.JP_ and so on for the first pair. The list is empty if
// the key cannot be opened or a file cannot be written, never partly filled, so a caller need only
// look at isEmpty.
QStringList TestWholeCard::firstPairFiles(const QTemporaryDir& folder, int count)
{
    const auto* keys = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    const Crypto::PrivateKey first = UiDriver::openStoredKey(*keys, kFirst, kPasswords.value(kFirst));
    QStringList files;
    // Without the key the loop does not run at all, which gives the same empty list as a failed
    // write.
    for (int i = 0; first && i < count; ++i) {
        const QString file = folder.filePath(QStringLiteral("F%1.JP_").arg(i, 2, 10, QLatin1Char('0')));
        // Each file is one byte longer than the one before: F03.JP_ holds kHeadSize + 3 bytes
        // before encryption.
        if (!TestEncryptor::encryptToFile(file, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + i, 30),
                                          TestEncryptor::forKeys({ first.get() })))
            return {};
        files << file;
    }
    return files;
}

QString TestWholeCard::shownKey()
{
    return UiDriver::property(UiDriver::item(QStringLiteral("selectPrivateKey")), "currentText").toString();
}

QString TestWholeCard::keyLine()
{
    // The line is not always there, for example when too many files were chosen; then the text is
    // empty instead of a null pointer being read.
    QQuickItem* line = UiDriver::item(QStringLiteral("keyChoiceLine"));
    return line ? line->property("text").toString() : QString();
}

// The answer must be set before the click, because the click is what makes the dialog handler
// return it. The click comes back once the window has settled, so callers compare the key box and
// its line straight afterwards.
bool TestWholeCard::choose(const QStringList& files)
{
    m_answer = files;
    return UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton")));
}

QObject* TestWholeCard::runToEndMessage(const QString& folder)
{
    // The password follows whichever pair the box shows now, so a test that wants another pair
    // must change the box before it calls this.
    if (!UiDriver::startDecryption(kPasswords.value(shownKey()), folder))
        return nullptr;
    return endMessage();
}

QObject* TestWholeCard::endMessage()
{
    // A run may take up to a minute before this gives up. The wait keeps the event loop going,
    // which the window needs to receive the run's results.
    if (!QTest::qWaitFor([] { return !UiDriver::openMessages().isEmpty(); }, 60000))
        return nullptr;
    return UiDriver::openMessages().constLast();
}

// Lays out a card, drops it as one folder and follows it through to the saved files. Five media
// files must be found and two others passed over, so both the status line and the end message have
// to say 5.
void TestWholeCard::droppedFolderOfNestedMediaDecryptsInFull()
{
    // A card as the camera leaves it, with things beside the media that are not to be decrypted.
    const QDir card(m_media.filePath(QStringLiteral("card")));
    for (const char* folder : { "DCIM/100MEDIA", "DCIM/101MEDIA/burst", "DCIM/.thumbnails", "MISC" })
        QVERIFY(card.mkpath(QString::fromLatin1(folder)));
    const Crypto::PrivateKey key = UiDriver::openStoredKey(
        *qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager"))), kFirst, kPasswords.value(kFirst));
    QVERIFY(key);
    // The camera numbers files again in a new folder: two photos named IMG_0001.
    const QStringList media = { "DCIM/100MEDIA/IMG_0001.JP_", "DCIM/100MEDIA/IMG_0002.DN_",
                                "DCIM/101MEDIA/IMG_0001.JP_", "DCIM/101MEDIA/burst/IMG_0003.JP_",
                                "DCIM/101MEDIA/IMG_0004.MO_" };
    // A QMap keeps its keys sorted, so plain.keys() can be compared directly with the list of
    // files found in the save folder.
    QMap<QString, QByteArray> plain; // by output path below the save folder
    quint32 seed = 40;
    for (const QString& file : media) {
        // The seed runs from 40 to 44 and also sets the length, from kHeadSize + 140 to kHeadSize
        // + 144 bytes. No two photos are alike, so the two named IMG_0001 cannot be swapped
        // unnoticed.
        const QByteArray bytes = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 100 + seed, seed);
        ++seed;
        QVERIFY(TestEncryptor::encryptToFile(card.filePath(file), bytes, TestEncryptor::forKeys({ key.get() })));
        // The folders below the card are kept and only the ending changes:
        // DCIM/100MEDIA/IMG_0001.JP_ is expected as DCIM/100MEDIA/IMG_0001.JPG.
        plain.insert(QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName()
                         + Media::outputExtension(QFileInfo(file).suffix()),
                     bytes);
    }
    // Has a media name but lies in a hidden folder, and is not encrypted. If the search went in
    // there, the count would be 6 and one file would fail.
    QVERIFY(TestFiles::write(card.filePath(QStringLiteral("DCIM/.thumbnails/IMG_0001.JP_")), "thumb"));
    QVERIFY(TestFiles::write(card.filePath(QStringLiteral("MISC/camera.txt")), "log"));

    // Said while nothing is chosen; lit while a drop is coming.
    QQuickItem* hint = UiDriver::item(QStringLiteral("dropHint"));
    QVERIFY(hint);
    QCOMPARE(UiDriver::item(QStringLiteral("dropHintText"), hint)->property("text").toString(),
             QStringLiteral("Drop files or folders here to decrypt them"));
    QObject* dropArea = UiDriver::object(QStringLiteral("decryptDropArea"));
    {
        // The drag lives in its own block: while it hovers the hint must be lit, and after the
        // drop both the hint and containsDrag must have gone back.
        UiDriver::FileDrag drag({ QUrl::fromLocalFile(card.path()) });
        QVERIFY(drag.enter(UiDriver::item(QStringLiteral("resultDisplay"))));
        QVERIFY(dropArea->property("containsDrag").toBool());
        QVERIFY(UiDriver::isShown(hint));
        QVERIFY(hint->property("border").value<QObject*>()->property("width").toReal() > 0);
        QVERIFY(drag.drop());
    }
    QVERIFY(!dropArea->property("containsDrag").toBool());
    QVERIFY(!UiDriver::isShown(hint));

    // In the order the command line finds them: sorted by path.
    const QStringList expectedNames = { "IMG_0001.JP_", "IMG_0002.DN_", "IMG_0001.JP_", "IMG_0004.MO_" };
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text").mid(0, 4), expectedNames);
    QCOMPARE(UiDriver::item(QStringLiteral("decryptErrorMessage"))->property("text").toString(),
             QStringLiteral("5 file(s) selected"));
    QCOMPARE(keyLine(), QStringLiteral("This key pair opens all chosen files."));

    const QString out = freshFolder();
    QObject* message = runToEndMessage(out);
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Decryption process completed."));
    QCOMPARE(message->property("detail").toString(), QStringLiteral("5 decrypted, 0 failed"));
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral("Decryption process completed.")));
    // One code for each file, five in all, and each of them success.
    QTRY_COMPARE(UiDriver::item(QStringLiteral("resultDisplayArea"))->property("decryptionMessageList").toList(),
                 QVariantList(5, int(FileDecryptor::ResultCode::success)));
    // Each photo under the folders it was found in, as the command line writes them.
    QCOMPARE(TestFiles::filesBesideReports(out), plain.keys());
    for (auto it = plain.cbegin(); it != plain.cend(); ++it)
        QCOMPARE(TestFiles::read(QDir(out).filePath(it.key())), it.value());
}

// Four files with a clear majority: the second pair opens K1 and K3, the first opens K2, and
// neither opens K4. The box must go to the pair that opens most, but the line must still count
// what that pair leaves closed.
void TestWholeCard::keyBoxMovesToThePairThatOpensMostFiles()
{
    const auto* keys = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    const Crypto::PrivateKey first = UiDriver::openStoredKey(*keys, kFirst, kPasswords.value(kFirst));
    const Crypto::PrivateKey second = UiDriver::openStoredKey(*keys, kSecond, kPasswords.value(kSecond));
    QVERIFY(first && second);
    // Two for the second pair, one for the first, one for a pair that is not stored.
    const QList<std::pair<QString, EVP_PKEY*>> recipes = { { "K1.JP_", second.get() }, { "K2.JP_", first.get() },
                                                           { "K3.JP_", second.get() }, { "K4.JP_", nullptr } };
    QStringList files;
    for (const auto& [name, recipient] : recipes) {
        files << m_media.filePath(name);
        QVERIFY(TestEncryptor::encryptToFile(files.last(), TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize, 9),
                                             TestEncryptor::forKeys({ recipient })));
    }
    // The starting point the next check depends on: unless the box showed the first pair before,
    // its showing the second would not prove that it moved.
    QCOMPARE(shownKey(), kFirst);
    QVERIFY(choose(files));
    QCOMPARE(shownKey(), kSecond);
    // K2 and K4 stay closed to the second pair, so 2 of 4.
    QCOMPARE(keyLine(), QStringLiteral("This key pair cannot open 2 of the 4 files."));

    // A pair shown by the box is a pair chosen: its password is asked for on Decrypt.
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY2(UiDriver::waitOpen(m_passwordDialog), "the pair the box moved to was used without its password");
    // Escape leaves without a password, so nothing is decrypted and the chosen files remain for
    // the checks below.
    UiDriver::pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!UiDriver::popupOpen(m_passwordDialog));

    // The line follows the pair the user shows.
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 0));
    // With the first pair only K2 opens; K1, K3 and K4 make the 3.
    QCOMPARE(keyLine(), QStringLiteral("This key pair cannot open 3 of the 4 files."));

    // Files no stored pair opens leave the box where the user put it.
    QVERIFY(choose({ files.last() }));
    // K4 alone opens with neither stored pair, so there is no better pair to move to and the first
    // one, picked by hand above, remains.
    QCOMPARE(shownKey(), kFirst);
    QCOMPARE(keyLine(), QStringLiteral("This key pair cannot open 1 of the 1 files."));
}

void TestWholeCard::windowStoodStillWhileASlowCardWasRead_data()
{
    QTest::addColumn<QString>("meanwhile"); // what the user does while the slots are read
    QTest::newRow("the user waits") << "wait";
    QTest::newRow("Decrypt pressed meanwhile: the box stays with the pair asked for") << "decrypt";
    QTest::newRow("a pair chosen meanwhile: the box stays with the user's choice") << "pick";
}

// Holds the reading of the key slots while the window is looked at and used. The timer below fires
// inside choose, notes what the window shows, acts as the user would and only then lets the
// readers answer. It needs the reading to be off the window's thread; otherwise the timer could
// not fire until the reader's deadline had passed.
void TestWholeCard::windowStoodStillWhileASlowCardWasRead()
{
    QFETCH(QString, meanwhile);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Files of the first pair with the box on the second: the answer asks for a move, so both
    // moving and staying can be seen.
    const QStringList files = firstPairFiles(folder, 3);
    QVERIFY(!files.isEmpty());
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 1));
    QCOMPARE(shownKey(), kSecond);

    // A card that answers only once the test has looked at the window (or after a while, so
    // that a reader on the window's own thread cannot hang the test).
    std::atomic_bool answer{ false };
    // A flag rather than a check inside the reader: QVERIFY returns without a value, which a
    // function with a result cannot do, and the reader is meant to run on another thread.
    std::atomic_bool readOnWindowThread{ false };
    m_decryptor->setSlotReader([&](const QString& input, const QList<QByteArray>& identifiers) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            readOnWindowThread = true;
        // Three seconds for each file, far longer than the 200 ms after which the timer looks at
        // the window, so in a normal run the deadline plays no part.
        const QDeadlineTimer deadline(3000);
        while (!answer && !deadline.hasExpired())
            QThread::msleep(5);
        // Asks for one file at a time, so the answer is the first entry; value(0) gives an empty
        // one if there is none.
        return Media::keysInSlots({ input }, identifiers).value(0);
    });
    // The order counts. The readers are let go first, then waited for, because they refer to
    // variables of this function; only then is the real reader put back. Being a guard, it also
    // runs when a check fails and returns early.
    const auto restore = qScopeGuard([&] {
        answer = true;
        QThreadPool::globalInstance()->waitForDone();
        m_decryptor->setSlotReader({});
    });
    bool looked = false;
    QString lineWhileReading;
    QString keyWhileReading;
    // Runs on the window's thread, from the event loop that turns while choose waits for the
    // window to settle.
    QTimer::singleShot(200, m_decryptor, [&] {
        looked = true;
        lineWhileReading = keyLine();
        keyWhileReading = shownKey();
        // Clicks and keys as they come, without waiting for the window to settle: it is still
        // reading.
        if (meanwhile == QLatin1String("decrypt")) {
            QQuickItem* decrypt = UiDriver::item(QStringLiteral("decryptButton"));
            QTest::mouseClick(UiDriver::window(), Qt::LeftButton, Qt::NoModifier,
                              decrypt->mapToScene(QPointF(decrypt->width() / 2, decrypt->height() / 2)).toPoint());
        } else if (meanwhile == QLatin1String("pick")) {
            // Away to the first pair and back to the second, with the arrow keys.
            UiDriver::item(QStringLiteral("selectPrivateKey"))->property("comboBox").value<QQuickItem*>()->forceActiveFocus(
                Qt::TabFocusReason);
            // Up goes from entry 1 to entry 0 and Down returns to entry 1. The box ends on the
            // same pair as before, yet it is now the user's own choice and must not be moved.
            QTest::keyClick(UiDriver::window(), Qt::Key_Up);
            QTest::keyClick(UiDriver::window(), Qt::Key_Down);
        }
        // Comes last, so the click or the keys above reach the window while the slots are still
        // being read.
        answer = true;
    });

    QVERIFY(choose(files));
    // True only if the timer fired before choose came back, which is what makes the two noted
    // texts worth comparing.
    QVERIFY(looked);
    QVERIFY(!readOnWindowThread);
    // Meanwhile the line named no pair and the box stayed; then the line shows the answer, and
    // the box moves unless a dialog was opened for the pair it showed.
    QCOMPARE(lineWhileReading, QStringLiteral("\u2026"));
    QCOMPARE(keyWhileReading, kSecond);
    if (meanwhile == QLatin1String("wait")) {
        QCOMPARE(shownKey(), kFirst);
        QCOMPARE(keyLine(), QStringLiteral("This key pair opens all chosen files."));
        return;
    }
    // The box stayed, but the line still gives the answer for the pair shown: all three files
    // belong to the first pair, so the second opens none.
    QCOMPARE(shownKey(), kSecond);
    QCOMPARE(keyLine(), QStringLiteral("This key pair cannot open 3 of the 3 files."));
    if (meanwhile == QLatin1String("decrypt")) {
        // The click made during the reading did open the dialog. It is closed here so that the
        // next row does not start under it.
        QVERIFY(UiDriver::waitOpen(m_passwordDialog));
        UiDriver::pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!UiDriver::popupOpen(m_passwordDialog));
    }
}

// One file over the limit, exactly at the limit, and none. With a limit of 1000 the rows use 1001,
// 1000 and 0 files. The last row expects the status of the single file chosen beforehand.
void TestWholeCard::chosenFolderKeepsTheFileLimit_data()
{
    QTest::addColumn<int>("count"); // media names in the chosen folder
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("decryptEnabled");

    // The limit is 9999 files on Windows, 1000 elsewhere; a folder without media changes nothing
    // and says so.
#ifdef Q_OS_WIN
    const int limit = 9999;
#else
    const int limit = 1000;
#endif
    QTest::newRow(qPrintable(QStringLiteral("%1 files").arg(limit + 1)))
        << limit + 1 << QStringLiteral("The maximum number of files\nyou can select is %1.").arg(limit) << false;
    QTest::newRow(qPrintable(QStringLiteral("%1 files").arg(limit)))
        << limit << QStringLiteral("%1 file(s) selected").arg(limit) << true;
    QTest::newRow("no media") << 0 << QStringLiteral("1 file(s) selected") << true;
}

void TestWholeCard::chosenFolderKeepsTheFileLimit()
{
    QFETCH(int, count);
    QFETCH(QString, status);
    QFETCH(bool, decryptEnabled);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Names run from IMG_0000.JP_ upwards. The content is a single letter, since the limit depends
    // on how many media names there are and not on what the files hold.
    for (int i = 0; i < count; ++i)
        QVERIFY(TestFiles::write(folder.filePath(QStringLiteral("IMG_%1.JP_").arg(i, 4, 10, QLatin1Char('0'))), "x"));
    // Must not be counted: in the row exactly at the limit, one more file would turn the result
    // into a refusal.
    QVERIFY(TestFiles::write(folder.filePath(QStringLiteral("notes.txt")), "x"));
    // A selection to start from, so the row without media can show that it is kept.
    QVERIFY(choose({ m_media.filePath(QStringLiteral("K1.JP_")) }));

    QStringList starts;
    FileDialogs::setFolderHandler([&](const QString&, const QString& start) {
        starts << start;
        return folder.path();
    });
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("chooseFolderButton"))));
    FileDialogs::setFolderHandler({});
    // One click asks for the folder once.
    QCOMPARE(starts.size(), 1);

    QCOMPARE(UiDriver::item(QStringLiteral("decryptErrorMessage"))->property("text").toString(), status);
    QCOMPARE(UiDriver::item(QStringLiteral("decryptButton"))->isEnabled(), decryptEnabled);
    if (count == 0) {
        // The message must be closed before the test ends, and behind it the earlier choice,
        // K1.JP_, must still be listed.
        QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { QStringLiteral("No encrypted files were found.") });
        QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral("No encrypted files were found.")));
        QCOMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text"), QStringList { "K1.JP_" });
    } else {
        QVERIFY(UiDriver::openMessages().isEmpty());
        // Over the limit there is nothing to count for a key.
        QCOMPARE(UiDriver::item(QStringLiteral("keyChoiceLine")) != nullptr, decryptEnabled);
    }
}

void TestWholeCard::failedRowShowsItsReason_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("mouse over the row") << false;
    QTest::newRow("keyboard focus on the row") << true;
}

// Decrypts one file that succeeds and one that fails, then asks the failed row for its reason by
// mouse or by keyboard. Both ways must give the same text.
void TestWholeCard::failedRowShowsItsReason()
{
    QFETCH(bool, byKeyboard);

    // K2 opens with the first pair, K1 was made for the second.
    QVERIFY(choose({ m_media.filePath(QStringLiteral("K2.JP_")), m_media.filePath(QStringLiteral("K1.JP_")) }));
    // Each pair opens one of the two files, so the box is set by hand: the first pair makes row 0
    // the success and row 1 the failure.
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 0));
    QObject* message = runToEndMessage(freshFolder());
    QVERIFY(message);
    QVERIFY(UiDriver::acknowledgeMessage(message->property("text").toString()));
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultIcon"), "source"),
                 QStringList({ kSuccess, kFailed }));

    const QList<QQuickItem*> rows = UiDriver::itemsByPosition(QStringLiteral("resultRow_1"));
    QCOMPARE(rows.size(), 1);
    // The mouse may rest where the last dialog's button was: away from the rows first.
    QTest::mouseMove(UiDriver::window(), QPoint(1, 1));
    const auto tipOf = [](QQuickItem* row) { return row->findChild<QObject*>(QStringLiteral("resultReasonTip")); };
    QObject* tip = tipOf(rows.first());
    QVERIFY(tip);
    // The tip has to be hidden first, or finding it visible afterwards would prove nothing.
    QTRY_VERIFY(!tip->property("visible").toBool());
    if (byKeyboard) {
        // Tab reaches the list on its first file that was not decrypted.
        QQuickItem* list = UiDriver::item(QStringLiteral("resultDisplayArea"));
        // At most twelve presses, so a list that cannot be reached by Tab fails the next check
        // instead of keeping the loop going.
        for (int i = 0; i < 12 && !list->hasActiveFocus(); ++i)
            UiDriver::pressKey(Qt::Key_Tab);
        QVERIFY(list->hasActiveFocus());
        QTRY_VERIFY(tip->property("visible").toBool());
        QVERIFY(UiDriver::isShown(rows.first()->findChild<QQuickItem*>(QStringLiteral("focusFrame"))));
        // Up goes to the success, which has nothing to explain.
        UiDriver::pressKey(Qt::Key_Up);
        QTRY_VERIFY(!tip->property("visible").toBool());
        // The success row's own tip must stay hidden as well, not only the one of the row just
        // left.
        QVERIFY(!tipOf(UiDriver::itemsByPosition(QStringLiteral("resultRow_0")).first())->property("visible").toBool());
        UiDriver::pressKey(Qt::Key_Down);
        QTRY_VERIFY(tip->property("visible").toBool());
    } else {
        // The row's own middle, turned into window coordinates, which is what the mouse event
        // expects.
        const QPointF centre = rows.first()->mapToScene(QPointF(rows.first()->width() / 2, rows.first()->height() / 2));
        QTest::mouseMove(UiDriver::window(), centre.toPoint());
        QTRY_VERIFY(tip->property("visible").toBool());
    }
    // The first line is the general reason and the second the detail for this file, naming the
    // pair that was tried.
    QCOMPARE(tip->property("text").toString(),
             QStringLiteral("This key format is not supported.\nnot encrypted for key pair 'first'"));
    // A screen reader hears the same.
    QCOMPARE(rows.first()->property("detail").toString(), QStringLiteral("not encrypted for key pair 'first'"));
    if (!byKeyboard) {
        // Moving off the row must take the tip away again; this also leaves the window without a
        // tip for the next test.
        QTest::mouseMove(UiDriver::window(), QPoint(1, 1));
        QTRY_VERIFY(!tip->property("visible").toBool());
    } else {
        // Enter tells the same in a message.
        UiDriver::pressKey(Qt::Key_Return);
        QTRY_COMPARE(UiDriver::openMessageTexts(), QStringList { QStringLiteral("This key format is not supported.") });
        QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral("This key format is not supported.")));
    }
}

// Starts 24 files with each held at the gate, cancels while some are under way, then lets those
// finish. The end message, the result codes and the save folder must agree on which files were
// decrypted, and a second run must work as usual.
void TestWholeCard::cancelInTheMiddleOfABatch()
{
    const auto* keys = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    const Crypto::PrivateKey first = UiDriver::openStoredKey(*keys, kFirst, kPasswords.value(kFirst));
    QVERIFY(first);
    // More files than the engine decrypts at once.
    constexpr int kCount = 24;
    QStringList files;
    QTemporaryDir batch;
    QVERIFY(batch.isValid());
    for (int i = 0; i < kCount; ++i) {
        files << batch.filePath(QStringLiteral("C%1.JP_").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(TestEncryptor::encryptToFile(files.last(), TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + i, 70),
                                             TestEncryptor::forKeys({ first.get() })));
    }
    // Each file waits at its start until the test lets the run go on, then is decrypted for real.
    const auto gate = gateEachFile();
    // Whatever fails here, no file waits for ever and the next test decrypts for real.
    const auto restore = qScopeGuard([&] {
        gate->go.release(kCount);
        m_decryptor->setFileProcedure({});
    });
    // A reference, not a copy, so the waits below see the count rise as workers arrive.
    std::atomic_int& entered = gate->entered;
    QVERIFY(choose(files));
    QCOMPARE(shownKey(), kFirst);
    QQuickItem* cancel = UiDriver::items(QStringLiteral("cancelButton")).value(0);
    QVERIFY(cancel && !UiDriver::isShown(cancel));
    const QString out = freshFolder();
    QVERIFY(UiDriver::startDecryption(kPasswords.value(shownKey()), out));
    // Cancelling is only in the middle of a run once a file has really been taken up.
    QVERIFY(QTest::qWaitFor([&] { return entered > 0; }));
    QVERIFY(UiDriver::isShown(cancel));
    QVERIFY(UiDriver::click(cancel));
    // One cancel is enough; the button cannot be pressed again while the files under way are
    // finished.
    QVERIFY(!cancel->isEnabled());
    // Only after the cancel: released earlier, the held files could end and make room for new
    // ones, and the batch might be complete before the click.
    gate->go.release(kCount);
    QObject* message = endMessage();
    QVERIFY(message);
    // Read after the end message, when no further file is taken up, so the number is final.
    const int started = entered;
    QVERIFY(started < kCount);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Decryption was cancelled."));
    // The two numbers add up to kCount: with 8 files under way at the cancel it says 8 decrypted,
    // 0 failed, 16 not started.
    QCOMPARE(message->property("detail").toString(),
             QStringLiteral("%1 decrypted, 0 failed, %2 not started").arg(started).arg(kCount - started));
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral("Decryption was cancelled.")));
    QVERIFY(!UiDriver::isShown(cancel));

    // One result per file; the files under way at the cancel are complete, no others were
    // written, and nothing half-written is left.
    QQuickItem* list = UiDriver::item(QStringLiteral("resultDisplayArea"));
    const QVariantList codes = list->property("decryptionMessageList").toList();
    QCOMPARE(codes.size(), kCount);
    QStringList decrypted;
    int notStarted = 0;
    // Code i belongs to file i. Going through them in order gives C00.JPG, C01.JPG and so on,
    // already sorted as the comparison with the save folder needs.
    for (int i = 0; i < kCount; ++i) {
        if (codes.at(i).toInt() == int(FileDecryptor::ResultCode::success))
            decrypted << QFileInfo(files.at(i)).completeBaseName() + QStringLiteral(".JPG");
        else if (codes.at(i).toInt() == int(FileDecryptor::ResultCode::notStarted))
            ++notStarted;
    }
    QCOMPARE(notStarted, kCount - started);
    QCOMPARE(TestFiles::filesBesideReports(out), decrypted);
    // The last file was never started (the engine starts a file only before the cancel).
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    // A list view creates rows only around the part it shows, so row 23 may not exist until the
    // view has scrolled to the end. The assignment inside the check looks it up again at each try.
    QQuickItem* last = nullptr;
    QTRY_VERIFY((last = UiDriver::item(QStringLiteral("resultRow_%1").arg(kCount - 1))));
    QCOMPARE(last->property("reason").toString(), QStringLiteral("Not started: the decryption was cancelled."));
    QCOMPARE(UiDriver::item(QStringLiteral("fileResultIcon"), last)->property("source").toString(), kFailed);
    // The button may come back a little after the message is closed, and the next run starts by
    // pressing it.
    QTRY_VERIFY(UiDriver::item(QStringLiteral("decryptButton"))->isEnabled());

    // Another run decrypts everything.
    m_decryptor->setFileProcedure({});
    // A new folder, so the files saved before the cancel are not met again as already saved and
    // all 24 count as decrypted.
    const QString again = freshFolder();
    message = runToEndMessage(again);
    QVERIFY(message);
    QCOMPARE(message->property("detail").toString(), QStringLiteral("%1 decrypted, 0 failed").arg(kCount));
    QVERIFY(UiDriver::acknowledgeMessage(message->property("text").toString()));
    QCOMPARE(TestFiles::filesBesideReports(again).size(), kCount);
}

void TestWholeCard::secondCardOfTheSameNamesReplacedTheFirst()
{
    // Two cards, each with its own photo named as the other's: dropped together, the second is
    // a conflict; decrypted again, the first is already saved.
    const Crypto::PrivateKey key = UiDriver::openStoredKey(
        *qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager"))), kFirst, kPasswords.value(kFirst));
    QVERIFY(key);
    QList<QUrl> cards;
    QList<QByteArray> photos;
    for (const QString& card : { QStringLiteral("cardA"), QStringLiteral("cardB") }) {
        // The size of the list is read before the photo is added, so it is 0 for cardA and 1 for
        // cardB: different lengths and different content, which shows later whose photo was saved.
        photos << TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 200 + photos.size(), 80 + photos.size());
        const QString dcim = m_media.filePath(card + QStringLiteral("/DCIM"));
        QVERIFY(QDir().mkpath(dcim + QStringLiteral("/100MEDIA")));
        QVERIFY(TestEncryptor::encryptToFile(dcim + QStringLiteral("/100MEDIA/IMG_0001.JP_"), photos.last(),
                                             TestEncryptor::forKeys({ key.get() })));
        cards << QUrl::fromLocalFile(dcim);
    }
    // True only if the window accepted the drag and then took the drop; a refused drag is not
    // dropped at all.
    const auto drop = [&](const QList<QUrl>& urls) {
        UiDriver::FileDrag drag(urls);
        return drag.enter(UiDriver::item(QStringLiteral("resultDisplay"))) && drag.drop();
    };
    QVERIFY(drop(cards));
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text"),
                 QStringList({ "IMG_0001.JP_", "IMG_0001.JP_" }));
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 0));
    const QString out = freshFolder();
    QObject* message = runToEndMessage(out);
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Failed to decrypt some files"));
    QCOMPARE(message->property("detail").toString(), QStringLiteral("1 decrypted, 1 failed"));
    QVERIFY(UiDriver::acknowledgeMessage(message->property("text").toString()));
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultIcon"), "source"),
                 QStringList({ kSuccess, kFailed }));
    // Paths are kept from below the dropped folder. Here that is DCIM itself, so the photo goes to
    // 100MEDIA/IMG_0001.JPG. Both cards lead to this one path, and the second photo must not turn
    // up under some other name either.
    QCOMPARE(TestFiles::filesBesideReports(out), QStringList{ "100MEDIA/IMG_0001.JPG" });
    // The content must be the first card's: the conflict was refused, not settled by overwriting.
    QCOMPARE(TestFiles::read(out + QStringLiteral("/100MEDIA/IMG_0001.JPG")), photos.first());

    // The reason names both: where the photo would have gone, and whose it is.
    QQuickItem* row = UiDriver::itemsByPosition(QStringLiteral("resultRow_1")).value(0);
    QVERIFY(row);
    QObject* tip = row->findChild<QObject*>(QStringLiteral("resultReasonTip"));
    QVERIFY(tip);
    QTest::mouseMove(UiDriver::window(), row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTRY_VERIFY(tip->property("visible").toBool());
    const QString reason = tip->property("text").toString();
    // The tip starts with the general reason, then gives the full path in the save folder, and
    // further on a path from the first card, which took that place.
    QVERIFY2(reason.startsWith(QStringLiteral("Failed to save.\nconflict: ") + out + QStringLiteral("/100MEDIA/IMG_0001.JPG"))
                 && reason.contains(cards.first().toLocalFile()),
             qPrintable(reason));
    QTest::mouseMove(UiDriver::window(), QPoint(1, 1));
    QTRY_VERIFY(!tip->property("visible").toBool());

    QVERIFY(drop({ cards.first() }));
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text"), QStringList{ "IMG_0001.JP_" });
    // The same save folder as before on purpose: the photo from the first run has to be there for
    // the file to count as already saved.
    message = runToEndMessage(out);
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Decryption process completed."));
    QCOMPARE(message->property("detail").toString(), QStringLiteral("0 decrypted, 0 failed, 1 already saved"));
    QVERIFY(UiDriver::acknowledgeMessage(message->property("text").toString()));
    // Already saved is no failure, so the row carries the success icon although nothing was
    // decrypted.
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultIcon"), "source"), QStringList{ kSuccess });
    row = UiDriver::itemsByPosition(QStringLiteral("resultRow_0")).value(0);
    QVERIFY(row);
    QCOMPARE(row->property("reason").toString(),
             QStringLiteral("Already saved: its decrypted file is in the save folder."));
    QCOMPARE(TestFiles::read(out + QStringLiteral("/100MEDIA/IMG_0001.JPG")), photos.first());
}

void TestWholeCard::endMessageCountsAndOpensTheSaveFolder()
{
    QList<QUrl> opened;
    // Takes the place of the desktop: notes the folder asked for and reports that it was opened.
    // The answer false is covered by saveFolderWithoutAFileManagerClosedSilently.
    DesktopServices::setOpenUrlHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QVERIFY(choose({ m_media.filePath(QStringLiteral("K1.JP_")), m_media.filePath(QStringLiteral("K2.JP_")),
                     m_media.filePath(QStringLiteral("K3.JP_")), m_media.filePath(QStringLiteral("K4.JP_")) }));
    // Two of the four files belong to the second pair, so the box goes there. K1 and K3 are then
    // decrypted while K2 and K4 fail.
    QCOMPARE(shownKey(), kSecond);
    const QString out = freshFolder();
    QObject* message = runToEndMessage(out);
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Failed to decrypt some files"));
    QCOMPARE(message->property("detail").toString(), QStringLiteral("2 decrypted, 2 failed"));
    QQuickItem* open = UiDriver::item(QStringLiteral("messageActionButton"), UiDriver::popupItem(message));
    QVERIFY(open);
    QCOMPARE(open->property("text").toString(), QStringLiteral("Open save folder"));
    // The folder opens on the button, not by itself when the run ends.
    QVERIFY(opened.isEmpty());
    // Becomes null if the message object is deleted after the click, so the wait below accepts
    // either a deleted message or one merely hidden.
    QPointer<QObject> shown = message;
    QVERIFY(UiDriver::click(open));
    QTRY_VERIFY(!shown || !shown->property("visible").toBool());
    QCOMPARE(opened, QList<QUrl> { QUrl::fromLocalFile(out) });
    // With the message gone the keyboard goes back to the Decrypt button. The focus item can be
    // null for a moment, so that is tested first.
    QTRY_VERIFY(UiDriver::window()->activeFocusItem()
                && UiDriver::window()->activeFocusItem()->objectName() == QLatin1String("decryptButton"));
}

void TestWholeCard::dropUnderAnOpenDialogReplacedTheFiles_data()
{
    QTest::addColumn<bool>("saveFolderDialog"); // else the password dialog

    // The run then used the pair whose password was given on files made for another.
    QTest::newRow("password dialog") << false;
    QTest::newRow("save-folder dialog") << true;
}

// Tries a drop while the password or the save-folder dialog is open and expects the list, the key
// box and the status to stay as they were. The same drop must work once the dialog is closed,
// which shows that it was the dialog that held it off.
void TestWholeCard::dropUnderAnOpenDialogReplacedTheFiles()
{
    QFETCH(bool, saveFolderDialog);

    // A card of the second pair's photos, dropped over a dialog opened for a photo of the first.
    const auto* keys = qobject_cast<KeyManager*>(UiDriver::object(QStringLiteral("keyManager")));
    const Crypto::PrivateKey second = UiDriver::openStoredKey(*keys, kSecond, kPasswords.value(kSecond));
    const Crypto::PrivateKey first = UiDriver::openStoredKey(*keys, kFirst, kPasswords.value(kFirst));
    QVERIFY(first && second);
    QTemporaryDir card;
    QVERIFY(card.isValid() && QDir(card.path()).mkpath(QStringLiteral("DCIM")));
    // Both files belong to the second pair, so a drop that got through would show twice: in the
    // list and in the key box moving.
    for (const char* name : { "DCIM/D1.JP_", "DCIM/D2.JP_" }) {
        QVERIFY(TestEncryptor::encryptToFile(card.filePath(QString::fromLatin1(name)),
                                             TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize, 5),
                                             TestEncryptor::forKeys({ second.get() })));
    }
    const QString photo = m_media.filePath(QStringLiteral("D0.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(photo, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize, 6),
                                         TestEncryptor::forKeys({ first.get() })));
    QVERIFY(choose({ photo }));
    QCOMPARE(shownKey(), kFirst);
    // Away and back: the first pair's password is asked for again.
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 1));
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), 0));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("decryptButton"))));
    QVERIFY(UiDriver::waitOpen(m_passwordDialog));
    QObject* folderDialog = nullptr;
    // The save-folder dialog opens only after the right password, so this row goes one step
    // further than the other.
    if (saveFolderDialog) {
        QQuickItem* frame = UiDriver::popupItem(m_passwordDialog);
        QVERIFY(UiDriver::typeInto(UiDriver::item(QStringLiteral("passwordField"), frame), kPasswords.value(kFirst)));
        QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("OK"), frame)));
        QTRY_VERIFY((folderDialog = UiDriver::visibleObject(QStringLiteral("saveFolderDialog"))));
    }

    // Drops even when the drag was refused, and gives true if either step was accepted. So
    // !dropCard() means that both were refused. The drop stands first in the last line because
    // after a true left side the right one would be skipped.
    const auto dropCard = [&] {
        UiDriver::FileDrag drag({ QUrl::fromLocalFile(card.path()) });
        const bool entered = drag.enter(UiDriver::item(QStringLiteral("resultDisplay")));
        return drag.drop() || entered;
    };
    QVERIFY(!dropCard());
    QCOMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text"), QStringList { "D0.JP_" });
    QCOMPARE(shownKey(), kFirst);
    QCOMPARE(UiDriver::item(QStringLiteral("decryptErrorMessage"))->property("text").toString(),
             QStringLiteral("1 file(s) selected"));

    if (saveFolderDialog) {
        // Leaves without choosing a folder, so no run starts with the password just given.
        QVERIFY(QMetaObject::invokeMethod(folderDialog, "reject"));
        QTRY_VERIFY(!UiDriver::visibleObject(QStringLiteral("saveFolderDialog")));
    } else {
        QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Cancel"), UiDriver::popupItem(m_passwordDialog))));
        QTRY_VERIFY(!UiDriver::popupOpen(m_passwordDialog));
    }
    // With the dialog closed, the drop is taken.
    QVERIFY(dropCard());
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text"),
                 QStringList({ "D1.JP_", "D2.JP_" }));
    // Only now does the box move, because the files it looks at have changed.
    QCOMPARE(shownKey(), kSecond);
}

// While the end message is open, the results it tells of must not be replaced by a drop. Both
// folders hold an F00.JP_, so it is the number of rows, one against two, that tells the batch from
// the dropped card.
void TestWholeCard::dropUnderTheEndMessageReplacedTheResults()
{
    QTemporaryDir card;
    QVERIFY(card.isValid());
    const QStringList dropped = firstPairFiles(card, 2);
    QTemporaryDir batch;
    QVERIFY(batch.isValid());
    const QStringList files = firstPairFiles(batch, 1);
    QVERIFY(dropped.size() == 2 && files.size() == 1);
    QVERIFY(choose(files));
    QObject* message = runToEndMessage(freshFolder());
    QVERIFY(message);
    const QStringList results = UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text");

    const auto dropCard = [&] {
        UiDriver::FileDrag drag({ QUrl::fromLocalFile(card.path()) });
        const bool entered = drag.enter(UiDriver::item(QStringLiteral("resultDisplay")));
        return drag.drop() || entered;
    };
    // The message still tells of these results: they stay under it.
    QVERIFY(!dropCard());
    QCOMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text"), results);
    QVERIFY(UiDriver::acknowledgeMessage(message->property("text").toString()));
    QVERIFY(dropCard());
    QTRY_COMPARE(UiDriver::propertyByPosition(QStringLiteral("fileResultName"), "text").size(), 2);
}

// Holds back the first of six files and watches the progress bar while the others are written. The
// bar has to leave zero although the first file is not done.
void TestWholeCard::barStayedAtZeroWhileLaterFilesWereWritten()
{
    if (Media::DecryptionBatch::defaultJobs() < 2)
        QSKIP("One file at a time: no later file is written while the first runs.");
    QTemporaryDir batch;
    QVERIFY(batch.isValid());
    const QStringList files = firstPairFiles(batch, 6);
    QVERIFY(!files.isEmpty());
    // The first file takes long (a large video, say); the others are written meanwhile.
    const auto slowGoes = std::make_shared<QSemaphore>();
    // Compared with the input path given to the procedure, so this one file waits and the other
    // five go straight through.
    const QString slow = files.first();
    m_decryptor->setFileProcedure([slowGoes, slow](const QString& input, const QString& output, EVP_PKEY* key,
                                                   const QByteArray& id) {
        if (input == slow)
            slowGoes->acquire();
        return Media::decryptFileTo(input, output, key, id);
    });
    // One permit is enough, since a single file waits. It lets that file go even when a check
    // above the normal release has failed.
    const auto restore = qScopeGuard([&] {
        slowGoes->release();
        m_decryptor->setFileProcedure({});
    });
    QVERIFY(choose(files));
    QCOMPARE(shownKey(), kFirst);
    const QString out = freshFolder();
    QVERIFY(UiDriver::startDecryption(kPasswords.value(kFirst), out));
    QQuickItem* bar = nullptr;
    QTRY_VERIFY((bar = UiDriver::item(QStringLiteral("progressBar"))));
    // The first file is still held here, so anything above zero comes from the later ones.
    QTRY_VERIFY(bar->property("value").toReal() > 0);
    QVERIFY(TestFiles::filesBesideReports(out).size() > 0);
    // The decryptor's own figure is still zero at this point, so the bar cannot simply be
    // repeating it.
    QCOMPARE(m_decryptor->progress(), 0.0f);

    slowGoes->release();
    QObject* message = endMessage();
    QVERIFY(message);
    QCOMPARE(message->property("detail").toString(), QStringLiteral("6 decrypted, 0 failed"));
    QVERIFY(UiDriver::acknowledgeMessage(message->property("text").toString()));
}

// Looks at the time between the click on Cancel and the end message: the window must say that it
// is finishing the files under way, and keep saying so while they take their time.
void TestWholeCard::cancelSaidNothingUntilTheEndMessage()
{
    QTemporaryDir batch;
    QVERIFY(batch.isValid());
    const QStringList files = firstPairFiles(batch, 12);
    QVERIFY(!files.isEmpty());
    // The files under way wait until the test lets them finish.
    const auto gate = gateEachFile();
    const auto restore = qScopeGuard([&] {
        gate->go.release(int(files.size()));
        m_decryptor->setFileProcedure({});
    });
    QVERIFY(choose(files));
    QVERIFY(UiDriver::startDecryption(kPasswords.value(shownKey()), freshFolder()));
    QVERIFY(QTest::qWaitFor([&] { return gate->entered > 0; }));
    // Not there before the click, so its presence afterwards is the answer to the cancel.
    QVERIFY(!UiDriver::item(QStringLiteral("cancellingText")));
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("cancelButton"))));

    // Said at once, and for as long as the files under way take.
    QQuickItem* line = UiDriver::item(QStringLiteral("cancellingText"));
    QVERIFY(line);
    QCOMPARE(line->property("text").toString(), QStringLiteral("Cancelling: the files under way are finished first"));
    // The files are still held at the gate during this wait, so the text has to last for as long
    // as they do and not just flash up.
    QTest::qWait(300);
    QVERIFY(UiDriver::isShown(line));
    gate->go.release(int(files.size()));
    QObject* message = endMessage();
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Decryption was cancelled."));
    QVERIFY(!UiDriver::isShown(line));
    QVERIFY(UiDriver::acknowledgeMessage(QStringLiteral("Decryption was cancelled.")));
}

void TestWholeCard::saveFolderWithoutAFileManagerClosedSilently()
{
    QList<QUrl> asked;
    // Answers as a desktop without a file manager: the request is noted, but nothing was opened.
    DesktopServices::setOpenUrlHandler([&](const QUrl& url) {
        asked << url;
        return false;
    });
    QTemporaryDir batch;
    QVERIFY(batch.isValid());
    const QStringList files = firstPairFiles(batch, 1);
    QVERIFY(!files.isEmpty());
    QVERIFY(choose(files));
    // A name as a user's folders have them.
    const QString out = m_saveRoot.filePath(QStringLiteral("Photos 2024 #1"));
    QVERIFY(QDir().mkpath(out));
    QObject* message = runToEndMessage(out);
    QVERIFY(message);
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("messageActionButton"), UiDriver::popupItem(message))));
    // The folder name holds spaces and a # sign. fromLocalFile takes the # as part of the path; in
    // a URL put together from plain text it would begin a fragment and cut the name short.
    QCOMPARE(asked, QList<QUrl> { QUrl::fromLocalFile(out) });

    // The path instead, to read, select and copy.
    QObject* dialog = UiDriver::object(QStringLiteral("mainWindowConfirmDialog"));
    QVERIFY(UiDriver::waitOpen(dialog));
    QQuickItem* frame = UiDriver::popupItem(dialog);
    QCOMPARE(dialog->property("titleText").toString(), QStringLiteral("Open save folder"));
    QCOMPARE(UiDriver::item(QStringLiteral("folderNotOpenedText"), frame)->property("text").toString(),
             QStringLiteral("No file manager could open the save folder. It is here:"));
    QQuickItem* path = UiDriver::item(QStringLiteral("folderPathText"), frame);
    QVERIFY(path);
    // Shown the way the platform writes paths, with backslashes on Windows, so that it can be
    // pasted elsewhere.
    QCOMPARE(path->property("text").toString(), QDir::toNativeSeparators(out));
    QVERIFY(path->property("readOnly").toBool() && path->property("selectByMouse").toBool());
    // Emptied first, so text left from before cannot pass for the copied path.
    QGuiApplication::clipboard()->clear();
    QVERIFY(UiDriver::click(UiDriver::item(QStringLiteral("copyPathButton"), frame)));
    QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(out));
    QVERIFY(UiDriver::click(UiDriver::button(QStringLiteral("Close"), frame)));
    QTRY_VERIFY(!UiDriver::popupOpen(dialog));
}

// The include below is needed because the class with Q_OBJECT is declared in this source file and
// not in a header: the code moc makes for it must be compiled where the class is known.
VAULTRIX_E2E_MAIN(TestWholeCard)

#include "tst_e2e_wholecard.moc"
