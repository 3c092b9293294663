#include "childprocess.h"
#include "keymanager.h"
#include "media/mediafile.h"
#include "terminalchild.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testhome.h"
#include "testkeys.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kAlphaPassword = QStringLiteral("Alpha2024secret");
const QString kBetaPassword = QStringLiteral("Beta2024secret");

using Key = MediaFile::PublicKey;

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

class TestVaultrixCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decryptsAFolderOfMixedInputs();
    void eachOutcomeSaysWhy_data();
    void eachOutcomeSaysWhy();
    void refusedRunsWriteNothing_data();
    void refusedRunsWriteNothing();
    void keysListsStoredOrderWithIdentifiers();
    void freshAccountHasNoPairs();
    void verboseShowsTheDiagnosticLog();
    void exportWritesTheDocumentsFileBytes_data();
    void exportWritesTheDocumentsFileBytes();
    void inspectNamesTheMatchingPairs();
    void usageAndHelp_data();
    void usageAndHelp();
    void terminalGetsNoEchoAndAProgressBar();

private:
    Run run(const QStringList& arguments, const QByteArray& input = QByteArray(),
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const;
    QByteArray documentsPem(const QString& name) const;
    static QString hexId(EVP_PKEY* key) { return QString::fromLatin1(TestKeys::identifier(key).toHex()); }
    static QStringList entries(const QString& folder);

    QString m_cli;
    Key m_alpha;
    Key m_beta;
    EVP_PKEY* m_stranger = nullptr; // a key no stored pair holds
    QTemporaryDir m_fixtures;
};

void TestVaultrixCli::initTestCase()
{
    m_cli = qEnvironmentVariable("VAULTRIX_BUILD_DIR") + QStringLiteral("/src/cli/vaultrix-cli");
    QVERIFY2(QFileInfo(m_cli).isExecutable(), qPrintable(m_cli));
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        // The same isolated home as the child processes, so they open the same store.
        KeyManager keys;
        QCOMPARE(keys.generateKeyPair(QStringLiteral("alpha"), kAlphaPassword), 1ul);
        QCOMPARE(keys.generateKeyPair(QStringLiteral("beta"), kBetaPassword), 1ul);
    }
    m_alpha = MediaFile::readPublicKey(documentsPem(QStringLiteral("alpha")));
    m_beta = MediaFile::readPublicKey(documentsPem(QStringLiteral("beta")));
    QVERIFY(m_alpha && m_beta);
    m_stranger = TestKeys::key(0);

    QVERIFY(m_fixtures.isValid());
    const QString f = m_fixtures.path();
    QVERIFY(QDir().mkpath(f + "/a") && QDir().mkpath(f + "/b"));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 4096, 7);
    QVERIFY(TestEncryptor::encryptToFile(f + "/ok.JP_", plain, TestEncryptor::forKeys({ m_alpha.get() })));
    QVERIFY(TestEncryptor::encryptToFile(f + "/a/SAME.JP_", plain, TestEncryptor::forKeys({ m_alpha.get() })));
    QVERIFY(TestEncryptor::encryptToFile(f + "/b/SAME.JP_", plain, TestEncryptor::forKeys({ m_alpha.get() })));
    QVERIFY(TestFiles::write(f + "/notes.txt", "not media"));
    QVERIFY(TestFiles::write(f + "/short.MO_", QByteArray(100, 'x')));
    // The slot claims alpha's identifier but wraps its keys for another key.
    TestEncryptor::Recipe forged;
    forged.keySlots = { { m_stranger, TestKeys::identifier(m_alpha.get()) } };
    QVERIFY(TestEncryptor::encryptToFile(f + "/forged.JP_", plain, forged));
}

Run TestVaultrixCli::run(const QStringList& arguments, const QByteArray& input,
                         const QProcessEnvironment& environment) const
{
    const ChildResult child = runChild(m_cli, arguments, input, environment);
    Run result;
    result.status = child.status;
    result.out = QString::fromLocal8Bit(child.out);
    result.err = QString::fromLocal8Bit(child.err);
    return result;
}

