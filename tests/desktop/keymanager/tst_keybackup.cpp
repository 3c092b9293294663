/*
 * Moves key pairs between the desktop's KeyManager and the command line tool and checks what each
 * import, back-up and password change leaves in the store. The desktop side runs in this process
 * on one shared store, which init empties, while the command line tool runs as a child with a
 * temporary home of its own. File dialogs are answered by handlers that a test installs before it
 * calls KeyManager. Tests that need stored pairs seed them before constructing the KeyManager,
 * then compare its results and signals with the store file read independently. Restored keys are
 * finally proved by decrypting freshly encrypted media.
 */
#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "filedecryptor.h"
#include "frame/filedialogs.h"
#include "keymanager.h"
#include "keystoretestutil.h"
#include "lastdirectorysaver.h"
#include "platform/platform.h"
#include "testencryptor.h"
#include "testkeys.h"

#include <QProcessEnvironment>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <openssl/evp.h>

using namespace KeyStoreTest;

namespace {

// Satisfies the key password rule, so a refusal in a test that uses it has some other cause.
const QString kPassword = QStringLiteral("B4ckupTw1ce");

// The rest of the environment is kept for the child. XDG_CONFIG_HOME is set as well as HOME
// because an inherited value would take precedence over HOME and lead the child to another
// configuration folder.
QProcessEnvironment homeAt(const QString& path)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path + QStringLiteral("/.config"));
    return environment;
}

// An encrypted PKCS#8 key whose password derivation runs this many PBKDF2 rounds.
QByteArray encryptedWithIterations(EVP_PKEY* key, int iterations)
{
    // The UTF-8 copy is a named variable because PKCS8_encrypt reads it through a raw pointer.
    const QByteArray password = kPassword.toUtf8();
    Crypto::KeyInfo info(EVP_PKEY2PKCS8(key));
    // With -1 as the algorithm and a cipher given, OpenSSL uses PBES2; the null salt of length 0
    // makes it generate a random one. If the key could not be converted, the null result falls
    // through to the check below.
    Crypto::EncryptedKeyInfo encrypted(info ? PKCS8_encrypt(-1, EVP_aes_256_cbc(), password.constData(), int(password.size()),
                                                             nullptr, 0, iterations, info.get())
                                             : nullptr);
    Crypto::Bio bio(BIO_new(BIO_s_mem()));
    if (!encrypted || PEM_write_bio_PKCS8(bio.get(), encrypted.get()) != 1)
        return QByteArray();
    char* data = nullptr;
    // The pointer refers to the BIO's own memory, so the bytes are copied into the returned array
    // before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

// Standard input for "generate", which reads the password and its repetition as two lines. Import
// and decrypt are fed a single line instead.
QByteArray twice(const QString& password)
{
    return (password + QLatin1Char('\n') + password + QLatin1Char('\n')).toUtf8();
}

} // namespace

// Back-ups made by one program restore in the other, in a home that never held the pair, and
// the restored pair decrypts what the camera wrote for it.
class TestKeyBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QTest calls init and cleanup around every test function and again for each data row, so no
    // row sees the store of the row before it.
    void init();
    void cleanup();

    void commandLineBackupRestoresThroughKeyManager();
    void keyManagerBackupRestoresThroughTheCommandLine();
    void importRefusalsReachTheView_data();
    void importRefusalsReachTheView();
    void proposedImportNameWasOneTheRuleRefuses_data();
    void proposedImportNameWasOneTheRuleRefuses();
    void cancelledDialogsChangeNothing();
    void keyWhosePasswordBreaksTheRuleIsStoredUnderANewOne();
    void damagedStoreIsReportedToTheView_data();
    void damagedStoreIsReportedToTheView();
    void lastDirectoryWriteLeavesTheStorePrivate();
    void saveDialogChoiceInTheStoreFolderIsRefused_data();
    void saveDialogChoiceInTheStoreFolderIsRefused();
    void passwordChangeKeepsThePairAndItsPlace_data();
    void passwordChangeKeepsThePairAndItsPlace();
    void passwordChangeOfDamagedKeyMaterialIsNotAWrongPassword();

private:
    // Media for the public key, decrypted through FileDecryptor with the stored private key.
    void decryptsThroughTheDesktop(const QString& privateKey, const QByteArray& publicPem);
    // Stores one pair under kPassword and returns it, so that a test can compare later results
    // with what was seeded.
    Keys::KeyPairEntry seedPair(const QString& name, int key);

    QString m_cli;
    // Lives as long as the test object and is not emptied between tests; rows that reuse a file
    // name overwrite the file.
    QTemporaryDir m_files;
};

