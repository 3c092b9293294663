#include "storetrouble.h"
#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "keys/keybackup.h"
#include "keys/keystore.h"
#include "keystoretestutil.h"
#include "terminalchild.h"
#include "testencryptor.h"
#include "testkeys.h"
#ifdef Q_OS_LINUX
#include "syscallgate.h"
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <optional>

using namespace KeyStoreTest;

namespace {

const QByteArray kPassword = "Fie1dSurvey24";
#ifdef Q_OS_WIN
const QString kDamagedCopyFilter = QStringLiteral("Vaultrix.damaged-*.ini");
#else
const QString kDamagedCopyFilter = QStringLiteral("Vaultrix.conf.damaged-*");
#endif

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

QByteArray twice(const QByteArray& password)
{
    return password + '\n' + password + '\n';
}

// The private key opens with the password and belongs to the stored public key, which is also
// the pair's file in Documents.
bool isSound(const Keys::KeyPairEntry& entry, const QByteArray& password, QString* why)
{
    const Crypto::PrivateKey key = Crypto::readEncryptedPrivateKey(entry.privateKey.toUtf8(), password);
    if (!key) {
        *why = entry.name + QStringLiteral(": the private key does not open");
        return false;
    }
    Crypto::Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (QByteArray(data, size) != entry.publicKey.toUtf8()) {
        *why = entry.name + QStringLiteral(": the stored public key is not the private key's");
        return false;
    }
    if (TestFiles::read(documentsFile(entry.name)) != entry.publicKey.toUtf8()) {
        *why = entry.name + QStringLiteral(": the Documents file differs from the stored public key");
        return false;
    }
    return true;
}

QString hexId(const QString& publicPem)
{
    return QString::fromLatin1(TestKeys::identifier(Crypto::readPublicKey(publicPem.toUtf8()).get()).toHex());
}

int modeOf(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat status = {};
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
#else
    Q_UNUSED(path)
    return -1;
#endif
}

// The openssl command, with the password on its command line: these are test passwords.
ChildResult runOpenssl(const QStringList& arguments, const QByteArray& input = QByteArray())
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    return program.isEmpty() ? ChildResult() : runChild(program, arguments, input);
}

// Test key number key as the openssl command encrypts it with these options of 'pkcs8 -topk8'.
QByteArray opensslPkcs8(int key, const QStringList& options, const QByteArray& password)
{
    return runOpenssl(QStringList { QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-passout"),
                                    QStringLiteral("pass:") + QString::fromLatin1(password) }
                          + options,
                      TestKeys::privatePem(TestKeys::key(key), TestKeys::PrivateForm::PlainPkcs8))
        .out;
}

// Beside the store file; beside the lock where the store is the registry.
QDir damagedCopyFolder()
{
#ifdef Q_OS_WIN
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/VELD"));
#else
    return QFileInfo(storePath()).absoluteDir();
#endif
}

QStringList damagedCopies()
{
    return damagedCopyFolder().entryList({ kDamagedCopyFilter }, QDir::Files);
}

// The lock file of a holder that is gone, in the form a Qt lock file has (taken from a real one),
// with another process number and program name, or the host name and machine of another host.
[[maybe_unused]] bool writeLockRecord(qint64 pid, const QByteArray& program, const QByteArray& host, bool otherMachine = false)
{
    QByteArray record;
    {
        QLockFile real(StoreTrouble::lockPath());
        if (!QDir().mkpath(QFileInfo(StoreTrouble::lockPath()).absolutePath()) || !real.tryLock(0))
            return false;
        record = TestFiles::read(StoreTrouble::lockPath());
    }
    QList<QByteArray> lines = record.split('\n');
    if (lines.size() < 3)
        return false;
    lines[0] = QByteArray::number(pid);
    lines[1] = program;
    lines[2] = host;
    // The machine and boot identifiers that follow, where Qt writes them.
    for (qsizetype i = 3; otherMachine && i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            lines[i] = QByteArray(lines.at(i).size(), 'e');
    }
    return TestFiles::write(StoreTrouble::lockPath(), lines.join('\n'));
}

#ifdef Q_OS_LINUX
// The text at address in the memory of a thread held at a system call.
QString textAt(int thread, quint64 address)
{
    QFile memory(QStringLiteral("/proc/%1/mem").arg(thread));
    if (!memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !memory.seek(qint64(address)))
        return QString();
    const QByteArray bytes = memory.read(4096);
    return QFile::decodeName(bytes.left(bytes.indexOf('\0')));
}

// Where a rename or a link puts a file, and where it comes from; empty for other calls.
QPair<QString, QString> renameOf(const SyscallGate::Call& call)
{
    switch (call.number) {
    case SYS_rename:
        return { textAt(call.thread, call.arguments[0]), textAt(call.thread, call.arguments[1]) };
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
        return { textAt(call.thread, call.arguments[1]), textAt(call.thread, call.arguments[3]) };
    default:
        return {};
    }
}

const QList<int> kRenameCalls { SYS_rename, SYS_renameat, SYS_renameat2, SYS_linkat };
#endif

// A store beside the real one that a killed rewrite left: its name, and the encrypted keys in it.
const QRegularExpression kLeftoverName(QStringLiteral("^Vaultrix\\.conf\\.[A-Za-z0-9]{6}$"));

} // namespace

class TestKeyCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void twoProcessesStoringAtOnceKeepEveryPair_data();
    void twoProcessesStoringAtOnceKeepEveryPair();
    void pairDeletedWhileAnotherProcessAddsStaysDeleted();
    void storeAndBackupsAreForTheOwnerOnly();
    void handEditedPairNameIsEscapedInThePrompt();
    void temporaryFolderIsNeverUsedForTheStore_data();
    void temporaryFolderIsNeverUsedForTheStore();
    void passwordWithNulOrInvalidUtf8IsRefused_data();
    void passwordWithNulOrInvalidUtf8IsRefused();
    void damagedStoreLosesNoReadablePair_data();
    void damagedStoreLosesNoReadablePair();
    void generationMakesTheMissingDocumentsFolder();
    void publicKeyMissedTheMovedDocumentsFolder();
    void generateRefusesWhatTheDialogRefuses_data();
    void generateRefusesWhatTheDialogRefuses();
    void backupRestoresInAFreshHomeAndDecrypts();
    void importTakesEachKindOfFile_data();
    void importTakesEachKindOfFile();
    void importRefusesAndChangesNothing_data();
    void importRefusesAndChangesNothing();
    void keysLongNamesTheStore();
    void importStoresEveryKeyAsGenerationDoes_data();
    void importStoresEveryKeyAsGenerationDoes();
    void importCheckOpensTheKeyAndStoresNothing_data();
    void importCheckOpensTheKeyAndStoresNothing();
    void damagedKeyMaterialIsStoreDamageNotAWrongPassword_data();
    void damagedKeyMaterialIsStoreDamageNotAWrongPassword();
    void passwdOfDamagedKeyMaterialIsStoreDamageNotAWrongPassword_data();
    void passwdOfDamagedKeyMaterialIsStoreDamageNotAWrongPassword();
    void nameOfNulAndByteOrderMarkDoesNotBlockRewrites();

    void changeNotStoredIsNotStoredLater_data();
    void changeNotStoredIsNotStoredLater();
    void twoProcessesGeneratingOneNameStoreOnePair_data();
    void twoProcessesGeneratingOneNameStoreOnePair();
    void lockOfAGoneHolderIsTakenAtOnce_data();
    void lockOfAGoneHolderIsTakenAtOnce();
    void renamedFilesHaveTheirFolderFlushed_data();
    void renamedFilesHaveTheirFolderFlushed();
    void storeLeftByAKillAtTheRenameIsRemoved();
    void sharedNameIsReportedAsDamage();

private:
    Run run(const QStringList& arguments, const QByteArray& input = QByteArray(),
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 60000) const;
    QString fixture(const QString& name, const QByteArray& contents);
    // A back-up file of test key number key under name, with its own public key unless another is given.
    QString backupOf(int key, const QString& name, const QByteArray& publicPem = QByteArray(),
                     const QString& privatePem = QString());

    // Runs generate NAME at a terminal and types the password twice; false when a prompt does not come.
    bool startGenerate(TerminalChild& child, const QString& name) const;

    QString m_cli;
    QTemporaryDir m_fixtures;
};

Q_DECLARE_METATYPE(StoreTrouble::Kind)

void TestKeyCommands::initTestCase()
{
    QVERIFY2(homeIsIsolated(), "run through tests/isolated.sh: the tests write into the home directory");
    m_cli = vaultrixCliPath();
    QVERIFY2(QFileInfo(m_cli).isExecutable(), qPrintable(m_cli));
    QVERIFY(m_fixtures.isValid());
}

bool TestKeyCommands::startGenerate(TerminalChild& child, const QString& name) const
{
    return child.started() && child.waitFor("New password for key pair '" + name.toLatin1() + "': ")
        && child.typeLine(kPassword) && child.waitFor("Repeat the password: ") && child.typeLine(kPassword);
}

void TestKeyCommands::init()
{
    clearStore();
    QFile::remove(StoreTrouble::lockPath());
    QDir(documentsDir()).removeRecursively();
    for (const QString& copy : damagedCopies())
        QFile::remove(damagedCopyFolder().filePath(copy));
}

Run TestKeyCommands::run(const QStringList& arguments, const QByteArray& input, const QProcessEnvironment& environment,
                         int timeoutMs) const
{
    const ChildResult child = runChild(m_cli, arguments, input, environment, timeoutMs);
    return { child.status, QString::fromLocal8Bit(child.out), QString::fromLocal8Bit(child.err) };
}