QByteArray TestVaultrixCli::documentsPem(const QString& name) const
{
    return TestFiles::read(TestHome::documentsFile(name));
}

QStringList TestVaultrixCli::entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void TestVaultrixCli::decryptsAFolderOfMixedInputs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.path() + "/card";
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(card + "/sub") && QDir().mkpath(out));

    struct Input
    {
        const char* name;
        QList<EVP_PKEY*> recipients;
        qsizetype plainSize;
    };
    const QList<Input> inputs = {
        { "IMG_0001.JP_", { m_alpha.get() }, TestEncryptor::kHeadSize + 17 },
        { "IMG_0002.DN_", { m_stranger, m_beta.get(), m_alpha.get() }, TestEncryptor::kHeadSize + 300000 },
        { "sub/VID_0003.MO_", { m_beta.get(), m_alpha.get() }, TestEncryptor::kHeadSize },
        { "IMG_0004.JP_", { m_stranger, m_beta.get() }, TestEncryptor::kHeadSize + 1 },
        { "IMG_0005.jp_", { m_alpha.get() }, TestEncryptor::kHeadSize + 2 },
    };
    QHash<QString, QByteArray> plains;
    quint32 seed = 1;
    for (const Input& input : inputs) {
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(input.plainSize, seed++);
        plains.insert(QString::fromLatin1(input.name), plain);
        QVERIFY(TestEncryptor::encryptToFile(card + "/" + input.name, plain, TestEncryptor::forKeys(input.recipients, seed)));
    }
    QVERIFY(TestFiles::write(card + "/readme.txt", "skipped by the folder search"));

    const Run result = run({ "decrypt", "--key", "alpha", "--out", out, card }, (kAlphaPassword + "\n").toUtf8());

    const QString expected = QStringList{
        card + "/IMG_0001.JP_: success: written to " + out + "/IMG_0001.JPG",
        card + "/IMG_0002.DN_: success: written to " + out + "/IMG_0002.DNG",
        card + "/IMG_0004.JP_: KeyError: not encrypted for key pair 'alpha'",
        card + "/IMG_0005.jp_: fileFormatError: unsupported suffix 'jp_'",
        card + "/sub/VID_0003.MO_: success: written to " + out + "/VID_0003.MOV",
        "3 decrypted, 2 failed",
        "",
    }.join('\n');
    QCOMPARE(result.out, expected);
    QCOMPARE(result.status, 1);
    // Not a terminal: no prompt, no progress bar; and the log stays quiet without --verbose.
    QCOMPARE(result.err, QString());
    QVERIFY(!result.out.contains(kAlphaPassword));

    QCOMPARE(entries(out), (QStringList{ "IMG_0001.JPG", "IMG_0002.DNG", "VID_0003.MOV" }));
    QCOMPARE(TestFiles::read(out + "/IMG_0001.JPG"), plains.value("IMG_0001.JP_"));
    QCOMPARE(TestFiles::read(out + "/IMG_0002.DNG"), plains.value("IMG_0002.DN_"));
    QCOMPARE(TestFiles::read(out + "/VID_0003.MOV"), plains.value("sub/VID_0003.MO_"));
}