void TestKeyBackup::initTestCase()
{
    // Has to come first: a failure here stops QTest from running any test, and init would
    // otherwise clear the store and delete the documents folder of the real user.
    QVERIFY2(homeIsIsolated(), "run through tests/isolated.sh: the tests write into the home directory");
    m_cli = vaultrixCliPath();
    QVERIFY2(QFileInfo(m_cli).isExecutable(), qPrintable(m_cli));
    QVERIFY(m_files.isValid());
}

void TestKeyBackup::init()
{
    clearStore();
    QDir(documentsDir()).removeRecursively();
}

void TestKeyBackup::cleanup()
{
    // Handlers capture local variables of the test function by reference, so they must be gone
    // once it has returned, also when a check made it return early.
    FileDialogs::setSaveFileHandler({});
    FileDialogs::setOpenFileHandler({});
}

Keys::KeyPairEntry TestKeyBackup::seedPair(const QString& name, int key)
{
    // The number selects one of the fixed test keys; a pair made with 1 holds TestKeys::key(1).
    const Keys::KeyPairEntry entry = testPair(name, key, kPassword);
    seedEntries({ entry });
    return entry;
}

// A failing check in here returns from this helper alone and not from the calling test, which is
// why callers make it their last step.
void TestKeyBackup::decryptsThroughTheDesktop(const QString& privateKey, const QByteArray& publicPem)
{
    const Crypto::PublicKey key = Crypto::readPublicKey(publicPem);
    QVERIFY(key);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // 4099 bytes more than the head, so the comparison at the end covers content beyond the head
    // as well.
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 4099, 21);
    const QString media = out.filePath(QStringLiteral("CLIP_0001.MO_"));
    QVERIFY(TestEncryptor::encryptToFile(media, plain, TestEncryptor::forKeys({ key.get() })));

    FileDecryptor decryptor;
    // The private key is unlocked before decrypt is called; 1 is the success code.
    QCOMPARE(decryptor.decryptPrivateKey(privateKey, kPassword), 1ul);
    // Attached before decrypt so that the first change is not missed. Two changes make a full run,
    // busy and idle again, and the wait below keeps the event loop turning for up to 60 seconds.
    QSignalSpy busy(&decryptor, &FileDecryptor::isDecryptingChanged);
    decryptor.decrypt({ QUrl::fromLocalFile(media) }, QUrl::fromLocalFile(out.path()));
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 60000);
    QCOMPARE(decryptor.decryptionMessages(), QList<FileDecryptor::ResultCode> { FileDecryptor::ResultCode::success });
    // The output takes its full extension back: CLIP_0001.MO_ becomes CLIP_0001.MOV.
    QCOMPARE(TestFiles::read(out.filePath(QStringLiteral("CLIP_0001.MOV"))), plain);
}

void TestKeyBackup::commandLineBackupRestoresThroughKeyManager()
{
#ifdef Q_OS_WIN
    QSKIP("the registry store belongs to the Windows account, which HOME does not change");
#endif
    QTemporaryDir otherHome;
    QVERIFY(otherHome.isValid());
    QCOMPARE(runChild(m_cli, { QStringLiteral("generate"), QStringLiteral("tower") }, twice(kPassword), homeAt(otherHome.path())).status, 0);
    const QString backup = m_files.filePath(QStringLiteral("tower-backup.pem"));
    // Standard input is empty here: making a back-up does not ask for the password.
    QCOMPARE(runChild(m_cli, { QStringLiteral("backup"), QStringLiteral("tower"), backup }, {}, homeAt(otherHome.path())).status, 0);
    // The public key that "generate" wrote in the other home. It is kept to compare with the file
    // the import writes in this one.
    const QByteArray publicPem = TestFiles::read(otherHome.path() + QStringLiteral("/Documents/tower.PEM"));
    QVERIFY(!publicPem.isEmpty());

    FileDialogs::setOpenFileHandler([&](const QString&, const QString&, const QString&) { return backup; });
    KeyManager keys;
    // Choosing does not store anything yet. It reports the path, a result, the kind of file and a
    // proposed name, which here is the pair's name "tower" and not the file's stem "tower-backup".
    const QVariantMap choice = keys.chooseImportFile();
    QCOMPARE(choice.value(QStringLiteral("path")).toString(), backup);
    QCOMPARE(choice.value(QStringLiteral("result")).toInt(), int(KeyManager::ImportSucceeded));
    QCOMPARE(choice.value(QStringLiteral("kind")).toString(), QStringLiteral("backup"));
    QCOMPARE(choice.value(QStringLiteral("name")).toString(), QStringLiteral("tower"));

    QSignalSpy changed(&keys, &KeyManager::keyListChanged);
    const QVariantMap imported = keys.importKeyPair(backup, QStringLiteral("tower"), kPassword);
    QCOMPARE(imported.value(QStringLiteral("result")).toInt(), int(KeyManager::ImportSucceeded));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(keys.keyNameList(), QVariantList { QStringLiteral("tower") });
    // The import also writes the public key to the documents folder, byte for byte as the other
    // program did.
    QCOMPARE(TestFiles::read(documentsFile(QStringLiteral("tower"))), publicPem);
    decryptsThroughTheDesktop(keys.getPrivateKey(QStringLiteral("tower")), publicPem);
}