QString TestKeyCommands::fixture(const QString& name, const QByteArray& contents)
{
    const QString path = m_fixtures.filePath(name);
    return TestFiles::write(path, contents) ? path : QString();
}

QString TestKeyCommands::backupOf(int key, const QString& name, const QByteArray& publicPem, const QString& privatePem)
{
    Keys::KeyPairEntry entry = testPair(name, key, QString::fromLatin1(kPassword));
    if (!privatePem.isEmpty())
        entry.privateKey = privatePem;
    if (!publicPem.isEmpty())
        entry.publicKey = QString::fromLatin1(publicPem);
    return fixture(name + QStringLiteral("-backup.pem"), Keys::backupFileText(entry));
}

void TestKeyCommands::twoProcessesStoringAtOnceKeepEveryPair_data()
{
    QTest::addColumn<bool>("import");
    QTest::newRow("generate") << false;
    QTest::newRow("import unencrypted keys") << true;
}

void TestKeyCommands::twoProcessesStoringAtOnceKeepEveryPair()
{
#ifdef Q_OS_WIN
    // Without a terminal there is no prompt to wait for: both processes, without a console, are
    // given the time to read the store and block on the password on their standard input, and
    // then get their passwords at once.
    QFETCH(bool, import);
    QStringList expected;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        QList<QProcess*> children;
        for (int key = 0; key < 2; ++key) {
            const QString name = QStringLiteral("%1_%2").arg(key == 0 ? "alpha" : "bravo").arg(round);
            QStringList arguments{ QStringLiteral("generate"), name };
            if (import) {
                const QString file = fixture(name + QStringLiteral(".pem"),
                                             TestKeys::privatePem(TestKeys::key(2 * round + key), TestKeys::PrivateForm::PlainPkcs8));
                arguments = QStringList{ QStringLiteral("import"), file };
            }
            auto* child = new QProcess(this);
            startWithoutConsole(*child);
            child->start(m_cli, arguments);
            QVERIFY(child->waitForStarted());
            children << child;
            expected << name;
        }
        QTest::qWait(1500);
        for (QProcess* child : children)
            child->write((kPassword + QLatin1Char('\n') + kPassword + QLatin1Char('\n')).toUtf8());
        for (QProcess* child : children) {
            child->closeWriteChannel();
            QVERIFY(child->waitForFinished(120000));
            QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0,
                     child->readAllStandardError().constData());
            delete child;
        }
    }
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QStringList names = namesOf(stored);
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
    for (const Keys::KeyPairEntry& entry : stored) {
        QString why;
        QVERIFY2(isSound(entry, kPassword, &why), qPrintable(why));
    }
#elif !defined(Q_OS_LINUX)
    QSKIP("needs pseudo terminals to hold both processes at their prompts");
#else
    QFETCH(bool, import);

    QStringList expected;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        const QString alpha = QStringLiteral("alpha_%1").arg(round);
        const QString bravo = QStringLiteral("bravo_%1").arg(round);
        auto arguments = [&](const QString& name, int key) {
            if (!import)
                return QStringList { QStringLiteral("generate"), name };
            const QString file = fixture(name + QStringLiteral(".pem"),
                                         TestKeys::privatePem(TestKeys::key(2 * round + key), TestKeys::PrivateForm::PlainPkcs8));
            return QStringList { QStringLiteral("import"), file };
        };
        TerminalChild first(m_cli, arguments(alpha, 0));
        TerminalChild second(m_cli, arguments(bravo, 1));
        QVERIFY(first.started() && second.started());
        // At their prompts both have read the store; they then store their pairs at once.
        QVERIFY2(first.waitFor("New password for key pair '" + alpha.toLatin1() + "': "), first.screen().constData());
        QVERIFY2(second.waitFor("New password for key pair '" + bravo.toLatin1() + "': "), second.screen().constData());
        for (TerminalChild* child : { &first, &second })
            QVERIFY(child->typeLine(kPassword));
        for (TerminalChild* child : { &first, &second }) {
            QVERIFY2(child->waitFor("Repeat the password: "), child->screen().constData());
            QVERIFY(child->typeLine(kPassword));
        }
        QCOMPARE(first.finish(), 0);
        QCOMPARE(second.finish(), 0);
        expected << alpha << bravo;
    }

    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QStringList names = namesOf(stored);
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
    for (const Keys::KeyPairEntry& entry : stored) {
        QString why;
        QVERIFY2(isSound(entry, kPassword, &why), qPrintable(why));
    }
#endif
}

void TestKeyCommands::pairDeletedWhileAnotherProcessAddsStaysDeleted()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal to hold the other process at its prompt");
#else
    const QList<Keys::KeyPairEntry> seeded = seedPairs(3, kPassword);
    TerminalChild adder(m_cli, { QStringLiteral("generate"), QStringLiteral("added") });
    QVERIFY(adder.started());
    QVERIFY2(adder.waitFor("New password for key pair 'added': "), adder.screen().constData());
    {
        // The other process has read the store with pair2 in it.
        Keys::KeyStore here;
        QVERIFY(here.remove(QStringLiteral("pair2")));
        QCOMPARE(namesOf(storedPairs()), (QStringList { "pair1", "pair3" }));
    }
    QVERIFY(adder.typeLine(kPassword));
    QVERIFY(adder.waitFor("Repeat the password: "));
    QVERIFY(adder.typeLine(kPassword));
    QCOMPARE(adder.finish(), 0);

    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(namesOf(stored), (QStringList { "pair1", "pair3", "added" }));
    QCOMPARE(stored.at(0), seeded.at(0));
    QCOMPARE(stored.at(1), seeded.at(2));
    QString why;
    QVERIFY2(isSound(stored.at(2), kPassword, &why), qPrintable(why));
#endif
}

void TestKeyCommands::storeAndBackupsAreForTheOwnerOnly()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are Unix ones");
#else
    // A home that other users may walk through, as real homes often are, with a store that
    // Qt's settings writer made readable by all.
    QTemporaryDir open;
    QVERIFY(open.isValid());
    const QString config = open.path() + QStringLiteral("/config");
    const QString folder = config + QStringLiteral("/VELD");
    const QString store = folder + QStringLiteral("/Vaultrix.conf");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), open.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    {
        QSettings earlier(store, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("lastDirectory"), open.path());
    }
    const QFile::Permissions folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(open.path(), folderMode) && QFile::setPermissions(config, folderMode)
            && QFile::setPermissions(folder, folderMode));
    QVERIFY(QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(modeOf(store), 0644);
    const QString control = config + QStringLiteral("/control");
    QVERIFY(TestFiles::write(control, "readable by all\n"));
    QVERIFY(QFile::setPermissions(control, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const Run generated = run({ QStringLiteral("generate"), QStringLiteral("private") }, twice(kPassword), environment);
    QCOMPARE(generated.status, 0);
    QCOMPARE(modeOf(store), 0600);
    QCOMPARE(modeOf(folder), 0700);

    const QString backup = open.path() + QStringLiteral("/private.pem");
    QVERIFY(TestFiles::write(backup, "an earlier file, readable by all\n"));
    QVERIFY(QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const Run backedUp = run({ QStringLiteral("backup"), QStringLiteral("--force"), QStringLiteral("private"), backup }, {}, environment);
    QCOMPARE(backedUp.status, 0);
    QCOMPARE(modeOf(backup), 0600);
    QVERIFY(TestFiles::read(backup).contains("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));

    // Another user: the mode bits bind only when the reader is not root.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (getuid() != 0 || setpriv.isEmpty())
        return;
    auto readAsNobody = [&](const QString& path) {
        return runChild(setpriv, { QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                                   QStringLiteral("cat"), path },
                        {}).status;
    };
    QCOMPARE(readAsNobody(control), 0);
    QVERIFY(readAsNobody(store) != 0);
    QVERIFY(readAsNobody(backup) != 0);
#endif
}

void TestKeyCommands::handEditedPairNameIsEscapedInThePrompt()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    // The name rule holds for what the programs store, not for a store edited by hand; such a
    // name reaches the terminal in the password prompt.
    seedEntries({ testPair(QStringLiteral("bad\x1b[2Jname"), 0, QString::fromLatin1(kPassword)) });
    const QString input = m_fixtures.filePath(QStringLiteral("IMG_0001.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 3, 61),
                                         TestEncryptor::forKeys({ TestKeys::key(0) })));
    const QString out = m_fixtures.filePath(QStringLiteral("escaped-out"));
    const TerminalRun result = runInTerminal(m_cli, { QStringLiteral("decrypt"), QStringLiteral("-o"), out, input },
                                             { { "Password for key pair 'bad\\x1b[2Jname' (opens 1 file): ", kPassword } });
    QVERIFY2(result.answered == 1, result.screen.constData());
    QVERIFY2(!result.screen.contains('\x1b'), result.screen.constData());
    QCOMPARE(result.status, 0);
#endif
}

void TestKeyCommands::temporaryFolderIsNeverUsedForTheStore_data()
{
    QTest::addColumn<bool>("usable");
    // An unusable one once made a correctly written pair count as a failure.
    QTest::newRow("a file, not a folder") << false;
    // A usable one received a copy of the store, encrypted keys and all, on every rewrite.
    QTest::newRow("a folder, watched") << true;
}

void TestKeyCommands::temporaryFolderIsNeverUsedForTheStore()
{
    QFETCH(bool, usable);
    const QString temporary = m_fixtures.filePath(usable ? QStringLiteral("temporary-folder") : QStringLiteral("temporary-file"));
    if (usable)
        QVERIFY(QDir().mkpath(temporary));
    else
        QVERIFY(TestFiles::write(temporary, "a file\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
#ifdef Q_OS_LINUX
    // Whatever appears there, even for a moment.
    const int watch = usable ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
    if (usable) {
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(temporary).constData(), IN_CREATE | IN_MOVED_TO) >= 0);
    }
#endif

    const Run result = run({ QStringLiteral("generate"), QStringLiteral("notmp") }, twice(kPassword), environment);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(namesOf(stored), QStringList { QStringLiteral("notmp") });
    QString why;
    QVERIFY2(isSound(stored.first(), kPassword, &why), qPrintable(why));
#ifdef Q_OS_LINUX
    if (usable) {
        char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        close(watch);
        QCOMPARE(got, ssize_t(-1)); // nothing to read: no file was made there
    }
#endif
}

void TestKeyCommands::passwordWithNulOrInvalidUtf8IsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");

    const QString nul = QStringLiteral("vaultrix-cli: the password contains a NUL byte\n");
    const QString utf8 = QStringLiteral("vaultrix-cli: the password is not valid UTF-8\n");
    // The input only has to exist: the password is looked at before any file is read.
    const QStringList decrypt { "decrypt", "--key", "pair1", "--out", QDir::tempPath(), QStringLiteral("MEDIA") };
    // pair1's password with anything after a NUL opened pair1 when it went in as a C string.
    QTest::newRow("decrypt, NUL") << decrypt << QByteArray(kPassword + QByteArray(1, '\0') + "anything\n") << nul;
    QTest::newRow("decrypt, invalid UTF-8") << decrypt << QByteArray(kPassword + "\xff\n") << utf8;
    QTest::newRow("generate, NUL") << QStringList { "generate", "fresh" } << twice(kPassword + QByteArray(1, '\0') + "x") << nul;
    QTest::newRow("generate, NUL in the repetition")
        << QStringList { "generate", "fresh" } << QByteArray(kPassword + "\n" + kPassword + QByteArray(1, '\0') + "\n") << nul;
    QTest::newRow("generate, invalid UTF-8") << QStringList { "generate", "fresh" } << twice("Passw0rd\xc3") << utf8;
    QTest::newRow("import, NUL") << QStringList { "import", "BACKUP" } << QByteArray(kPassword + QByteArray(1, '\0') + "x\n") << nul;
}

void TestKeyCommands::passwordWithNulOrInvalidUtf8IsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, error);

    seedPairs(1, kPassword);
    arguments.replaceInStrings(QStringLiteral("BACKUP"), backupOf(1, QStringLiteral("restored")));
    QTemporaryDir media;
    QVERIFY(media.isValid() && TestFiles::write(media.filePath(QStringLiteral("IMG_0001.JP_")), "not read"));
    arguments.replaceInStrings(QStringLiteral("MEDIA"), media.filePath(QStringLiteral("IMG_0001.JP_")));
    const QByteArray before = TestFiles::read(storePath());
    const Run result = run(arguments, input);
    QCOMPARE(result.err, error);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.status, 2);
    QCOMPARE(TestFiles::read(storePath()), before);
}