void TestVaultrixCli::eachOutcomeSaysWhy_data()
{
    QTest::addColumn<QStringList>("operands"); // relative to the fixtures
    QTest::addColumn<bool>("blockOutput");     // a folder stands where ok.JPG would go
    QTest::addColumn<QStringList>("lines");    // %F the fixtures, %O the output folder
    QTest::addColumn<int>("status");

    QTest::newRow("all decrypted") << QStringList{ "ok.JP_" } << false
                                   << QStringList{ "%F/ok.JP_: success: written to %O/ok.JPG", "1 decrypted, 0 failed" } << 0;
    QTest::newRow("a file operand is processed whatever its suffix")
        << QStringList{ "notes.txt" } << false
        << QStringList{ "%F/notes.txt: fileFormatError: unsupported suffix 'txt'", "0 decrypted, 1 failed" } << 1;
    QTest::newRow("missing input") << QStringList{ "gone.JP_" } << false
                                   << QStringList{ "%F/gone.JP_: fileFormatError: cannot be read", "0 decrypted, 1 failed" } << 1;
    QTest::newRow("too short for the layout")
        << QStringList{ "short.MO_" } << false
        << QStringList{ "%F/short.MO_: fileFormatError: too short for an encrypted media file (100 bytes)", "0 decrypted, 1 failed" }
        << 1;
    QTest::newRow("slot with the identifier that does not unwrap")
        << QStringList{ "forged.JP_" } << false
        << QStringList{ "%F/forged.JP_: KeyError: its key slot for 'alpha' cannot be unwrapped or the head cannot be decrypted",
                        "0 decrypted, 1 failed" }
        << 1;
    QTest::newRow("output cannot be written") << QStringList{ "ok.JP_" } << true
                                              << QStringList{ "%F/ok.JP_: FileSaveError: cannot write %O/ok.JPG", "0 decrypted, 1 failed" }
                                              << 1;
    QTest::newRow("a later input replacing an earlier output is pointed out")
        << QStringList{ "a", "b" } << false
        << QStringList{ "%F/a/SAME.JP_: success: written to %O/SAME.JPG",
                        "%F/b/SAME.JP_: success: written to %O/SAME.JPG, replacing the output of an earlier file",
                        "2 decrypted, 0 failed" }
        << 0;
}

void TestVaultrixCli::eachOutcomeSaysWhy()
{
    QFETCH(QStringList, operands);
    QFETCH(bool, blockOutput);
    QFETCH(QStringList, lines);
    QFETCH(int, status);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    if (blockOutput)
        QVERIFY(QDir().mkpath(out.path() + "/ok.JPG"));
    QStringList arguments{ "decrypt", "-k", "alpha", "-o", out.path() };
    for (const QString& operand : operands)
        arguments.append(m_fixtures.path() + "/" + operand);

    const Run result = run(arguments, (kAlphaPassword + "\n").toUtf8());
    QCOMPARE(result.err, QString());
    const QString expected = lines.join('\n').replace("%F", m_fixtures.path()).replace("%O", out.path()) + "\n";
    QCOMPARE(result.out, expected);
    QCOMPARE(result.status, status);
}

void TestVaultrixCli::refusedRunsWriteNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");

    QTest::newRow("wrong password") << QStringList{ "--key", "alpha" } << QByteArray("Wrong2024secret\n")
                                    << "vaultrix-cli: the password is incorrect for key pair 'alpha'\n";
    QTest::newRow("another pair's password") << QStringList{ "--key", "alpha" } << (kBetaPassword + "\n").toUtf8()
                                             << "vaultrix-cli: the password is incorrect for key pair 'alpha'\n";
    QTest::newRow("only the first line is the password")
        << QStringList{ "--key", "alpha" } << ("\n" + kAlphaPassword + "\n").toUtf8()
        << "vaultrix-cli: the password is incorrect for key pair 'alpha'\n";
    QTest::newRow("no password on standard input") << QStringList{ "--key", "alpha" } << QByteArray()
                                                   << "vaultrix-cli: no password was read\n";
    QTest::newRow("unknown key pair") << QStringList{ "--key", "gamma" } << (kAlphaPassword + "\n").toUtf8()
                                      << "vaultrix-cli: no key pair named 'gamma' (see 'vaultrix-cli keys')\n";
    QTest::newRow("names differ by case") << QStringList{ "--key", "Alpha" } << (kAlphaPassword + "\n").toUtf8()
                                          << "vaultrix-cli: no key pair named 'Alpha' (see 'vaultrix-cli keys')\n";
    QTest::newRow("password as an option")
        << QStringList{ "--key", "alpha", "--password", kAlphaPassword } << QByteArray()
        << "vaultrix-cli: unrecognized option '--password'\nTry 'vaultrix-cli decrypt --help' for more information.\n";
}

