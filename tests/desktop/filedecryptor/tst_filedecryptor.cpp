/*
 * Drives FileDecryptor the way the decrypt window does: a key is opened, files and a save folder
 * are handed over, and the results, reasons, reports and written files are compared once the
 * signals have come. A batch works on pool threads while its updates reach the decryptor through
 * the event loop of its own thread, so the tests set a spy on isDecryptingChanged before a run and
 * wait for its second signal. Further tests cover passwords, dialogs, folder searches and the
 * choice of the stored pair that opens most files. Each data row gets a fresh m_dir, but the key
 * store is shared between tests.
 */
#include "crypto/pemkeys.h"
#include "filedecryptor.h"
#include "keymanager.h"
#include "keys/keystore.h"
#include "lastdirectorysaver.h"
#include "media/decryptionbatch.h"
#include "media/keychoice.h"
#include "media/mediafile.h"
#include "frame/desktopservices.h"
#include "frame/filedialogs.h"
#include "platform/platform.h"
#include "platform/terminal.h"

#include "logcapture.h"
#include "qmlobject.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testhome.h"
#include "testkeys.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QMutex>
#include <QQmlEngine>
#include <QSemaphore>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

using ResultCode = FileDecryptor::ResultCode;

namespace {
// Plain sizes are given relative to the head: kHead plus a few bytes leaves data behind it, kHead
// alone ends with it.
constexpr qint64 kHead = TestEncryptor::kHeadSize;
// The umlaut takes two bytes in UTF-8, so a password encoded in another way than at encryption
// would not open the key.
const QString kPassword = QStringLiteral("pässwort 1");

// Records every signal of a decryptor with the state it shows when the signal arrives.
class SignalLog : public QObject
{
public:
    // The log sits on the decryptor's thread, so its slots run inside the emission and see the
    // state of that moment. Signals about written progress are not recorded, which is why the
    // expected orders in the tests do not list them.
    explicit SignalLog(FileDecryptor* decryptor)
        : m_decryptor(decryptor)
    {
        // Makes one slot per signal name: calling add gives a lambda that appends that name to
        // m_names.
        const auto add = [this](const char* name) { return [this, name] { m_names << QString::fromLatin1(name); }; };
        connect(decryptor, &FileDecryptor::currentKeyNameChanged, this, add("currentKeyNameChanged"));
        connect(decryptor, &FileDecryptor::progressChanged, this, [this] {
            m_names << QStringLiteral("progressChanged");
            // Read while the signal is being delivered. Read after the run, the value would be the
            // final one for each entry.
            m_progress << m_decryptor->progress();
        });
        connect(decryptor, &FileDecryptor::isDecryptingChanged, this, [this] {
            m_names << QStringLiteral("isDecryptingChanged");
            m_threads << QThread::currentThread();
        });
        connect(decryptor, &FileDecryptor::hasDecryptionErrorChanged, this, add("hasDecryptionErrorChanged"));
        connect(decryptor, &FileDecryptor::decryptionListChanged, this, add("decryptionListChanged"));
        connect(decryptor, &FileDecryptor::decryptionErrorListChanged, this, add("decryptionErrorListChanged"));
    }
    QStringList m_names;
    QList<float> m_progress;
    QList<QThread*> m_threads;

private:
    FileDecryptor* m_decryptor;
};

// Waits until the run has ended, at most 60 seconds, and gives false when the time is up. The
// start is announced through the event loop, so right after decrypt() isDecrypting() is still
// false; the two signals in busy tell that state from the end. The spy must therefore exist before
// the run and hold no signals of an earlier one.
bool waitForRun(FileDecryptor& decryptor, QSignalSpy& busy)
{
    return QTest::qWaitFor([&] { return busy.count() >= 2 && !decryptor.isDecrypting(); }, 60000);
}

// Encrypts plain with one slot per entry of keys and gives back the path, or an empty string on
// failure. The suffix is not looked at, so tests can make sound media under names the decryptor
// refuses.
QString makeMedia(const QString& folder, const QString& name, const QByteArray& plain, const QList<EVP_PKEY*>& keys)
{
    const QString path = folder + QLatin1Char('/') + name;
    return TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys(keys, quint32(plain.size()))) ? path
                                                                                                        : QString();
}

QList<QUrl> fileUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}
} // namespace

// Qt Test runs the private slots in the order of their declaration, with init and cleanup around
// each data row. Tests that need stored pairs look first whether a pair is there and generate it
// otherwise, so they work alone as well as after one another.
class TestFileDecryptor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decryptPrivateKey();
    void damagedKeyTextIsToldFromAWrongPassword_data();
    void damagedKeyTextIsToldFromAWrongPassword();
    void wrongPasswordOrUnloadAfterGoodLoadLeavesNoKey_data();
    void wrongPasswordOrUnloadAfterGoodLoadLeavesNoKey();
    void keyThatIsNotEncryptedPkcs8NeverOpens_data();
    void keyThatIsNotEncryptedPkcs8NeverOpens();
    void passwordWithNulDoesNotOpenWithItsPrefix();
    void currentKeyNameAlwaysEmits();
    void resetProgressAtZeroStillEmits();

    void batchSignalOrder_data();
    void batchSignalOrder();
    void resultsFollowFileOrder();
    void anotherPhotoOfTheSameOutputNameWasReplaced_data();
    void anotherPhotoOfTheSameOutputNameWasReplaced();
    void singlePoolThreadStillFinishes();
    void checkSavedFilesNamesWhatChangedSinceTheRun();
    void cancelListsFilesNotStartedAndNextBatchRunsInFull();
    void progressStayedAtZeroWhileLaterFilesWereWritten();
    void reasonsFollowTheResults();
    void outputsAreOnlyThoseWrittenByTheRun();

    void selectFilesRemembersFolder();
    void rememberedFolderIsShared();
    void goneFolderFallsBackToDocuments();
    void getFileName_data();
    void getFileName();
    void findMediaSearchesFoldersLikeTheCommandLine_data();
    void findMediaSearchesFoldersLikeTheCommandLine();
    void foundNameThatIsNotUtf8StillDecrypts();
    void foundFileKeepsItsFoldersChosenFileDoesNot_data();
    void foundFileKeepsItsFoldersChosenFileDoesNot();
    void selectFolderRemembersItAndOpenFolderGoesToTheDesktop();
    void saveFolderDialogAnswersOnceItCloses_data();
    void saveFolderDialogAnswersOnceItCloses();
    void folderAbove_data();
    void folderAbove();
    void resultCountsSortEveryOutcome_data();
    void resultCountsSortEveryOutcome();
    void qmlReadsResultCountsOfTheLastBatch();

    void failingFileStillEndsRun();
    void updatesOnlyReachDecryptorThread();
    void percentNamesDecryptTheChosenFile_data();
    void percentNamesDecryptTheChosenFile();
    void qmlReadsResultCodes();
    void keyChoiceIsThePairThatOpensMostFiles_data();
    void keyChoiceIsThePairThatOpensMostFiles();
    void keyChoiceBuiltAStoreOfItsOwn_data();
    void keyChoiceBuiltAStoreOfItsOwn();
    void keyChoiceReadOnTheInterfaceThreadFroze();
    void keyChoiceForFilesNoLongerShownWasAnswered_data();
    void keyChoiceForFilesNoLongerShownWasAnswered();
    void passwordBytesWereFoundInTheProcessMemory_data();
    void passwordBytesWereFoundInTheProcessMemory();

private:
    // Media in m_dir, one per recipe of slots: a for the stored pair "alpha", b for "beta", s a
    // stranger, "-" a file too short to have slots. The store holds alpha, beta and gamma.
    QStringList keyChoiceMedia(const QStringList& recipes);

    // Owned by this object: made in init, deleted with its files in cleanup. A path below it is
    // gone when the next row starts.
    QTemporaryDir* m_dir = nullptr;
};

namespace {
// Reads key slots as a slow card does: reading a file whose name is held waits until the test
// lets go (or gives up after a while, so that a reader on the test's own thread cannot hang it).
class SlowCard
{
public:
    // Files are held by their bare name, without the folder, so a test has to give its files
    // different names.
    explicit SlowCard(const QStringList& heldNames)
        : m_held(heldNames)
    {
    }
    // The reader refers to this object from pool threads, so these must have ended before the
    // members are destroyed. In the tests the card is declared after the decryptor and goes first,
    // which also frees a held reader when a check fails halfway.
    ~SlowCard() { letGo(); }

    // The function a test gives to setSlotReader. It notes the file, waits if the file is held,
    // and then reads the real slots of that one file; value(0) yields a default result should the
    // answer be empty.
    FileDecryptor::SlotReader reader()
    {
        return [this](const QString& input, const QList<QByteArray>& identifiers) {
            const bool held = m_held.contains(QFileInfo(input).fileName());
            {
                // The lock ends with this block, before the wait below. The test calls
                // readOnInterfaceThread() while a reader is held and would otherwise be stuck
                // until the reader gives up.
                const QMutexLocker lock(&m_mutex);
                m_read << QFileInfo(input).fileName();
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    m_readOnInterfaceThread = true;
            }
            if (held) {
                // First tells holding() that a reader has arrived, then waits for letGo(). Whether
                // the permit comes or the three seconds run out, the file is read afterwards.
                m_holding.release();
                m_released.tryAcquire(1, 3000);
            }
            return Media::keysInSlots({ input }, identifiers).value(0);
        };
    }
    // Waits until a reader holds a file.
    bool holding() { return m_holding.tryAcquire(1, 10000); }
    // Lets every held reader go and waits for the readers to end.
    void letGo()
    {
        // More permits than the tests have held readers, so a reader that comes later passes too,
        // and a second call from the destructor does no harm. Once the pool is done, the list of
        // read files no longer changes; answers already posted to the test's thread still need the
        // event loop.
        m_released.release(100);
        QThreadPool::globalInstance()->waitForDone();
    }
    QStringList read() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_read;
    }
    bool readOnInterfaceThread() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_readOnInterfaceThread;
    }

private:
    const QStringList m_held;
    QSemaphore m_holding;
    QSemaphore m_released;
    // Guards m_read and m_readOnInterfaceThread, which pool threads write and the test reads.
    mutable QMutex m_mutex;
    QStringList m_read;
    bool m_readOnInterfaceThread = false;
};
} // namespace

// Gives the paths in the order of the recipes, or an empty list as soon as a step fails, which the
// callers check. The letters of a recipe are slots in order: "sb" makes a file whose first slot is
// a stranger's and whose second is beta's.
QStringList TestFileDecryptor::keyChoiceMedia(const QStringList& recipes)
{
    if (!QDir().mkpath(TestHome::documentsDir()))
        return {};
    Keys::KeyStore store;
    for (const QString& name : { QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") }) {
        // A pair left by an earlier test is used again. The value 1 from generate means success.
        if (!store.contains(name) && store.generate(name, kPassword) != 1ul)
            return {};
    }
    const Crypto::PublicKey alpha = Crypto::readPublicKey(store.publicKey("alpha").toUtf8());
    const Crypto::PublicKey beta = Crypto::readPublicKey(store.publicKey("beta").toUtf8());
    if (!alpha || !beta)
        return {};
    QStringList paths;
    for (const QString& recipe : recipes) {
        // Numbered by the paths made so far: F0.JP_, F1.JP_ and so on. Equal recipes thus get
        // files of their own, and a test can hold one of them by name.
        const QString path = m_dir->filePath(QStringLiteral("F%1.JP_").arg(paths.size()));
        if (recipe == "-") {
            if (!TestFiles::write(path, QByteArray(100, 'x')))
                return {};
        } else {
            QList<EVP_PKEY*> recipients;
            // Letters other than a and b stand for the stranger, whose key comes from the test
            // keys and not from the store.
            for (const QChar slot : recipe)
                recipients << (slot == 'a' ? alpha.get() : slot == 'b' ? beta.get() : TestKeys::key(0));
            if (makeMedia(m_dir->path(), QFileInfo(path).fileName(), TestEncryptor::pseudoRandomBytes(kHead, 3),
                          recipients).isEmpty())
                return {};
        }
        paths << path;
    }
    return paths;
}

// When the check fails, Qt Test does not run the test function, so the tests can take m_dir for
// granted.
void TestFileDecryptor::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

// Runs after a failed row as well. The handlers refer to local variables of the test that set
// them, and a reset at the end of the test would be skipped by a failed check.
void TestFileDecryptor::cleanup()
{
    FileDialogs::setOpenFilesHandler({});
    FileDialogs::setFolderHandler({});
    DesktopServices::setOpenUrlHandler({});
    delete m_dir;
    m_dir = nullptr;
}

// The code 1 means that the key was opened, and other values that it was not. A failed attempt
// also leaves one debug line, which names the source file it comes from.
void TestFileDecryptor::decryptPrivateKey()
{
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);

    // Starts after the good load, so the one line counted below belongs to the failed attempt.
    LogCapture log;
    const unsigned long code = decryptor.decryptPrivateKey(QStringLiteral("not a key"), kPassword);
    QVERIFY(code != 1);
    const QStringList lines = log.texts(QtDebugMsg);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("Can't decrypt private key:  ")), qPrintable(lines.first()));
    QVERIFY(lines.first().contains(QLatin1String("filedecryptor.cpp ")));
}