void TestKeyCommands::damagedStoreLosesNoReadablePair_data()
{
    QTest::addColumn<QString>("find");    // where the damage goes: the first occurrence of this text
    QTest::addColumn<int>("offset");      // ... moved on by this many bytes (from the line's start)
    QTest::addColumn<QString>("action");  // "cut" the file there, "replace" the line, "insert" text
    QTest::addColumn<QByteArray>("text"); // the replacement or insertion

    QTest::newRow("size missing") << "size=3\n" << 0 << "replace" << QByteArray();
    QTest::newRow("size not a number") << "size=3\n" << 0 << "replace" << QByteArray("size=abc\n");
    QTest::newRow("size negative") << "size=3\n" << 0 << "replace" << QByteArray("size=-1\n");
    QTest::newRow("size smaller than the elements") << "size=3\n" << 0 << "replace" << QByteArray("size=1\n");
    QTest::newRow("size huge") << "size=3\n" << 0 << "replace" << QByteArray("size=2147483647\n");
    QTest::newRow("cut before the size") << "size=3\n" << 0 << "cut" << QByteArray();
    QTest::newRow("cut inside the last public key") << "3\\publicKey=" << 200 << "cut" << QByteArray();
    QTest::newRow("cut inside the last private key") << "3\\privateKey=" << 900 << "cut" << QByteArray();
    QTest::newRow("cut inside the last name") << "3\\name=" << 9 << "cut" << QByteArray();
    // Complete, only its line feed gone: it once went as cut short.
    QTest::newRow("cut right after the last private key") << "3\\privateKey=" << 0 << "cut at the line feed" << QByteArray();
    QTest::newRow("cut inside the second private key") << "2\\privateKey=" << 40 << "cut" << QByteArray();
    QTest::newRow("garbage line before the group") << "[Keypairs]" << 0 << "insert" << QByteArray("\x01\x7f" "garbage\xff\n");
    QTest::newRow("garbage glued to the group") << "[Keypairs]" << 0 << "insert" << QByteArray("\x01\x7f" "garbage\xff");
}

void TestKeyCommands::damagedStoreLosesNoReadablePair()
{
#ifdef Q_OS_WIN
    QSKIP("the damage is made by editing the INI store's text; on Windows the store is the registry");
#endif
    QFETCH(QString, find);
    QFETCH(int, offset);
    QFETCH(QString, action);
    QFETCH(QByteArray, text);

    const QList<Keys::KeyPairEntry> seeded = seedPairs(3, kPassword);
    QByteArray file = TestFiles::read(storePath());
    const qsizetype at = file.indexOf(find.toLatin1());
    QVERIFY2(at >= 0, qPrintable(find));
    if (action == QLatin1String("cut"))
        file.truncate(at + offset);
    else if (action == QLatin1String("cut at the line feed"))
        file.truncate(file.indexOf('\n', at));
    else if (action == QLatin1String("replace"))
        file.replace(at, find.size(), text);
    else
        file.insert(at, text);
    QVERIFY(TestFiles::write(storePath(), file));

    // An element is whole when its last line, the public key, ended before the damage: with a
    // line feed, or as the file's last line with its closing bracket (and quote).
    auto endOfLine = [&](const QString& key) {
        const qsizetype start = file.indexOf(key.toLatin1());
        if (start < 0)
            return qsizetype(-1);
        const qsizetype end = file.indexOf('\n', start);
        const bool closed = file.endsWith(')') || file.endsWith(")\"");
        return end >= 0 ? end : closed ? file.size() : qsizetype(-1);
    };
    QList<Keys::KeyPairEntry> whole;
    QList<Keys::KeyPairEntry> privateKeyKept;
    for (int i = 0; i < seeded.size(); ++i) {
        if (endOfLine(QStringLiteral("%1\\publicKey=").arg(i + 1)) >= 0)
            whole << seeded.at(i);
        else if (endOfLine(QStringLiteral("%1\\privateKey=").arg(i + 1)) >= 0)
            privateKeyKept << seeded.at(i);
    }

    // Listing: every whole pair, the damage reported, exit status 1, in no time at all.
    const Run listed = run({ QStringLiteral("keys") }, {}, QProcessEnvironment::systemEnvironment(), 15000);
    QCOMPARE(listed.status, 1);
    QString lines;
    for (const Keys::KeyPairEntry& entry : whole)
        lines += hexId(entry.publicKey) + QStringLiteral("  ") + entry.name + QLatin1Char('\n');
    QCOMPARE(listed.out, lines);
    QVERIFY2(listed.err.contains(QStringLiteral("vaultrix-cli: the key pair store '") + storePath() + QStringLiteral("' is damaged: ")),
             qPrintable(listed.err));
    QCOMPARE(damagedCopies().size(), 1);
    const QString copy = QFileInfo(storePath()).absoluteDir().filePath(damagedCopies().first());
    QVERIFY2(listed.err.contains(QStringLiteral("a copy of the damaged store is '") + copy + QLatin1Char('\'')), qPrintable(listed.err));
    QCOMPARE(TestFiles::read(copy), file);
    QCOMPARE(modeOf(copy), 0600);

    // A generation rewrites the store: every readable pair stays, the copy too.
    const Run generated = run({ QStringLiteral("generate"), QStringLiteral("fresh") }, twice(kPassword));
    QCOMPARE(generated.status, 0);
    QCOMPARE(damagedCopies().size(), 1);
    QCOMPARE(TestFiles::read(copy), file);
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(stored.last().name, QStringLiteral("fresh"));
    for (const Keys::KeyPairEntry& entry : whole)
        QVERIFY2(stored.contains(entry), qPrintable(entry.name));
    for (const Keys::KeyPairEntry& entry : privateKeyKept) {
        const auto kept = std::find_if(stored.cbegin(), stored.cend(), [&](const Keys::KeyPairEntry& e) { return e.name == entry.name; });
        QVERIFY2(kept != stored.cend() && kept->privateKey == entry.privateKey, qPrintable(entry.name));
    }

    // And it is sound again.
    const Run again = run({ QStringLiteral("keys") });
    QCOMPARE(again.err.contains(QStringLiteral("damaged")), false);
    QVERIFY2(again.out.endsWith(hexId(stored.last().publicKey) + QStringLiteral("  fresh\n")), qPrintable(again.out));
}