void TestKeyBackup::keyManagerBackupRestoresThroughTheCommandLine()
{
    // init removed the documents folder, so it is put back before a pair is generated.
    QVERIFY(QDir().mkpath(documentsDir()));
    KeyManager keys;
    QCOMPARE(keys.generateKeyPair(QStringLiteral("mast"), kPassword), 1ul);
    const QString backup = m_files.filePath(QStringLiteral("chosen.pem"));
    QString proposed;
    // The second argument is called dir but carries the full proposed path including the file
    // name, as the comparison below shows. The handler then answers with a different folder.
    FileDialogs::setSaveFileHandler([&](const QString&, const QString& dir, const QString&) {
        proposed = dir;
        return backup;
    });
    QSignalSpy finished(&keys, &KeyManager::backupFinished);
    keys.backupKeyPair(QStringLiteral("mast"));
    // Checked without running the event loop, so the signal must be emitted before backupKeyPair
    // returns.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(proposed, Platform::documentsPath() + QStringLiteral("/mast-backup.pem"));
#ifndef Q_OS_WIN // the back-up takes the access list of its folder there (docs/windows.md)
    QVERIFY(!TestFiles::openToOthers(backup));
#endif
    // The remembered folder is the one the user chose, not the documents folder that was proposed.
    QCOMPARE(LastDirectorySaver().loadLastDirectory(), m_files.path());
#ifdef Q_OS_WIN
    QSKIP("the registry store belongs to the Windows account, which HOME does not change");
#endif

    QTemporaryDir freshHome;
    QVERIFY(freshHome.isValid());
    const ChildResult imported
        = runChild(m_cli, { QStringLiteral("import"), backup }, (kPassword + QLatin1Char('\n')).toUtf8(), homeAt(freshHome.path()));
    // Comparing the error text ahead of the status makes a failing run show what the child
    // printed.
    QCOMPARE(imported.err, QByteArray());
    QCOMPARE(imported.status, 0);

    // The public half comes from the desktop's store and the private half from the child's fresh
    // home, so decryption works only if the import restored the matching key.
    const QByteArray publicPem = keys.getPublicKey(QStringLiteral("mast")).toUtf8();
    const Crypto::PublicKey key = Crypto::readPublicKey(publicPem);
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 1, 5);
    const QString media = m_files.filePath(QStringLiteral("IMG_0007.DN_"));
    QVERIFY(TestEncryptor::encryptToFile(media, plain, TestEncryptor::forKeys({ key.get() })));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const ChildResult decrypted = runChild(m_cli, { QStringLiteral("decrypt"), QStringLiteral("-k"), QStringLiteral("mast"),
                                                    QStringLiteral("-o"), out.path(), media },
                                           (kPassword + QLatin1Char('\n')).toUtf8(), homeAt(freshHome.path()));
    QCOMPARE(decrypted.status, 0);
    QCOMPARE(TestFiles::read(out.filePath(QStringLiteral("IMG_0007.DNG"))), plain);
}

