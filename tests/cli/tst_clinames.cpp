// File names that are not valid UTF-8 (a card written by another system, an EUC-JP camera), given
// to the real vaultrix-cli the ways a user gives them: named in a shell, through xargs, in
// another locale, by the thousand under a low descriptor limit.
#include "crypto/pemkeys.h"
#include "testcli.h"
#include "testencryptor.h"
#include "testfiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

const QString kPassword = QStringLiteral("Alpha2024secret");

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Writes a file by the real bytes of its path, which QFile cannot take.
bool writeNative(const QByteArray& path, const QByteArray& data)
{
    FILE* file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data.constData(), 1, size_t(data.size()), file) == size_t(data.size());
    return std::fclose(file) == 0 && written;
}

// The bytes of path as the escapes of the program's output show them.
QByteArray escaped(const QByteArray& path)
{
    QByteArray text;
    for (const char c : path) {
        if (uchar(c) < 0x80)
            text += c;
        else
            text += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return text;
}

// A temporary folder whose names need not be UTF-8: QTemporaryDir cannot see those to remove them.
struct ScratchDir
{
    QTemporaryDir dir;
    ~ScratchDir() { QProcess::execute("rm", { "-rf", dir.path() }); }
    QString filePath(const QString& name) const { return dir.filePath(name); }
};

} // namespace

class TestCliNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pathNamedOnTheCommandLineWasNotFound_data();
    void pathNamedOnTheCommandLineWasNotFound();
    void thousandNamesRanOutOfFileDescriptors_data();
    void thousandNamesRanOutOfFileDescriptors();
    void outputFolderOfSuchANameWasAnotherFolder_data();
    void outputFolderOfSuchANameWasAnotherFolder();
    void keyFileOfSuchANameWasAnotherFile_data();
    void keyFileOfSuchANameWasAnotherFile();
    void passwordFileOfSuchANameWasNotFound();
    void reportKeepsSuchANameAndVerifyFindsItsFiles();

private:
    // Runs vaultrix-cli decrypt with the password from a file and the NUL-separated paths of
    // list as its last arguments, through bash (named one by one) or xargs -0.
    Run decrypt(const QString& out, const QString& list, bool throughXargs, const QProcessEnvironment& environment,
                int descriptorLimit = 0) const;

    QString m_cli;
    Crypto::PublicKey m_key;
    QTemporaryDir m_fixtures;
    QString m_passwordFile;
    QString m_localePath; // where a generated EUC-JP locale is; empty when none could be made
};

void TestCliNames::initTestCase()
{
    TestCli::setUpAlphaPair(&m_cli, &m_key, kPassword);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_fixtures.isValid());
    m_passwordFile = m_fixtures.filePath("password");
    QVERIFY(TestFiles::write(m_passwordFile, (kPassword + "\n").toUtf8()));
    // A Japanese locale of the legacy encoding, made here, as it is seldom installed.
    const QString locales = m_fixtures.filePath("locales");
    QVERIFY(QDir().mkpath(locales));
    QProcess localedef;
    localedef.start("localedef", { "-i", "ja_JP", "-f", "EUC-JP", locales + "/ja_JP.EUC-JP" });
    if (localedef.waitForFinished(60000) && localedef.exitStatus() == QProcess::NormalExit && localedef.exitCode() == 0)
        m_localePath = locales;
}