void TestKeyCommands::generationMakesTheMissingDocumentsFolder()
{
    QVERIFY(!QFileInfo::exists(documentsDir()));
    const Run result = run({ QStringLiteral("generate"), QStringLiteral("first") }, twice(kPassword));
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(result.out, QStringLiteral("generated key pair 'first' ") + hexId(stored.first().publicKey)
                             + QStringLiteral(", public key written to ") + documentsFile(QStringLiteral("first")) + QLatin1Char('\n'));
    QString why;
    QVERIFY2(isSound(stored.first(), kPassword, &why), qPrintable(why));
}

// Windows users move Documents (to OneDrive, another drive): the public key goes where Windows
// says Documents is, where the file dialogs also start, not to the profile's own "Documents".
void TestKeyCommands::publicKeyMissedTheMovedDocumentsFolder()
{
#ifndef Q_OS_WIN
    QSKIP("the Documents known folder is a Windows matter; elsewhere it is the home folder's");
#else
    const QString moved = QDir::homePath() + QStringLiteral("/OneDrive/Documents");
    QVERIFY(QDir().mkpath(moved));
    const QString shellFolders
        = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
    QSettings folders(shellFolders, QSettings::NativeFormat);
    const QVariant before = folders.value(QStringLiteral("Personal"));
    folders.setValue(QStringLiteral("Personal"), QDir::toNativeSeparators(moved));
    folders.sync();
    // What the known-folder API reports now (Qt asks SHGetKnownFolderPath for it).
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), moved);

    const Run result = run({ QStringLiteral("generate"), QStringLiteral("moved") }, twice(kPassword));
    folders.setValue(QStringLiteral("Personal"), before);
    folders.sync();
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(stored.size(), 1);
    const QString file = moved + QStringLiteral("/moved.PEM");
    QCOMPARE(result.out, QStringLiteral("generated key pair 'moved' ") + hexId(stored.first().publicKey)
                             + QStringLiteral(", public key written to ") + file + QLatin1Char('\n'));
    QCOMPARE(TestFiles::read(file), stored.first().publicKey.toUtf8());
    QVERIFY(!QFileInfo::exists(documentsFile(QStringLiteral("moved"))));
#endif
}

void TestKeyCommands::generateRefusesWhatTheDialogRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");

    QTest::newRow("name with a space") << "two words" << twice(kPassword)
                                       << "the name 'two words' is not allowed: use 1 to 40 ASCII letters, digits or underscores";
    QTest::newRow("forty-one characters") << QString(41, QLatin1Char('x')) << twice(kPassword) << "is not allowed";
    QTest::newRow("name taken") << "pair1" << twice(kPassword) << "a key pair named 'pair1' is already stored";
    QTest::newRow("seven characters") << "fresh" << twice("Short77") << "the password must be 8 to 32 ASCII letters or digits";
    QTest::newRow("not alphanumeric") << "fresh" << twice("Passw0rd!") << "the password must be 8 to 32 ASCII letters or digits";
    QTest::newRow("thirty-three characters") << "fresh" << twice(QByteArray(33, 'a')) << "8 to 32";
    QTest::newRow("repetition differs") << "fresh" << QByteArray(kPassword + "\n" + kPassword + "x\n") << "the passwords do not match";
    QTest::newRow("no repetition") << "fresh" << QByteArray(kPassword + "\n") << "no password was read";
}

void TestKeyCommands::generateRefusesWhatTheDialogRefuses()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    QFETCH(QString, error);

    seedPairs(1, kPassword);
    const QByteArray before = TestFiles::read(storePath());
    const Run result = run({ QStringLiteral("generate"), name }, input);
    QVERIFY2(result.err.startsWith(QStringLiteral("vaultrix-cli: ")) && result.err.contains(error), qPrintable(result.err));
    QCOMPARE(result.status, 2);
    QCOMPARE(TestFiles::read(storePath()), before);
    QVERIFY(!QFileInfo::exists(documentsDir()));
}

void TestKeyCommands::backupRestoresInAFreshHomeAndDecrypts()
{
#ifdef Q_OS_WIN
    QSKIP("the registry store belongs to the Windows account, which HOME does not change");
#endif
    // Made and backed up in one home ...
    QTemporaryDir firstHome;
    QTemporaryDir freshHome;
    QVERIFY(firstHome.isValid() && freshHome.isValid());
    auto homeAt = [](const QString& path) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path + QStringLiteral("/.config"));
        return environment;
    };
    QCOMPARE(run({ QStringLiteral("generate"), QStringLiteral("survey") }, twice(kPassword), homeAt(firstHome.path())).status, 0);
    const QString backup = m_fixtures.filePath(QStringLiteral("survey-backup.pem"));
    const Run backedUp = run({ QStringLiteral("backup"), QStringLiteral("survey"), backup }, {}, homeAt(firstHome.path()));
    QCOMPARE(backedUp.status, 0);
    QCOMPARE(backedUp.err, QString());
    QVERIFY(!TestFiles::read(backup).contains(kPassword));

    // ... the home is gone; the back-up comes back in a fresh one.
    const QByteArray publicPem = TestFiles::read(firstHome.path() + QStringLiteral("/Documents/survey.PEM"));
    QVERIFY(firstHome.remove());
    const Run imported = run({ QStringLiteral("import"), backup }, kPassword + '\n', homeAt(freshHome.path()));
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.status, 0);
    QCOMPARE(TestFiles::read(freshHome.path() + QStringLiteral("/Documents/survey.PEM")), publicPem);

    // Media the camera wrote for that pair decrypt byte for byte.
    const Crypto::PublicKey key = Crypto::readPublicKey(publicPem);
    QVERIFY(key);
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 70001, 12);
    const QString media = m_fixtures.filePath(QStringLiteral("DJI_0001.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(media, plain, TestEncryptor::forKeys({ TestKeys::key(3), key.get() })));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run decrypted = run({ QStringLiteral("decrypt"), QStringLiteral("--key"), QStringLiteral("survey"), QStringLiteral("--out"),
                                out.path(), media },
                              kPassword + '\n', homeAt(freshHome.path()));
    QCOMPARE(decrypted.status, 0);
    QCOMPARE(TestFiles::read(out.filePath(QStringLiteral("DJI_0001.JPG"))), plain);
}

void TestKeyCommands::importTakesEachKindOfFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("password"); // what opens the stored key

    QTest::newRow("back-up, its own name") << "backup" << QStringList() << kPassword + '\n' << "restored" << kPassword;
    QTest::newRow("back-up under another name") << "backup" << QStringList { "--name", "renamed" } << kPassword + '\n'
                                                << "renamed" << kPassword;
    QTest::newRow("encrypted PKCS#8, named after the file") << "encrypted" << QStringList() << kPassword + '\n'
                                                            << "field_key" << kPassword;
    QTest::newRow("unencrypted key, a new password") << "plain" << QStringList { "-n", "plain_key" } << twice("N3wPassw0rd")
                                                     << "plain_key" << QByteArray("N3wPassw0rd");
    QTest::newRow("unencrypted PKCS#1 key") << "pkcs1" << QStringList { "--name=pkcs1_key" } << twice("N3wPassw0rd")
                                            << "pkcs1_key" << QByteArray("N3wPassw0rd");
}