void TestKeyBackup::importRefusalsReachTheView_data()
{
    // The two result columns differ where the fault depends on the name or the password:
    // chooseImportFile sees just the file, so such rows succeed there and fail in importKeyPair.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("chosen");   // chooseImportFile's result
    QTest::addColumn<int>("imported"); // importKeyPair's result
    QTest::addColumn<QString>("holder");

    QTest::newRow("wrong password") << "backup" << "fresh" << "Wr0ngPassw0rd" << int(KeyManager::ImportSucceeded)
                                    << int(KeyManager::ImportWrongPassword) << "";
    QTest::newRow("name taken") << "backup" << "stored" << kPassword << int(KeyManager::ImportSucceeded)
                                << int(KeyManager::ImportNameTaken) << "";
    // The name "fresh" is free, but the key itself is already in the store, and the result names
    // the pair that holds it.
    QTest::newRow("key stored as another pair") << "stored-backup" << "fresh" << kPassword << int(KeyManager::ImportSucceeded)
                                                << int(KeyManager::ImportKeyTaken) << "stored";
    // An unencrypted key has no password to check, so the one given would become its protection
    // and has to meet the rule.
    QTest::newRow("plain key, password outside the rule") << "plain" << "fresh" << "short" << int(KeyManager::ImportSucceeded)
                                                         << int(KeyManager::ImportPasswordNotAllowed) << "";
    QTest::newRow("RSA-1024") << "small" << "fresh" << kPassword << int(KeyManager::ImportNotRsa2048)
                              << int(KeyManager::ImportNotRsa2048) << "";
    QTest::newRow("not a key") << "text" << "fresh" << kPassword << int(KeyManager::ImportNotAKeyFile)
                               << int(KeyManager::ImportNotAKeyFile) << "";
    QTest::newRow("damaged encrypted key") << "damaged" << "fresh" << kPassword << int(KeyManager::ImportNotAKeyFile)
                                           << int(KeyManager::ImportNotAKeyFile) << "";
    // The round count can be read without the password, so the file is already refused when it is
    // chosen.
    QTest::newRow("more iterations than an import tries") << "slow" << "fresh" << kPassword
                                                          << int(KeyManager::ImportProtectionRefused)
                                                          << int(KeyManager::ImportProtectionRefused) << "";
}

void TestKeyBackup::importRefusalsReachTheView()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, chosen);
    QFETCH(int, imported);
    QFETCH(QString, holder);

    // The stored pair uses key 0 and the other files key 1, so a clash of keys arises just in the
    // row that backs up the stored pair itself.
    const Keys::KeyPairEntry stored = seedPair(QStringLiteral("stored"), 0);
    QByteArray contents;
    // For "damaged", the Base64 start MII decodes to 30 82 and the top two bits of the length, 00.
    // MIJ turns those bits into 01, which adds 0x4000, or 16384 bytes, to the outer length. The
    // structure then claims far more data than the file has, so it fails to parse before any
    // password matters. The "text" row has no branch of its own and takes the final else.
    if (file == QLatin1String("backup"))
        contents = Keys::backupFileText(testPair(QStringLiteral("other"), 1, kPassword));
    else if (file == QLatin1String("stored-backup"))
        contents = Keys::backupFileText(stored);
    else if (file == QLatin1String("plain"))
        contents = TestKeys::privatePem(TestKeys::key(1), TestKeys::PrivateForm::PlainPkcs8);
    else if (file == QLatin1String("small"))
        contents = TestKeys::privatePem(TestKeys::otherKey(1024), TestKeys::PrivateForm::PlainPkcs8);
    else if (file == QLatin1String("damaged"))
        contents = TestKeys::encryptedPrivatePem(1, kPassword).toLatin1().replace("\nMII", "\nMIJ");
    else if (file == QLatin1String("slow"))
        contents = encryptedWithIterations(TestKeys::key(1), 1000001);
    else
        contents = "notes\n";
    const QString path = m_files.filePath(QStringLiteral("import.pem"));
    QVERIFY(TestFiles::write(path, contents));

    FileDialogs::setOpenFileHandler([&](const QString&, const QString&, const QString&) { return path; });
    KeyManager keys;
    QCOMPARE(keys.chooseImportFile().value(QStringLiteral("result")).toInt(), chosen);
    const QByteArray before = TestFiles::read(storePath()); // the chosen folder is remembered
    QSignalSpy changed(&keys, &KeyManager::keyListChanged);
    const QVariantMap result = keys.importKeyPair(path, name, password);
    QCOMPARE(result.value(QStringLiteral("result")).toInt(), imported);
    QCOMPARE(result.value(QStringLiteral("holder")).toString(), holder);
    // A refused import must neither announce a new key list nor change a byte of the store file.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(TestFiles::read(storePath()), before);
}