// The damaged column tells which of two messages the window has to show. Three rows have a text
// that is no key any more, together with the right password; the last has a sound key and a wrong
// password.
void TestFileDecryptor::damagedKeyTextIsToldFromAWrongPassword_data()
{
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("damaged");

    const QString pem = TestKeys::encryptedPrivatePem(0, kPassword);
    // The store holds the key text in Base64; one letter lost there shifts every byte after it.
    QByteArray base64 = pem.toUtf8().toBase64();
    // Four letters carry three bytes, so the 40 letters before the gap still give their 30 bytes,
    // and what follows is put together from shifted bits.
    base64.remove(40, 1);
    QTest::newRow("Base64 of the store damaged") << QString::fromLatin1(QByteArray::fromBase64(base64)) << kPassword << true;
    QTest::newRow("cut short") << pem.left(pem.size() / 2) << kPassword << true;
    QTest::newRow("empty") << QString() << kPassword << true;
    QTest::newRow("sound key, wrong password") << pem << QStringLiteral("wrongPassw0rd") << false;
}

void TestFileDecryptor::damagedKeyTextIsToldFromAWrongPassword()
{
    QFETCH(QString, storedKey);
    QFETCH(QString, password);
    QFETCH(bool, damaged);

    // As the decrypt window asks, in script: it says "Password is incorrect." for any other code.
    FileDecryptor decryptor;
    // The decryptor lives on the stack. An object without a parent that is handed to newQObject
    // would otherwise belong to the script engine, which could delete it.
    QJSEngine::setObjectOwnership(&decryptor, QJSEngine::CppOwnership);
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("fileDecryptor"), engine.newQObject(&decryptor));
    engine.globalObject().setProperty(QStringLiteral("storedKey"), storedKey);
    engine.globalObject().setProperty(QStringLiteral("password"), password);
    // keyDamagedInStore is read as a property of the object, so the value has to be visible to
    // scripts and not just to C++. The order of the tests is that of the window: opened, then
    // damaged, and the rest counts as a wrong password.
    const QJSValue told = engine.evaluate(QStringLiteral(
        "var result = fileDecryptor.decryptPrivateKey(storedKey, password);"
        "result == 1 ? 'opened' : result == fileDecryptor.keyDamagedInStore ? 'damaged' : 'wrong password'"));
    QCOMPARE(told.toString(), damaged ? QStringLiteral("damaged") : QStringLiteral("wrong password"));
}

// Texts that OpenSSL's general PEM reader could turn into a key, although they are not in the
// encrypted PKCS#8 form the decryptor accepts. The traditional one even comes with its own
// password, so the form alone must be the ground for refusing it.
void TestFileDecryptor::keyThatIsNotEncryptedPkcs8NeverOpens_data()
{
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QString>("password");

    using Form = TestKeys::PrivateForm;
    const QString plainPkcs8 = QString::fromLatin1(TestKeys::privatePem(TestKeys::key(1), Form::PlainPkcs8));
    const QString plainPkcs1 = QString::fromLatin1(TestKeys::privatePem(TestKeys::key(1), Form::PlainPkcs1));
    const QString traditional
        = QString::fromLatin1(TestKeys::privatePem(TestKeys::key(1), Form::EncryptedTraditional, kPassword.toUtf8()));
    QTest::newRow("unencrypted PKCS#8, any password") << plainPkcs8 << QStringLiteral("anything at all");
    QTest::newRow("unencrypted PKCS#8, empty password") << plainPkcs8 << QString();
    QTest::newRow("unencrypted PKCS#1") << plainPkcs1 << kPassword;
    QTest::newRow("PEM-encrypted traditional key, its own password") << traditional << kPassword;
    // Two blocks in one text. Taking the first private key found would open key 1, which needs no
    // password, while the encrypted block belongs to key 0.
    QTest::newRow("unencrypted block before an encrypted one of another key")
        << plainPkcs8 + TestKeys::encryptedPrivatePem(0, kPassword) << QStringLiteral("anything at all");
}

void TestFileDecryptor::keyThatIsNotEncryptedPkcs8NeverOpens()
{
    QFETCH(QString, storedKey);
    QFETCH(QString, password);

    // Makes sure that the row holds private key text at all, as a refusal of something else would
    // show nothing.
    QVERIFY(storedKey.contains(QLatin1String("PRIVATE KEY-----")));
    FileDecryptor decryptor;
    QVERIFY(decryptor.decryptPrivateKey(storedKey, password) != 1);
}

// Handed on as a C string, the long password would end at its NUL and become "abcdefgh", which
// opens the key. The length has to travel with the bytes; the last line shows that the short
// password itself is right.
void TestFileDecryptor::passwordWithNulDoesNotOpenWithItsPrefix()
{
    const QString password = QStringLiteral("abcdefgh");
    const QString stored = TestKeys::encryptedPrivatePem(2, password);
    FileDecryptor decryptor;
    QVERIFY(decryptor.decryptPrivateKey(stored, password + QChar(0) + QStringLiteral("anything")) != 1);
    QCOMPARE(decryptor.decryptPrivateKey(stored, password), 1ul);
}

void TestFileDecryptor::wrongPasswordOrUnloadAfterGoodLoadLeavesNoKey_data()
{
    QTest::addColumn<bool>("unload");
    QTest::newRow("wrong password") << false;
    // What the window does when the loaded key's pair is deleted.
    QTest::newRow("unloaded") << true;
}

// After a good load the key has to be dropped both by a failed load and by unloadKey. The files
// are encrypted for key 0, the one loaded first, so a key left behind would show at once: they
// would be decrypted instead of ending in KeyError.
void TestFileDecryptor::wrongPasswordOrUnloadAfterGoodLoadLeavesNoKey()
{
    QFETCH(bool, unload);
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 100, 1);
    const QString good = makeMedia(m_dir->path(), QStringLiteral("IMG_0001.JP_"), plain, { TestKeys::key(0) });
    const QString video = makeMedia(m_dir->path(), QStringLiteral("MOV_0001.MO_"), plain, { TestKeys::key(0) });
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    if (unload)
        decryptor.unloadKey();
    else
        QVERIFY(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), QStringLiteral("wrong")) != 1);

    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(fileUrls({ good, video }), QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>({ ResultCode::KeyError, ResultCode::KeyError }));
    QVERIFY(decryptor.hasDecryptionError());
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("IMG_0001.JPG"))));
}