Run TestCliNames::decrypt(const QString& out, const QString& list, bool throughXargs,
                          const QProcessEnvironment& environment, int descriptorLimit) const
{
    const QString script = throughXargs
        ? QStringLiteral("xargs -0 -a \"$4\" \"$1\" decrypt -k alpha --password-file \"$2\" -o \"$3\"")
        : QStringLiteral("mapfile -d '' paths < \"$4\"; \"$1\" decrypt -k alpha --password-file \"$2\" -o \"$3\" "
                         "\"${paths[@]}\"");
    QProcess process;
    process.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
    // As after `ulimit -n` in the shell that runs it.
    process.setChildProcessModifier([descriptorLimit] {
        if (descriptorLimit > 0) {
            const rlimit limit{ rlim_t(descriptorLimit), rlim_t(descriptorLimit) };
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
#endif
    process.start("bash", { "-c", script, "bash", m_cli, m_passwordFile, out, list });
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void TestCliNames::pathNamedOnTheCommandLineWasNotFound_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("throughXargs");
    QTest::addColumn<QByteArray>("name"); // of the file in the card folder
    QTest::addColumn<bool>("exists");

    const QByteArray latin1("IMG_\xff" "1.JP_");
    const QByteArray eucJp("\xb2\xe8\xc1\xfc_0001.JP_"); // "image" in EUC-JP, no byte of it UTF-8
    QTest::newRow("C") << "C" << false << latin1 << true;
    QTest::newRow("C, through xargs") << "C" << true << latin1 << true;
    QTest::newRow("C.UTF-8") << "C.UTF-8" << false << latin1 << true;
    QTest::newRow("C.UTF-8, through xargs") << "C.UTF-8" << true << eucJp << true;
    QTest::newRow("EUC-JP, a name of that encoding") << "ja_JP.EUC-JP" << false << eucJp << true;
    QTest::newRow("EUC-JP, through xargs") << "ja_JP.EUC-JP" << true << eucJp << true;
    QTest::newRow("missing file was shown with U+FFFD, not its bytes") << "C.UTF-8" << false << latin1 << false;
}

void TestCliNames::pathNamedOnTheCommandLineWasNotFound()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    QFETCH(QString, locale);
    QFETCH(bool, throughXargs);
    QFETCH(QByteArray, name);
    QFETCH(bool, exists);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    if (locale.contains("EUC-JP")) {
        if (m_localePath.isEmpty())
            QSKIP("localedef cannot make ja_JP.EUC-JP here; an unavailable locale behaves as C, the rows for C");
        environment.insert("LOCPATH", m_localePath);
    }

    const ScratchDir dir;
    QVERIFY(dir.dir.isValid());
    const QString card = dir.filePath("card");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(card));
    const QByteArray path = QFile::encodeName(card) + "/" + name;
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 11, 60);
    if (exists)
        QVERIFY(writeNative(path, TestEncryptor::encrypt(plain, { m_key.get() })));
    const QString list = dir.filePath("list");
    QVERIFY(TestFiles::write(list, path + '\0'));

    const Run run = decrypt(out, list, throughXargs, environment);
    if (!exists) {
        QCOMPARE(run.err, "vaultrix-cli: '" + escaped(path) + "': No such file or directory\n");
        QCOMPARE(run.status, 2);
        return;
    }
    QVERIFY2(run.out.startsWith(escaped(path) + ": success: written to " + QFile::encodeName(out) + "/"),
             run.out.constData());
    QVERIFY2(run.out.endsWith("\n1 decrypted, 0 failed\n"), run.out.constData());
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.status, 0);
    const QStringList written = TestFiles::entriesBesideReports(out);
    QCOMPARE(written.size(), 1);
    QCOMPARE(TestFiles::read(out + "/" + written.first()), plain);
#endif
}

// The report keeps the name as the lines show it, and verify opens the files behind it again:
// the output of that name and, with --card, the input found under the card folder.
void TestCliNames::reportKeepsSuchANameAndVerifyFindsItsFiles()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    const ScratchDir dir;
    QVERIFY(dir.dir.isValid());
    const QString card = dir.filePath("card");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(card + "/100MEDIA"));
    const QByteArray path = QFile::encodeName(card) + "/100MEDIA/IMG_\xff\\n.JP_";
    QVERIFY(writeNative(path, TestEncryptor::encrypt(TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 5, 61),
                                                     { m_key.get() })));
    const QString list = dir.filePath("list");
    QVERIFY(TestFiles::write(list, QFile::encodeName(card) + '\0'));
    const Run run = decrypt(out, list, false, environment);
    QCOMPARE(run.status, 0);
    const QStringList reports = QDir(out).entryList({ "vaultrix-report-*.json" });
    QCOMPARE(reports.size(), 1);
    const QString report = out + "/" + reports.first();
    const QJsonObject entry
        = QJsonDocument::fromJson(TestFiles::read(report)).object().value("files").toArray().first().toObject();
    QCOMPARE(entry.value("input").toString().toUtf8(), escaped(path).replace("\\n", "\\\\n"));
    QCOMPARE(entry.value("outcome").toString(), QStringLiteral("decrypted"));

    QProcess verify;
    verify.setProcessEnvironment(environment);
    verify.start(m_cli, { "verify", "--card", card, report });
    QVERIFY(verify.waitForFinished(60000));
    const QByteArray said = verify.readAllStandardOutput();
    QVERIFY2(verify.exitCode() == 0, said.constData());
    QVERIFY2(said.endsWith("Safe to format: all 1 encrypted files of the card are saved.\n"), said.constData());