// The import dialog proposed "gamma-plain" for gamma-plain.pem, a name the key name rule
// refuses, and kept Import disabled without saying why.
void TestKeyBackup::proposedImportNameWasOneTheRuleRefuses_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("backupName"); // null: an unencrypted key, not a back-up
    QTest::addColumn<QString>("proposed");

    const QString fallback = QStringLiteral("imported_key");
    QTest::newRow("hyphen") << "gamma-plain.pem" << QString() << "gamma_plain";
    // Just the last suffix is cut off, so the dot before v2 belongs to the stem and becomes an
    // underscore.
    QTest::newRow("spaces and dots") << "my key.v2.pem" << QString() << "my_key_v2";
    // A run of refused characters becomes one underscore, and runs at either end are dropped: "--a
    // - b--" gives "a_b".
    QTest::newRow("runs and ends of other characters") << "--a - b--.key" << QString() << "a_b";
    QTest::newRow("underscores and digits kept") << "_lead_1.pem" << QString() << "_lead_1";
    // The letter survives without its accent, and the full-width letters and digit below map to
    // their ASCII forms. Characters with no such form count as refused, and a stem with nothing
    // left takes the fallback name.
    QTest::newRow("accented letter") << QStringLiteral("M\u00fcller.pem") << QString() << "Muller";
    QTest::newRow("full-width letters") << QStringLiteral("\uff21\uff22\uff23\uff11.pem") << QString() << "ABC1";
    QTest::newRow("Japanese only") << QStringLiteral("\u9375\u30da\u30a2.pem") << QString() << fallback;
    QTest::newRow("empty stem") << ".pem" << QString() << fallback;
    QTest::newRow("longer than 40") << QString(50, QLatin1Char('k')) + ".pem" << QString() << QString(40, QLatin1Char('k'));
    // Shortening comes after the ends are trimmed: 39 letters plus the underscore for the hyphen
    // make 40, "tail" is cut away, and the underscore stays as the last character.
    QTest::newRow("cut after a replaced run") << QString(39, QLatin1Char('k')) + "-tail.pem" << QString()
                                              << QString(39, QLatin1Char('k')) + "_";
    // The name recorded in a back-up wins over the file name, but it passes through the same
    // clean-up, as "two words" in the next row shows.
    QTest::newRow("back-up name kept") << "x-y-backup.pem" << "bravo" << "bravo";
    QTest::newRow("back-up name outside the rule") << "backup.pem" << "two words" << "two_words";
}

void TestKeyBackup::proposedImportNameWasOneTheRuleRefuses()
{
    QFETCH(QString, file);
    QFETCH(QString, backupName);
    QFETCH(QString, proposed);

    const QString path = m_files.filePath(file);
    // isNull, not isEmpty, tells the two kinds of row apart: QString() asks for a plain key file,
    // any other value for a back-up carrying that name.
    QVERIFY(TestFiles::write(path, backupName.isNull() ? TestKeys::privatePem(TestKeys::key(1), TestKeys::PrivateForm::PlainPkcs8)
                                                       : Keys::backupFileText(testPair(backupName, 1, kPassword))));
    FileDialogs::setOpenFileHandler([&](const QString&, const QString&, const QString&) { return path; });
    KeyManager keys;
    const QVariantMap choice = keys.chooseImportFile();
    QCOMPARE(choice.value(QStringLiteral("result")).toInt(), int(KeyManager::ImportSucceeded));
    QCOMPARE(choice.value(QStringLiteral("name")).toString(), proposed);
    // What the dialog proposes is what the store takes.
    QCOMPARE(keys.importKeyPair(path, proposed, kPassword).value(QStringLiteral("result")).toInt(),
             int(KeyManager::ImportSucceeded));
    QCOMPARE(keys.keyNameList(), QVariantList { proposed });
}

