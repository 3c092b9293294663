// Key upkeep on the real vaultrix-cli: where back-ups and public keys may be written, where the
// passwords of generate, import and passwd come from, and a pair's password changed.
#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "keys/keybackup.h"
#include "keys/keystore.h"
#include "keystoretestutil.h"
#include "modelessmedium.h"
#include "terminalchild.h"
#include "testencryptor.h"
#include "testkeys.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace KeyStoreTest;

namespace {

const QByteArray kPassword = "Fie1dSurvey24";
const QByteArray kNewPassword = "Ch4ngedPassw0rd";

struct Run
{
    int status = -1;
    QString out;
    QString err;
    QByteArray rawOut;
};

QByteArray lines(const QList<QByteArray>& passwords)
{
    QByteArray text;
    for (const QByteArray& password : passwords)
        text += password + '\n';
    return text;
}

bool opensWith(const Keys::KeyPairEntry& entry, const QByteArray& password)
{
    return bool(Crypto::readEncryptedPrivateKey(entry.privateKey.toUtf8(), password));
}

// What lies at a path, links not followed: 'f' a regular file, 'p' a FIFO, 'c' a character
// device, 'd' a folder, 'l' a link, '-' nothing.
char kindAt(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return '-';
    if (S_ISREG(status.st_mode))
        return 'f';
    if (S_ISFIFO(status.st_mode))
        return 'p';
    if (S_ISCHR(status.st_mode))
        return 'c';
    if (S_ISDIR(status.st_mode))
        return 'd';
    return S_ISLNK(status.st_mode) ? 'l' : '?';
#else
    return QFileInfo::exists(path) ? 'f' : '-';
#endif
}

} // namespace

class TestKeyUpkeep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void backupAndExportNeverWriteIntoTheStoreFolderOrOverAFile_data();
    void backupAndExportNeverWriteIntoTheStoreFolderOrOverAFile();
    void backupAndExportReplaceWithForceOrWriteStandardOutput_data();
    void backupAndExportReplaceWithForceOrWriteStandardOutput();
    void backupAndExportNeverReplaceADeviceFifoOrFolder_data();
    void backupAndExportNeverReplaceADeviceFifoOrFolder();
    void generationAndImportNeverReplaceADeviceOrFifoInDocuments_data();
    void generationAndImportNeverReplaceADeviceOrFifoInDocuments();
    void importOfAFifoIsRefusedAtOnce();
    void backupOntoAMemoryStickIsWrittenAndSaysOthersCanReadIt();
    void pipedPasswordsAreReadWithPasswordFileInATerminal_data();
    void pipedPasswordsAreReadWithPasswordFileInATerminal();
    void passwdChangesOnlyThePassword_data();
    void passwdChangesOnlyThePassword();
    void passwdAtTheTerminalAsksOldThenNewTwice();
    void passwdRefusesAPairChangedMeanwhile();
    void storyBackUpChangePasswordDeleteRestoreDecrypt();

private:
    Run run(const QStringList& arguments, const QByteArray& input = QByteArray(), int timeoutMs = 60000) const;

    QString m_cli;
    QTemporaryDir m_work;
};

void TestKeyUpkeep::initTestCase()
{
    QVERIFY2(homeIsIsolated(), "run through tests/isolated.sh: the tests write into the home directory");
    m_cli = vaultrixCliPath();
    QVERIFY2(QFileInfo(m_cli).isExecutable(), qPrintable(m_cli));
    QVERIFY(m_work.isValid());
}