// Setting the name it already has is announced as well: two calls with "camera" give two signals.
// A setter that returns early on an equal value would fail here.
void TestFileDecryptor::currentKeyNameAlwaysEmits()
{
    FileDecryptor decryptor;
    QSignalSpy spy(&decryptor, &FileDecryptor::currentKeyNameChanged);
    decryptor.setCurrentKeyName(QStringLiteral("camera"));
    decryptor.setCurrentKeyName(QStringLiteral("camera"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(decryptor.currentKeyName(), QStringLiteral("camera"));
}

// The value is 0 before and after, and the signal still comes once, so a reset reaches its
// listeners whatever the progress was.
void TestFileDecryptor::resetProgressAtZeroStillEmits()
{
    FileDecryptor decryptor;
    QSignalSpy spy(&decryptor, &FileDecryptor::progressChanged);
    QCOMPARE(decryptor.progress(), 0.0f);
    decryptor.resetProgress();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(decryptor.progress(), 0.0f);
}

// The expected column is the full sequence of signals of one run, the progress column the values
// shown at its progress signals. Both are compared exactly, so an additional or a missing signal
// fails the row.
void TestFileDecryptor::batchSignalOrder_data()
{
    QTest::addColumn<QStringList>("names"); // file names in the batch
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<float>>("progress");
    QTest::addColumn<QList<ResultCode>>("codes");

    const QString busy = QStringLiteral("isDecryptingChanged");
    const QString progress = QStringLiteral("progressChanged");
    const QString listed = QStringLiteral("decryptionListChanged");
    const QString failed = QStringLiteral("hasDecryptionErrorChanged");
    // Progress is the share of the files before the one that is starting: 0/4 for OK1, 2/4 for
    // OTHER, 3/4 for OK2, and 1.0 at the end. lower.jp_ is refused by its suffix without a
    // progress signal, so 0.25 does not occur. A failed file adds the error signal after its list
    // signal.
    QTest::newRow("mixed") << QStringList{ "OK1.JP_", "lower.jp_", "OTHER.DN_", "OK2.MO_" }
                           << QStringList{ busy,     progress, listed,   listed, failed, progress,
                                           listed,   failed,   progress, listed, progress, busy }
                           << QList<float>{ 0.0f, 0.5f, 0.75f, 1.0f }
                           << QList<ResultCode>{ ResultCode::success, ResultCode::fileFormatError,
                                                 ResultCode::KeyError, ResultCode::success };
    // With no file there is nothing to list, yet the run still announces its start, a progress of
    // 1.0 and its end, so a window waiting for the end is not left hanging.
    QTest::newRow("empty batch") << QStringList{} << QStringList{ busy, progress, busy } << QList<float>{ 1.0f }
                                 << QList<ResultCode>{};
    // The error signal comes once per failed file, also when the flag is set already. Neither file
    // starts a decryption, so the final progress is the one value seen.
    QTest::newRow("no supported suffix") << QStringList{ "a.jpg", "b.JP" }
                                         << QStringList{ busy, listed, failed, listed, failed, progress, busy }
                                         << QList<float>{ 1.0f }
                                         << QList<ResultCode>{ ResultCode::fileFormatError,
                                                               ResultCode::fileFormatError };
}

void TestFileDecryptor::batchSignalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QFETCH(QList<float>, progress);
    QFETCH(QList<ResultCode>, codes);
    QStringList paths;
    for (const QString& name : names) {
        // Names beginning with OTHER get key 1, which the loaded key 0 does not open. The files
        // with refused suffixes are encrypted for key 0, so their suffix decides and not their
        // content.
        EVP_PKEY* key = TestKeys::key(name.startsWith(QLatin1String("OTHER")) ? 1 : 0);
        paths << makeMedia(m_dir->path(), name, TestEncryptor::pseudoRandomBytes(kHead + 7, 2), { key });
    }
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    // Connected once the key is loaded, so the log holds the signals of the run alone.
    SignalLog log(&decryptor);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(log.m_names, expected);
    QCOMPARE(log.m_progress, progress);
    QCOMPARE(decryptor.decryptionMessages(), codes);
    QCOMPARE(decryptor.decryptionFiles(), names);
    // The flag is expected as soon as one file did not succeed. For the empty batch this compares
    // 0 with 0 and gives no error.
    QCOMPARE(decryptor.hasDecryptionError(), codes.count(ResultCode::success) != codes.size());
    QCOMPARE(decryptor.progress(), 1.0f);
}

// The desktop run leaves the command line's report, and "Check saved files" reads it back.
void TestFileDecryptor::checkSavedFilesNamesWhatChangedSinceTheRun()
{
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // A and B are encrypted for the loaded key. W is for key 1 and fails, so the report has an
    // entry without a saved file behind it.
    const QStringList paths = {
        makeMedia(m_dir->path(), QStringLiteral("A.JP_"), TestEncryptor::pseudoRandomBytes(kHead + 21, 5), { TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("B.DN_"), TestEncryptor::pseudoRandomBytes(kHead + 22, 6), { TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("W.JP_"), TestEncryptor::pseudoRandomBytes(kHead + 23, 7), { TestKeys::key(1) }),
    };
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    decryptor.setCurrentKeyName(QStringLiteral("alpha"));
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(out));
    QVERIFY(waitForRun(decryptor, busy));
    QVERIFY(!decryptor.runReportFailed());
    // The report lies in the save folder itself, beside the decrypted files.
    QCOMPARE(QFileInfo(decryptor.runReport()).path(), out);
    const QJsonObject report = QJsonDocument::fromJson(TestFiles::read(decryptor.runReport())).object();
    QCOMPARE(report.value(QStringLiteral("program")).toString(), QStringLiteral("Vaultrix"));
    QCOMPARE(report.value(QStringLiteral("keys")).toArray().first()[QStringLiteral("name")].toString(), QStringLiteral("alpha"));
    const QJsonArray files = report.value(QStringLiteral("files")).toArray();
    // The failed file is listed as well: three entries for two saved files.
    QCOMPARE(files.size(), 3);
    // The hash in the report is that of the decrypted file as it lies on the disk, not of the
    // encrypted input. This is what makes a later check of the saved files possible.
    QCOMPARE(files.at(0)[QStringLiteral("sha256")].toString().toLatin1(),
             TestEncryptor::fileSha256(out + QStringLiteral("/A.JPG")).toHex());
    QCOMPARE(files.at(2)[QStringLiteral("outcome")].toString(), QStringLiteral("failed"));

    QSignalSpy checked(&decryptor, &FileDecryptor::savedFilesChecked);
    decryptor.checkSavedFiles();
    QVERIFY(checked.wait(30000));
    // The signal carries the number of files checked, the number of those that are changed or
    // gone, and their names. W was not saved, so two files are checked and not three.
    QCOMPARE(checked.takeFirst(), (QVariantList{ 2, 0, QStringList() }));

    QVERIFY(QFile::remove(out + QStringLiteral("/A.JPG")));
    QByteArray changed = TestFiles::read(out + QStringLiteral("/B.DNG"));
    // Flips one bit behind the head. The size stays and so does the head, so a check has to read
    // the whole content to notice the change.
    changed[kHead + 3] = char(changed.at(kHead + 3) ^ 0x20);
    QVERIFY(TestFiles::write(out + QStringLiteral("/B.DNG"), changed));
    decryptor.checkSavedFiles();
    QVERIFY(checked.wait(30000));
    // A missing file and a changed one count alike, and both are named in the order of the report.
    QCOMPARE(checked.takeFirst(), (QVariantList{ 2, 2, QStringList{ QStringLiteral("A.JPG"), QStringLiteral("B.DNG") } }));
}

void TestFileDecryptor::resultsFollowFileOrder()
{
    const QByteArray first = TestEncryptor::pseudoRandomBytes(kHead + 11, 3);
    const QByteArray third = TestEncryptor::pseudoRandomBytes(kHead + 12, 4);
    // P1 carries the loaded key in its second slot and P3 in its third, behind two null entries,
    // so a search that looks at the first slot alone would fail. P2 lacks the key and has to fail
    // between two good files without moving their results.
    const QStringList paths = {
        makeMedia(m_dir->path(), QStringLiteral("P1.JP_"), first, { TestKeys::key(1), TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("P2.JP_"), first, { TestKeys::key(1) }),
        makeMedia(m_dir->path(), QStringLiteral("P3.DN_"), third, { nullptr, nullptr, TestKeys::key(0) }),
    };
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    LogCapture log;
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(waitForRun(decryptor, busy));
    // One line for the one failure, although its key was tried ahead of time too.
    QCOMPARE(log.texts().size(), 1);
    QVERIFY(log.texts().first().startsWith(QStringLiteral("このキーでは復号化できません: ")));
    QCOMPARE(decryptor.decryptionFiles(), QStringList({ "P1.JP_", "P2.JP_", "P3.DN_" }));
    QCOMPARE(decryptor.decryptionMessages(),
             QList<ResultCode>({ ResultCode::success, ResultCode::KeyError, ResultCode::success }));
    QVERIFY(decryptor.hasDecryptionError());
    // The contents differ between P1 and P3 in size and bytes, so results mixed up between files
    // would not compare equal.
    QCOMPARE(TestFiles::read(m_dir->filePath(QStringLiteral("P1.JPG"))), first);
    QCOMPARE(TestFiles::read(m_dir->filePath(QStringLiteral("P3.DNG"))), third);

    // The next run starts with empty results and a clear error flag.
    decryptor.decrypt(QList<QUrl>(), QUrl::fromLocalFile(m_dir->path()));
    // No event has been handled since decrypt() was called, so the old results are cleared inside
    // the call and not with the first update of the new run.
    QVERIFY(decryptor.decryptionFiles().isEmpty());
    QVERIFY(!decryptor.hasDecryptionError());
    // Clearing after decrypt() is still in time: the signals of the new run wait for the event
    // loop, which runs again inside waitForRun.
    busy.clear();
    QVERIFY(waitForRun(decryptor, busy));
}

void TestFileDecryptor::anotherPhotoOfTheSameOutputNameWasReplaced_data()
{
    QTest::addColumn<QString>("how");              // how the two photos meet
    QTest::addColumn<QList<ResultCode>>("codes");  // of the last run
    QTest::addColumn<QString>("reason");           // in that of its last file, with %1 the save folder
    QTest::addColumn<QString>("output");           // below the save folder
    QTest::addColumn<int>("kept");                 // whose photo the output holds: 0 first, 1 second

    const QList<ResultCode> conflict{ ResultCode::success, ResultCode::FileSaveError };
    // A file found in a dropped folder keeps its path below that folder. Both cards give
    // 100MEDIA/IMG.JPG, the first file in the list gets it and the second is refused.
    QTest::newRow("two dropped card folders with the same relative paths")
        << "dropped" << conflict << "conflict: %1/100MEDIA/IMG.JPG is also the output of " << "100MEDIA/IMG.JPG" << 0;
    // The output name ends at the first dot of the input's name, so IMG.JP_ and IMG.x.JP_ both
    // become IMG.JPG.
    QTest::newRow("two files chosen one by one with the same output name")
        << "chosen" << conflict << "conflict: %1/IMG.JPG is also the output of " << "IMG.JPG" << 0;
    // One file runs here, and the output name is held by the second photo. It must be left as it
    // is, hence kept is 1.
    QTest::newRow("another photo already in the save folder")
        << "existing" << QList<ResultCode>{ ResultCode::FileSaveError } << "not written: %1/IMG.JPG"
        << "IMG.JPG" << 1;
    // The same file is run twice. The second time its output counts as saved already, which is no
    // error.
    QTest::newRow("this photo's output of an earlier run")
        << "again" << QList<ResultCode>{ ResultCode::alreadySaved } << "%1/IMG.JPG exists already" << "IMG.JPG" << 0;
}

void TestFileDecryptor::anotherPhotoOfTheSameOutputNameWasReplaced()
{
    QFETCH(QString, how);
    QFETCH(QList<ResultCode>, codes);
    QFETCH(QString, reason);
    QFETCH(QString, output);
    QFETCH(int, kept);

    const QDir dir(m_dir->path());
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(dir.mkpath(QStringLiteral("out")));
    const QList<QByteArray> plains{ TestEncryptor::pseudoRandomBytes(kHead + 20, 5),
                                    TestEncryptor::pseudoRandomBytes(kHead + 30, 6) };
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    // The spy is cleared first, because the "again" row runs twice and the signals of its first
    // run would otherwise be counted for the second.
    const auto run = [&](const QStringList& files) {
        busy.clear();
        decryptor.decrypt(files, QUrl::fromLocalFile(out));
        return waitForRun(decryptor, busy);
    };

    QStringList files;
    if (how == QLatin1String("dropped")) {
        for (const char* card : { "cardA/DCIM/100MEDIA", "cardB/DCIM/100MEDIA" }) {
            QVERIFY(dir.mkpath(QString::fromLatin1(card)));
            // The number of folders gathered so far picks the photo: 0 for cardA, 1 for cardB. It
            // has to be read before the folder is appended below.
            QVERIFY(!makeMedia(dir.filePath(QString::fromLatin1(card)), QStringLiteral("IMG.JP_"),
                               plains.at(files.size()), { TestKeys::key(0) }).isEmpty());
            // Takes the first two parts of the path: cardA/DCIM/100MEDIA gives cardA/DCIM, the
            // folder that is dropped.
            files << dir.filePath(QString::fromLatin1(card).section(QLatin1Char('/'), 0, 1));
        }
        // The paths have to come from findMedia and not be put together here, since a file found
        // by the search is saved with its folders while a chosen one is not.
        files = decryptor.findMedia(files);
        QCOMPARE(files.size(), 2);
    } else {
        QVERIFY(dir.mkpath(QStringLiteral("a")) && dir.mkpath(QStringLiteral("b")));
        files << makeMedia(dir.filePath("a"), QStringLiteral("IMG.JP_"), plains.at(0), { TestKeys::key(0) });
        if (how == QLatin1String("chosen"))
            files << makeMedia(dir.filePath("b"), QStringLiteral("IMG.x.JP_"), plains.at(1), { TestKeys::key(0) });
        if (how == QLatin1String("existing"))
            QVERIFY(TestFiles::write(QDir(out).filePath(output), plains.at(1)));
        if (how == QLatin1String("again")) {
            QVERIFY(run(files));
            QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>{ ResultCode::success });
        }
    }
    const QString existing = QDir(out).filePath(output);
    // Invalid while there is no output yet. The comparison at the end is made when a file was
    // there before the last run, and then its time must not have moved.
    const QDateTime before = QFileInfo(existing).lastModified();
    QVERIFY(run(files));
    QCOMPARE(decryptor.decryptionMessages(), codes);
    // The expected text is searched for as a part, because a conflict goes on with the path of the
    // other input.
    QVERIFY2(decryptor.decryptionReasons().constLast().contains(reason.arg(out)),
             qPrintable(decryptor.decryptionReasons().constLast()));
    QCOMPARE(decryptor.hasDecryptionError(), codes.contains(ResultCode::FileSaveError));
    QCOMPARE(TestFiles::read(existing), plains.at(kept));
    if (before.isValid())
        QCOMPARE(QFileInfo(existing).lastModified(), before);
    // Besides the run reports each run leaves.
    QCOMPARE(TestFiles::entriesBesideReports(QFileInfo(existing).path()), QStringList{ QFileInfo(existing).fileName() });
}

void TestFileDecryptor::singlePoolThreadStillFinishes()
{
    // The next file's key is unwrapped on the pool too; with one thread the run must not wait on it.
    QStringList paths;
    QList<QByteArray> plains;
    // Sizes and seeds differ from file to file, so outputs that changed places would be noticed
    // below.
    for (int i = 0; i < 3; ++i) {
        plains << TestEncryptor::pseudoRandomBytes(kHead + 10 + i, quint32(90 + i));
        paths << makeMedia(m_dir->path(), QStringLiteral("S%1.JP_").arg(i), plains.last(), { TestKeys::key(0) });
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // The pool belongs to the whole process, hence the old limit is kept and put back.
    pool->setMaxThreadCount(1);
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(m_dir->path()));
    // The outcome is stored and checked after the limit is back, since a failed QVERIFY returns at
    // once and would leave one thread for the tests that follow.
    const bool finished = waitForRun(decryptor, busy);
    pool->setMaxThreadCount(threads);
    QVERIFY(finished);
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>(3, ResultCode::success));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(TestFiles::read(m_dir->filePath(QStringLiteral("S%1.JPG").arg(i))), plains.at(i));
}

void TestFileDecryptor::cancelListsFilesNotStartedAndNextBatchRunsInFull()
{
    // More files than the engine runs at once, so some are never started.
    constexpr int kCount = 20;
    QStringList paths;
    // C00.JP_ to C19.JP_. The files are not created; the procedure set below takes the place of
    // reading them.
    for (int i = 0; i < kCount; ++i)
        paths << m_dir->filePath(QStringLiteral("C%1.JP_").arg(i, 2, 10, QLatin1Char('0')));
    FileDecryptor decryptor;
    // Atomic because the procedure runs on several pool threads at once. entered counts the files
    // that were started, and hold decides whether they wait inside for a permit.
    std::atomic_int entered{ 0 };
    std::atomic_bool hold{ true };
    QSemaphore go;
    decryptor.setFileProcedure([&](const QString&, const QString&, EVP_PKEY*, const QByteArray&) {
        ++entered;
        if (hold)
            go.acquire();
        return Media::ResultCode::success;
    });
    SignalLog log(&decryptor);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(paths, QUrl::fromLocalFile(m_dir->path()));
    // Waits until a file is under way, so the cancel meets a run that has begun and there are
    // results of both kinds to compare.
    QVERIFY(QTest::qWaitFor([&] { return entered > 0; }));
    decryptor.cancel();
    // One permit for each file of the batch, as many as could have entered. Those left over do not
    // matter.
    go.release(kCount);
    QVERIFY(waitForRun(decryptor, busy));

    // One result per file in list order; those under way when the cancel came finished.
    const QList<ResultCode> codes = decryptor.decryptionMessages();
    QCOMPARE(decryptor.decryptionFiles().size(), kCount);
    // How many files are started before the cancel depends on the machine, so the numbers are set
    // against entered: with 4 started there must be 4 successes and 16 files not started.
    QCOMPARE(int(codes.count(ResultCode::success)), entered.load());
    QCOMPARE(int(codes.count(ResultCode::notStarted)), kCount - entered.load());
    QVERIFY(entered < kCount);
    QVERIFY(decryptor.hasDecryptionError());
    // Builds the signals from the results. The suffix of these files is supported, so each gives a
    // progress and a list signal whether it was started or not, and a file not started adds the
    // error signal because it counts as not successful.
    QStringList expected{ QStringLiteral("isDecryptingChanged") };
    for (int i = 0; i < kCount; ++i) {
        QCOMPARE(decryptor.decryptionReasons().at(i),
                 codes.at(i) == ResultCode::notStarted ? QStringLiteral("not started") : QString());
        expected << QStringLiteral("progressChanged") << QStringLiteral("decryptionListChanged");
        if (codes.at(i) != ResultCode::success)
            expected << QStringLiteral("hasDecryptionErrorChanged");
    }
    expected << QStringLiteral("progressChanged") << QStringLiteral("isDecryptingChanged");
    QCOMPARE(log.m_names, expected);
    QCOMPARE(log.m_progress.constLast(), 1.0f);

    // The next batch has a stop flag of its own.
    hold = false;
    // The two signals of the cancelled run are still in the spy and would make the next wait end
    // too early.
    busy.clear();
    decryptor.decrypt(paths.mid(0, 3), QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>(3, ResultCode::success));
}

void TestFileDecryptor::progressStayedAtZeroWhileLaterFilesWereWritten()
{
    // With one job the first file would block the others, and the progress waited for below could
    // not come.
    if (Media::DecryptionBatch::defaultJobs() < 2)
        QSKIP("One file at a time: no later file is written while the first runs.");
    // The first file takes long (a large video, say); files after it are done meanwhile.
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << m_dir->filePath(QStringLiteral("W%1.JP_").arg(i));
    const QString slow = paths.first();
    QSemaphore slowGoes;
    FileDecryptor decryptor;
    // W0 waits for the semaphore, the others succeed at once. The input is compared as a full
    // path, the same text that was put into the list.
    decryptor.setFileProcedure([&slowGoes, slow](const QString& input, const QString&, EVP_PKEY*, const QByteArray&) {
        if (input == slow)
            slowGoes.acquire();
        return Media::ResultCode::success;
    });
    // Runs on every way out, so a failed check does not leave W0 waiting on a pool thread.
    // Declared after the decryptor and the semaphore, it acts before either is destroyed.
    const auto release = qScopeGuard([&] { slowGoes.release(); });
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(paths, QUrl::fromLocalFile(m_dir->path()));
    // One finished file out of four is enough for 0.25. The value of 1.0 stays out of reach as
    // long as W0 is held, which the next line checks.
    QTRY_VERIFY(decryptor.writtenProgress() >= 0.25f);
    QVERIFY(decryptor.writtenProgress() < 1.0f);
    // The outcomes still wait for the first file, in list order.
    QCOMPARE(decryptor.progress(), 0.0f);
    QVERIFY(decryptor.decryptionFiles().isEmpty());

    slowGoes.release();
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(decryptor.progress(), 1.0f);
    QCOMPARE(decryptor.writtenProgress(), 1.0f);
    QSignalSpy written(&decryptor, &FileDecryptor::writtenProgressChanged);
    // Takes back both kinds of progress. The spy is made just before, so its one signal is that of
    // the reset.
    decryptor.resetProgress();
    QCOMPARE(decryptor.writtenProgress(), 0.0f);
    QCOMPARE(written.count(), 1);
}

void TestFileDecryptor::reasonsFollowTheResults()
{
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 9, 12);
    const QStringList paths = {
        makeMedia(m_dir->path(), QStringLiteral("R1.JP_"), plain, { TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("R2.DN_"), plain, { TestKeys::key(1) }),
        makeMedia(m_dir->path(), QStringLiteral("R3.txt"), plain, { TestKeys::key(0) }),
    };
    // The codes say what kind of failure it was, the reasons say it in words. Both lists have one
    // entry per file in the same order, so the view can read them by one index.
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    // The window's name for the loaded pair words the reasons.
    decryptor.setCurrentKeyName(QStringLiteral("survey"));
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(decryptor.decryptionMessages(),
             QList<ResultCode>({ ResultCode::success, ResultCode::KeyError, ResultCode::fileFormatError }));
    // The decrypted file has an empty reason and not a text of success. The second one names the
    // pair by the name set above, the third quotes the suffix as it was written.
    QCOMPARE(decryptor.decryptionReasons(),
             QStringList({ QString(), QStringLiteral("not encrypted for key pair 'survey'"),
                           QStringLiteral("unsupported suffix 'txt'") }));
}

// What the result rows picture: a file the run wrote, never where a failed file would have gone
// nor the copy an earlier run saved.
void TestFileDecryptor::outputsAreOnlyThoseWrittenByTheRun()
{
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 9, 13);
    const QStringList paths = {
        makeMedia(m_dir->path(), QStringLiteral("O1.JP_"), plain, { TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("O2.DN_"), plain, { TestKeys::key(1) }),
    };
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(out));
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>({ ResultCode::success, ResultCode::KeyError }));
    // One entry per file, empty where the run wrote nothing. The failed file must not show its
    // would-be path, as a file of an earlier run could lie there.
    QCOMPARE(decryptor.decryptionOutputs(), QStringList({ out + QStringLiteral("/O1.JPG"), QString() }));
    QCOMPARE(TestFiles::read(out + QStringLiteral("/O1.JPG")), plain);

    busy.clear();
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(out));
    QVERIFY(waitForRun(decryptor, busy));
    // Nothing is written the second time. O1.JPG lies in the folder from the first run, yet its
    // entry below is empty because this run did not make it.
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>({ ResultCode::alreadySaved, ResultCode::KeyError }));
    QCOMPARE(decryptor.decryptionOutputs(), QStringList({ QString(), QString() }));
}