void TestKeyBackup::keyWhosePasswordBreaksTheRuleIsStoredUnderANewOne()
{
    // The space and the exclamation mark put this password outside the rule, although it does open
    // the file.
    const QString ownPassword = QStringLiteral("own pass!");
    const QString path = m_files.filePath(QStringLiteral("rulebreaker.pem"));
    QVERIFY(TestFiles::write(path, TestKeys::encryptedPrivatePem(1, ownPassword).toLatin1()));
    FileDialogs::setOpenFileHandler([&](const QString&, const QString&, const QString&) { return path; });
    KeyManager keys;
    QCOMPARE(keys.chooseImportFile().value(QStringLiteral("result")).toInt(), int(KeyManager::ImportSucceeded));
    // Taken after the file was chosen, because choosing stores the folder in the same file.
    const QByteArray before = TestFiles::read(storePath());
    QSignalSpy changed(&keys, &KeyManager::keyListChanged);

    // Opened, yet not stored: a new password is asked for first.
    QCOMPARE(keys.importKeyPair(path, QStringLiteral("fresh"), ownPassword).value(QStringLiteral("result")).toInt(),
             int(KeyManager::ImportNewPasswordNeeded));
    // The password is tried on the key before the rule is considered, so a wrong one is still
    // reported as wrong and does not lead to a request for a new one.
    QCOMPARE(keys.importKeyPair(path, QStringLiteral("fresh"), QStringLiteral("Wr0ngPassw0rd")).value(QStringLiteral("result")).toInt(),
             int(KeyManager::ImportWrongPassword));
    QCOMPARE(keys.importKeyPairWithNewPassword(path, QStringLiteral("fresh"), ownPassword, QStringLiteral("short"))
                 .value(QStringLiteral("result"))
                 .toInt(),
             int(KeyManager::ImportPasswordNotAllowed));
    // Covers the three attempts above together.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(TestFiles::read(storePath()), before);

    QCOMPARE(keys.importKeyPairWithNewPassword(path, QStringLiteral("fresh"), ownPassword, kPassword)
                 .value(QStringLiteral("result"))
                 .toInt(),
             int(KeyManager::ImportSucceeded));
    QCOMPARE(changed.count(), 1);
    FileDecryptor decryptor;
    // The old password must no longer open the stored key. The check asks for anything but the
    // success code 1 and leaves the exact failure code open.
    QCOMPARE(decryptor.decryptPrivateKey(keys.getPrivateKey(QStringLiteral("fresh")), ownPassword) == 1ul, false);
    decryptsThroughTheDesktop(keys.getPrivateKey(QStringLiteral("fresh")), TestKeys::publicPem(1));
}

void TestKeyBackup::cancelledDialogsChangeNothing()
{
    seedPair(QStringLiteral("stored"), 0);
    // An empty path from a handler stands for a dialog the user cancelled.
    FileDialogs::setSaveFileHandler([](const QString&, const QString&, const QString&) { return QString(); });
    FileDialogs::setOpenFileHandler([](const QString&, const QString&, const QString&) { return QString(); });
    // Saved beforehand so that there is a known folder to lose if a cancelled dialog were to
    // overwrite it.
    LastDirectorySaver().saveLastDirectory(m_files.path());
    KeyManager keys;
    QSignalSpy finished(&keys, &KeyManager::backupFinished);
    keys.backupKeyPair(QStringLiteral("stored"));
    // Cancelling is silent: backupFinished is not even emitted with false, unlike for a refused
    // target.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(keys.chooseImportFile().value(QStringLiteral("path")).toString(), QString());
    QCOMPARE(LastDirectorySaver().loadLastDirectory(), m_files.path());
}

void TestKeyBackup::damagedStoreIsReportedToTheView_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::newRow("not a number") << QByteArray("size=abc");
    // Bounded by what the file holds: neither a long loop nor an allocation of that many.
    QTest::newRow("huge") << QByteArray("size=2147483647");
}

void TestKeyBackup::damagedStoreIsReportedToTheView()
{
#ifdef Q_OS_WIN
    QSKIP("the damage is made by editing the INI store's text; on Windows the store is the registry");
#endif
    QFETCH(QByteArray, size);
    const Keys::KeyPairEntry stored = seedPair(QStringLiteral("stored"), 0);
    QByteArray file = TestFiles::read(storePath());
    // The seeded store holds one pair, so its text contains "size=1"; the entry itself is left
    // intact.
    file.replace("size=1", size);
    QVERIFY(TestFiles::write(storePath(), file));

    KeyManager keys;
    QVERIFY(keys.storeDamaged());
    // The pair is still listed and readable although the count is unusable, and the copy keeps the
    // damaged text exactly as it was found, in the store's own folder.
    QCOMPARE(keys.keyNameList(), QVariantList { QStringLiteral("stored") });
    QCOMPARE(keys.getPrivateKey(QStringLiteral("stored")), stored.privateKey);
    QCOMPARE(TestFiles::read(keys.damagedStoreCopy()), file);
    QCOMPARE(QFileInfo(keys.damagedStoreCopy()).absolutePath(), QFileInfo(storePath()).absolutePath());

    // The first rewrite still finds the damage and makes the store whole; the next one finds it
    // sound, and damage done after that is reported again.
    QSignalSpy damageChanged(&keys, &KeyManager::storeDamageChanged);
    QCOMPARE(keys.generateKeyPair(QStringLiteral("fresh"), QStringLiteral("Password1")), 1ul);
    QVERIFY(keys.storeDamaged());
    // A new KeyManager reads the rewritten file and finds it sound, while the first one still
    // reports what it met during its own rewrite.
    QVERIFY(!KeyManager().storeDamaged());
    keys.delKey(QStringLiteral("fresh"));
    QVERIFY(!keys.storeDamaged());
    // The signal marks a change of state, not each rewrite: generating left the flag true and
    // emitted nothing, and the first deletion turned it false.
    QCOMPARE(damageChanged.count(), 1);
    file = TestFiles::read(storePath());
    // Deleting "fresh" left one pair, so "size=1" is there to replace. replace() works in place,
    // so file now holds the damaged text that the new copy is compared with at the end.
    QVERIFY(TestFiles::write(storePath(), file.replace("size=1", "size=-1")));
    keys.delKey(QStringLiteral("stored"));
    QVERIFY(keys.storeDamaged());
    QCOMPARE(damageChanged.count(), 2);
    QCOMPARE(TestFiles::read(keys.damagedStoreCopy()), file);
}