void TestKeyUpkeep::init()
{
    clearStore();
    QDir(documentsDir()).removeRecursively();
    for (const QString& entry : TestFiles::entries(m_work.path())) {
        const QString path = m_work.filePath(entry);
        if (kindAt(path) == 'd')
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

Run TestKeyUpkeep::run(const QStringList& arguments, const QByteArray& input, int timeoutMs) const
{
    const ChildResult child = runChild(m_cli, arguments, input, QProcessEnvironment::systemEnvironment(), timeoutMs);
    return { child.status, QString::fromLocal8Bit(child.out), QString::fromLocal8Bit(child.err), child.out };
}

void TestKeyUpkeep::backupAndExportNeverWriteIntoTheStoreFolderOrOverAFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target"); // a recipe, see below
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("error");

    const QString inStoreFolder = QStringLiteral("is in the folder of the key pair store");
    for (const QString& command : { QStringLiteral("backup"), QStringLiteral("export") }) {
        auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s: %s", qPrintable(command), what); };
        // Once exited 0 with every other pair's private key gone.
        row("the store") << command << "store" << false << inStoreFolder;
        row("the store, --force") << command << "store" << true << inStoreFolder;
        row("the store's lock") << command << "lock" << true << inStoreFolder;
        row("a damaged copy of the store") << command << "damaged copy" << true << inStoreFolder;
        row("a new file beside the store") << command << "beside" << true << inStoreFolder;
        row("a link elsewhere to the store") << command << "link" << true << inStoreFolder;
        row("the store through '..'") << command << "dotdot" << true << inStoreFolder;
        row("an existing file") << command << "existing" << false << "exists; give --force to replace it";
    }
}

void TestKeyUpkeep::backupAndExportNeverWriteIntoTheStoreFolderOrOverAFile()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(bool, force);
#ifdef Q_OS_WIN
    if (target != QLatin1String("existing"))
        QSKIP("targets in the INI store's folder; the registry store has no folder");
#endif
    QFETCH(QString, error);

    seedPairs(2, kPassword);
    const QString store = storePath();
    const QString folder = QFileInfo(store).absolutePath();
    QString path;
    if (target == QLatin1String("store")) {
        path = store;
    } else if (target == QLatin1String("lock")) {
        path = store + QStringLiteral(".lock");
    } else if (target == QLatin1String("damaged copy")) {
        path = store + QStringLiteral(".damaged-20260101-120000");
        QVERIFY(TestFiles::write(path, "a damaged store kept for its owner\n"));
    } else if (target == QLatin1String("beside")) {
        path = folder + QStringLiteral("/pair1.PEM");
    } else if (target == QLatin1String("link")) {
        path = m_work.filePath(QStringLiteral("looks-harmless.pem"));
        QVERIFY(QFile::link(store, path));
    } else if (target == QLatin1String("dotdot")) {
        path = folder + QStringLiteral("/../") + QFileInfo(folder).fileName() + QStringLiteral("/Vaultrix.conf");
    } else {
        path = m_work.filePath(QStringLiteral("keep-me.pem"));
        QVERIFY(TestFiles::write(path, "the user's own file\n"));
    }
    const QByteArray storeBefore = TestFiles::read(store);
    const char kindBefore = kindAt(path);
    const QByteArray targetBefore = kindBefore == '-' ? QByteArray() : TestFiles::read(path);
    const QStringList folderBefore = TestFiles::entries(folder);
    const QStringList workBefore = TestFiles::entries(m_work.path());

    QStringList arguments { command, QStringLiteral("pair1"), path };
    if (force)
        arguments.insert(1, QStringLiteral("--force"));
    const Run result = run(arguments);
    QVERIFY2(result.err.startsWith(QStringLiteral("vaultrix-cli: ")) && result.err.contains(error), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.status, 2);
    QCOMPARE(TestFiles::read(store), storeBefore);
    QCOMPARE(kindAt(path), kindBefore);
    if (kindBefore != '-')
        QCOMPARE(TestFiles::read(path), targetBefore);
    // Nothing half-written stays behind either.
    QCOMPARE(TestFiles::entries(folder), folderBefore);
    QCOMPARE(TestFiles::entries(m_work.path()), workBefore);
}