void TestVaultrixCli::refusedRunsWriteNothing()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QString, error);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run result = run(QStringList{ "decrypt", "--out", out.path() } + options + QStringList{ m_fixtures.path() }, input);
    QCOMPARE(result.err, error);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.status, 2);
    QCOMPARE(entries(out.path()), QStringList());
}

void TestVaultrixCli::keysListsStoredOrderWithIdentifiers()
{
    const Run result = run({ "keys" });
    QCOMPARE(result.out, hexId(m_alpha.get()) + "  alpha\n" + hexId(m_beta.get()) + "  beta\n");
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
}

void TestVaultrixCli::freshAccountHasNoPairs()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");

    const Run keys = run({ "keys" }, QByteArray(), environment);
    QCOMPARE(keys.out, QString());
    QCOMPARE(keys.err, QString());
    QCOMPARE(keys.status, 0);

    const Run decrypt = run({ "decrypt", "-k", "alpha", "-o", home.path(), m_fixtures.path() }, (kAlphaPassword + "\n").toUtf8(),
                            environment);
    QCOMPARE(decrypt.err, QString("vaultrix-cli: no key pair named 'alpha' (see 'vaultrix-cli keys')\n"));
    QCOMPARE(decrypt.status, 2);
    // Reading an absent store creates nothing.
    QCOMPARE(entries(home.path()), QStringList());
}

void TestVaultrixCli::verboseShowsTheDiagnosticLog()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run result = run({ "-v", "decrypt", "-k", "alpha", "-o", out.path(), m_fixtures.path() + "/forged.JP_" },
                           (kAlphaPassword + "\n").toUtf8());
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QString::fromUtf8("共通キーの復号に失敗しました")), qPrintable(result.err));
    QVERIFY(!result.err.contains(kAlphaPassword));
    QVERIFY(result.out.endsWith("0 decrypted, 1 failed\n"));
}

void TestVaultrixCli::exportWritesTheDocumentsFileBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target"); // relative to a fresh folder
    QTest::addColumn<QByteArray>("before"); // written to the target first unless empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("after"); // pair whose Documents file the target then holds; empty: as before

    QTest::newRow("new file") << "alpha" << "alpha.PEM" << QByteArray() << 0 << "alpha";
    QTest::newRow("existing file replaced") << "beta" << "key.pem" << QByteArray("old contents") << 0 << "beta";
    QTest::newRow("unknown pair leaves the file") << "gamma" << "key.pem" << QByteArray("old contents") << 2 << "";
    QTest::newRow("folder does not exist") << "alpha" << "missing/alpha.PEM" << QByteArray() << 1 << "";
}

void TestVaultrixCli::exportWritesTheDocumentsFileBytes()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    QFETCH(QByteArray, before);
    QFETCH(int, status);
    QFETCH(QString, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + "/" + target;
    if (!before.isEmpty())
        QVERIFY(TestFiles::write(path, before));

    const Run result = run({ "export", name, path });
    QCOMPARE(result.status, status);
    QCOMPARE(result.out, QString());
    if (after.isEmpty()) {
        QCOMPARE(TestFiles::read(path), before);
        QVERIFY(!result.err.isEmpty());
    } else {
        QCOMPARE(result.err, QString());
        QCOMPARE(TestFiles::read(path), documentsPem(after));
        QVERIFY(documentsPem(after).startsWith("-----BEGIN PUBLIC KEY-----\n"));
    }
}