void TestKeyBackup::lastDirectoryWriteLeavesTheStorePrivate()
{
#ifdef Q_OS_WIN
    QSKIP("Unix file modes of the INI store; the registry key is the user's own");
#endif
    const QString folder = QFileInfo(storePath()).absolutePath();
    // With the folder gone, saving the last directory has to create both the folder and the file,
    // and both must come out closed to other users.
    QVERIFY(QDir(folder).removeRecursively());
    LastDirectorySaver().saveLastDirectory(m_files.path());
    QVERIFY(QFileInfo::exists(storePath()));
    QVERIFY(!TestFiles::openToOthers(storePath()));
    QVERIFY(!TestFiles::openToOthers(folder));
}

void TestKeyBackup::saveDialogChoiceInTheStoreFolderIsRefused_data()
{
    QTest::addColumn<bool>("backup"); // else the public key export
    QTest::addColumn<QString>("file");  // in the store's folder

    QTest::newRow("back-up over the store") << true << "Vaultrix.conf";
    // A name that does not exist yet is refused as well, so the rule covers the store's folder and
    // not just its file.
    QTest::newRow("back-up beside the store") << true << "stored-backup.pem";
    QTest::newRow("public key over the store") << false << "Vaultrix.conf";
}

void TestKeyBackup::saveDialogChoiceInTheStoreFolderIsRefused()
{
    QFETCH(bool, backup);
    QFETCH(QString, file);
#ifdef Q_OS_WIN
    QSKIP("the rows name the INI store's file and folder; on Windows the store is the registry");
#endif

    seedEntries({ testPair(QStringLiteral("stored"), 0, kPassword), testPair(QStringLiteral("other"), 1, kPassword) });
    const QString folder = QFileInfo(storePath()).absolutePath();
    const QString target = folder + QLatin1Char('/') + file;
    // The pairs, as the test's own reader sees them: the dialog's folder is remembered in the same file.
    auto pairs = [] {
        // Keeps the entries under Keypairs/ and drops the rest, since the remembered folder may
        // change even when the back-up is refused.
        QMap<QString, QString> values = readStoreFile();
        values.removeIf([](const QMap<QString, QString>::iterator it) { return !it.key().startsWith(QLatin1String("Keypairs/")); });
        return values;
    };
    const QMap<QString, QString> before = pairs();
    // Guards the comparison further down: if the reader found nothing, two empty maps would be
    // equal and prove nothing.
    QCOMPARE(before.value(QStringLiteral("Keypairs/size")), QStringLiteral("2"));
    // Hidden entries are included so that a leftover temporary file would show up too.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The dialog asked, and the user said yes: the store is still never written over.
    FileDialogs::setSaveFileHandler([&](const QString&, const QString&, const QString&) { return target; });
    KeyManager keys;
    QSignalSpy backedUp(&keys, &KeyManager::backupFinished);
    QSignalSpy saved(&keys, &KeyManager::saveFinished);
    // regenKey is the public key export here: it asks the save dialog for a target and answers
    // with saveFinished.
    if (backup)
        keys.backupKeyPair(QStringLiteral("stored"));
    else
        keys.regenKey(QStringLiteral("stored"));
    QSignalSpy& spy = backup ? backedUp : saved;
    QCOMPARE(spy.count(), 1);
    // A refusal is reported to the view with false, where a cancelled dialog emits nothing.
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(pairs(), before);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
}