void TestKeyUpkeep::backupAndExportReplaceWithForceOrWriteStandardOutput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file"); // "-" or "existing"

    QTest::newRow("backup over a file, --force") << "backup" << "existing";
    QTest::newRow("export over a file, --force") << "export" << "existing";
    QTest::newRow("backup to standard output") << "backup" << "-";
    QTest::newRow("export to standard output") << "export" << "-";
}

void TestKeyUpkeep::backupAndExportReplaceWithForceOrWriteStandardOutput()
{
    QFETCH(QString, command);
    QFETCH(QString, file);

    const QList<Keys::KeyPairEntry> seeded = seedPairs(2, kPassword);
    const QByteArray expected = command == QLatin1String("backup") ? Keys::backupFileText(seeded.at(1))
                                                                   : seeded.at(1).publicKey.toLatin1();
    const QString path = file == QLatin1String("-") ? file : m_work.filePath(QStringLiteral("older.pem"));
    if (file != QLatin1String("-"))
        QVERIFY(TestFiles::write(path, "an older back-up\n"));
    const QByteArray storeBefore = TestFiles::read(storePath());

    const Run result = run({ command, QStringLiteral("-f"), QStringLiteral("pair2"), path });
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    if (file == QLatin1String("-")) {
        QCOMPARE(result.rawOut, expected);
        QCOMPARE(TestFiles::entries(m_work.path()), QStringList());
    } else {
        QCOMPARE(result.out, QString());
        QCOMPARE(TestFiles::read(path), expected);
        QCOMPARE(TestFiles::entries(m_work.path()), QStringList { QStringLiteral("older.pem") });
    }
    QCOMPARE(TestFiles::read(storePath()), storeBefore);
}

void TestKeyUpkeep::backupAndExportNeverReplaceADeviceFifoOrFolder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<char>("kind");

    for (const QString& command : { QStringLiteral("backup"), QStringLiteral("export") }) {
        // As root, a back-up onto /dev/full replaced the system's device with a regular file.
        QTest::addRow("%s onto a device node", qPrintable(command)) << command << 'c';
        QTest::addRow("%s onto a FIFO", qPrintable(command)) << command << 'p';
        QTest::addRow("%s onto a folder", qPrintable(command)) << command << 'd';
    }
}

void TestKeyUpkeep::backupAndExportNeverReplaceADeviceFifoOrFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("device nodes and FIFOs are Unix ones");
#else
    QFETCH(QString, command);
    QFETCH(char, kind);

    seedPairs(1, kPassword);
    const QString path = m_work.filePath(QStringLiteral("node"));
    const QByteArray name = QFile::encodeName(path);
    if (kind == 'c') {
        if (getuid() != 0)
            QSKIP("making a device node needs root");
        // The same device as /dev/full, made here: the test never touches the real /dev.
        QVERIFY(mknod(name.constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
    } else if (kind == 'p') {
        QVERIFY(mkfifo(name.constData(), 0600) == 0);
    } else {
        QVERIFY(QDir().mkdir(path));
    }

    const Run result = run({ command, QStringLiteral("--force"), QStringLiteral("pair1"), path }, {}, 20000);
    QVERIFY2(result.err.contains(QStringLiteral("it is not a regular file")), qPrintable(result.err));
    QCOMPARE(result.status, 2);
    QCOMPARE(kindAt(path), kind);
    QCOMPARE(TestFiles::entries(m_work.path()), QStringList { QStringLiteral("node") });
#endif
}

void TestKeyUpkeep::generationAndImportNeverReplaceADeviceOrFifoInDocuments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<char>("kind");

    for (const QString& command : { QStringLiteral("generate"), QStringLiteral("import") }) {
        // Documents/NAME.PEM was written by a save file that put a regular file in place of either.
        QTest::addRow("%s beside a device node", qPrintable(command)) << command << 'c';
        QTest::addRow("%s beside a FIFO", qPrintable(command)) << command << 'p';
    }
}