void TestKeyCommands::importTakesEachKindOfFile()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QString, name);
    QFETCH(QByteArray, password);

    const QList<Keys::KeyPairEntry> seeded = seedPairs(1, kPassword);
    const QString encrypted = TestKeys::encryptedPrivatePem(1, QString::fromLatin1(kPassword));
    QString file;
    if (kind == QLatin1String("backup"))
        file = backupOf(1, QStringLiteral("restored"), QByteArray(), encrypted);
    else if (kind == QLatin1String("encrypted"))
        file = fixture(QStringLiteral("field_key.key"), encrypted.toLatin1());
    else
        file = fixture(QStringLiteral("plain.pem"),
                       TestKeys::privatePem(TestKeys::key(1), kind == QLatin1String("plain") ? TestKeys::PrivateForm::PlainPkcs8
                                                                                               : TestKeys::PrivateForm::PlainPkcs1));
    const Run result = run(QStringList { QStringLiteral("import"), file } + options, input);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QStringLiteral("imported key pair '") + name + QStringLiteral("' ") + QString::fromLatin1(TestKeys::identifier(1).toHex())
                             + QStringLiteral(", public key written to ") + documentsFile(name) + QLatin1Char('\n'));

    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(namesOf(stored), (QStringList { seeded.first().name, name }));
    QCOMPARE(stored.first(), seeded.first());
    QCOMPARE(stored.last().publicKey.toLatin1(), TestKeys::publicPem(1));
    QString why;
    QVERIFY2(isSound(stored.last(), password, &why), qPrintable(why));
    QVERIFY(stored.last().privateKey.startsWith(QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\n")));
    // An encrypted key is kept exactly as it came.
    if (kind == QLatin1String("backup") || kind == QLatin1String("encrypted"))
        QCOMPARE(stored.last().privateKey, encrypted);
}

void TestKeyCommands::importRefusesAndChangesNothing_data()
{
    QTest::addColumn<QString>("file"); // a fixture recipe, see below
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");

    QTest::newRow("RSA key of 1024 bits") << "rsa1024" << QStringList() << twice(kPassword) << "is not an RSA key of 2048 bits";
    QTest::newRow("EC key") << "ec" << QStringList() << twice(kPassword) << "is not an RSA key of 2048 bits";
    QTest::newRow("encrypted RSA key of 1024 bits") << "rsa1024-encrypted" << QStringList() << kPassword + '\n'
                                                    << "is not an RSA key of 2048 bits";
    QTest::newRow("wrong password") << "backup" << QStringList() << QByteArray("Wr0ngPassword\n") << "the password does not open the key in";
    QTest::newRow("public key of another key") << "mismatch" << QStringList() << kPassword + '\n'
                                               << "does not belong to its private key";
    QTest::newRow("name outside the rule") << "backup" << QStringList { "--name", "my key" } << kPassword + '\n'
                                           << "the name 'my key' is not allowed";
    QTest::newRow("file name outside the rule") << "dotted" << QStringList() << kPassword + '\n' << "(give one with --name)";
    QTest::newRow("name already stored") << "backup" << QStringList { "--name", "pair1" } << kPassword + '\n'
                                         << "a key pair named 'pair1' is already stored; choose another with --name";
    QTest::newRow("key stored under another name") << "stored-key" << QStringList() << kPassword + '\n'
                                                   << "this key is already stored as 'pair1'";
    QTest::newRow("unencrypted key stored under another name") << "stored-plain" << QStringList() << twice(kPassword)
                                                               << "this key is already stored as 'pair1'";
    QTest::newRow("new password outside the rule") << "plain" << QStringList() << twice("short") << "8 to 32";
    QTest::newRow("new password not repeated") << "plain" << QStringList() << QByteArray(kPassword + "\nother\n")
                                               << "the passwords do not match";
    QTest::newRow("not a key file") << "text" << QStringList() << QByteArray() << "is not a key pair back-up or a private key";
    QTest::newRow("public key only") << "public" << QStringList() << QByteArray() << "holds only a public key";
    QTest::newRow("traditional PEM encryption") << "traditional" << QStringList() << QByteArray() << "convert it to PKCS#8";
    QTest::newRow("back-up without its public key") << "half-backup" << QStringList() << QByteArray() << "lacks its private or its public key";
    QTest::newRow("no such file") << "missing" << QStringList() << QByteArray() << "cannot read";
    // Said before any password is asked for: no input is given.
    QTest::newRow("damaged encrypted key block") << "damaged-encrypted" << QStringList() << QByteArray()
                                                 << "is not a key pair back-up or a private key: its encrypted private key block is damaged";
    QTest::newRow("damaged back-up key block") << "damaged-backup" << QStringList() << QByteArray()
                                               << "its encrypted private key block is damaged";
    // Its refusal once ended in an empty reason.
    QTest::newRow("damaged unencrypted key block") << "damaged-plain" << QStringList() << QByteArray()
                                                   << "is not a key pair back-up or a private key: its private key block is damaged";
    QTest::newRow("more PBKDF2 iterations than an import tries") << "iterations" << QStringList() << QByteArray()
                                                                 << "uses 1000001 iterations, more than the 1000000 an import tries";
    QTest::newRow("scrypt costlier than an import tries") << "scrypt-costly" << QStringList() << QByteArray()
                                                          << "costs more than the N times r times p of 1048576 an import tries";
    QTest::newRow("new password for a key whose password breaks the rule, outside the rule too")
        << "rule-breaking" << QStringList() << QByteArray("pass word!\nshort\nshort\n") << "8 to 32";
}

void TestKeyCommands::importRefusesAndChangesNothing()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QString, error);
#ifdef Q_OS_WIN
    if (file == QLatin1String("iterations") || file == QLatin1String("scrypt-costly") || file == QLatin1String("rule-breaking"))
        QSKIP("the key is made by the openssl command, a Unix program that a Windows process cannot start");
#endif

    using Form = TestKeys::PrivateForm;
    seedPairs(1, kPassword);
    const QString password = QString::fromLatin1(kPassword);
    QString path;
    if (file == QLatin1String("rsa1024"))
        path = fixture(QStringLiteral("small.pem"), TestKeys::privatePem(TestKeys::otherKey(1024), Form::PlainPkcs8));
    else if (file == QLatin1String("ec"))
        path = fixture(QStringLiteral("curve.pem"), TestKeys::privatePem(TestKeys::otherKey(0), Form::PlainPkcs8));
    else if (file == QLatin1String("rsa1024-encrypted")) {
        Crypto::Bio bio(BIO_new(BIO_s_mem()));
        QVERIFY(PEM_write_bio_PKCS8PrivateKey(bio.get(), TestKeys::otherKey(1024), EVP_aes_256_cbc(), kPassword.constData(),
                                              int(kPassword.size()), nullptr, nullptr) == 1);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        path = fixture(QStringLiteral("large.pem"), QByteArray(data, size));
    } else if (file == QLatin1String("backup"))
        path = backupOf(1, QStringLiteral("restored"));
    else if (file == QLatin1String("mismatch"))
        path = backupOf(1, QStringLiteral("restored"), TestKeys::publicPem(2));
    else if (file == QLatin1String("dotted"))
        path = fixture(QStringLiteral("my.field.key"), TestKeys::encryptedPrivatePem(1, password).toLatin1());
    else if (file == QLatin1String("stored-key"))
        path = backupOf(0, QStringLiteral("copy_of_pair1"));
    else if (file == QLatin1String("stored-plain"))
        path = fixture(QStringLiteral("again.pem"), TestKeys::privatePem(TestKeys::key(0), Form::PlainPkcs8));
    else if (file == QLatin1String("plain"))
        path = fixture(QStringLiteral("plain.pem"), TestKeys::privatePem(TestKeys::key(1), Form::PlainPkcs8));
    else if (file == QLatin1String("text"))
        path = fixture(QStringLiteral("notes.pem"), "just some notes\n");
    else if (file == QLatin1String("public"))
        path = fixture(QStringLiteral("public.pem"), TestKeys::publicPem(1));
    else if (file == QLatin1String("traditional"))
        path = fixture(QStringLiteral("old.pem"), TestKeys::privatePem(TestKeys::key(1), Form::EncryptedTraditional, kPassword));
    else if (file == QLatin1String("half-backup"))
        path = fixture(QStringLiteral("half.pem"), Keys::backupFileText({ QStringLiteral("half"), TestKeys::encryptedPrivatePem(1, password), QString() }));
    else if (file == QLatin1String("damaged-encrypted") || file == QLatin1String("damaged-backup")
             || file == QLatin1String("damaged-plain")) {
        // A line of the Base64 body left out: the block still looks like one, its content does not parse.
        QByteArray pem = file == QLatin1String("damaged-plain") ? TestKeys::privatePem(TestKeys::key(1), Form::PlainPkcs8)
                                                                : TestKeys::encryptedPrivatePem(1, password).toLatin1();
        const qsizetype second = pem.indexOf('\n', pem.indexOf('\n') + 1) + 1;
        pem.remove(second, pem.indexOf('\n', second) + 1 - second);
        path = file == QLatin1String("damaged-backup") ? backupOf(1, QStringLiteral("restored"), QByteArray(), QString::fromLatin1(pem))
                                                       : fixture(QStringLiteral("damaged.pem"), pem);
    } else if (file == QLatin1String("iterations"))
        path = fixture(QStringLiteral("slow.pem"), opensslPkcs8(1, { "-v2", "aes-256-cbc", "-iter", "1000001" }, kPassword));
    else if (file == QLatin1String("scrypt-costly"))
        path = fixture(QStringLiteral("costly.pem"),
                       opensslPkcs8(1, { "-scrypt", "-scrypt_N", "16384", "-scrypt_r", "8", "-scrypt_p", "9" }, kPassword));
    else if (file == QLatin1String("rule-breaking"))
        path = fixture(QStringLiteral("rule.pem"), opensslPkcs8(1, { "-v2", "aes-256-cbc" }, "pass word!"));
    else
        path = m_fixtures.filePath(QStringLiteral("missing.pem"));
    QVERIFY(!path.isEmpty());
    if (file != QLatin1String("missing"))
        QVERIFY2(!TestFiles::read(path).isEmpty(), "the openssl command made no key");

    const QByteArray before = TestFiles::read(storePath());
    const Run result = run(QStringList { QStringLiteral("import"), path } + options, input);
    QVERIFY2(result.err.startsWith(QStringLiteral("vaultrix-cli: ")) && result.err.contains(error), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.status, 2);
    QCOMPARE(TestFiles::read(storePath()), before);
    QVERIFY(!QFileInfo::exists(documentsDir()));
}

void TestKeyCommands::keysLongNamesTheStore()
{
    const QList<Keys::KeyPairEntry> seeded = seedPairs(2, kPassword);
    const Run result = run({ QStringLiteral("keys"), QStringLiteral("--long") });
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QString store = storePath();
#ifdef Q_OS_WIN
    store.replace(QLatin1Char('\\'), QStringLiteral("\\\\")); // the registry path; every printed backslash is escaped
#endif
    QCOMPARE(result.out, QStringLiteral("store: ") + store + QLatin1Char('\n') + hexId(seeded.at(0).publicKey)
                             + QStringLiteral("  pair1\n") + hexId(seeded.at(1).publicKey) + QStringLiteral("  pair2\n"));
}