void TestFileDecryptor::selectFilesRemembersFolder()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("media/day 1")));
    const QString folder = m_dir->filePath(QStringLiteral("media/day 1"));
    QStringList captions;
    QStringList starts;
    QStringList filters;
    // The two files lie in different folders. The folder of the first one is remembered, media/day
    // 1, and not that of the last.
    QStringList answer = { folder + QStringLiteral("/B.JP_"), m_dir->filePath(QStringLiteral("A.MO_")) };
    FileDialogs::setOpenFilesHandler([&](const QString& caption, const QString& dir, const QString& filter) {
        captions << caption;
        starts << dir;
        filters << filter;
        return answer;
    });
    FileDecryptor decryptor;
    // The paths come back as the dialog gave them, in its order and not sorted: B.JP_ stays before
    // A.MO_.
    QCOMPARE(decryptor.selectFiles(), answer);
    answer.clear(); // cancelled: the remembered folder stays
    QCOMPARE(decryptor.selectFiles(), QStringList());
    QCOMPARE(decryptor.selectFiles(), QStringList());
    QCOMPARE(captions, QStringList(3, QStringLiteral("Select Files")));
    QCOMPARE(filters, QStringList(3, QStringLiteral("Encrypted file (*.JP_ *.DN_ *.MO_)")));
    // The first dialog opens in Documents: a folder remembered by an earlier test lay in that
    // test's own folder, which is gone. The second opens in the folder of the first answer, and
    // the third shows that the cancel in between did not change it.
    QCOMPARE(starts, QStringList({ Platform::documentsPath(), folder, folder }));
}

// Follows the folder through three objects: one saver stores it, the decryptor opens its dialog
// there and stores the folder of the answer, and a new saver reads that. The value must therefore
// live in the settings and not in an object.
void TestFileDecryptor::rememberedFolderIsShared()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub")));
    LastDirectorySaver exporter;
    exporter.saveLastDirectory(m_dir->path());
    QString start;
    FileDialogs::setOpenFilesHandler([&](const QString&, const QString& dir, const QString&) {
        start = dir;
        // The file itself does not exist, but its folder does; a folder that is gone would be read
        // back as Documents.
        return QStringList{ QDir(dir).filePath(QStringLiteral("sub/x.JP_")) };
    });
    FileDecryptor decryptor;
    decryptor.selectFiles();
    QCOMPARE(start, m_dir->path());
    QCOMPARE(LastDirectorySaver().loadLastDirectory(), QDir(m_dir->path()).filePath(QStringLiteral("sub")));
}

void TestFileDecryptor::goneFolderFallsBackToDocuments()
{
    LastDirectorySaver saver;
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("gone")));
    saver.saveLastDirectory(m_dir->filePath(QStringLiteral("gone")));
    // As long as the folder is there it comes back as it was saved, so the change seen below is
    // due to its removal.
    QCOMPARE(saver.loadLastDirectory(), m_dir->filePath(QStringLiteral("gone")));
    QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("gone")));
    QCOMPARE(saver.loadLastDirectory(), Platform::documentsPath());
    const std::unique_ptr<QSettings> store(TestHome::newStoreHandle());
    // Falling back does not overwrite what is stored. Once the folder is there again, as with a
    // card put back in, loading can return it.
    QCOMPARE(store->value(QStringLiteral("lastDirectory")).toString(), m_dir->filePath(QStringLiteral("gone")));
}

// The expected column is the bare name with the encoding undone once where the input is a URL, and
// untouched where it is a path.
void TestFileDecryptor::getFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asUrl"); // parsed into a URL first, or handed over as text like QML does
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain path") << "/media/IMG_0001.JP_" << true << "IMG_0001.JP_";
    QTest::newRow("file url") << "file:///media/A.B.DN_" << true << "A.B.DN_";
    // In a URL %25 stands for the percent sign itself, so 100%25.MO_ names the file 100%.MO_.
    QTest::newRow("encoded percent") << "file:///media/100%25.MO_" << true << "100%.MO_";
    QTest::newRow("percent, parsed") << "/media/100%.MO_" << true << "100%.MO_";
    // QUrl takes what follows the # as a fragment, leaving "/media/a" as the path. The name has to
    // be put together from both parts again.
    QTest::newRow("hash, parsed") << "/media/a#1.JP_" << true << "a#1.JP_";
    QTest::newRow("text path") << "/media/IMG_0001.JP_" << false << "IMG_0001.JP_";
    // Text that does not begin as a file URL is a path and is not decoded: IMG%41 must not become
    // IMGA.
    QTest::newRow("text with %41") << "/media/IMG%41.JP_" << false << "IMG%41.JP_";
    // A file URL given as text is decoded once: %2541 becomes %41. Decoding that again would give
    // the letter A and so another file.
    QTest::newRow("text file url") << "file:///media/IMG%2541.JP_" << false << "IMG%41.JP_";
}

void TestFileDecryptor::getFileName()
{
    QFETCH(QString, text);
    QFETCH(bool, asUrl);
    QFETCH(QString, expected);
    FileDecryptor decryptor;
    QCOMPARE(asUrl ? decryptor.getFileName(QUrl(text)) : decryptor.getFileName(text), expected);
}