void TestKeyUpkeep::generationAndImportNeverReplaceADeviceOrFifoInDocuments()
{
#ifndef Q_OS_UNIX
    QSKIP("device nodes and FIFOs are Unix ones");
#else
    QFETCH(QString, command);
    QFETCH(char, kind);

    const QString name = QStringLiteral("fresh");
    const QString path = documentsFile(name);
    QVERIFY(QDir().mkpath(documentsDir()));
    const QByteArray node = QFile::encodeName(path);
    if (kind == 'c') {
        if (getuid() != 0)
            QSKIP("making a device node needs root");
        QVERIFY(mknod(node.constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
    } else {
        QVERIFY(mkfifo(node.constData(), 0600) == 0);
    }
    const QString key = m_work.filePath(QStringLiteral("fresh.pem"));
    QVERIFY(TestFiles::write(key, TestKeys::privatePem(TestKeys::key(3), TestKeys::PrivateForm::PlainPkcs8)));

    const Run result = command == QLatin1String("generate")
        ? run({ command, name }, lines({ kPassword, kPassword }), 20000)
        : run({ command, key }, lines({ kPassword, kPassword }), 20000);
    // The pair is stored all the same, and the user told where its public key is not.
    QVERIFY2(result.err.contains(QStringLiteral("is stored, but its public key could not be written to '") + path
                                 + QStringLiteral("': it is not a regular file")),
             qPrintable(result.err));
    QCOMPARE(result.status, 1);
    QCOMPARE(kindAt(path), kind);
    QCOMPARE(TestFiles::entries(documentsDir()), QStringList { name + QStringLiteral(".PEM") });
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().name, name);
    QVERIFY(opensWith(stored.first(), kPassword));
#endif
}

void TestKeyUpkeep::importOfAFifoIsRefusedAtOnce()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs are Unix ones");
#else
    seedPairs(1, kPassword);
    const QString fifo = m_work.filePath(QStringLiteral("restored-backup.pem"));
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QByteArray before = TestFiles::read(storePath());
    // With no writer, opening it waited forever.
    const Run result = run({ QStringLiteral("import"), fifo }, kPassword + '\n', 20000);
    QVERIFY2(result.err.contains(QStringLiteral("cannot read '") + fifo + QStringLiteral("': not a regular file")),
             qPrintable(result.err));
    QCOMPARE(result.status, 2);
    QCOMPARE(TestFiles::read(storePath()), before);
#endif
}

void TestKeyUpkeep::backupOntoAMemoryStickIsWrittenAndSaysOthersCanReadIt()
{
    const QString stick = m_work.filePath(QStringLiteral("stick"));
    const ModelessMedium medium(stick);
    if (!medium.mounted())
        QSKIP(qPrintable(medium.why()));
    const QList<Keys::KeyPairEntry> seeded = seedPairs(1, kPassword);
    const QString backup = stick + QStringLiteral("/pair1-backup.pem");
    const Run result = run({ QStringLiteral("backup"), QStringLiteral("pair1"), backup });
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.contains(QStringLiteral("is on a medium without file modes"))
                 && result.err.contains(QStringLiteral("anyone who can reach it can read it")),
             qPrintable(result.err));
    QCOMPARE(TestFiles::read(backup), Keys::backupFileText(seeded.first()));
}

void TestKeyUpkeep::pipedPasswordsAreReadWithPasswordFileInATerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("passwords");
    QTest::addColumn<bool>("fromFile"); // else piped in as standard input, "-"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("password"); // what opens the stored key afterwards

    const QStringList generate { QStringLiteral("generate"), QStringLiteral("fresh") };
    const QStringList import { QStringLiteral("import"), QStringLiteral("BACKUP") };
    const QStringList passwd { QStringLiteral("passwd"), QStringLiteral("pair1") };
    // Piped in a terminal, the passwords were asked on the terminal and the run hung.
    QTest::newRow("generate, standard input") << generate << lines({ kPassword, kPassword }) << false << "fresh" << kPassword;
    QTest::newRow("generate, a file") << generate << lines({ kPassword, kPassword }) << true << "fresh" << kPassword;
    QTest::newRow("import, standard input") << import << lines({ kPassword }) << false << "restored" << kPassword;
    QTest::newRow("import, a file") << import << lines({ kPassword }) << true << "restored" << kPassword;
    QTest::newRow("passwd, standard input") << passwd << lines({ kPassword, kNewPassword, kNewPassword }) << false << "pair1"
                                            << kNewPassword;
}