void TestKeyCommands::importStoresEveryKeyAsGenerationDoes_data()
{
    QTest::addColumn<QStringList>("options"); // of 'openssl pkcs8 -topk8'
    QTest::addColumn<QByteArray>("password"); // the file's
    QTest::addColumn<QByteArray>("opensWith"); // the stored key's: the file's, or a new one asked twice

    const QByteArray fresh = "N3wPassw0rd";
    QTest::newRow("PBE-SHA1-3DES") << QStringList { "-v1", "PBE-SHA1-3DES" } << kPassword << kPassword;
    QTest::newRow("DES-EDE3") << QStringList { "-v2", "des3" } << kPassword << kPassword;
    QTest::newRow("AES-128") << QStringList { "-v2", "aes128" } << kPassword << kPassword;
    QTest::newRow("scrypt") << QStringList { "-scrypt" } << kPassword << kPassword;
    QTest::newRow("PBKDF2 with 1 iteration") << QStringList { "-v2", "aes-256-cbc", "-iter", "1" } << kPassword << kPassword;
    // Within what an import tries, yet slow at every use until stored as generated.
    QTest::newRow("PBKDF2 with 100000 iterations") << QStringList { "-v2", "aes-256-cbc", "-iter", "100000" } << kPassword
                                                   << kPassword;
    QTest::newRow("PBKDF2 with HMAC-SHA1") << QStringList { "-v2", "aes-256-cbc", "-v2prf", "hmacWithSHA1" } << kPassword
                                           << kPassword;
    QTest::newRow("as generated: kept as it came") << QStringList { "-v2", "aes-256-cbc" } << kPassword << kPassword;
    // Passwords the desktop program could never type: a new one.
    QTest::newRow("empty password") << QStringList { "-v2", "aes-256-cbc" } << QByteArray() << fresh;
    QTest::newRow("password outside the rule") << QStringList { "-v2", "aes128" } << QByteArray("pass word!") << fresh;
}

void TestKeyCommands::importStoresEveryKeyAsGenerationDoes()
{
#ifdef Q_OS_WIN
    QSKIP("the key is made by the openssl command, a Unix program that a Windows process cannot start");
#endif
    QFETCH(QStringList, options);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, opensWith);

    const QByteArray pem = opensslPkcs8(1, options, password);
    QVERIFY2(pem.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"), "the openssl command made no key");
    const QString file = fixture(QStringLiteral("made_by_openssl.pem"), pem);
    const bool newOne = opensWith != password;
    const QByteArray input = password + '\n' + (newOne ? twice(opensWith) : QByteArray());
    const Run result = run({ QStringLiteral("import"), file }, input);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err.contains(QStringLiteral("choose a new one")), newOne);
    QVERIFY2(result.out.startsWith(QStringLiteral("imported key pair 'made_by_openssl' ")), qPrintable(result.out));

    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(stored.size(), 1);
    QString why;
    QVERIFY2(isSound(stored.first(), opensWith, &why), qPrintable(why));
    if (newOne)
        QVERIFY(!Crypto::readEncryptedPrivateKey(stored.first().privateKey.toUtf8(), password));
    if (QTest::currentDataTag() == QByteArray("as generated: kept as it came"))
        QCOMPARE(stored.first().privateKey.toLatin1(), pem);
    else
        QVERIFY(stored.first().privateKey.toLatin1() != pem);

    // As generation stores it: PBES2, PBKDF2 with HMAC-SHA256 and 2048 iterations, AES-256-CBC.
    const QString storedFile = fixture(QStringLiteral("stored.pem"), stored.first().privateKey.toLatin1());
    const ChildResult structure = runOpenssl({ QStringLiteral("asn1parse"), QStringLiteral("-in"), storedFile });
    QCOMPARE(structure.status, 0);
    QRegularExpression parts(QStringLiteral(":PBES2\n.*:PBKDF2\n.*INTEGER +:0800\n.*:hmacWithSHA256\n.*:aes-256-cbc\n"),
                             QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(parts.match(QString::fromLatin1(structure.out)).hasMatch(), structure.out.constData());
}

void TestKeyCommands::importCheckOpensTheKeyAndStoresNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // on standard output when good, else on standard error

    const QString id = QString::fromLatin1(TestKeys::identifier(1).toHex());
    QTest::newRow("back-up") << "backup" << kPassword + '\n' << 0
                             << "'restored' " + id + ": the password opens the key and the public key belongs to it; nothing was stored\n";
    // A check is of the file: a name the store holds already is no refusal.
    QTest::newRow("back-up of a name already stored") << "backup-pair1" << kPassword + '\n' << 0
                                                      << "'pair1' " + id + ": the password opens the key";
    QTest::newRow("unencrypted key") << "plain" << QByteArray() << 0
                                     << "'plain' " + id + ": an unencrypted RSA-2048 key, importing it asks for a new password; nothing was stored\n";
    QTest::newRow("password outside the rule") << "rule-breaking" << QByteArray("pass word!\n") << 0
                                               << "it breaks the password rule, so importing it asks for a new one";
    QTest::newRow("wrong password") << "backup" << QByteArray("Wr0ngPassword\n") << 2 << "the password does not open the key in";
    QTest::newRow("public key of another key") << "mismatch" << kPassword + '\n' << 2 << "does not belong to its private key";
    QTest::newRow("not a key file") << "text" << QByteArray() << 2 << "is not a key pair back-up or a private key";
}

void TestKeyCommands::importCheckOpensTheKeyAndStoresNothing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, said);
#ifdef Q_OS_WIN
    if (file == QLatin1String("rule-breaking"))
        QSKIP("the key is made by the openssl command, a Unix program that a Windows process cannot start");
#endif

    seedPairs(1, kPassword);
    QString path;
    if (file == QLatin1String("backup"))
        path = backupOf(1, QStringLiteral("restored"));
    else if (file == QLatin1String("backup-pair1"))
        path = backupOf(1, QStringLiteral("pair1"));
    else if (file == QLatin1String("mismatch"))
        path = backupOf(1, QStringLiteral("restored"), TestKeys::publicPem(2));
    else if (file == QLatin1String("plain"))
        path = fixture(QStringLiteral("plain.pem"), TestKeys::privatePem(TestKeys::key(1), TestKeys::PrivateForm::PlainPkcs8));
    else if (file == QLatin1String("rule-breaking"))
        path = fixture(QStringLiteral("rule.pem"), opensslPkcs8(1, { "-v2", "aes-256-cbc" }, "pass word!"));
    else
        path = fixture(QStringLiteral("notes.pem"), "just some notes\n");

    const QByteArray before = TestFiles::read(storePath());
    const Run result = run({ QStringLiteral("import"), QStringLiteral("--check"), path }, input);
    QCOMPARE(result.status, status);
    if (status == 0) {
        QCOMPARE(result.err, QString());
        QVERIFY2(result.out.contains(said), qPrintable(result.out));
    } else {
        QCOMPARE(result.out, QString());
        QVERIFY2(result.err.startsWith(QStringLiteral("vaultrix-cli: ")) && result.err.contains(said), qPrintable(result.err));
    }
    QCOMPARE(TestFiles::read(storePath()), before);
    QVERIFY(!QFileInfo::exists(documentsDir()));
}

void TestKeyCommands::damagedKeyMaterialIsStoreDamageNotAWrongPassword_data()
{
    QTest::addColumn<QString>("value"); // whose Base64 text is damaged
    QTest::addColumn<QString>("damage");

    QTest::newRow("private key") << "1\\privateKey=" << "element 1 ('pair1'): its private key cannot be read";
    QTest::newRow("public key") << "1\\publicKey=" << "element 1 ('pair1'): its public key cannot be read";
}

void TestKeyCommands::damagedKeyMaterialIsStoreDamageNotAWrongPassword()
{
#ifdef Q_OS_WIN
    QSKIP("the damage is made by editing the INI store's text; on Windows the store is the registry");
#endif
    QFETCH(QString, value);
    QFETCH(QString, damage);

    seedPairs(2, kPassword);
    QByteArray file = TestFiles::read(storePath());
    const qsizetype at = file.indexOf(value.toLatin1());
    QVERIFY(at >= 0);
    // A character of the Base64 text turned into one outside its alphabet: the lenient decoding
    // skips it, and every bit after it shifts.
    file[at + value.size() + 200] = '*';
    QVERIFY(TestFiles::write(storePath(), file));

    const Run listed = run({ QStringLiteral("keys") });
    QCOMPARE(listed.status, 1);
    QVERIFY2(listed.err.contains(QStringLiteral("' is damaged: ") + damage), qPrintable(listed.err));

    const QString media = m_fixtures.filePath(QStringLiteral("IMG_0009.JP_"));
    QVERIFY(TestEncryptor::encryptToFile(media, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 5, 3),
                                         TestEncryptor::forKeys({ TestKeys::key(0) })));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run decrypted = run({ QStringLiteral("decrypt"), QStringLiteral("--key"), QStringLiteral("pair1"), QStringLiteral("--out"),
                                out.path(), media },
                              kPassword + '\n');
    QCOMPARE(decrypted.status, 1);
    QVERIFY2(decrypted.err.contains(QStringLiteral("key pair 'pair1' is damaged in the store")), qPrintable(decrypted.err));
    QVERIFY2(!decrypted.err.contains(QStringLiteral("password")), qPrintable(decrypted.err));

    const QString backup = out.filePath(QStringLiteral("pair1-backup.pem"));
    const Run backedUp = run({ QStringLiteral("backup"), QStringLiteral("pair1"), backup });
    QCOMPARE(backedUp.status, 1);
    QVERIFY2(backedUp.err.contains(QStringLiteral("the stored key pair is damaged")), qPrintable(backedUp.err));
    QVERIFY(!QFileInfo::exists(backup));

    // The sound pair is still of use.
    QVERIFY(run({ QStringLiteral("backup"), QStringLiteral("pair2"), backup }).status == 0);
}