void TestKeyBackup::passwordChangeOfDamagedKeyMaterialIsNotAWrongPassword()
{
    // A private key whose stored text lost a character of its Base64 body: no password opens it,
    // and the dialog used to mark the right one as wrong.
    Keys::KeyPairEntry damaged = testPair(QStringLiteral("damaged"), 1, kPassword);
    // The PEM header line and its newline take 38 characters, so index 80 lies within the first
    // line of the Base64 body and the header stays whole.
    damaged.privateKey.remove(80, 1);
    seedEntries({ testPair(QStringLiteral("first"), 0, kPassword), damaged });
    KeyManager keys;
    const QMap<QString, QString> before = readStoreFile();
    // The password given is the right one, so the result must blame the key and not the password.
    QCOMPARE(keys.changeKeyPassword(QStringLiteral("damaged"), kPassword, QStringLiteral("N3wPassw0rd")),
             int(KeyManager::PasswordKeyDamaged));
    QCOMPARE(readStoreFile(), before);
}

void TestKeyBackup::passwordChangeKeepsThePairAndItsPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<int>("result");

    // The pair in the middle is changed so that there is a neighbour on either side to be
    // disturbed.
    QTest::newRow("changed") << "middle" << kPassword << "N3wPassw0rd" << int(KeyManager::PasswordChanged);
    QTest::newRow("current password wrong") << "middle" << "Wr0ngPassw0rd" << "N3wPassw0rd" << int(KeyManager::PasswordWrong);
    QTest::newRow("new password outside the rule") << "middle" << kPassword << "short" << int(KeyManager::PasswordNotAllowed);
    QTest::newRow("no such pair") << "absent" << kPassword << "N3wPassw0rd" << int(KeyManager::PasswordPairNotStored);
}

void TestKeyBackup::passwordChangeKeepsThePairAndItsPlace()
{
    QFETCH(QString, name);
    QFETCH(QString, current);
    QFETCH(QString, fresh);
    QFETCH(int, result);

    const QList<Keys::KeyPairEntry> seeded { testPair(QStringLiteral("first"), 0, kPassword), testPair(QStringLiteral("middle"), 1, kPassword),
                                       testPair(QStringLiteral("last"), 2, kPassword) };
    seedEntries(seeded);
    const QByteArray before = TestFiles::read(storePath());
    KeyManager keys;
    QCOMPARE(keys.changeKeyPassword(name, current, fresh), result);
    // The refused rows end here, once the store file has proved identical byte for byte.
    if (result != KeyManager::PasswordChanged) {
        QCOMPARE(TestFiles::read(storePath()), before);
        return;
    }
    // Read back from the file by the test's own reader: one element changed, in its place.
    const QMap<QString, QString> file = readStoreFile();
    QCOMPARE(file.value(QStringLiteral("Keypairs/size")), QStringLiteral("3"));
    for (int i = 0; i < 3; ++i) {
        // Stored elements count from 1 while the list counts from 0: i = 1, the middle pair, is
        // read from "Keypairs/2/".
        const QString element = QStringLiteral("Keypairs/%1/").arg(i + 1);
        // Starts with the name alone; the two empty fields are filled by the decoding calls below.
        Keys::KeyPairEntry stored { file.value(element + QStringLiteral("name")), QString(), QString() };
        QVERIFY(decodeStoredByteArray(file.value(element + QStringLiteral("privateKey")), &stored.privateKey));
        QVERIFY(decodeStoredByteArray(file.value(element + QStringLiteral("publicKey")), &stored.publicKey));
        QCOMPARE(stored.name, seeded.at(i).name);
        QCOMPARE(stored.publicKey, seeded.at(i).publicKey);
        // The neighbours must keep their encrypted text unchanged, not merely still open with
        // their password.
        if (i != 1) {
            QCOMPARE(stored.privateKey, seeded.at(i).privateKey);
            continue;
        }
        // The old password fails, the new one opens the key, and it is still the same key.
        // EVP_PKEY_eq returns 1 for a match and 0 or a negative value otherwise, so the result is
        // compared with 1 explicitly.
        QVERIFY(!Crypto::readEncryptedPrivateKey(stored.privateKey.toUtf8(), kPassword.toUtf8()));
        const Crypto::PrivateKey key = Crypto::readEncryptedPrivateKey(stored.privateKey.toUtf8(), fresh.toUtf8());
        QVERIFY(key && EVP_PKEY_eq(key.get(), TestKeys::key(1)) == 1);
    }
    QCOMPARE(keys.getPrivateKey(QStringLiteral("middle")).isEmpty(), false);
    // The KeyManager that made the change must hand out the newly encrypted text and not the one
    // it read at first.
    QVERIFY(keys.getPrivateKey(QStringLiteral("middle")) != seeded.at(1).privateKey);
}

QTEST_MAIN(TestKeyBackup)
#include "tst_keybackup.moc"