void TestKeyUpkeep::pipedPasswordsAreReadWithPasswordFileInATerminal()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, passwords);
    QFETCH(bool, fromFile);
    QFETCH(QString, name);
    QFETCH(QByteArray, password);

    seedPairs(1, kPassword);
    const QString backup = m_work.filePath(QStringLiteral("restored-backup.pem"));
    QVERIFY(TestFiles::write(backup, Keys::backupFileText(testPair(QStringLiteral("restored"), 1, QString::fromLatin1(kPassword)))));
    arguments.replaceInStrings(QStringLiteral("BACKUP"), backup);
    std::optional<QByteArray> piped;
    if (fromFile) {
        const QString file = m_work.filePath(QStringLiteral("passwords"));
        QVERIFY(TestFiles::write(file, passwords));
        arguments << QStringLiteral("--password-file") << file;
    } else {
        arguments << QStringLiteral("--password-file") << QStringLiteral("-");
        piped = passwords;
    }
    const TerminalRun result = runInTerminal(m_cli, arguments, {}, piped, 60000);
    QVERIFY2(!result.screen.contains("assword for") && !result.screen.contains("Repeat"), result.screen.constData());
    QVERIFY2(result.status == 0, result.screen.constData());
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    const qsizetype at = namesOf(stored).indexOf(name);
    QVERIFY2(at >= 0, qPrintable(namesOf(stored).join(QLatin1Char(' '))));
    QVERIFY(opensWith(stored.at(at), password));
#endif
}

void TestKeyUpkeep::passwdChangesOnlyThePassword_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // empty: the password is changed

    QTest::newRow("changed") << "pair2" << lines({ kPassword, kNewPassword, kNewPassword }) << 0 << QString();
    QTest::newRow("current password wrong") << "pair2" << lines({ "Wr0ngPassword", kNewPassword, kNewPassword }) << 2
                                            << "the password is incorrect for key pair 'pair2'";
    QTest::newRow("new password too short") << "pair2" << lines({ kPassword, "Short77", "Short77" }) << 2
                                            << "the password must be 8 to 32 ASCII letters or digits";
    QTest::newRow("new password not alphanumeric") << "pair2" << lines({ kPassword, "Passw0rd!", "Passw0rd!" }) << 2
                                                   << "the password must be 8 to 32 ASCII letters or digits";
    QTest::newRow("repetition differs") << "pair2" << lines({ kPassword, kNewPassword, kNewPassword + "x" }) << 2
                                        << "the passwords do not match";
    QTest::newRow("no repetition") << "pair2" << lines({ kPassword, kNewPassword }) << 2 << "no password was read";
    QTest::newRow("no pair of that name") << "pair9" << lines({ kPassword, kNewPassword, kNewPassword }) << 2
                                          << "no key pair named 'pair9'";
}