void TestKeyCommands::passwdOfDamagedKeyMaterialIsStoreDamageNotAWrongPassword_data()
{
    damagedKeyMaterialIsStoreDamageNotAWrongPassword_data();
}

void TestKeyCommands::passwdOfDamagedKeyMaterialIsStoreDamageNotAWrongPassword()
{
#ifdef Q_OS_WIN
    QSKIP("the damage is made by editing the INI store's text; on Windows the store is the registry");
#endif
    QFETCH(QString, value);
#ifdef Q_OS_WIN
    QSKIP("the damage is made by editing the INI store's text; on Windows the store is the registry");
#endif

    seedPairs(2, kPassword);
    QByteArray file = TestFiles::read(storePath());
    const qsizetype at = file.indexOf(value.toLatin1());
    QVERIFY(at >= 0);
    file[at + value.size() + 200] = '*';
    QVERIFY(TestFiles::write(storePath(), file));
    const QList<Keys::KeyPairEntry> before = storedPairs();

    // It said "the password is incorrect" for the right password.
    const Run changed = run({ QStringLiteral("passwd"), QStringLiteral("pair1") }, kPassword + '\n' + twice("N3wPassw0rd"));
    QCOMPARE(changed.status, 1);
    QVERIFY2(changed.err.contains(QStringLiteral("key pair 'pair1' is damaged in the store")), qPrintable(changed.err));
    QVERIFY2(!changed.err.contains(QStringLiteral("password")), qPrintable(changed.err));
    QCOMPARE(storedPairs(), before);
}

void TestKeyCommands::nameOfNulAndByteOrderMarkDoesNotBlockRewrites()
{
    // Every rewrite once failed its read-back check over such a name, so nothing could be stored.
    const QString odd = QString(QChar(0)) + QChar(0xFEFF);
    seedEntries({ testPair(odd, 0, QString::fromLatin1(kPassword)) });
    const Run generated = run({ QStringLiteral("generate"), QStringLiteral("fresh") }, twice(kPassword));
    QCOMPARE(generated.err, QString());
    QCOMPARE(generated.status, 0);
    const Run again = run({ QStringLiteral("generate"), QStringLiteral("again") }, twice(kPassword));
    QCOMPARE(again.status, 0);
    QScopedPointer<QSettings> store(newStoreHandle());
    QCOMPARE(store->beginReadArray(QStringLiteral("Keypairs")), 3);
    store->setArrayIndex(0);
    QCOMPARE(store->value(QStringLiteral("name")).toString(), odd);
    store->setArrayIndex(2);
    QCOMPARE(store->value(QStringLiteral("name")).toString(), QStringLiteral("again"));
    store->endArray();
}

void TestKeyCommands::changeNotStoredIsNotStoredLater_data()
{
    QTest::addColumn<StoreTrouble::Kind>("trouble");
    QTest::addColumn<QString>("reason");

    QTest::newRow("lock held by another process beyond the wait") << StoreTrouble::Kind::LockHeld
        << QStringLiteral("another Vaultrix is using it: process %1 (tst_keycommands) holds its lock ").arg(QCoreApplication::applicationPid());
    QTest::newRow("folder on a full disk") << StoreTrouble::Kind::FolderFull
                                           << QStringLiteral("there is no room on the disk for its lock file ");
    QTest::newRow("room for the lock only") << StoreTrouble::Kind::RoomForTheLockOnly << QStringLiteral("No space left on device");
}

void TestKeyCommands::changeNotStoredIsNotStoredLater()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal and a small file system mounted for the store's folder");
#else
    QFETCH(StoreTrouble::Kind, trouble);
    QFETCH(QString, reason);

    const QList<Keys::KeyPairEntry> seeded = seedPairs(2, kPassword);
    const QByteArray before = TestFiles::read(storePath());
    std::optional<StoreTrouble::HeldLock> lock;
    std::optional<StoreTrouble::FullFolder> full;
    if (trouble == StoreTrouble::Kind::LockHeld) {
        lock.emplace();
        QVERIFY(lock->held());
    } else {
        full.emplace(trouble == StoreTrouble::Kind::RoomForTheLockOnly);
        if (!StoreTrouble::FullFolder::kPossible)
            QSKIP(qPrintable(full->problem()));
        QVERIFY2(full->problem().isEmpty(), qPrintable(full->problem()));
    }

    QElapsedTimer waited;
    TerminalChild child(m_cli, { QStringLiteral("generate"), QStringLiteral("newpair") });
    QVERIFY2(startGenerate(child, QStringLiteral("newpair")), child.screen().constData());
    waited.start();
    QVERIFY2(child.waitFor("; nothing was stored"), child.screen().constData());
    // The lock let go of, or room made, while the program is still there: it must not store the
    // pair behind the user's back now.
    if (full)
        QVERIFY(full->freeSpace());
    else
        lock->release();
    QCOMPARE(child.finish(), 1);
    // A live lock is waited for no longer than a lock can count as live.
    QVERIFY2(waited.elapsed() < 10000 + 6000, qPrintable(QString::number(waited.elapsed())));
    const QString screen = QString::fromLocal8Bit(child.screen());
    QVERIFY2(screen.contains(QStringLiteral("vaultrix-cli: the key pair store cannot be written: ") + reason), qPrintable(screen));

    QCOMPARE(TestFiles::read(storePath()), before);
    const Run listed = run({ QStringLiteral("keys") });
    QCOMPARE(listed.status, 0);
    QCOMPARE(listed.out, hexId(seeded.at(0).publicKey) + QStringLiteral("  pair1\n") + hexId(seeded.at(1).publicKey)
                             + QStringLiteral("  pair2\n"));
    const QString exported = m_fixtures.filePath(QStringLiteral("newpair.pem"));
    QCOMPARE(run({ QStringLiteral("export"), QStringLiteral("newpair"), exported }).status, 2);
    QCOMPARE(run({ QStringLiteral("backup"), QStringLiteral("newpair"), exported }).status, 2);
    QVERIFY(!QFileInfo::exists(exported));
    QVERIFY(!QFileInfo::exists(documentsFile(QStringLiteral("newpair"))));
    QCOMPARE(TestFiles::read(storePath()), before);

    // Generating it again is no "already stored": it is stored now, and sound.
    const Run again = run({ QStringLiteral("generate"), QStringLiteral("newpair") }, twice(kPassword));
    QCOMPARE(again.err, QString());
    QCOMPARE(again.status, 0);
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(namesOf(stored), (QStringList { "pair1", "pair2", "newpair" }));
    QString why;
    QVERIFY2(isSound(stored.last(), kPassword, &why), qPrintable(why));
#endif
}

void TestKeyCommands::twoProcessesGeneratingOneNameStoreOnePair_data()
{
    QTest::addColumn<bool>("lockHeld");
    QTest::newRow("at once") << false;
    QTest::newRow("both after a lock held beyond the wait") << true;
}

void TestKeyCommands::twoProcessesGeneratingOneNameStoreOnePair()
{
#ifndef Q_OS_LINUX
    QSKIP("needs pseudo terminals to hold both processes at their prompts");
#else
    QFETCH(bool, lockHeld);

    seedPairs(1, kPassword);
    const QByteArray before = TestFiles::read(storePath());
    std::optional<StoreTrouble::HeldLock> lock;
    if (lockHeld) {
        lock.emplace();
        QVERIFY(lock->held());
    }
    // Both have read the store without the name and passed its early check.
    TerminalChild first(m_cli, { QStringLiteral("generate"), QStringLiteral("dup") });
    TerminalChild second(m_cli, { QStringLiteral("generate"), QStringLiteral("dup") });
    for (TerminalChild* child : { &first, &second }) {
        QVERIFY(child->started());
        QVERIFY2(child->waitFor("New password for key pair 'dup': "), child->screen().constData());
    }
    for (TerminalChild* child : { &first, &second })
        QVERIFY(child->typeLine(kPassword));
    for (TerminalChild* child : { &first, &second }) {
        QVERIFY2(child->waitFor("Repeat the password: "), child->screen().constData());
        QVERIFY(child->typeLine(kPassword));
    }

    if (lockHeld) {
        // Neither tries again once the lock is free.
        for (TerminalChild* child : { &first, &second })
            QVERIFY2(child->waitFor("; nothing was stored"), child->screen().constData());
        lock->release();
        QCOMPARE(first.finish(), 1);
        QCOMPARE(second.finish(), 1);
        QCOMPARE(TestFiles::read(storePath()), before);
        return;
    }
    QList<int> statuses { first.finish(), second.finish() };
    std::sort(statuses.begin(), statuses.end());
    QCOMPARE(statuses, (QList<int> { 0, 2 }));
    const QByteArray refused = first.screen().contains("already stored") ? first.screen() : second.screen();
    QVERIFY2(refused.contains("vaultrix-cli: a key pair named 'dup' is already stored"), refused.constData());
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(namesOf(stored), (QStringList { "pair1", "dup" }));
    QString why;
    QVERIFY2(isSound(stored.last(), kPassword, &why), qPrintable(why));
#endif
}

void TestKeyCommands::lockOfAGoneHolderIsTakenAtOnce_data()
{
    QTest::addColumn<QString>("holder");
    QTest::newRow("killed at the lock, not yet reaped") << "killed";
    QTest::newRow("its number now used by another program of its name") << "reused";
    QTest::newRow("on another host name (a container sharing the home)") << "other host";
}