void TestVaultrixCli::inspectNamesTheMatchingPairs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.path() + "/IMG_0001.JP_";
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10, 3);
    QVERIFY(TestEncryptor::encryptToFile(file, plain, TestEncryptor::forKeys({ m_stranger, m_alpha.get(), m_beta.get() })));
    const QString unused = dir.path() + "/IMG_0002.MO_";
    QVERIFY(TestEncryptor::encryptToFile(unused, plain, TestEncryptor::forKeys({ m_beta.get() })));
    const QByteArray unusedTrailer = TestFiles::read(unused).right(TestEncryptor::kTrailerSize);
    auto fillerId = [&](int slot) {
        return QString::fromLatin1(unusedTrailer.mid(slot * TestEncryptor::kSlotSize + 512, 6).toHex());
    };

    const Run result = run({ "inspect", file, m_fixtures.path() + "/short.MO_", unused });
    const QString expected = QStringList{
        file,
        "  slot 0: " + hexId(m_stranger),
        "  slot 1: " + hexId(m_alpha.get()) + "  alpha",
        "  slot 2: " + hexId(m_beta.get()) + "  beta",
        unused,
        "  slot 0: " + hexId(m_beta.get()) + "  beta",
        "  slot 1: " + fillerId(1),
        "  slot 2: " + fillerId(2),
        "",
    }.join('\n');
    QCOMPARE(result.out, expected);
    QCOMPARE(result.err, "vaultrix-cli: '" + m_fixtures.path()
                             + "/short.MO_' cannot be read or is too short for an encrypted media file\n");
    QCOMPARE(result.status, 1);
}

void TestVaultrixCli::usageAndHelp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // start of standard output
    QTest::addColumn<QString>("err"); // all of standard error

    QTest::newRow("no command") << QStringList{} << 2 << ""
                                << "vaultrix-cli: missing command\nTry 'vaultrix-cli --help' for more information.\n";
    QTest::newRow("decrypt without --out") << QStringList{ "decrypt", "-k", "alpha", "in" } << 2 << ""
                                           << "vaultrix-cli: missing --out DIR\nTry 'vaultrix-cli decrypt --help' for more information.\n";
    QTest::newRow("out is not a folder") << QStringList{ "decrypt", "-k", "alpha", "-o", "/nonexistent/out", "in" } << 2 << ""
                                         << "vaultrix-cli: '/nonexistent/out' is not a folder\n";
    QTest::newRow("tool help") << QStringList{ "--help" } << 0 << "Usage: vaultrix-cli [OPTION]... COMMAND [ARG]...\n" << "";
    QTest::newRow("decrypt help") << QStringList{ "decrypt", "--help" } << 0
                                  << "Usage: vaultrix-cli decrypt --key NAME --out DIR PATH...\n" << "";
    QTest::newRow("keys help") << QStringList{ "keys", "-h" } << 0 << "Usage: vaultrix-cli keys\n" << "";
    QTest::newRow("version") << QStringList{ "--version" } << 0 << "vaultrix-cli " << "";
}

void TestVaultrixCli::usageAndHelp()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Run result = run(arguments);
    QCOMPARE(result.status, status);
    if (out.isEmpty())
        QCOMPARE(result.out, QString());
    else
        QVERIFY2(result.out.startsWith(out) && result.out.endsWith('\n'), qPrintable(result.out));
    QCOMPARE(result.err, err);
}

void TestVaultrixCli::terminalGetsNoEchoAndAProgressBar()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const TerminalRun run = runInTerminal(m_cli, { "decrypt", "-k", "alpha", "-o", out.path(), m_fixtures.path() + "/ok.JP_" },
                                          "Password for key pair 'alpha': ", kAlphaPassword.toUtf8());
    const QByteArray& screen = run.screen;

    QVERIFY2(run.answered, screen.constData());
    QCOMPARE(run.status, 0);
    QVERIFY2(!screen.contains(kAlphaPassword.toUtf8()), screen.constData());
    QVERIFY2(screen.contains("\r[....................] 0/1 ok.JP_"), screen.constData());
    QVERIFY2(screen.contains("ok.JP_: success: written to "), screen.constData());
    QVERIFY2(screen.contains("1 decrypted, 0 failed"), screen.constData());
    QCOMPARE(entries(out.path()), QStringList{ "ok.JPG" });
    if (run.modeKnown)
        QVERIFY2(run.echoAfterwards, "echo is switched back on");
#endif
}

QTEST_MAIN(TestVaultrixCli)
#include "tst_vaultrixcli.moc"