void TestKeyUpkeep::passwdChangesOnlyThePassword()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, error);

    const QList<Keys::KeyPairEntry> seeded = seedPairs(3, kPassword);
    const QByteArray before = TestFiles::read(storePath());
    // Without a terminal the lines come from standard input.
    const Run result = run({ QStringLiteral("passwd"), name }, input);
    QCOMPARE(result.status, status);
    if (!error.isEmpty()) {
        QVERIFY2(result.err.startsWith(QStringLiteral("vaultrix-cli: ")) && result.err.contains(error), qPrintable(result.err));
        QCOMPARE(result.out, QString());
        QCOMPARE(TestFiles::read(storePath()), before);
        return;
    }
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, QStringLiteral("changed the password of key pair 'pair2' ")
                             + QString::fromLatin1(TestKeys::identifier(1).toHex()) + QLatin1Char('\n'));
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(namesOf(stored), namesOf(seeded));
    QCOMPARE(stored.at(0), seeded.at(0));
    QCOMPARE(stored.at(2), seeded.at(2));
    QCOMPARE(stored.at(1).publicKey, seeded.at(1).publicKey);
    QVERIFY(stored.at(1).privateKey.startsWith(QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\n")));
    QVERIFY(opensWith(stored.at(1), kNewPassword));
    QVERIFY(!opensWith(stored.at(1), kPassword));
    const Crypto::PrivateKey key = Crypto::readEncryptedPrivateKey(stored.at(1).privateKey.toUtf8(), kNewPassword);
    QVERIFY(EVP_PKEY_eq(key.get(), TestKeys::key(1)) == 1);
}

void TestKeyUpkeep::passwdAtTheTerminalAsksOldThenNewTwice()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    seedPairs(1, kPassword);
    // Standard input is something else entirely: the terminal is asked.
    const TerminalRun result = runInTerminal(m_cli, { QStringLiteral("passwd"), QStringLiteral("pair1") },
                                             { { "Current password for key pair 'pair1': ", kPassword },
                                               { "New password for key pair 'pair1': ", kNewPassword },
                                               { "Repeat the password: ", kNewPassword } },
                                             QByteArray("not a password\n"));
    QCOMPARE(result.answered, 3);
    QVERIFY2(result.status == 0, result.screen.constData());
    QVERIFY(!result.screen.contains(kNewPassword));
    QVERIFY(opensWith(storedPairs().first(), kNewPassword));
#endif
}

void TestKeyUpkeep::passwdRefusesAPairChangedMeanwhile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal to hold the process at its prompt");
#else
    seedPairs(2, kPassword);
    TerminalChild changer(m_cli, { QStringLiteral("passwd"), QStringLiteral("pair1") });
    QVERIFY(changer.started());
    QVERIFY2(changer.waitFor("Current password for key pair 'pair1': "), changer.screen().constData());
    {
        // Another program changes the same pair's password while this one waits.
        Keys::KeyStore here;
        QCOMPARE(here.changePassword(QStringLiteral("pair1"), kPassword, "0therPassw0rd"), Keys::KeyStore::PasswordChange::Changed);
    }
    const QByteArray between = TestFiles::read(storePath());
    QVERIFY(changer.typeLine(kPassword));
    QVERIFY(changer.waitFor("New password for key pair 'pair1': "));
    QVERIFY(changer.typeLine(kNewPassword));
    QVERIFY(changer.waitFor("Repeat the password: "));
    QVERIFY(changer.typeLine(kNewPassword));
    QCOMPARE(changer.finish(), 1);
    QVERIFY2(changer.screen().contains("was changed or deleted by another program meanwhile"), changer.screen().constData());
    QCOMPARE(TestFiles::read(storePath()), between);
    QVERIFY(opensWith(storedPairs().first(), "0therPassw0rd"));
#endif
}