void TestKeyCommands::lockOfAGoneHolderIsTakenAtOnce()
{
#ifndef Q_OS_LINUX
    QSKIP("needs fork, flock and /proc");
#else
    QFETCH(QString, holder);

    seedPairs(1, kPassword);
    std::optional<StoreTrouble::KilledHolder> killed;
    QProcess sleeper;
    if (holder == QLatin1String("killed")) {
        killed.emplace();
        QVERIFY(killed->ready());
        QVERIFY(killed->zombie());
    } else if (holder == QLatin1String("reused")) {
        sleeper.start(QStringLiteral("sleep"), { QStringLiteral("60") });
        QVERIFY(sleeper.waitForStarted());
        QVERIFY(writeLockRecord(sleeper.processId(), "sleep", QSysInfo::machineHostName().toUtf8()));
    } else {
        QVERIFY(writeLockRecord(QCoreApplication::applicationPid(), "vaultrix-cli", "elsewhere", true));
    }
    QVERIFY(QFileInfo::exists(StoreTrouble::lockPath()));

    QElapsedTimer waited;
    waited.start();
    const Run generated = run({ QStringLiteral("generate"), QStringLiteral("newpair") }, twice(kPassword));
    const qint64 elapsed = waited.elapsed();
    sleeper.kill();
    sleeper.waitForFinished();
    QCOMPARE(generated.err, QString());
    QCOMPARE(generated.status, 0);
    QVERIFY2(elapsed < 6000, qPrintable(QString::number(elapsed)));
    QVERIFY(!QFileInfo::exists(StoreTrouble::lockPath()));
    const QList<Keys::KeyPairEntry> stored = storedPairs();
    QCOMPARE(namesOf(stored), (QStringList { "pair1", "newpair" }));
    QString why;
    QVERIFY2(isSound(stored.last(), kPassword, &why), qPrintable(why));
#endif
}

void TestKeyCommands::renamedFilesHaveTheirFolderFlushed_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("generate: the store and the public key file") << "generate";
    QTest::newRow("backup") << "backup";
}

void TestKeyCommands::renamedFilesHaveTheirFolderFlushed()
{
#ifndef Q_OS_LINUX
    QSKIP("needs seccomp user notification to see the system calls");
#else
    QFETCH(QString, command);

    seedPairs(1, kPassword);
    QVERIFY(QDir().mkpath(documentsDir()));
    const QString backup = m_fixtures.filePath(QStringLiteral("flushed/pair1-backup.pem"));
    QVERIFY(QDir().mkpath(QFileInfo(backup).absolutePath()));
    const QStringList arguments = command == QLatin1String("generate")
        ? QStringList { QStringLiteral("generate"), QStringLiteral("flushed") }
        : QStringList { QStringLiteral("backup"), QStringLiteral("pair1"), backup };
    const QStringList targets = command == QLatin1String("generate")
        ? QStringList { storePath(), documentsFile(QStringLiteral("flushed")) }
        : QStringList { backup };

    // Every rename or link into place and every flush, in the order the program makes them.
    std::mutex mutex;
    QStringList events;
    QProcess process;
    SyscallGate gate(kRenameCalls + QList<int> { SYS_fsync, SYS_fdatasync });
    gate.prepare(process);
    process.start(m_cli, arguments);
    QVERIFY(process.waitForStarted());
    QVERIFY(gate.start([&](const SyscallGate::Call& call) {
        const QString event = call.number == SYS_fsync || call.number == SYS_fdatasync
            ? QStringLiteral("flush ") + SyscallGate::pathOf(call, 0)
            : QStringLiteral("rename ") + QDir::cleanPath(renameOf(call).second);
        const std::lock_guard<std::mutex> guard(mutex);
        events << event;
        return true;
    }));
    if (command == QLatin1String("generate"))
        process.write(twice(kPassword));
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    const std::lock_guard<std::mutex> guard(mutex);
    for (const QString& target : targets) {
        const qsizetype renamed = events.lastIndexOf(QStringLiteral("rename ") + target);
        QVERIFY2(renamed >= 0, qPrintable(target + QStringLiteral(" was not renamed into place:\n") + events.join(QLatin1Char('\n'))));
        const QString folder = QStringLiteral("flush ") + QFileInfo(target).absolutePath();
        QVERIFY2(events.indexOf(folder, renamed) > renamed,
                 qPrintable(folder + QStringLiteral(" after the rename is missing:\n") + events.join(QLatin1Char('\n'))));
    }
#endif
}

void TestKeyCommands::storeLeftByAKillAtTheRenameIsRemoved()
{
#ifndef Q_OS_LINUX
    QSKIP("needs seccomp user notification to kill at the rename");
#else
    const QList<Keys::KeyPairEntry> seeded = seedPairs(1, kPassword);
    const QDir folder = QFileInfo(storePath()).absoluteDir();

    // Killed right at the rename of a new store into place.
    QProcess process;
    SyscallGate gate(kRenameCalls);
    gate.prepare(process);
    process.start(m_cli, { QStringLiteral("generate"), QStringLiteral("killed") });
    QVERIFY(process.waitForStarted());
    const pid_t pid = pid_t(process.processId());
    std::atomic_bool killedAtRename { false };
    QString renamed;
    QByteArray renamedText;
    QVERIFY(gate.start([&](const SyscallGate::Call& call) {
        const QString from = renameOf(call).first;
        if (killedAtRename.load() || !kLeftoverName.match(QFileInfo(from).fileName()).hasMatch())
            return true;
        renamed = from;
        renamedText = TestFiles::read(from);
        killedAtRename.store(true);
        ::kill(pid, SIGKILL);
        return false;
    }));
    process.write(twice(kPassword));
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QVERIFY(killedAtRename.load());
    const QStringList left = folder.entryList(QDir::Files | QDir::Hidden).filter(kLeftoverName);
    QCOMPARE(left, QStringList { QFileInfo(renamed).fileName() });
    QVERIFY2(renamedText.contains("1\\privateKey=\"@ByteArray("), renamedText.left(80).constData());
    QCOMPARE(TestFiles::read(renamed), renamedText);

    // What only looks like one stays: another name, a link, a folder, another user's file.
    const QString target = m_fixtures.filePath(QStringLiteral("link-target"));
    QVERIFY(TestFiles::write(target, "not the program's\n"));
    QVERIFY(TestFiles::write(folder.filePath(QStringLiteral("Vaultrix.conf.Ab12C")), "five letters\n"));
    QVERIFY(TestFiles::write(folder.filePath(QStringLiteral("Vaultrix.conf.Ab12Cde")), "seven letters\n"));
    QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("Vaultrix.conf.Li9kLi"))));
    QVERIFY(folder.mkdir(QStringLiteral("Vaultrix.conf.Fo1der")));
    const QString others = folder.filePath(QStringLiteral("Vaultrix.conf.Ot4ers"));
    QVERIFY(TestFiles::write(others, "another user's\n"));
    if (getuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
    const QStringList decoys { QStringLiteral("Vaultrix.conf.Ab12C"), QStringLiteral("Vaultrix.conf.Ab12Cde"),
                               QStringLiteral("Vaultrix.conf.Fo1der"), QStringLiteral("Vaultrix.conf.Li9kLi") };

    // Reading leaves it (no lock is taken); the next rewrite, under the lock, removes it.
    QCOMPARE(run({ QStringLiteral("keys") }).status, 0);
    QVERIFY(folder.exists(left.first()));
    const Run generated = run({ QStringLiteral("generate"), QStringLiteral("next") }, twice(kPassword));
    QCOMPARE(generated.status, 0);
    QVERIFY(!folder.exists(left.first()));
    for (const QString& decoy : decoys)
        QVERIFY2(QFileInfo(folder.filePath(decoy)).exists() || QFileInfo(folder.filePath(decoy)).isSymLink(), qPrintable(decoy));
    QCOMPARE(TestFiles::read(target), QByteArray("not the program's\n"));
    QCOMPARE(QFileInfo::exists(others), getuid() == 0);
    QCOMPARE(namesOf(storedPairs()), (QStringList { "pair1", "next" }));
#endif
}

void TestKeyCommands::sharedNameIsReportedAsDamage()
{
    // Where the store is the registry, the folder of its copies is not there before a first change.
    if (damagedCopyFolder() != QFileInfo(storePath()).absoluteDir())
        QVERIFY(damagedCopyFolder().removeRecursively());
    QList<Keys::KeyPairEntry> entries = seedPairs(3, kPassword);
    entries[2].name = QStringLiteral("pair1");
    seedEntries(entries);

    const Run listed = run({ QStringLiteral("keys") });
    QCOMPARE(listed.status, 1);
    QVERIFY2(listed.err.contains(QStringLiteral("is damaged: key pairs 1 and 3 (in stored order) share the name 'pair1'; "
                                                "lookups find only the first")),
             qPrintable(listed.err));
#ifndef Q_OS_WIN // the copies of the registry store lie beside its lock, not the INI file
    QCOMPARE(damagedCopies().size(), 1);
#endif
    QCOMPARE(listed.out, hexId(entries.at(0).publicKey) + QStringLiteral("  pair1\n") + hexId(entries.at(1).publicKey)
                             + QStringLiteral("  pair2\n") + hexId(entries.at(2).publicKey) + QStringLiteral("  pair1\n"));
}

QTEST_GUILESS_MAIN(TestKeyCommands)
#include "tst_keycommands.moc"