#endif
}

void TestCliNames::thousandNamesRanOutOfFileDescriptors_data()
{
    QTest::addColumn<bool>("namedOneByOne"); // else found in the card folder
    QTest::newRow("found in a folder") << false;
    QTest::newRow("named one by one through xargs") << true;
}

void TestCliNames::thousandNamesRanOutOfFileDescriptors()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    QFETCH(bool, namedOneByOne);
    // More names than descriptors, as 1100 under the usual desktop limit of 1024.
    constexpr int kLimit = 128;
    constexpr int kFiles = 300;

    const ScratchDir dir;
    QVERIFY(dir.dir.isValid());
    const QString card = dir.filePath("card");
    const QString out = dir.filePath("out");
    const QString runtime = dir.filePath("runtime");
    QVERIFY(QDir().mkpath(card) && QDir().mkpath(runtime));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 5, 61);
    const QByteArray encrypted = TestEncryptor::encrypt(plain, { m_key.get() });
    QByteArray paths;
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray path = QFile::encodeName(card) + "/IMG_\xff" + QByteArray::number(i) + ".JP_";
        QVERIFY(writeNative(path, encrypted));
        paths += path + '\0';
    }
    const QString list = dir.filePath("list");
    QVERIFY(TestFiles::write(list, namedOneByOne ? paths : QFile::encodeName(card) + '\0'));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);

    const Run run = decrypt(out, list, namedOneByOne, environment, kLimit);
    QVERIFY2(run.out.endsWith(QByteArray::number(kFiles) + " decrypted, 0 failed\n"),
             (run.out.right(1000) + run.err.left(1000)).constData());
    QVERIFY2(run.err.isEmpty(), run.err.left(2000).constData());
    QCOMPARE(run.status, 0);
    QCOMPARE(TestFiles::entriesBesideReports(out).size(), kFiles);
    // Nothing of the run is left in the user's runtime folder.
    QCOMPARE(QDir(runtime).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
#endif
}

// Only names taken from the card may be changed to be written; the folder the user names is that
// folder or none: the outputs went to a folder of U+FFFD beside it, which no one looks in.
void TestCliNames::outputFolderOfSuchANameWasAnotherFolder_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("an existing folder was left empty") << true;
    QTest::newRow("a folder to be made was made under another name") << false;
}

void TestCliNames::outputFolderOfSuchANameWasAnotherFolder()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    QFETCH(bool, exists);
    const ScratchDir dir;
    QVERIFY(dir.dir.isValid());
    const QString card = dir.filePath("card");
    const QString saves = dir.filePath("saves");
    QVERIFY(QDir().mkpath(card) && QDir().mkpath(saves));
    QVERIFY(TestEncryptor::encryptToFile(card + "/IMG_0001.JP_",
                                         TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 9, 62),
                                         TestEncryptor::forKeys({ m_key.get() }, 62)));
    const QByteArray out = QFile::encodeName(saves) + "/out\xff";
    if (exists)
        QCOMPARE(::mkdir(out.constData(), 0755), 0);
    const QString outFile = dir.filePath("out-path");
    QVERIFY(TestFiles::write(outFile, out + '\0'));

    QProcess process;
    process.start("bash", { "-c",
                            "IFS= read -r -d '' out < \"$3\"; \"$1\" decrypt -k alpha --password-file \"$2\" "
                            "-o \"$out\" \"$4\"",
                            "bash", m_cli, m_passwordFile, outFile, card });
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(err, "vaultrix-cli: '" + escaped(out) + "' cannot be written to: its name is not valid UTF-8\n");
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.exitCode(), 2);
    // Nothing made or written beside it; the folder itself, where there was one, is still empty.
    QProcess list;
    list.start("find", { saves, "-mindepth", "1" });
    QVERIFY(list.waitForFinished());
    QCOMPARE(list.readAllStandardOutput(), exists ? out + "\n" : QByteArray());