void TestKeyUpkeep::storyBackUpChangePasswordDeleteRestoreDecrypt()
{
#ifdef Q_OS_WIN
    QSKIP("the media are made by the openssl command, a Unix program that a Windows process cannot start");
#endif
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QVERIFY2(!openssl.isEmpty(), "the openssl tool makes the media here");

    // Generated: one pair in the store, its public key in Documents.
    const Run generated = run({ QStringLiteral("generate"), QStringLiteral("survey") }, lines({ kPassword, kPassword }));
    QCOMPARE(generated.status, 0);
    QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(namesOf(stored), QStringList { QStringLiteral("survey") });
    const Keys::KeyPairEntry original = stored.first();
    QVERIFY(opensWith(original, kPassword));
    QCOMPARE(TestFiles::read(documentsFile(QStringLiteral("survey"))), original.publicKey.toLatin1());

    // Backed up to a file; the store is as it was.
    const QString backup = m_work.filePath(QStringLiteral("survey-backup.pem"));
    QCOMPARE(run({ QStringLiteral("backup"), QStringLiteral("survey"), backup }).status, 0);
    QCOMPARE(storedPairs(), stored);

    // The password changed: the same public key, a private key that opens only with the new one.
    const Run changed = run({ QStringLiteral("passwd"), QStringLiteral("survey") }, lines({ kPassword, kNewPassword, kNewPassword }));
    QCOMPARE(changed.err, QString());
    QCOMPARE(changed.status, 0);
    stored = storedPairs();
    QCOMPARE(namesOf(stored), QStringList { QStringLiteral("survey") });
    QCOMPARE(stored.first().publicKey, original.publicKey);
    QVERIFY(opensWith(stored.first(), kNewPassword) && !opensWith(stored.first(), kPassword));

    // Deleted, as the desktop program's key manager deletes.
    {
        Keys::KeyStore desktop;
        QVERIFY(desktop.remove(QStringLiteral("survey")));
    }
    QCOMPARE(storedPairs(), QList<Keys::KeyPairEntry>());
    QVERIFY(QFile::remove(documentsFile(QStringLiteral("survey"))));

    // The back-up comes back with the password it was made under.
    const Run imported = run({ QStringLiteral("import"), backup }, lines({ kPassword }));
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.status, 0);
    stored = storedPairs();
    QCOMPARE(namesOf(stored), QStringList { QStringLiteral("survey") });
    QCOMPARE(stored.first().publicKey, original.publicKey);
    QVERIFY(opensWith(stored.first(), kPassword));
    const QString publicFile = documentsFile(QStringLiteral("survey"));
    QCOMPARE(TestFiles::read(publicFile), original.publicKey.toLatin1());

    // A photo encrypted for the restored pair by the openssl tool alone, as the camera would:
    // the head under AES-256-CBC, the body as it is, then three key slots, the first for this pair.
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 7777, 77);
    const QString work = m_work.filePath(QStringLiteral("camera"));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(TestFiles::write(work + QStringLiteral("/plain"), plain));
    const QString script = QStringLiteral(R"sh(set -euo pipefail
cd "$1"; pub=$2
openssl rand 32 > key; openssl rand 16 > iv
hex() { od -An -v -tx1 | tr -d ' \n'; }
head -c 51200 plain > plain.head
tail -c +51201 plain > plain.body
openssl enc -aes-256-cbc -nopad -K "$(hex < key)" -iv "$(hex < iv)" -in plain.head -out head
wrap() { openssl pkeyutl -encrypt -pubin -inkey "$pub" -in "$1" -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256; }
{ wrap key; wrap iv; openssl dgst -sha256 -binary "$pub" | head -c 6; openssl rand 1036; } > slots
[ "$(wc -c < slots)" -eq 1554 ]
cat head plain.body slots > DJI_0001.JP_
)sh");
    const ChildResult made = runChild(QStringLiteral("bash"), { QStringLiteral("-c"), script, QStringLiteral("camera"), work, publicFile }, {});
    QVERIFY2(made.status == 0, made.err.constData());

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run decrypted = run({ QStringLiteral("decrypt"), QStringLiteral("--out"), out.path(), work + QStringLiteral("/DJI_0001.JP_") },
                              lines({ kPassword }));
    QVERIFY2(decrypted.status == 0, qPrintable(decrypted.out + decrypted.err));
    QCOMPARE(TestFiles::read(out.filePath(QStringLiteral("DJI_0001.JPG"))), plain);
}

QTEST_GUILESS_MAIN(TestKeyUpkeep)
#include "tst_keyupkeep.moc"