// The result goes back into the window as a URL's text, and an empty text means that there is
// nothing above to go to. A folder need not exist for this; the work is done on the text.
void TestFileDecryptor::folderAbove_data()
{
    QTest::addColumn<QString>("folder"); // as the window holds it: a URL's text
    QTest::addColumn<QString>("above");
    QTest::newRow("below the root") << "file:///home" << "file:///";
    QTest::newRow("nested") << "file:///home/user/out" << "file:///home/user";
    // The slashes at the end are dropped first. Otherwise cutting off the last part would lead
    // back to the same folder.
    QTest::newRow("trailing slashes") << "file:///home/user/out//" << "file:///home/user";
    QTest::newRow("root") << "file:///" << "";
    QTest::newRow("spaces") << "file:///home/user/my photos/day 1" << "file:///home/user/my photos";
    // The encoded form gives the same text as the row before it: spaces come back readable.
    QTest::newRow("spaces, encoded") << "file:///home/user/my%20photos/day%201" << "file:///home/user/my photos";
    QTest::newRow("non-ASCII") << "file:///home/user/写真/Ärger" << "file:///home/user/写真";
    // The percent sign and, in the next row, the hash stay encoded. Written out they would change
    // the meaning of the URL: a bare # begins a fragment.
    QTest::newRow("percent in a name") << "file:///home/100%25/out" << "file:///home/100%25";
    QTest::newRow("hash in a name") << "file:///home/a%23b/out" << "file:///home/a%23b";
    // Above the first folder of a drive comes the drive's root, which keeps its slash.
    QTest::newRow("drive folder") << "file:///C:/Users" << "file:///C:/";
    QTest::newRow("below a drive folder") << "file:///C:/Users/Me/Documents" << "file:///C:/Users/Me";
    QTest::newRow("lower-case drive") << "file:///d:/Media/DCIM" << "file:///d:/Media";
    // A drive has nothing above it, with or without the slash at the end, although the URL has one
    // more part than that of a plain root.
    QTest::newRow("drive root") << "file:///C:" << "";
    QTest::newRow("drive root, slash") << "file:///C:/" << "";
    QTest::newRow("share folder") << "file://server/share/photos" << "file://server/share";
    // The path of this URL is a single part, the share. What stays above it is the server alone,
    // which in turn has nothing above.
    QTest::newRow("share") << "file://server/share" << "file://server";
    QTest::newRow("server") << "file://server" << "";
    QTest::newRow("nothing remembered") << "" << "";
    // Text without a scheme is not taken for a folder, although it would be a valid path. The
    // caller holds URLs.
    QTest::newRow("a path, no URL") << "/home/user/out" << "";
    QTest::newRow("not a file URL") << "https://example.com/a/b" << "";
}

void TestFileDecryptor::folderAbove()
{
    QFETCH(QString, folder);
    QFETCH(QString, above);
    QCOMPARE(FileDecryptor().folderAbove(folder), above);
}

// The four counts of a row add up to the number of its files, so an outcome is counted once.
// Adding a result code means deciding which of them it belongs to.
void TestFileDecryptor::resultCountsSortEveryOutcome_data()
{
    QTest::addColumn<QList<ResultCode>>("codes");
    QTest::addColumn<QList<int>>("counts"); // decrypted, failed, not started, already saved
    QTest::newRow("no file") << QList<ResultCode>{} << QList<int>{ 0, 0, 0, 0 };
    QTest::newRow("all decrypted") << QList<ResultCode>(3, ResultCode::success) << QList<int>{ 3, 0, 0, 0 };
    // The three kinds of failure are counted together: 3 failed and 1 decrypted out of 4.
    QTest::newRow("every failure is a failure")
        << QList<ResultCode>{ ResultCode::fileFormatError, ResultCode::KeyError, ResultCode::FileSaveError,
                              ResultCode::success }
        << QList<int>{ 1, 3, 0, 0 };
    // Files that were not started are kept apart from the failures, although they set the error
    // flag of a run.
    QTest::newRow("cancelled")
        << QList<ResultCode>{ ResultCode::success, ResultCode::KeyError, ResultCode::notStarted, ResultCode::notStarted }
        << QList<int>{ 1, 1, 2, 0 };
    QTest::newRow("already saved is neither decrypted nor failed")
        << QList<ResultCode>{ ResultCode::alreadySaved, ResultCode::alreadySaved, ResultCode::success }
        << QList<int>{ 1, 0, 0, 2 };
}

// countResults needs no decryptor and no run, so outcomes can be counted here that a batch would
// hardly give on demand.
void TestFileDecryptor::resultCountsSortEveryOutcome()
{
    QFETCH(QList<ResultCode>, codes);
    QFETCH(QList<int>, counts);
    const FileDecryptor::ResultCounts found = FileDecryptor::countResults(codes);
    QCOMPARE(QList<int>({ found.decrypted, found.failed, found.notStarted, found.alreadySaved }), counts);
}

void TestFileDecryptor::qmlReadsResultCountsOfTheLastBatch()
{
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 3, 14);
    // Encrypted like the others but run alone first, so that its output is there when the full
    // list runs.
    const QString again = makeMedia(m_dir->path(), QStringLiteral("N0.JP_"), plain, { TestKeys::key(0) });
    const QStringList paths = {
        makeMedia(m_dir->path(), QStringLiteral("N1.JP_"), plain, { TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("N2.DN_"), plain, { TestKeys::key(1) }),
        m_dir->filePath(QStringLiteral("N3.txt")),
        again,
    };
    QQmlEngine engine;
    FileDecryptor decryptor;
    // The object stays with this function. newQObject below would otherwise let the engine take
    // it.
    QQmlEngine::setObjectOwnership(&decryptor, QQmlEngine::CppOwnership);
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    // The earlier run's output makes its file one already saved.
    for (const QStringList& files : { QStringList{ again }, paths }) {
        // Needed for the second pass: with the signals of the first run still counted, the wait
        // would end before the second has begun.
        busy.clear();
        decryptor.decrypt(files, QUrl::fromLocalFile(m_dir->path()));
        QVERIFY(waitForRun(decryptor, busy));
    }
    // N3.txt was not created, and it ends as fileFormatError all the same.
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>({ ResultCode::success, ResultCode::KeyError,
                                                                 ResultCode::fileFormatError, ResultCode::alreadySaved }));
    const QJSValue read = engine.evaluate(QStringLiteral(
        "(function(d) { const c = d.resultCounts(); return [c.decrypted, c.failed, c.notStarted, c.alreadySaved]"
        ".join(' '); })"));
    // The counts are those of the second run alone: 1 decrypted, 2 failed, 0 not started and 1
    // already saved. N0 was decrypted in the first run and counts here as saved.
    QCOMPARE(read.call({ engine.newQObject(&decryptor) }).toString(), QStringLiteral("1 2 0 1"));
}

void TestFileDecryptor::failingFileStillEndsRun()
{
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 40, 7);
    const QStringList paths = {
        makeMedia(m_dir->path(), QStringLiteral("F1.JP_"), plain, { TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("F2.JP_"), plain, { TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("F3.JP_"), plain, { TestKeys::key(0) }),
    };
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    // The second file runs out of memory halfway, the third fails in some other way.
    decryptor.setFileProcedure([](const QString& input, const QString& output, EVP_PKEY* key, const QByteArray& id) {
        if (input.endsWith(QLatin1String("F2.JP_")))
            throw std::bad_alloc();
        if (input.endsWith(QLatin1String("F3.JP_")))
            throw 42;
        return Media::decryptFileTo(input, output, key, id);
    });
    LogCapture log;
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(waitForRun(decryptor, busy));
    // The run must reach its end as usual: full progress, no longer busy, and one result for each
    // of the three files.
    QCOMPARE(decryptor.progress(), 1.0f);
    QVERIFY(!decryptor.isDecrypting());
    QCOMPARE(decryptor.decryptionMessages(),
             QList<ResultCode>({ ResultCode::success, ResultCode::FileSaveError, ResultCode::FileSaveError }));
    QVERIFY(decryptor.hasDecryptionError());
    // One critical line for each of the two exceptions, so the cause can be found although the
    // result is just FileSaveError.
    QCOMPARE(log.texts(QtCriticalMsg).size(), 2);
}

void TestFileDecryptor::updatesOnlyReachDecryptorThread()
{
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 50, 8);
    // T2.jp_ is refused by its suffix. It is here to make the error signal come as well, so each
    // of the signals connected below is seen.
    const QStringList paths = {
        makeMedia(m_dir->path(), QStringLiteral("T1.JP_"), plain, { TestKeys::key(0) }),
        makeMedia(m_dir->path(), QStringLiteral("T2.jp_"), plain, { TestKeys::key(0) }),
    };
    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    SignalLog log(&decryptor);
    QList<QThread*> threads;
    for (auto signal : { &FileDecryptor::progressChanged, &FileDecryptor::isDecryptingChanged,
                         &FileDecryptor::hasDecryptionErrorChanged, &FileDecryptor::decryptionListChanged }) {
        // A direct connection runs the slot on the thread that emits. A queued one would bring the
        // call over to this thread and so hide an emission from a pool thread.
        connect(&decryptor, signal, &decryptor, [&threads] { threads << QThread::currentThread(); },
                Qt::DirectConnection);
    }
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(fileUrls(paths), QUrl::fromLocalFile(m_dir->path()));
    // The pool thread has finished, but nothing has changed before this thread takes the updates.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    // The log is empty although the work is done, so even the start of the run is an update that
    // waits for the event loop.
    QVERIFY(log.m_names.isEmpty());
    QCOMPARE(decryptor.progress(), 0.0f);
    QVERIFY(!decryptor.isDecrypting());
    QVERIFY(decryptor.decryptionFiles().isEmpty());
    QVERIFY(waitForRun(decryptor, busy));
    // The log counts the same signals by name. Equal numbers show that no signal came that is not
    // among the four connected here.
    QCOMPARE(threads.size(), log.m_names.size());
    QCOMPARE(threads, QList<QThread*>(threads.size(), QThread::currentThread()));
    QCOMPARE(decryptor.decryptionFiles(), QStringList({ "T1.JP_", "T2.jp_" }));
}

void TestFileDecryptor::percentNamesDecryptTheChosenFile_data()
{
    QTest::addColumn<QString>("form"); // how the chosen paths come back to the decryptor
    QTest::newRow("file urls") << "file url";
    QTest::newRow("chosen paths") << "paths";
    QTest::newRow("window keeps the chosen list") << "qml list";
    QTest::newRow("window maps to urls") << "qml urls";
}

void TestFileDecryptor::percentNamesDecryptTheChosenFile()
{
    QFETCH(QString, form);
    // "IMG%41" must not be read as "IMGA", "100%" not as "100%25", "#" and "?" not cut off.
    QStringList names = { "100%.JP_", "IMG%41.JP_", "IMGA.JP_", "a#b.DN_", "a?b.MO_", "two words.JP_", "写真.JP_" };
#ifdef Q_OS_WIN
    names.removeOne(QStringLiteral("a?b.MO_")); // no Windows file name holds a "?"
#endif
    QStringList paths;
    QList<QByteArray> plains;
    // The photos differ, so the comparison at the end tells whether IMG%41.JP_ and IMGA.JP_ were
    // mixed up. A check of the names alone would not see that the wrong file was read.
    for (int i = 0; i < names.size(); ++i) {
        plains << TestEncryptor::pseudoRandomBytes(kHead + 100 + i, quint32(60 + i));
        paths << makeMedia(m_dir->path(), names.at(i), plains.last(), { TestKeys::key(0) });
        QVERIFY(!paths.last().isEmpty());
    }
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    // Hands back the paths as a file dialog does, and each form below gets them through
    // selectFiles().
    FileDialogs::setOpenFilesHandler([&](const QString&, const QString&, const QString&) { return paths; });

    FileDecryptor decryptor;
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    QQmlEngine engine;
    if (form.startsWith(QLatin1String("qml"))) {
        QQmlEngine::setObjectOwnership(&decryptor, QQmlEngine::CppOwnership);
        // In the first script the list passes through a variable unchanged. The second makes URLs:
        // the path is split at the slashes before encoding, so these stay, and 100%.JP_ becomes
        // 100%25.JP_. On Windows a path begins with a drive letter and needs the third slash.
        const QString script = form == QLatin1String("qml list")
            ? QStringLiteral("(function(d, folder) { var fileList = d.selectFiles(); d.decrypt(fileList, folder) })")
            : QStringLiteral("(function(d, folder) { var urls = d.selectFiles().map(function(p) {"
                             " return (p.startsWith('/') ? 'file://' : 'file:///')" // a drive path on Windows
                             " + p.split('/').map(encodeURIComponent).join('/') });"
                             " d.decrypt(urls, folder) })");
        QJSValue function = engine.evaluate(script);
        QVERIFY(function.isCallable());
        // An error inside the script does not stop the C++ code; it comes back as the result and
        // has to be asked for.
        const QJSValue result = function.call({ engine.newQObject(&decryptor), QJSValue(QUrl::fromLocalFile(out).toString()) });
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
    } else if (form == QLatin1String("paths")) {
        decryptor.decrypt(decryptor.selectFiles(), QUrl::fromLocalFile(out));
    } else {
        QList<QUrl> urls;
        for (const QString& path : decryptor.selectFiles())
            urls << QUrl::fromLocalFile(path);
        decryptor.decrypt(urls, QUrl::fromLocalFile(out));
    }
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(decryptor.decryptionFiles(), names);
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>(names.size(), ResultCode::success));
    for (int i = 0; i < names.size(); ++i) {
        // The output name is the input's up to the first dot, followed by the extension for its
        // suffix, which brings its own dot: IMGA.JP_ becomes IMGA.JPG.
        const QString output = out + QLatin1Char('/') + QFileInfo(names.at(i)).baseName()
                               + Media::outputExtension(QFileInfo(names.at(i)).suffix());
        QCOMPARE(TestFiles::read(output), plains.at(i));
    }
}