#endif
}

// A key file named in a shell by bytes that are not UTF-8: export and backup wrote it under a
// name of U+FFFD, so the back-up was not where the user looks for it; import said that the file
// it was given did not exist.
void TestCliNames::keyFileOfSuchANameWasAnotherFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err"); // %F: the file's name as the output escapes it
    QTest::newRow("export wrote the public key under another name")
        << "export" << 2 << QByteArray("vaultrix-cli: cannot write '%F': its name is not valid UTF-8\n");
    QTest::newRow("backup wrote the back-up under another name")
        << "backup" << 2 << QByteArray("vaultrix-cli: cannot write '%F': its name is not valid UTF-8\n");
    QTest::newRow("import --check did not find the file") << "import" << 0 << QByteArray();
}

void TestCliNames::keyFileOfSuchANameWasAnotherFile()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    const ScratchDir dir;
    QVERIFY(dir.dir.isValid());
    const QString folder = dir.filePath("keys");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray file = QFile::encodeName(folder) + "/key\xff.pem";
    if (command == "import") {
        Keys::KeyStore keys;
        QVERIFY(writeNative(file, keys.backupText(QStringLiteral("alpha"))));
    }
    const QString fileNameFile = dir.filePath("file-name");
    QVERIFY(TestFiles::write(fileNameFile, file + '\0'));
    const QString arguments = command == "import"
        ? QStringLiteral("import --check \"$f\" --password-file \"$2\"")
        : command + QStringLiteral(" alpha \"$f\"");

    QProcess process;
    process.start("bash", { "-c", "IFS= read -r -d '' f < \"$3\"; \"$1\" " + arguments, "bash", m_cli, m_passwordFile,
                            fileNameFile });
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.readAllStandardError(), QByteArray(err).replace("%F", escaped(file)));
    QCOMPARE(process.exitCode(), status);
    QProcess list;
    list.start("find", { folder, "-mindepth", "1" });
    QVERIFY(list.waitForFinished());
    QCOMPARE(list.readAllStandardOutput(), command == "import" ? file + "\n" : QByteArray());
#endif
}

void TestCliNames::passwordFileOfSuchANameWasNotFound()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    const ScratchDir dir;
    QVERIFY(dir.dir.isValid());
    const QString card = dir.filePath("card");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(card));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 3, 63);
    QVERIFY(TestEncryptor::encryptToFile(card + "/IMG_0001.JP_", plain, TestEncryptor::forKeys({ m_key.get() }, 63)));
    const QByteArray passwordFile = QFile::encodeName(dir.dir.path()) + "/password\xff";
    QVERIFY(writeNative(passwordFile, (kPassword + "\n").toUtf8()));
    const QString nameFile = dir.filePath("file-name");
    QVERIFY(TestFiles::write(nameFile, passwordFile + '\0'));

    QProcess process;
    process.start("bash", { "-c", "IFS= read -r -d '' f < \"$2\"; \"$1\" decrypt -k alpha --password-file \"$f\" -o \"$3\" \"$4\"",
                            "bash", m_cli, nameFile, out, card });
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.isEmpty(), err.constData());
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(TestFiles::read(out + "/IMG_0001.JPG"), plain);
#endif
}

QTEST_GUILESS_MAIN(TestCliNames)
#include "tst_clinames.moc"