void TestFileDecryptor::qmlReadsResultCodes()
{
    // Registers the type so that QML can create it and read the codes as FileDecryptor.ResultCode.
    qmlRegisterType<FileDecryptor>("filedecryptor", 1, 0, "FileDecryptor");
    const QStringList paths = {
        makeMedia(m_dir->path(), QStringLiteral("Q1.JP_"), TestEncryptor::pseudoRandomBytes(kHead, 9), { TestKeys::key(0) }),
        m_dir->filePath(QStringLiteral("Q2.jpg")),
        makeMedia(m_dir->path(), QStringLiteral("Q3.JP_"), TestEncryptor::pseudoRandomBytes(kHead, 9), { TestKeys::key(1) }),
    };
    QQmlEngine engine;
    // The list is copied inside the handler for a progress of 1, so the test shows that the
    // results are complete by the time this signal comes. A window that reads them there does not
    // have to wait for the run to end.
    const std::unique_ptr<QObject> object = createQmlObject(&engine, R"(
        import QtQml
        import filedecryptor
        FileDecryptor {
            property var codes: [FileDecryptor.ResultCode.success, FileDecryptor.ResultCode.fileFormatError,
                                 FileDecryptor.ResultCode.KeyError, FileDecryptor.ResultCode.FileSaveError]
            property bool finished: false
            property var seen: []
            onProgressChanged: {
                if (progress === 1) {
                    seen = decryptionMessages.map(function(code) { return code; })
                    finished = true
                }
            }
        }
    )", QUrl());
    QVERIFY(object);
    auto* decryptor = qobject_cast<FileDecryptor*>(object.get());
    // Scripts see the codes as these numbers. Changing the order of the enum would change what
    // they see.
    QCOMPARE(object->property("codes").toList(), QVariantList({ 0, 1, 2, 3 }));
    QCOMPARE(decryptor->decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    decryptor->decrypt(fileUrls(paths), QUrl::fromLocalFile(m_dir->path()));
    // Waits for the flag set by the QML handler and not for a spy, since the handler itself is
    // under test.
    QTRY_VERIFY_WITH_TIMEOUT(object->property("finished").toBool(), 60000);
    // Strict comparison in the script: the list has to arrive as a true array and its entries as
    // numbers, or === would give false even for the right codes.
    QJSValue check = engine.evaluate(QStringLiteral(
        "(function(d) { var m = d.decryptionMessages; return Array.isArray(m) + ' ' + m.length + ' '"
        " + (m[0] === d.codes[0]) + (m[1] === d.codes[1]) + (m[2] === d.codes[2]) + ' ' + typeof m[2]; })"));
    // The object belongs to the pointer above. Without this the engine could take it for its own
    // when it is wrapped below.
    QQmlEngine::setObjectOwnership(decryptor, QQmlEngine::CppOwnership);
    const QJSValue answer = check.call({ engine.newQObject(decryptor) });
    QCOMPARE(answer.toString(), QStringLiteral("true 3 truetruetrue number"));
    QCOMPARE(object->property("seen").toList(), QVariantList({ 0, 1, 2 }));
}

void TestFileDecryptor::keyChoiceIsThePairThatOpensMostFiles_data()
{
    QTest::addColumn<QStringList>("files");    // per file its slots: a alpha, b beta, s a stranger; "-" too short
    QTest::addColumn<QStringList>("keyNames"); // as the combo box lists them
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("cannotOpen");
    QTest::addColumn<QVariantList>("opensPerKey");

    // alpha opens "ab" and "a", which is 2; beta opens "b", "sb" and "ab", which is 3; gamma opens
    // none. beta is at index 1 and opens 3 of the 6 files, so 3 remain that cannot be opened.
    QTest::newRow("most files, whatever slot holds the pair")
        << QStringList{ "b", "sb", "ab", "a", "s", "-" } << QStringList{ "alpha", "beta", "gamma" } << 1 << 3 << 3
        << QVariantList{ 2, 3, 0 };
    // Both pairs open one file. The order of keyNames decides, not the alphabet and not the order
    // in the store.
    QTest::newRow("a tie goes to the first listed") << QStringList{ "a", "b" } << QStringList{ "beta", "alpha" } << 0 << 1
                                                    << 1 << QVariantList{ 1, 1 };
    // An index of -1 means that no pair is chosen. Pairs without a file they open still have their
    // place in opensPerKey.
    QTest::newRow("no pair opens any") << QStringList{ "s", "-" } << QStringList{ "alpha", "beta" } << -1 << 0 << 2
                                       << QVariantList{ 0, 0 };
    // delta counts 0 and keeps its place in the list, so the index still fits the combo box.
    QTest::newRow("a name that is not stored opens nothing") << QStringList{ "a" } << QStringList{ "delta", "alpha" } << 1
                                                             << 1 << 0 << QVariantList{ 0, 1 };
    // Without files there is nothing to choose by, and the first name must not be taken just
    // because it leads with 0.
    QTest::newRow("no files") << QStringList{} << QStringList{ "alpha" } << -1 << 0 << 0 << QVariantList{ 0 };
}

void TestFileDecryptor::keyChoiceIsThePairThatOpensMostFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, keyNames);
    QFETCH(int, index);
    QFETCH(int, opens);
    QFETCH(int, cannotOpen);
    QFETCH(QVariantList, opensPerKey);

    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    Keys::KeyStore store;
    for (const QString& name : { QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") }) {
        if (!store.contains(name))
            QCOMPARE(store.generate(name, kPassword), 1ul);
    }
    const Crypto::PublicKey alpha = Crypto::readPublicKey(store.publicKey("alpha").toUtf8());
    const Crypto::PublicKey beta = Crypto::readPublicKey(store.publicKey("beta").toUtf8());
    QVERIFY(alpha && beta);
    QStringList paths;
    for (const QString& recipe : files) {
        const QString path = m_dir->filePath(QStringLiteral("F%1.JP_").arg(paths.size()));
        // The short file has no slots to read. It counts among those that cannot be opened and
        // must not stop the search.
        if (recipe == "-") {
            QVERIFY(TestFiles::write(path, QByteArray(100, 'x')));
        } else {
            QList<EVP_PKEY*> recipients;
            for (const QChar slot : recipe)
                recipients << (slot == 'a' ? alpha.get() : slot == 'b' ? beta.get() : TestKeys::key(0));
            QVERIFY(!makeMedia(m_dir->path(), QFileInfo(path).fileName(), TestEncryptor::pseudoRandomBytes(kHead, 3),
                               recipients).isEmpty());
        }
        // The window hands in what the file dialog returned: paths, or URLs.
        paths << (paths.isEmpty() ? QUrl::fromLocalFile(path).toString() : path);
    }

    // The decryptor gets a pointer to this object. Declared first, it is destroyed last.
    KeyManager keys;
    FileDecryptor decryptor;
    decryptor.setStoredPairs(&keys);
    const QVariantMap choice = decryptor.keyChoiceFor(paths, keyNames);
    // The choice is a map that scripts can read by name. index counts in keyNames and fits the
    // combo box; opens is the number for the chosen pair, cannotOpen the rest of the files.
    QCOMPARE(choice.value("index").toInt(), index);
    QCOMPARE(choice.value("name").toString(), index >= 0 ? keyNames.at(index) : QString());
    QCOMPARE(choice.value("opens").toInt(), opens);
    QCOMPARE(choice.value("cannotOpen").toInt(), cannotOpen);
    QCOMPARE(choice.value("opensPerKey").toList(), opensPerKey);

    // What the window asks for, read on a pool thread, answers the same.
    QSignalSpy answers(&decryptor, &FileDecryptor::keyChoiceReady);
    // The number given back here returns as the first argument of the signal, so a window that
    // asks again can tell the answers apart.
    const int request = decryptor.requestKeyChoice(paths, keyNames);
    QVERIFY(answers.wait(10000));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().at(0).toInt(), request);
    QCOMPARE(answers.first().at(1).toMap(), choice);
}

void TestFileDecryptor::keyChoiceReadOnTheInterfaceThreadFroze()
{
    // Of these, alpha opens the second file and beta the first two, which gives the 1 and 2
    // compared at the end.
    const QStringList files = keyChoiceMedia({ "b", "ab", "s" });
    QVERIFY(!files.isEmpty());
    const QStringList keyNames{ "alpha", "beta" };
    KeyManager keys;
    FileDecryptor decryptor;
    decryptor.setStoredPairs(&keys);
    // Holds the second file, so the reader has already read one when it stops and the choice is
    // half done.
    SlowCard card({ QFileInfo(files.at(1)).fileName() });
    decryptor.setSlotReader(card.reader());
    QSignalSpy answers(&decryptor, &FileDecryptor::keyChoiceReady);
    QSignalSpy pending(&decryptor, &FileDecryptor::keyChoicePendingChanged);

    const int request = decryptor.requestKeyChoice(files, keyNames);
    // From here on the reader is inside the held file. It gives up after three seconds, so the
    // checks up to letGo have to be done by then; the limit of two seconds for the timer below
    // stays under that.
    QVERIFY(card.holding());
    // The card keeps the reader waiting, and the window goes on: its timers fire, nothing is
    // answered yet, and the key line knows it waits.
    QVERIFY(!card.readOnInterfaceThread());
    bool fired = false;
    QTimer::singleShot(10, &decryptor, [&] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    QVERIFY(answers.isEmpty());
    QVERIFY(decryptor.keyChoicePending());
    // One signal for the beginning of the wait. The second comes with the answer and is checked
    // below.
    QCOMPARE(pending.size(), 1);

    card.letGo();
    // letGo has waited for the pool, but the answer still has to come through the event loop,
    // which this line runs.
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers.first().at(0).toInt(), request);
    const QVariantMap choice = answers.first().at(1).toMap();
    QCOMPARE(choice.value("name").toString(), QStringLiteral("beta"));
    QCOMPARE(choice.value("opensPerKey").toList(), QVariantList({ 1, 2 }));
    QVERIFY(!decryptor.keyChoicePending());
    QCOMPARE(pending.size(), 2);
    QVERIFY(!card.readOnInterfaceThread());
}

void TestFileDecryptor::keyChoiceForFilesNoLongerShownWasAnswered_data()
{
    QTest::addColumn<QString>("then"); // what happens while the first choice's slots are read
    QTest::newRow("files chosen again") << "newer";
    QTest::newRow("nothing left to ask about") << "forget";
    QTest::newRow("window closed") << "closed";
}

void TestFileDecryptor::keyChoiceForFilesNoLongerShownWasAnswered()
{
    QFETCH(QString, then);
    // The first choice: alpha's files, the first on a slow card; the second: beta's.
    const QStringList files = keyChoiceMedia({ "a", "a", "b" });
    QVERIFY(!files.isEmpty());
    const QStringList first = files.mid(0, 2);
    // Not on the held card, so this choice can be answered while the first still waits for its
    // file.
    const QStringList second = files.mid(2);
    const QStringList keyNames{ "alpha", "beta" };
    KeyManager keys;
    auto decryptor = std::make_unique<FileDecryptor>();
    decryptor->setStoredPairs(&keys);
    SlowCard card({ QFileInfo(first.first()).fileName() });
    decryptor->setSlotReader(card.reader());
    QSignalSpy answers(decryptor.get(), &FileDecryptor::keyChoiceReady);

    // The request that must stay without an answer. Its number is kept to show that the later one
    // gets another.
    const int earlier = decryptor->requestKeyChoice(first, keyNames);
    QVERIFY(card.holding());
    int later = -1;
    if (then == QLatin1String("newer")) {
        later = decryptor->requestKeyChoice(second, keyNames);
        QVERIFY(later != earlier);
        // The newer choice is answered while the earlier one is still held, so it does not wait
        // for a reading that nobody needs any more.
        QTRY_COMPARE(answers.size(), 1);
    } else if (then == QLatin1String("forget")) {
        decryptor->forgetKeyChoice();
        // Forgetting ends the wait at once for the window, although a pool thread is still held
        // inside the slow file.
        QVERIFY(!decryptor->keyChoicePending());
    } else {
        // The decryptor goes while a reader still waits inside it. The reader belongs to the card
        // and lives on; what it finds must not be delivered to the object that is gone.
        decryptor.reset();
    }

    // The slow file comes in at last: its answer is for a choice no longer shown.
    card.letGo();
    // That something does not come cannot be waited for, so a late answer gets this short time to
    // arrive before the checks.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    if (then == QLatin1String("newer")) {
        // Still the one answer from before, with the later number and beta as the pair. An answer
        // for the first choice would be a second entry, with alpha.
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().at(0).toInt(), later);
        QCOMPARE(answers.first().at(1).toMap().value("name").toString(), QStringLiteral("beta"));
        QVERIFY(!decryptor->keyChoicePending());
    } else {
        // The spy can be read even after the object it watched is gone, as in the "closed" row.
        QVERIFY(answers.isEmpty());
    }
    // A superseded reading stops after the file under way.
    QVERIFY2(!card.read().contains(QFileInfo(first.last()).fileName()), qPrintable(card.read().join(' ')));
}

void TestFileDecryptor::keyChoiceBuiltAStoreOfItsOwn_data()
{
    QTest::addColumn<QString>("change"); // what happens to the store file once the view has read it
    QTest::newRow("damaged, its copy cleared away: copied aside again at every choice") << "damaged";
    QTest::newRow("gone: read again, the listed pair was unknown") << "removed";
}

void TestFileDecryptor::keyChoiceBuiltAStoreOfItsOwn()
{
    QFETCH(QString, change);
#ifdef Q_OS_WIN
    if (change == QLatin1String("damaged") || change == QLatin1String("removed"))
        QSKIP("the store is damaged or removed as the INI file; on Windows the store is the registry");
#endif

    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    // A name of its own, so that the test does not depend on the pairs of the others.
    const QString name = QStringLiteral("chooser");
    {
        Keys::KeyStore store;
        if (!store.contains(name))
            QCOMPARE(store.generate(name, kPassword), 1ul);
    }
    const std::unique_ptr<QSettings> handle(TestHome::newStoreHandle());
    const QString storeFile = handle->fileName();
    // The raw bytes of the store. They are written back whatever happens, since the rows change or
    // remove the file that other tests share.
    const QByteArray original = TestFiles::read(storeFile);
    // The other cases share the store: it comes back as it was.
    const auto restore = qScopeGuard([&] { TestFiles::write(storeFile, original); });
    if (change == QLatin1String("damaged")) {
        QByteArray text = original;
        // The first size=number in the INI text gets letters in place of its digits. KeyManager
        // then takes the store for damaged, which storeDamaged() confirms below.
        text.replace(QRegularExpression(QStringLiteral("size=\\d+")).match(QString::fromLatin1(original)).captured().toLatin1(),
                     "size=abc");
        QVERIFY(text.contains("size=abc"));
        QVERIFY(TestFiles::write(storeFile, text));
    }
    // Reads the store here. The damage is done before this point, so that the key manager meets
    // it; the removal comes afterwards, so that it holds pairs whose file is gone.
    KeyManager keys;
    QVERIFY(keys.keyNameList().contains(name));
    QCOMPARE(keys.storeDamaged(), change == QLatin1String("damaged"));
    // Taken from the key manager and not from the file, so it shows that the pair is still known
    // in spite of the damage.
    const Crypto::PublicKey key = Crypto::readPublicKey(keys.getPublicKey(name).toUtf8());
    QVERIFY(key);
    const QString file = makeMedia(m_dir->path(), QStringLiteral("IMG.JP_"), TestEncryptor::pseudoRandomBytes(kHead, 7),
                                   { key.get() });
    QVERIFY(!file.isEmpty());
    // Another reading of the damaged store would set a copy aside again. With the first one
    // removed, such a copy would show up in the list of files below.
    if (change == QLatin1String("damaged"))
        QVERIFY(QFile::remove(keys.damagedStoreCopy()));
    // A store opened anew would now be empty. The pair can be found only through what the key
    // manager has already read.
    if (change == QLatin1String("removed"))
        QVERIFY(QFile::remove(storeFile));
    const QDir storeFolder = QFileInfo(storeFile).dir();
    // Hidden entries are listed too, so a copy or temporary file under a dotted name does not go
    // unnoticed.
    const QStringList before = storeFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray storeBefore = TestFiles::read(storeFile);

    FileDecryptor decryptor;
    decryptor.setStoredPairs(&keys);
    // Asked three times, since a store read at each choice could leave something behind at each
    // one. The pair has to be found each time, with the file damaged as well as gone.
    for (int i = 0; i < 3; ++i) {
        const QVariantMap choice = decryptor.keyChoiceFor({ file }, { name });
        QCOMPARE(choice.value("index").toInt(), 0);
        QCOMPARE(choice.value("opens").toInt(), 1);
    }
    // Reading writes nothing: no copy, no rewrite.
    QCOMPARE(storeFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(TestFiles::read(storeFile), storeBefore);
}

void TestFileDecryptor::passwordBytesWereFoundInTheProcessMemory_data()
{
    QTest::addColumn<bool>("generate"); // else a stored key is opened for decryption

    QTest::newRow("decryptor opens a key") << false;
    QTest::newRow("key store generates a pair") << true;
}

// Looks for the password's bytes in the memory of the process itself, once before the password is
// used and once after. The order of the steps is what counts: buffers are taken first, then the
// key is opened or generated, then the regions are read and searched without allocating in
// between.
void TestFileDecryptor::passwordBytesWereFoundInTheProcessMemory()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the process's memory through /proc");
#else
    QFETCH(bool, generate);

    // The password's UTF-8 bytes are made here only once, to encrypt the key, and wiped; the
    // password the decryptor or the store gets is made of UTF-16 code units. Afterwards every
    // readable page of the process is searched for the bytes, held here only masked so that the
    // search does not find its own needle.
    constexpr char kMask = 0x5a;
    constexpr int kLength = 24;
    // Gives the two rows different passwords, so that bytes which the first might leave are not
    // taken for those of the second.
    const int salt = generate ? 7 : 0;
    // Works out the letter at position i: the product is cut to 32 bits, its top 8 bits are taken,
    // and the rest of dividing by 26 counts from 'a'. Put together at run time, the password does
    // not stand in the program as text, where the search would find it.
    const auto letter = [salt](int i) { return char('a' + (quint32(i + salt) * 2654435761u >> 24) % 26); };
    QString password;
    QByteArray masked;
    for (int i = 0; i < kLength; ++i) {
        password += QChar(char16_t(letter(i)));
        // The needle is kept under the mask, one byte at a time, and is never joined in clear.
        masked += char(letter(i) ^ kMask);
    }
    QString key;
    if (!generate) {
        QByteArray bytes(kLength, Qt::Uninitialized);
        for (int i = 0; i < kLength; ++i)
            bytes[i] = char(masked.at(i) ^ kMask);
        // Writes into memory, so that no file holds the key, and is freed at the end of the block
        // or on a failed check.
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
        QVERIFY(out);
        // Gets the length along with the bytes, so the array is used as it is and needs neither a
        // closing NUL nor a copy for one.
        QVERIFY(PEM_write_bio_PKCS8PrivateKey(out.get(), TestKeys::key(0), EVP_aes_256_cbc(), bytes.data(), kLength,
                                              nullptr, nullptr) == 1);
        Platform::wipe(&bytes);
        char* pem = nullptr;
        // The pointer leads into the memory of the BIO. The text is copied into key before that
        // memory is freed.
        const long pemSize = BIO_get_mem_data(out.get(), &pem);
        key = QString::fromLatin1(pem, pemSize);
    } else {
        QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    }

    // Where to look is read once the password's copies are freed, into room taken beforehand:
    // the search must allocate nothing, or the freed bytes could be handed out and overwritten
    // before it looks. Read afterwards, the map holds what the heap grew by meanwhile.
    std::vector<std::pair<quint64, quint64>> regions;
    // The loop that fills it stops at the capacity, so it does not grow and nothing is allocated
    // during the search.
    regions.reserve(4096);
    std::vector<char> maps(1 << 20);
    const auto readRegions = [&] {
        regions.clear();
        // Plain system calls into the prepared buffer; QFile would allocate for its own needs. A
        // result of false stops the test, as an empty search would look like a success.
        const int fd = open("/proc/self/maps", O_RDONLY);
        if (fd < 0)
            return false;
        size_t size = 0;
        // The kernel gives the map in pieces, so the reading goes on until nothing more comes. One
        // byte is left free for the NUL that ends the text.
        for (ssize_t got; size < maps.size() - 1 && (got = read(fd, maps.data() + size, maps.size() - 1 - size)) > 0;)
            size += size_t(got);
        close(fd);
        maps[size] = '\0';
        for (char* line = maps.data(); *line && regions.size() < regions.capacity();) {
            char* next = std::strchr(line, '\n');
            // Ends the line here, so that the searches for names below do not run on into the next
            // one.
            if (next)
                *next = '\0';
            char* cursor = line;
            // A line begins with the start and the end in hexadecimal, a space and the
            // permissions. From "1000-3000 r--p" come 0x1000 and 0x3000, and the cursor then
            // stands on the space before the r. Without the dash the end stays 0 and the line is
            // passed over.
            const quint64 start = std::strtoull(cursor, &cursor, 16);
            const quint64 end = *cursor == '-' ? std::strtoull(cursor + 1, &cursor, 16) : 0;
            const bool readable = *cursor == ' ' && cursor[1] == 'r';
            // A sanitizer's shadow reserves terabytes; this process's heap and stacks are far smaller.
            if (readable && end > start && end - start <= (quint64(1) << 30) && !std::strstr(line, "[vvar]")
                && !std::strstr(line, "[vsyscall]"))
                regions.emplace_back(start, end);
            if (!next)
                break;
            line = next + 1;
        }
        return !regions.empty();
    };
    // Taken before the password is used, like the other buffers, and filled again for each piece
    // that is read.
    std::vector<char> buffer(1 << 20);
    // In this file the offset is the address, so memory can be read without following a pointer: a
    // page that cannot be read gives an error and not a crash.
    const int mem = open("/proc/self/mem", O_RDONLY);
    QVERIFY(mem >= 0);
    const auto closeMem = qScopeGuard([mem] { close(mem); });
    const auto memoryHolds = [&] {
        for (const auto& [start, end] : regions) {
            // For a region of one MiB the first read takes all of it and moves on by one MiB less
            // 24 bytes. The second gets those 24 bytes, is not longer than the password and moves
            // to the end, so the loop stops.
            quint64 at = start;
            while (at < end) {
                const size_t want = size_t(std::min<quint64>(buffer.size(), end - at));
                const ssize_t got = pread(mem, buffer.data(), want, off_t(at));
                // A page that cannot be read, or one unmapped since the map was read, ends this
                // region; the search goes on with the next.
                if (got <= 0)
                    break;
                // Compares against the needle unmasked byte by byte. The bound keeps the
                // comparison inside what was read.
                for (ssize_t i = 0; i + kLength <= got; ++i) {
                    int k = 0;
                    while (k < kLength && buffer[size_t(i + k)] == char(masked.at(k) ^ kMask))
                        ++k;
                    if (k == kLength)
                        return true;
                }
                // Overlapping reads, so that bytes across two reads are found too.
                at += quint64(got) > quint64(kLength) ? quint64(got) - kLength : quint64(got);
            }
        }
        return false;
    };
    QVERIFY(readRegions());
    // If the bytes were there already, finding them later would say nothing about the code under
    // test.
    QVERIFY2(!memoryHolds(), "the bytes are in memory before the password was used");
    if (generate) {
        // The store is still alive during the search, so what it might keep in its members is
        // searched as well.
        Keys::KeyStore store;
        const unsigned long generated = store.generate(QStringLiteral("memory"), password);
        QVERIFY(readRegions());
        // The result is taken before the other checks are made, since those may allocate and so
        // write over freed bytes that the search should see.
        const bool held = memoryHolds();
        QCOMPARE(generated, 1ul);
        QVERIFY2(!held, "the password's bytes are still in memory");
    } else {
        // Alive during the search like the store above. It holds the opened key at that time, but
        // the password must be gone.
        FileDecryptor decryptor;
        const unsigned long opened = decryptor.decryptPrivateKey(key, password);
        QVERIFY(readRegions());
        const bool held = memoryHolds();
        QCOMPARE(opened, 1ul);
        QVERIFY2(!held, "the password's bytes are still in memory");
    }
#endif
}

// Folders are searched and files are taken as they are; the rows show where the two differ.
void TestFileDecryptor::findMediaSearchesFoldersLikeTheCommandLine_data()
{
    QTest::addColumn<QStringList>("given");    // relative to the card; "url:" makes a file URL of it
    QTest::addColumn<QStringList>("expected"); // relative to the card

    // Sorted by the whole path: 100MEDIA comes before 101MEDIA, and both before IMG_0003.MO_ in
    // the folder itself, whatever the numbers of the photos are.
    QTest::newRow("folder: nested media, sorted; hidden and other names left out")
        << QStringList{ "DCIM" } << QStringList{ "DCIM/100MEDIA/IMG_0002.DN_", "DCIM/101MEDIA/IMG_0001.JP_",
                                                 "DCIM/IMG_0003.MO_" };
    QTest::newRow("folder as a url") << QStringList{ "url:DCIM/101MEDIA" } << QStringList{ "DCIM/101MEDIA/IMG_0001.JP_" };
    // notes.txt is left out when its folder is searched but stays when it is given by itself, so
    // that the run can tell the user why it was refused.
    QTest::newRow("a file stays as given, whatever its name")
        << QStringList{ "DCIM/notes.txt", "DCIM/IMG_0003.MO_" } << QStringList{ "DCIM/notes.txt", "DCIM/IMG_0003.MO_" };
    QTest::newRow("folder without media") << QStringList{ "empty" } << QStringList{};
    // A path that leads nowhere is dropped without an error.
    QTest::newRow("missing path") << QStringList{ "gone" } << QStringList{};
}

void TestFileDecryptor::findMediaSearchesFoldersLikeTheCommandLine()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);

    const QDir card(m_dir->path());
    for (const char* folder : { "DCIM/100MEDIA", "DCIM/101MEDIA", "DCIM/.thumbnails", "empty" })
        QVERIFY(card.mkpath(QString::fromLatin1(folder)));
    for (const char* file : { "DCIM/101MEDIA/IMG_0001.JP_", "DCIM/100MEDIA/IMG_0002.DN_", "DCIM/IMG_0003.MO_",
                              "DCIM/.thumbnails/IMG_0001.JP_", "DCIM/notes.txt", "empty/readme.txt" })
        QVERIFY(TestFiles::write(card.filePath(QString::fromLatin1(file)), "x"));
    QStringList texts;
    for (const QString& path : given) {
        // Takes the mark off: the part behind the four characters of "url:" is the path below the
        // card.
        texts << (path.startsWith(QLatin1String("url:")) ? QUrl::fromLocalFile(card.filePath(path.mid(4))).toString()
                                                         : card.filePath(path));
    }
    QStringList paths;
    for (const QString& path : expected)
        paths << card.filePath(path);
    FileDecryptor decryptor;
    QCOMPARE(decryptor.findMedia(texts), paths);
}

void TestFileDecryptor::foundNameThatIsNotUtf8StillDecrypts()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    Keys::KeyStore store;
    if (!store.contains(QStringLiteral("alpha")))
        QCOMPARE(store.generate(QStringLiteral("alpha"), kPassword), 1ul);
    // The stored private key serves as the recipient, since it holds the public part that
    // encrypting needs.
    const Crypto::PrivateKey alpha
        = Crypto::readEncryptedPrivateKey(store.privateKey(QStringLiteral("alpha")).toUtf8(), kPassword.toUtf8());
    QVERIFY(alpha);
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 33, 13);
    const QByteArray encrypted = TestEncryptor::encrypt(plain, { alpha.get() });
    // Byte 0xff never occurs in UTF-8.
    const QByteArray native = QFile::encodeName(m_dir->path()) + "/card/IMG_\xff" "1.JP_";
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("card")));
    // Opened by its raw bytes, as the name cannot be written as correct text and the test must not
    // lean on the conversion it checks.
    FILE* file = std::fopen(native.constData(), "wb");
    QVERIFY(file);
    QCOMPARE(std::fwrite(encrypted.constData(), 1, size_t(encrypted.size()), file), size_t(encrypted.size()));
    std::fclose(file);

    KeyManager keys;
    FileDecryptor decryptor;
    decryptor.setStoredPairs(&keys);
    // The name comes back as a QString. That text has to lead to the same bytes again when the
    // file is opened, which the next steps need twice: for reading the slots and for decrypting.
    const QStringList found = decryptor.findMedia({ m_dir->filePath(QStringLiteral("card")) });
    QCOMPARE(found.size(), 1);
    QCOMPARE(decryptor.keyChoiceFor(found, { QStringLiteral("alpha") }).value("opens").toInt(), 1);

    QCOMPARE(decryptor.decryptPrivateKey(store.privateKey(QStringLiteral("alpha")), kPassword), 1ul);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(found, QUrl::fromLocalFile(m_dir->path()));
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>{ ResultCode::success });
    // Written under a name that can be written.
    QCOMPARE(TestFiles::read(m_dir->path() + QStringLiteral("/IMG_") + QChar(QChar::ReplacementCharacter)
                             + QStringLiteral("1.JPG")),
             plain);
#endif
}

void TestFileDecryptor::foundFileKeepsItsFoldersChosenFileDoesNot_data()
{
    QTest::addColumn<bool>("chosenAfterwards"); // the same file then chosen in the file dialog
    QTest::addColumn<QString>("output");        // below the save folder
    QTest::newRow("found below the folder") << false << "DCIM/100MEDIA/IMG.JPG";
    QTest::newRow("chosen one by one after the search") << true << "IMG.JPG";
}

// The same file goes to two different places, depending on how it came into the list last. The
// decryptor therefore keeps more about a file than its path, and choosing it again has to replace
// what the search noted.
void TestFileDecryptor::foundFileKeepsItsFoldersChosenFileDoesNot()
{
    QFETCH(bool, chosenAfterwards);
    QFETCH(QString, output);

    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("card/DCIM/100MEDIA")));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(kHead + 3, 14);
    const QString file = makeMedia(m_dir->filePath(QStringLiteral("card/DCIM/100MEDIA")), QStringLiteral("IMG.JP_"),
                                   plain, { TestKeys::key(0) });
    FileDecryptor decryptor;
    // The search starts at the folder card, so the part kept for the output begins below it:
    // DCIM/100MEDIA.
    QStringList files = decryptor.findMedia({ m_dir->filePath(QStringLiteral("card")) });
    QCOMPARE(files, QStringList{ file });
    if (chosenAfterwards) {
        // Answers with the very path that the search found, so that nothing but the way it was
        // chosen differs.
        FileDialogs::setOpenFilesHandler([&](const QString&, const QString&, const QString&) { return files; });
        files = decryptor.selectFiles();
    }
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QCOMPARE(decryptor.decryptPrivateKey(TestKeys::encryptedPrivatePem(0, kPassword), kPassword), 1ul);
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt(files, QUrl::fromLocalFile(out));
    QVERIFY(waitForRun(decryptor, busy));
    QCOMPARE(decryptor.decryptionMessages(), QList<ResultCode>{ ResultCode::success });
    QCOMPARE(TestFiles::read(QDir(out).filePath(output)), plain);
}

void TestFileDecryptor::selectFolderRemembersItAndOpenFolderGoesToTheDesktop()
{
    const QString card = m_dir->filePath(QStringLiteral("card"));
    QVERIFY(QDir().mkpath(card));
    QStringList captions;
    QStringList starts;
    // The handler refers to this variable, so changing it below changes what the next dialog
    // answers.
    QString answer = card;
    FileDialogs::setFolderHandler([&](const QString& caption, const QString& dir) {
        captions << caption;
        starts << dir;
        return answer;
    });
    FileDecryptor decryptor;
    QCOMPARE(decryptor.selectFolder(), card);
    answer.clear(); // cancelled: the remembered folder stays
    QCOMPARE(decryptor.selectFolder(), QString());
    QCOMPARE(decryptor.selectFolder(), QString());
    QCOMPARE(captions, QStringList(3, QStringLiteral("Select Folder")));
    // As with the files: Documents while no usable folder is remembered, then the chosen folder,
    // which a cancelled dialog leaves as it is.
    QCOMPARE(starts, QStringList({ Platform::documentsPath(), card, card }));
    // The file dialog opens there too.
    QCOMPARE(LastDirectorySaver().loadLastDirectory(), card);

    QList<QUrl> opened;
    bool accepted = true;
    DesktopServices::setOpenUrlHandler([&](const QUrl& url) {
        opened << url;
        return accepted;
    });
    // The answer of the desktop is passed on, so the window can tell when the folder could not be
    // opened.
    QVERIFY(decryptor.openFolder(QUrl::fromLocalFile(card)));
    accepted = false;
    // This URL is made from its text, the form in which a window may hold it. It has to reach the
    // desktop equal to the first one.
    QVERIFY(!decryptor.openFolder(QUrl(QUrl::fromLocalFile(card).toString())));
    QCOMPARE(opened, QList<QUrl>(2, QUrl::fromLocalFile(card)));
}

// startExists tells apart a folder that can be opened from one that is just remembered. The second
// and the third row differ in what the window knows, but lead to the same dialog.
void TestFileDecryptor::saveFolderDialogAnswersOnceItCloses_data()
{
    QTest::addColumn<QString>("start");    // below the test's folder; "-" for none
    QTest::addColumn<bool>("startExists");
    QTest::addColumn<QString>("answer");   // below the test's folder; empty: cancelled

    QTest::newRow("remembered folder") << "remembered" << true << "chosen";
    QTest::newRow("first run") << "-" << false << "chosen";
    QTest::newRow("remembered folder gone") << "gone" << false << "chosen";
    QTest::newRow("cancelled") << "remembered" << true << QString();
}

void TestFileDecryptor::saveFolderDialogAnswersOnceItCloses()
{
    QFETCH(QString, start);
    QFETCH(bool, startExists);
    QFETCH(QString, answer);

    const QDir dir(m_dir->path());
    if (startExists)
        QVERIFY(dir.mkpath(start));
    QStringList asked;
    FileDialogs::FolderAnswer pending;
    // Keeps the function for the answer instead of calling it, which is the state of a dialog that
    // is still open.
    FileDialogs::setFolderRequestHandler([&](const QString& caption, const QString& folder,
                                             const FileDialogs::FolderAnswer& answerLater) {
        asked << caption << folder;
        pending = answerLater;
    });
    // cleanup does not reset this handler, and it refers to local variables, so it is taken back
    // here on every way out.
    const auto restore = qScopeGuard([] { FileDialogs::setFolderRequestHandler({}); });
    FileDecryptor decryptor;
    QSignalSpy chosen(&decryptor, &FileDecryptor::saveFolderChosen);
    decryptor.chooseSaveFolder(QStringLiteral("Select Save Location"),
                               start == QLatin1String("-") ? QUrl() : QUrl::fromLocalFile(dir.filePath(start)));
    // Without a folder, or with one that is gone, the dialog starts in Documents. It is asked for
    // once, with the caption as given.
    QCOMPARE(asked, QStringList({ QStringLiteral("Select Save Location"),
                                  startExists ? dir.filePath(start) : Platform::documentsPath() }));
    // Nothing is known until the dialog closes.
    QVERIFY(pending);
    QCOMPARE(chosen.count(), 0);
    // An empty text is how a cancelled dialog answers.
    pending(answer.isEmpty() ? QString() : dir.filePath(answer));
    QCOMPARE(chosen.count(), 1);
    // A cancel is answered too, with an empty URL, so the window learns in both cases that the
    // dialog has closed.
    QCOMPARE(chosen.first().first().toUrl(), answer.isEmpty() ? QUrl() : QUrl::fromLocalFile(dir.filePath(answer)));
}

QTEST_MAIN(TestFileDecryptor)
#include "tst_filedecryptor.moc"
