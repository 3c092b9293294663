/*
 * Runs the command line program as a child process against a key store with the pairs alpha and
 * beta, and compares its exit status, its two output streams and the files it leaves, mostly to
 * the letter. The setup generates the pairs and a folder of encrypted fixtures once; the tests
 * read those and write into temporary folders of their own. Expected lines are assembled from the
 * same paths the program is given, and table rows use placeholders for paths that are not known
 * until the test runs. Cases about prompts and the progress bar go through a pseudo terminal, the
 * others through pipes.
 */
#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "terminalchild.h"
#include "keymanager.h"
#include "media/mediafile.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testhome.h"
#include "testkeys.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <optional>
#include <utility>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The two passwords differ, so that the password of one pair can serve as a wrong one for the
// other.
const QString kAlphaPassword = QStringLiteral("Alpha2024secret");
const QString kBetaPassword = QStringLiteral("Beta2024secret");

using Key = Crypto::PublicKey;

// What one run of the program left behind, with both streams decoded to text. The status starts at
// -1, which none of the tests expects, so a result that was not filled in does not pass for a good
// one.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// The members are set in initTestCase and read by the tests, which must leave m_fixtures as it is:
// several of them run over the whole folder or count on a file in it.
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
    void progressBarCountedFlushedFilesAndCutWideNamesByCharacters();
    void missingPathIsSaidBeforeThePasswordIsAsked();
    void passwordUnderXargsCameFromTheFileList();
    void twoFoldersWithOneOutputNameLostAPhoto();
    void outputNamesDifferingInCaseLostAPhotoOnWindows();
    void pathsLongerThan260CharactersDecrypt();
    void japaneseFolderAndFileNamesOnTheCommandLine();
    void filesForTwoPairsAndForNoneNeedOnePasswordEach();
    void secondPasswordWrongWritesNothing();
    void pathsThatGiveNothingLookedLikeSuccess_data();
    void pathsThatGiveNothingLookedLikeSuccess();
    void passwordFile_data();
    void passwordFile();
    void nameThatIsNotUtf8WasSkippedSilently();
    void controlCharactersInNamesReachedTheTerminal();
    void coreDumpsWereOnWhileThePasswordWasRead();

private:
    Run run(const QStringList& arguments, const QByteArray& input = QByteArray(),
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const;
    QByteArray documentsPem(const QString& name) const;
    // The identifier of a key in the form the program prints it, lower-case hex.
    static QString hexId(EVP_PKEY* key) { return QString::fromLatin1(TestKeys::identifier(key).toHex()); }
    static QStringList entries(const QString& folder);

    QString m_cli;
    // Public halves, read back from the PEM files that key generation left; they serve as
    // recipients and as the source of expected identifiers.
    Key m_alpha;
    Key m_beta;
    EVP_PKEY* m_stranger = nullptr; // a key no stored pair holds
    // Holds ok, a/SAME, b/SAME, notes.txt, short and forged, each for one kind of outcome.
    QTemporaryDir m_fixtures;
};

// The steps depend on each other: the folder for the PEM files, then the pairs, then their public
// keys, then the fixtures encrypted for them.
void TestVaultrixCli::initTestCase()
{
    m_cli = vaultrixCliPath();
    QVERIFY2(QFileInfo(m_cli).isExecutable(), qPrintable(m_cli));
    // Has to exist before the pairs are generated, since their public keys are read back from it
    // below.
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        // The same isolated home as the child processes, so they open the same store.
        KeyManager keys;
        // alpha before beta: the listing of keys and the order in which passwords are read follow
        // the stored order, and tests depend on it.
        QCOMPARE(keys.generateKeyPair(QStringLiteral("alpha"), kAlphaPassword), 1ul);
        QCOMPARE(keys.generateKeyPair(QStringLiteral("beta"), kBetaPassword), 1ul);
    }
    m_alpha = Crypto::readPublicKey(documentsPem(QStringLiteral("alpha")));
    m_beta = Crypto::readPublicKey(documentsPem(QStringLiteral("beta")));
    // Checked here because get() on an empty key would hand a null recipient to the encryption
    // that follows.
    QVERIFY(m_alpha && m_beta);
    m_stranger = TestKeys::key(0);

    QVERIFY(m_fixtures.isValid());
    const QString f = m_fixtures.path();
    QVERIFY(QDir().mkpath(f + "/a") && QDir().mkpath(f + "/b"));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 4096, 7);
    QVERIFY(TestEncryptor::encryptToFile(f + "/ok.JP_", plain, TestEncryptor::forKeys({ m_alpha.get() })));
    // The same file name in two folders, which makes two inputs compete for one output when both
    // folders are given as operands.
    QVERIFY(TestEncryptor::encryptToFile(f + "/a/SAME.JP_", plain, TestEncryptor::forKeys({ m_alpha.get() })));
    QVERIFY(TestEncryptor::encryptToFile(f + "/b/SAME.JP_", plain, TestEncryptor::forKeys({ m_alpha.get() })));
    QVERIFY(TestFiles::write(f + "/notes.txt", "not media"));
    // 100 bytes under a media suffix: far less than the trailer needs, and the number comes back
    // in the error message.
    QVERIFY(TestFiles::write(f + "/short.MO_", QByteArray(100, 'x')));
    // The slot claims alpha's identifier but wraps its keys for another key.
    TestEncryptor::Recipe forged;
    // A slot is a recipient and the identifier written beside it. They disagree here, so the
    // lookup finds alpha, and the failure shows only when its private key is applied.
    forged.keySlots = { { m_stranger, TestKeys::identifier(m_alpha.get()) } };
    QVERIFY(TestEncryptor::encryptToFile(f + "/forged.JP_", plain, forged));
}

// The one way to start the program without a terminal. The default input is empty, so a run that
// asks for a password without being given one meets the end of input.
Run TestVaultrixCli::run(const QStringList& arguments, const QByteArray& input,
                         const QProcessEnvironment& environment) const
{
    const ChildResult child = runChild(m_cli, arguments, input, environment);
    Run result;
    result.status = child.status;
#ifdef Q_OS_WIN
    // Written as UTF-8 there: the ANSI code page holds no Japanese.
    result.out = QString::fromUtf8(child.out);
    result.err = QString::fromUtf8(child.err);
#else
    // Elsewhere the program is taken to write in the encoding of the locale, which is also the one
    // the child inherits from the test.
    result.out = QString::fromLocal8Bit(child.out);
    result.err = QString::fromLocal8Bit(child.err);
#endif
    return result;
}

// The public key file that generating the pair name left in the documents folder.
QByteArray TestVaultrixCli::documentsPem(const QString& name) const
{
    return TestFiles::read(TestHome::documentsFile(name));
}

// Besides the run reports every decrypt run leaves (tst_runreport checks those).
QStringList TestVaultrixCli::entries(const QString& folder)
{
    // Hidden and system entries are listed too, so that a temporary file left beside an output
    // shows up in the comparison.
    QStringList found
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The name of a run report differs from run to run and could not be written into an expected
    // list.
    found.removeIf([](const QString& name) { return name.startsWith(QLatin1String("vaultrix-report-")); });
    return found;
}

// One run with a fixed key pair over a card that mixes recipients, suffixes and a subfolder. It
// ties together the lines printed, the status and the bytes written.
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
        // In slot order: the first recipient takes slot 0.
        QList<EVP_PKEY*> recipients;
        qsizetype plainSize;
    };
    // IMG_0002 has alpha in its last slot and VID_0003 in its second, so the search must not stop
    // at slot 0. IMG_0004 lacks alpha, and the suffix of IMG_0005 is in lower case. The plain
    // sizes begin at kHeadSize itself, where nothing follows the head.
    const QList<Input> inputs = {
        { "IMG_0001.JP_", { m_alpha.get() }, TestEncryptor::kHeadSize + 17 },
        { "IMG_0002.DN_", { m_stranger, m_beta.get(), m_alpha.get() }, TestEncryptor::kHeadSize + 300000 },
        { "sub/VID_0003.MO_", { m_beta.get(), m_alpha.get() }, TestEncryptor::kHeadSize },
        { "IMG_0004.JP_", { m_stranger, m_beta.get() }, TestEncryptor::kHeadSize + 1 },
        { "IMG_0005.jp_", { m_alpha.get() }, TestEncryptor::kHeadSize + 2 },
    };
    // Keyed by the name relative to the card, so the outputs can be compared with what went in.
    QHash<QString, QByteArray> plains;
    quint32 seed = 1;
    for (const Input& input : inputs) {
        // The seed is raised in the middle of the round: the first file takes 1 for its content
        // and 2 for its recipe, the second 2 and 3. No two files share a content seed.
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(input.plainSize, seed++);
        plains.insert(QString::fromLatin1(input.name), plain);
        QVERIFY(TestEncryptor::encryptToFile(card + "/" + input.name, plain, TestEncryptor::forKeys(input.recipients, seed)));
    }
    // Has no encrypted suffix, so the search of the folder leaves it out; no line for it may
    // appear. A file named directly is treated differently, as the rows of eachOutcomeSaysWhy
    // show.
    QVERIFY(TestFiles::write(card + "/readme.txt", "skipped by the folder search"));

    const Run result = run({ "decrypt", "--key", "alpha", "--out", out, card }, (kAlphaPassword + "\n").toUtf8());

    // The lines come in path order, with the subfolder after the files beside it, and the empty
    // last element gives the final line end. IMG_0005 is found by the search in spite of its
    // suffix and then refused, so it gets a line of its own.
    const QString expected = QStringList{
        card + "/IMG_0001.JP_: success: written to " + out + "/IMG_0001.JPG",
        card + "/IMG_0002.DN_: success: written to " + out + "/IMG_0002.DNG",
        card + "/IMG_0004.JP_: KeyError: not encrypted for key pair 'alpha'",
        card + "/IMG_0005.jp_: fileFormatError: unsupported suffix 'jp_'",
        card + "/sub/VID_0003.MO_: success: written to " + out + "/sub/VID_0003.MOV",
        "3 decrypted, 2 failed",
        "",
    }.join('\n');
    QCOMPARE(result.out, expected);
    // Three files were written, yet the two failures make the status 1.
    QCOMPARE(result.status, 1);
    // Not a terminal: no prompt, no progress bar; and the log stays quiet without --verbose.
    QCOMPARE(result.err, QString());
    // Standard output must not repeat the password it was given on standard input.
    QVERIFY(!result.out.contains(kAlphaPassword));

    // Nothing stands for the two failed inputs, and no temporary file is left over.
    QCOMPARE(entries(out), (QStringList{ "IMG_0001.JPG", "IMG_0002.DNG", "sub" }));
    QCOMPARE(TestFiles::read(out + "/IMG_0001.JPG"), plains.value("IMG_0001.JP_"));
    QCOMPARE(TestFiles::read(out + "/IMG_0002.DNG"), plains.value("IMG_0002.DN_"));
    // The subfolder is kept below the output folder, relative to the operand.
    QCOMPARE(TestFiles::read(out + "/sub/VID_0003.MOV"), plains.value("sub/VID_0003.MO_"));
}

// Each row is one run with the key pair alpha, and its lines are the complete standard output.
void TestVaultrixCli::eachOutcomeSaysWhy_data()
{
    QTest::addColumn<QStringList>("operands"); // relative to the fixtures
    QTest::addColumn<bool>("blockOutput");     // a folder stands where ok.JPG would go
    QTest::addColumn<QStringList>("lines");    // %F the fixtures, %O the output folder
    QTest::addColumn<int>("status");

    QTest::newRow("all decrypted") << QStringList{ "ok.JP_" } << false
                                   << QStringList{ "%F/ok.JP_: success: written to %O/ok.JPG", "1 decrypted, 0 failed" } << 0;
    // Naming a file directly is a request for that file, so it gets an outcome with a reason,
    // where a folder search would have passed it over.
    QTest::newRow("a file operand is processed whatever its suffix")
        << QStringList{ "notes.txt" } << false
        << QStringList{ "%F/notes.txt: fileFormatError: unsupported suffix 'txt'", "0 decrypted, 1 failed" } << 1;
    QTest::newRow("too short for the layout")
        << QStringList{ "short.MO_" } << false
        << QStringList{ "%F/short.MO_: fileFormatError: too short for an encrypted media file (100 bytes)", "0 decrypted, 1 failed" }
        << 1;
    // The identifier matches, so this is not "not encrypted for key pair"; the text has to lead
    // the reader to the slot instead.
    QTest::newRow("slot with the identifier that does not unwrap")
        << QStringList{ "forged.JP_" } << false
        << QStringList{ "%F/forged.JP_: KeyError: its key slot for 'alpha' cannot be unwrapped or the head cannot be decrypted",
                        "0 decrypted, 1 failed" }
        << 1;
    // The block makes the write fail without touching permissions, so it also works when the tests
    // run as root.
    QTest::newRow("output cannot be written") << QStringList{ "ok.JP_" } << true
                                              << QStringList{ "%F/ok.JP_: FileSaveError: cannot write %O/ok.JPG", "0 decrypted, 1 failed" }
                                              << 1;
    // The operand folder itself is not part of the output path, so a/SAME.JP_ and b/SAME.JP_ both
    // lead to SAME.JPG. The operand given first gets it, and the second line names the input that
    // did.
    QTest::newRow("a later input with an earlier one's output is a conflict")
        << QStringList{ "a", "b" } << false
        << QStringList{ "%F/a/SAME.JP_: success: written to %O/SAME.JPG",
                        "%F/b/SAME.JP_: FileSaveError: conflict: %O/SAME.JPG is also the output of %F/a/SAME.JP_",
                        "1 decrypted, 1 failed" }
        << 1;
}

// Builds the command from the operands of the row, always with alpha and its right password, and
// compares all of both streams.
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
    // The placeholders are filled in after joining, since one line can hold both; the added line
    // end is the one after the last line.
    const QString expected = lines.join('\n').replace("%F", m_fixtures.path()).replace("%O", out.path()) + "\n";
    QCOMPARE(result.out, expected);
    QCOMPARE(result.status, status);
}

// Each row ends before any file is decrypted. The first rows reach the password check, the later
// ones stop at the key pair or at the option.
void TestVaultrixCli::refusedRunsWriteNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");

    QTest::newRow("wrong password") << QStringList{ "--key", "alpha" } << QByteArray("Wrong2024secret\n")
                                    << "vaultrix-cli: the password is incorrect for key pair 'alpha'\n";
    // Correct for beta, but --key fixes the pair, so it is not tried on any other.
    QTest::newRow("another pair's password") << QStringList{ "--key", "alpha" } << (kBetaPassword + "\n").toUtf8()
                                             << "vaultrix-cli: the password is incorrect for key pair 'alpha'\n";
    // The input starts with an empty line, and that empty line is the password that is tested; the
    // right one on the second line must not be looked for.
    QTest::newRow("only the first line is the password")
        << QStringList{ "--key", "alpha" } << ("\n" + kAlphaPassword + "\n").toUtf8()
        << "vaultrix-cli: the password is incorrect for key pair 'alpha'\n";
    // The end of input without a line is told apart from an empty line, which counts as a wrong
    // password above.
    QTest::newRow("no password on standard input") << QStringList{ "--key", "alpha" } << QByteArray()
                                                   << "vaultrix-cli: no password was read\n";
    QTest::newRow("unknown key pair") << QStringList{ "--key", "gamma" } << (kAlphaPassword + "\n").toUtf8()
                                      << "vaultrix-cli: no key pair named 'gamma' (see 'vaultrix-cli keys')\n";
    // The lookup of a pair is exact: "Alpha" does not find "alpha".
    QTest::newRow("names differ by case") << QStringList{ "--key", "Alpha" } << (kAlphaPassword + "\n").toUtf8()
                                          << "vaultrix-cli: no key pair named 'Alpha' (see 'vaultrix-cli keys')\n";
    // A password on the command line could be read by others in the process list; there is no such
    // option, and the message must not repeat the value.
    QTest::newRow("password as an option")
        << QStringList{ "--key", "alpha", "--password", kAlphaPassword } << QByteArray()
        << "vaultrix-cli: unrecognized option '--password'\nTry 'vaultrix-cli decrypt --help' for more information.\n";
}

// The operand is the whole fixture folder, which holds files alpha can open. That the output
// folder stays empty is therefore due to the refusal and not to a lack of work.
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
    // The comparison covers leftovers such as temporary files, not just finished outputs.
    QCOMPARE(entries(out.path()), QStringList());
}

// One line per pair, the identifier, two spaces and the name, in the order in which initTestCase
// generated them.
void TestVaultrixCli::keysListsStoredOrderWithIdentifiers()
{
    const Run result = run({ "keys" });
    QCOMPARE(result.out, hexId(m_alpha.get()) + "  alpha\n" + hexId(m_beta.get()) + "  beta\n");
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
}

// Points the program at a home folder without a store. Having no pairs is a normal answer for keys
// and an error for decrypt, which was asked for a certain pair.
void TestVaultrixCli::freshAccountHasNoPairs()
{
#ifdef Q_OS_WIN
    QSKIP("the registry store belongs to the Windows account, which HOME does not change");
#endif
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The store is found through these two variables, so both have to lead away from the one the
    // other tests share.
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");

    const Run keys = run({ "keys" }, QByteArray(), environment);
    QCOMPARE(keys.out, QString());
    QCOMPARE(keys.err, QString());
    // An empty list is no failure.
    QCOMPARE(keys.status, 0);

    // The output folder is the empty home itself, so the check at the end covers both a store and
    // an output made by mistake.
    const Run decrypt = run({ "decrypt", "-k", "alpha", "-o", home.path(), m_fixtures.path() }, (kAlphaPassword + "\n").toUtf8(),
                            environment);
    QCOMPARE(decrypt.err, QString("vaultrix-cli: no key pair named 'alpha' (see 'vaultrix-cli keys')\n"));
    QCOMPARE(decrypt.status, 2);
    // Reading an absent store creates nothing.
    QCOMPARE(entries(home.path()), QStringList());
}

// Uses the forged slot, because a failure to unwrap is something the program writes to its
// diagnostic log. In eachOutcomeSaysWhy the same file leaves standard error empty without the
// option.
void TestVaultrixCli::verboseShowsTheDiagnosticLog()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // The option stands before the command, as one of the tool and not of decrypt.
    const Run result = run({ "-v", "decrypt", "-k", "alpha", "-o", out.path(), m_fixtures.path() + "/forged.JP_" },
                           (kAlphaPassword + "\n").toUtf8());
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QString::fromUtf8("共通キーの復号に失敗しました")), qPrintable(result.err));
    // The log is the most talkative output there is, so the password is looked for here too.
    QVERIFY(!result.err.contains(kAlphaPassword));
    QVERIFY(result.out.endsWith("0 decrypted, 1 failed\n"));
}

// A row with an empty last column is one that must fail and leave the target as it was.
void TestVaultrixCli::exportWritesTheDocumentsFileBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target"); // relative to a fresh folder
    QTest::addColumn<QByteArray>("before"); // written to the target first unless empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("after"); // pair whose Documents file the target then holds; empty: as before

    QTest::newRow("new file") << "alpha" << "alpha.PEM" << QByteArray() << 0 << "alpha";
    // The old content is shorter than a key, and it has to be gone altogether and not just partly
    // overwritten.
    QTest::newRow("existing file replaced") << "beta" << "key.pem" << QByteArray("old contents") << 0 << "beta";
    // The name is looked up before the target is touched, so the old contents survive; status 2
    // marks a request that cannot be met.
    QTest::newRow("unknown pair leaves the file") << "gamma" << "key.pem" << QByteArray("old contents") << 2 << "";
    // The pair exists and the request is sound, but writing fails, hence 1 and not 2.
    QTest::newRow("folder does not exist") << "alpha" << "missing/alpha.PEM" << QByteArray() << 1 << "";
}

// Compares the exported file with the public key file that generating the pair left in the
// documents folder, byte for byte.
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
    // Rows with an empty before start without a target. For the row with the missing folder,
    // writing one here would not even be possible.
    if (!before.isEmpty())
        QVERIFY(TestFiles::write(path, before));

    // --force is passed in each row, so that an existing target does not stop the export by
    // itself.
    const Run result = run({ "export", "--force", name, path });
    QCOMPARE(result.status, status);
    QCOMPARE(result.out, QString());
    // Failure: the target reads as before, which for a file that never existed is empty, and the
    // reason is on standard error.
    if (after.isEmpty()) {
        QCOMPARE(TestFiles::read(path), before);
        QVERIFY(!result.err.isEmpty());
    } else {
        QCOMPARE(result.err, QString());
        QCOMPARE(TestFiles::read(path), documentsPem(after));
        // Without this, two empty reads would compare as equal.
        QVERIFY(documentsPem(after).startsWith("-----BEGIN PUBLIC KEY-----\n"));
    }
}

// Looks at one file with three recipients, one that is too short and one with a single recipient,
// in one run. A pair's name follows the identifier where a stored pair has that key.
void TestVaultrixCli::inspectNamesTheMatchingPairs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.path() + "/IMG_0001.JP_";
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10, 3);
    // The stranger in slot 0 has no stored pair, so its line must end after the identifier.
    QVERIFY(TestEncryptor::encryptToFile(file, plain, TestEncryptor::forKeys({ m_stranger, m_alpha.get(), m_beta.get() })));
    const QString unused = dir.path() + "/IMG_0002.MO_";
    QVERIFY(TestEncryptor::encryptToFile(unused, plain, TestEncryptor::forKeys({ m_beta.get() })));
    // Slots without a recipient are filled and not left out, and their bytes differ from file to
    // file, so the expected identifiers are read from the file itself.
    const QByteArray unusedTrailer = TestFiles::read(unused).right(TestEncryptor::kTrailerSize);
    // The identifier is the 6 bytes at offset 512 of a slot, so that of slot 1 starts at kSlotSize
    // + 512 in the trailer; as hex it has 12 digits.
    auto fillerId = [&](int slot) {
        return QString::fromLatin1(unusedTrailer.mid(slot * TestEncryptor::kSlotSize + 512, 6).toHex());
    };

    // The short file stands in the middle, so the test also shows that the one after it is still
    // inspected.
    const Run result = run({ "inspect", file, m_fixtures.path() + "/short.MO_", unused });
    // The short file has no line here: its message goes to standard error, and standard output
    // holds only files that could be read.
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

// Standard output is compared by its beginning, so help texts can grow without changes here, while
// error texts are compared whole.
void TestVaultrixCli::usageAndHelp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // start of standard output
    QTest::addColumn<QString>("err"); // all of standard error

    QTest::newRow("no command") << QStringList{} << 2 << ""
                                << "vaultrix-cli: missing command\nTry 'vaultrix-cli --help' for more information.\n";
    // The option is missed before the operand "in" is looked at; otherwise the message would be
    // about a file that does not exist.
    QTest::newRow("decrypt without --out") << QStringList{ "decrypt", "-k", "alpha", "in" } << 2 << ""
                                           << "vaultrix-cli: missing --out DIR\nTry 'vaultrix-cli decrypt --help' for more information.\n";
    // Qt Test calls this function after initTestCase, so the fixture folder exists by now.
    const QString notAFolder = m_fixtures.path() + "/notes.txt";
    QTest::newRow("out is not a folder") << QStringList{ "decrypt", "-k", "alpha", "-o", notAFolder, m_fixtures.path() } << 2 << ""
                                         << "vaultrix-cli: '" + notAFolder + "' is not a folder\n";
    QTest::newRow("tool help") << QStringList{ "--help" } << 0 << "Usage: vaultrix-cli [OPTION]... COMMAND [ARG]...\n" << "";
    QTest::newRow("decrypt help") << QStringList{ "decrypt", "--help" } << 0
                                  << "Usage: vaultrix-cli decrypt [--key NAME] --out DIR PATH...\n" << "";
    QTest::newRow("keys help") << QStringList{ "keys", "-h" } << 0 << "Usage: vaultrix-cli keys\n" << "";
    // Stops before the number, so a new version does not break the row.
    QTest::newRow("version") << QStringList{ "--version" } << 0 << "vaultrix-cli " << "";
}

// An empty out means that nothing at all may be printed there, and not that anything is accepted.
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


// Plays an operator at a terminal: waits for the prompt, types the password, and looks at what the
// screen showed from beginning to end.
void TestVaultrixCli::terminalGetsNoEchoAndAProgressBar()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // Each pair is a text to wait for and the answer typed when it appears; answered counts how
    // many of them came up.
    const TerminalRun result = runInTerminal(m_cli, { "decrypt", "-k", "alpha", "-o", out.path(), m_fixtures.path() + "/ok.JP_" },
                                             { { "Password for key pair 'alpha': ", kAlphaPassword.toUtf8() } });
    const QByteArray& screen = result.screen;
    QVERIFY2(result.answered == 1, screen.constData());
    QCOMPARE(result.status, 0);
    // What is typed appears on a terminal through its echo, so the password would be on the screen
    // if the echo had been on.
    QVERIFY2(!screen.contains(kAlphaPassword.toUtf8()), screen.constData());
    // The bar begins with a carriage return and starts at 0 of 1, with the name of the file being
    // worked on.
    QVERIFY2(screen.contains("\r[....................] 0/1 ok.JP_"), screen.constData());
    QVERIFY2(screen.contains("ok.JP_: success: written to "), screen.constData());
    QVERIFY2(screen.contains("1 decrypted, 0 failed"), screen.constData());
    QCOMPARE(entries(out.path()), QStringList{ "ok.JPG" });
    // The state of the echo cannot be read in each environment; where it can, the terminal must be
    // usable again after the run.
    if (result.modeKnown)
        QVERIFY2(result.echoAfterwards, "echo is switched back on");
#endif
}

// Replays the screen to check the width of each drawing of the bar, then the order of the last
// messages. The file names are chosen so wide that the bar has to shorten them.
void TestVaultrixCli::progressBarCountedFlushedFilesAndCutWideNamesByCharacters()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    // Names of 45 ideographs take 90 columns: more than the 80 of a terminal of unknown width.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.path() + "/card";
    QVERIFY(QDir().mkpath(card));
    // 45 different characters from U+5199 to U+51C5, each two columns wide, which gives the 90
    // columns.
    QString wide;
    for (int i = 0; i < 45; ++i)
        wide += QChar(0x5199 + i);
    const int kCount = 3;
    // Copies of one fixture that differ in the number at the end of the name, so that cutting the
    // name does not touch the part before the suffix on disk.
    for (int i = 0; i < kCount; ++i)
        QVERIFY(QFile::copy(m_fixtures.path() + "/ok.JP_", card + QStringLiteral("/%1_%2.JP_").arg(wide).arg(i)));
    const QString out = dir.path() + "/out";
    const TerminalRun result = runInTerminal(m_cli, { "decrypt", "-k", "alpha", "-o", out, card },
                                             { { "Password for key pair 'alpha': ", kAlphaPassword.toUtf8() } });
    QCOMPARE(result.status, 0);
    const QString screen = QString::fromUtf8(result.screen);
    // An estimate that is enough for these names: characters from U+1100 on count as two columns,
    // others as one. "0/3 " gives 4, one ideograph 2.
    const auto columns = [](const QString& text) {
        int total = 0;
        for (const QChar c : text)
            total += c.unicode() >= 0x1100 ? 2 : 1;
        return total;
    };

    // Every drawing of the bar fits the line, and every clear or redraw covers the one before.
    int drawn = 0;
    // Counted so that the loop cannot pass by finding no bar at all.
    int bars = 0;
    // A carriage return starts the next drawing on the same line, so each piece between separators
    // is one drawing, one clearing with spaces, or a line of text.
    for (const QString& segment : screen.split(QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts)) {
        const bool blank = segment.trimmed().isEmpty();
        if (!blank && !segment.startsWith(QLatin1Char('[')))
            continue; // a line of its own, written once the bar was cleared
        // Spaces at the end count here. If the bar before was 79 columns wide and the new text
        // takes 40, at least 39 spaces must follow, or the tail of the old one would stay visible.
        QVERIFY2(columns(segment) >= drawn, qPrintable(segment));
        if (!blank) {
            ++bars;
            // One column less than 80, since writing in the last column can make a terminal move
            // on to the next line, and a carriage return would no longer reach the start of the
            // bar.
            QVERIFY2(columns(segment.trimmed()) <= 79, qPrintable(segment));
            // The visible part alone has to be covered by the next drawing; the padding behind it
            // is blank already.
            drawn = columns(segment.trimmed());
        } else {
            // After a clearing the line is empty, so the next bar may be of any width.
            drawn = 0;
        }
    }
    QVERIFY(bars > 0);
    // The files written are counted before their flush, and the flush is said while it runs.
    const qsizetype flushing = screen.indexOf(QStringLiteral("] %1/%1 flushing").arg(kCount));
    QVERIFY2(flushing >= 0, result.screen.constData());
    // Success is a promise that the file is on disk, so the first such line has to come after the
    // flush was announced.
    QVERIFY2(flushing < screen.indexOf(QStringLiteral(": success")), result.screen.constData());
    QVERIFY(screen.contains(QStringLiteral("%1 decrypted, 0 failed").arg(kCount)));
#endif
}

// Gives one path that does not exist and one that can be decrypted, and looks at the order in
// which things appear on the screen.
void TestVaultrixCli::missingPathIsSaidBeforeThePasswordIsAsked()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const TerminalRun result = runInTerminal(
        m_cli, { "decrypt", "-k", "alpha", "-o", out.path(), m_fixtures.path() + "/gone.JP_", m_fixtures.path() + "/ok.JP_" },
        { { "Password for key pair 'alpha': ", kAlphaPassword.toUtf8() } });
    const QByteArray& screen = result.screen;
    QVERIFY2(result.answered == 1, screen.constData());
    // The rest was decrypted, but one operand gave nothing, so the run does not count as a full
    // success.
    QCOMPARE(result.status, 1);
    // A mistyped card path is seen before anyone types a password for the rest.
    const qsizetype reported = screen.indexOf("gone.JP_': No such file or directory");
    // Both positions are needed: indexOf gives -1 for a text that is not there, which would also
    // be less than the position of the prompt.
    QVERIFY2(reported >= 0 && reported < screen.indexOf("Password for key pair 'alpha': "), screen.constData());
    QCOMPARE(entries(out.path()), QStringList{ "ok.JPG" });
#endif
}

// xargs reads the list from standard input and starts the program with the paths as arguments. The
// program then has to look for its passwords elsewhere than on a standard input that is not the
// operator's.
void TestVaultrixCli::passwordUnderXargsCameFromTheFileList()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.path() + "/out";
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 5, 11);
    QByteArray fileList;
    // One file for alpha and two for beta, which are the numbers the prompts have to show, with
    // "file" and "files" to match.
    for (const auto& [name, key] : { std::pair{ "A.JP_", m_alpha.get() }, std::pair{ "B.JP_", m_beta.get() },
                                     std::pair{ "C.JP_", m_beta.get() } }) {
        const QString path = dir.path() + "/" + name;
        QVERIFY(TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys({ key })));
        // One path to a line. xargs splits at blanks as well, so this relies on a temporary path
        // without any.
        fileList += path.toUtf8() + "\n";
    }
    // xargs hands its command the file names and no terminal on standard input: the passwords
    // come from the controlling terminal, one per pair, named with what it opens.
    const TerminalRun result = runInTerminal(QStringLiteral("xargs"), { m_cli, "decrypt", "-o", out },
                                             { { "Password for key pair 'alpha' (opens 1 file): ", kAlphaPassword.toUtf8() },
                                               { "Password for key pair 'beta' (opens 2 files): ", kBetaPassword.toUtf8() } },
                                             fileList);
    // Both prompts came up, in the order alpha, beta; a password taken from elsewhere would leave
    // one unanswered.
    QVERIFY2(result.answered == 2, result.screen.constData());
    // xargs passes on success only when the command it ran ended with 0.
    QVERIFY2(result.status == 0, result.screen.constData());
    QVERIFY2(!result.screen.contains(kAlphaPassword.toUtf8()) && !result.screen.contains(kBetaPassword.toUtf8()),
             result.screen.constData());
    QVERIFY2(result.screen.contains("3 decrypted, 0 failed"), result.screen.constData());
    // Three inputs, three outputs: no path was used up as a password.
    QCOMPARE(entries(out), (QStringList{ "A.JPG", "B.JPG", "C.JPG" }));
    QCOMPARE(TestFiles::read(out + "/C.JPG"), plain);
#endif
}

// Two photos with the same file name in two folders go through five runs: mirrored, repeated,
// flat, with a foreign file in the way, and with --overwrite. The later runs build on what the
// first left in out, so their order matters.
void TestVaultrixCli::twoFoldersWithOneOutputNameLostAPhoto()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.path() + "/DCIM";
    QVERIFY(QDir().mkpath(card + "/100MEDIA") && QDir().mkpath(card + "/101MEDIA"));
    // The two contents differ in length and bytes, so an output shows which photo it came from.
    const QByteArray first = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 100, 21);
    const QByteArray second = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 200, 22);
    QVERIFY(TestEncryptor::encryptToFile(card + "/100MEDIA/IMG_0001.JP_", first, TestEncryptor::forKeys({ m_alpha.get() })));
    QVERIFY(TestEncryptor::encryptToFile(card + "/101MEDIA/IMG_0001.JP_", second, TestEncryptor::forKeys({ m_alpha.get() })));
    const QByteArray password = (kAlphaPassword + "\n").toUtf8();
    const QString out = dir.path() + "/out"; // created by the run
    const QString in1 = card + "/100MEDIA/IMG_0001.JP_";
    const QString in2 = card + "/101MEDIA/IMG_0001.JP_";
    const QString out1 = out + "/100MEDIA/IMG_0001.JPG";
    const QString out2 = out + "/101MEDIA/IMG_0001.JPG";

    // Folders are mirrored: both photos are there.
    Run result = run({ "decrypt", "-k", "alpha", "-o", out, card }, password);
    QCOMPARE(result.out, in1 + ": success: written to " + out1 + "\n" + in2 + ": success: written to " + out2
                             + "\n2 decrypted, 0 failed\n");
    QCOMPARE(result.status, 0);
    QCOMPARE(TestFiles::read(out1), first);
    QCOMPARE(TestFiles::read(out2), second);

    // Run again over the finished folder: nothing to do, and no password needed for it.
    result = run({ "decrypt", "-k", "alpha", "-o", out, card });
    QCOMPARE(result.out, in1 + ": skipped: " + out1 + " exists already\n" + in2 + ": skipped: " + out2
                             + " exists already\n0 decrypted, 0 failed, 2 skipped\n");
    QCOMPARE(result.err, QString());
    // Skipped files are no failures.
    QCOMPARE(result.status, 0);

    // Flat: one output, and the second photo a conflict rather than gone.
    const QString flat = dir.path() + "/flat";
    // --flat drops the folders, so both inputs lead to flat/IMG_0001.JPG. The output folder is
    // new, which means the clash is one within the run and not with an older file.
    result = run({ "decrypt", "--flat", "-k", "alpha", "-o", flat, card }, password);
    QCOMPARE(result.out, in1 + ": success: written to " + flat + "/IMG_0001.JPG\n" + in2 + ": FileSaveError: conflict: " + flat
                             + "/IMG_0001.JPG is also the output of " + in1 + "\n1 decrypted, 1 failed\n");
    QCOMPARE(result.status, 1);
    QCOMPARE(entries(flat), QStringList{ "IMG_0001.JPG" });
    // The first photo is intact, so the second was not written over it.
    QCOMPARE(TestFiles::read(flat + "/IMG_0001.JPG"), first);

    // An output of the same name that is another photo is neither replaced nor taken for done.
    const QByteArray otherPhoto("another photo of the same name");
    // Takes the place of the first output. Its length is not that of the photo, and that is how
    // the run tells it from a finished output.
    QVERIFY(TestFiles::write(out1, otherPhoto));
    // The password is needed again, since one of the two files is no longer done.
    result = run({ "decrypt", "-k", "alpha", "-o", out, card }, password);
    QCOMPARE(result.out, in1 + ": FileSaveError: not written: " + out1 + " exists already with another size\n" + in2
                             + ": skipped: " + out2 + " exists already\n0 decrypted, 1 failed, 1 skipped\n");
    QCOMPARE(result.status, 1);
    // The file in the way keeps its bytes; only --overwrite may replace it.
    QCOMPARE(TestFiles::read(out1), otherPhoto);

    // --overwrite replaces what was there before the run.
    result = run({ "decrypt", "--overwrite", "-k", "alpha", "-o", out, card }, password);
    QCOMPARE(result.out, in1 + ": success: written to " + out1 + "\n" + in2 + ": success: written to " + out2
                             + "\n2 decrypted, 0 failed\n");
    QCOMPARE(result.status, 0);
    QCOMPARE(TestFiles::read(out1), first);
}

// NTFS, FAT and exFAT take IMG_0001.JPG and Img_0001.JPG for one file: the later photo is a
// conflict there instead of replacing the earlier one without a word. Linux keeps both.
void TestVaultrixCli::outputNamesDifferingInCaseLostAPhotoOnWindows()
{
    // The inputs lie in two folders, since on such a file system they could not be side by side in
    // one; --flat then brings their output names together.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.path() + "/DCIM";
    QVERIFY(QDir().mkpath(card + "/100MEDIA") && QDir().mkpath(card + "/101MEDIA"));
    const QString in1 = card + "/100MEDIA/IMG_0001.JP_";
    const QString in2 = card + "/101MEDIA/Img_0001.JP_";
    const QByteArray first = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 100, 31);
    const QByteArray second = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 200, 32);
    QVERIFY(TestEncryptor::encryptToFile(in1, first, TestEncryptor::forKeys({ m_alpha.get() })));
    QVERIFY(TestEncryptor::encryptToFile(in2, second, TestEncryptor::forKeys({ m_alpha.get() })));
    const QString flat = dir.path() + "/flat";

    // The same command on each system; what is expected of it differs below.
    const Run result = run({ "decrypt", "--flat", "-k", "alpha", "-o", flat, card }, (kAlphaPassword + "\n").toUtf8());
    QCOMPARE(result.err, QString());
#ifdef Q_OS_WIN
    // The message names the output as the second input would have spelled it, although the file on
    // disk has the spelling of the first.
    QCOMPARE(result.out, in1 + ": success: written to " + flat + "/IMG_0001.JPG\n" + in2 + ": FileSaveError: conflict: " + flat
                             + "/Img_0001.JPG is also the output of " + in1 + "\n1 decrypted, 1 failed\n");
    QCOMPARE(result.status, 1);
    QCOMPARE(entries(flat), QStringList{ "IMG_0001.JPG" });
    QCOMPARE(TestFiles::read(flat + "/IMG_0001.JPG"), first);
#else
    QCOMPARE(result.out, in1 + ": success: written to " + flat + "/IMG_0001.JPG\n" + in2 + ": success: written to " + flat
                             + "/Img_0001.JPG\n2 decrypted, 0 failed\n");
    QCOMPARE(result.status, 0);
    // Two entries, and each holds the bytes of its own input.
    QCOMPARE(entries(flat), (QStringList{ "IMG_0001.JPG", "Img_0001.JPG" }));
    QCOMPARE(TestFiles::read(flat + "/IMG_0001.JPG"), first);
    QCOMPARE(TestFiles::read(flat + "/Img_0001.JPG"), second);
#endif
}

// Cards copied deep into a project folder: Windows' old limit of 260 characters (MAX_PATH) for a
// path must not stop a photo whose input and output paths are longer.
void TestVaultrixCli::pathsLongerThan260CharactersDecrypt()
{
    // Makes input and output paths of more than 260 characters, then writes an output and replaces
    // it there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString nested = dir.path();
    // Each level adds 44 characters, and a single folder name stays well below the 255 a file
    // system allows. From a temporary path of 20 characters it takes seven levels: 20 + 7 * 44 =
    // 328, the first length not below 300.
    for (int level = 0; nested.size() < 300; ++level)
        nested += QStringLiteral("/Survey_%1_of_the_eastern_ridge_flight_block").arg(level, 2, 10, QLatin1Char('0'));
    const QString card = nested + "/DCIM/100MEDIA";
    const QString out = nested + "/Decrypted";
    QVERIFY(QDir().mkpath(card));
    const QString input = card + "/IMG_0001.JP_";
    const QString output = out + "/100MEDIA/IMG_0001.JPG";
    // Both ends must be over the limit, or the test would show nothing about one of them.
    QVERIFY(input.size() > 260 && output.size() > 260);
#ifdef Q_OS_WIN
    // Wine has no such limit; on Windows the program must also declare itself long-path aware.
    const HMODULE image = LoadLibraryExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(m_cli).utf16()), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(image);
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    // The byte array copies the manifest, because the pointer from LockResource is good only while
    // the image is loaded. A missing manifest gives an empty array and fails the check below with
    // nothing to show.
    const QByteArray manifest = found ? QByteArray(static_cast<const char*>(LockResource(LoadResource(image, found))),
                                                   qsizetype(SizeofResource(image, found)))
                                      : QByteArray();
    FreeLibrary(image);
    QVERIFY2(manifest.contains(":longPathAware>true</"), manifest.constData());
#endif
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 5000, 41);
    QVERIFY(TestEncryptor::encryptToFile(input, plain, TestEncryptor::forKeys({ m_alpha.get() })));
    const QByteArray password = (kAlphaPassword + "\n").toUtf8();

    // The folder searched, and the file named on its own; the output folder made by the run.
    Run result = run({ "decrypt", "-k", "alpha", "-o", out, nested + "/DCIM" }, password);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, input + ": success: written to " + output + "\n1 decrypted, 0 failed\n");
    QCOMPARE(result.status, 0);
    QCOMPARE(TestFiles::read(output), plain);
    // An output written through a temporary file must not leave that file behind, on the long path
    // as well.
    QCOMPARE(entries(out + "/100MEDIA"), QStringList{ "IMG_0001.JPG" });

    // Replacing the output there, through the temporary file beside it.
    QVERIFY(TestFiles::write(output, "an older output"));
    // A file operand has no folder to mirror, so the output folder is given with 100MEDIA and the
    // result is the same path as before.
    result = run({ "decrypt", "--overwrite", "-k", "alpha", "-o", out + "/100MEDIA", input }, password);
    QCOMPARE(result.out, input + ": success: written to " + output + "\n1 decrypted, 0 failed\n");
    QCOMPARE(TestFiles::read(output), plain);
    QCOMPARE(entries(out + "/100MEDIA"), QStringList{ "IMG_0001.JPG" });
}

// On Windows the command line arrives in UTF-16; through the ANSI code page (as a narrow main()
// gets it) Japanese names would become "?" and name no file.
void TestVaultrixCli::japaneseFolderAndFileNamesOnTheCommandLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Written as escapes, so the names do not depend on the encoding in which the compiler reads
    // the source.
    const QString card = dir.path() + QStringLiteral("/\u5199\u771f");                              // 写真
    const QString input = card + QStringLiteral("/IMG_\u64ae\u5f71.JP_");                           // IMG_撮影.JP_
    const QString out = dir.path() + QStringLiteral("/\u4fdd\u5b58\u5148");                         // 保存先
    const QString output = out + QStringLiteral("/IMG_\u64ae\u5f71.JPG");
    QVERIFY(QDir().mkpath(card));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 3000, 51);
    QVERIFY(TestEncryptor::encryptToFile(input, plain, TestEncryptor::forKeys({ m_alpha.get() })));
    const QByteArray password = (kAlphaPassword + "\n").toUtf8();

    // The folder, then the file itself, each into the Japanese save folder.
    for (const QString& operand : { card, input }) {
        // The second round aims at the same output; were it still there, the file would be skipped
        // and not decrypted.
        QVERIFY(!QFileInfo::exists(output) || QFile::remove(output));
        const Run result = run({ "decrypt", "-k", "alpha", "-o", out, operand }, password);
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, input + ": success: written to " + output + "\n1 decrypted, 0 failed\n");
        QCOMPARE(result.status, 0);
        QCOMPARE(TestFiles::read(output), plain);
        // The one entry has the right name, character for character, with no substitute beside it.
        QCOMPARE(entries(out), QStringList{ QStringLiteral("IMG_\u64ae\u5f71.JPG") });
    }
}

// Leaves out --key, so the program has to find out which stored pairs the files need and ask for
// those alone. N1 fits none of them and must not hold up the rest.
void TestVaultrixCli::filesForTwoPairsAndForNoneNeedOnePasswordEach()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.path() + "/card";
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(card));
    struct Input
    {
        const char* name;
        // The order is the slot order, which decides the pair for a file with several.
        QList<EVP_PKEY*> recipients;
    };
    const QList<Input> inputs = {
        { "A1.JP_", { m_alpha.get() } },
        { "A2.MO_", { m_stranger, m_alpha.get() } },
        { "B1.JP_", { m_beta.get() } },
        { "B2.DN_", { m_stranger, m_beta.get(), m_alpha.get() } }, // the first slot that names a pair counts
        { "N1.JP_", { m_stranger } },
    };
    QHash<QString, QByteArray> plains;
    quint32 seed = 30;
    for (const Input& input : inputs) {
        // The seed serves as extra length too: A1 holds kHeadSize + 30 bytes, A2 kHeadSize + 31,
        // so no two contents have the same size.
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + seed, seed);
        ++seed;
        plains.insert(input.name, plain);
        QVERIFY(TestEncryptor::encryptToFile(card + "/" + input.name, plain, TestEncryptor::forKeys(input.recipients, seed)));
    }

    // Without a terminal: one line per pair needed, in stored order.
    const Run result = run({ "decrypt", "-o", out, card }, (kAlphaPassword + "\n" + kBetaPassword + "\n").toUtf8());
    const QString expected = QStringList{
        card + "/A1.JP_: success: written to " + out + "/A1.JPG",
        card + "/A2.MO_: success: written to " + out + "/A2.MOV",
        card + "/B1.JP_: success: written to " + out + "/B1.JPG",
        card + "/B2.DN_: success: written to " + out + "/B2.DNG",
        card + "/N1.JP_: KeyError: not encrypted for any stored key pair",
        "4 decrypted, 1 failed",
        "",
    }.join('\n');
    QCOMPARE(result.out, expected);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 1);
    QCOMPARE(TestFiles::read(out + "/A2.MOV"), plains.value("A2.MO_"));
    QCOMPARE(TestFiles::read(out + "/B2.DNG"), plains.value("B2.DN_"));
    // The file without a matching pair leaves no output, not even an empty one.
    QVERIFY(!QFileInfo::exists(out + "/N1.JPG"));

    // Only the pairs needed are asked for: beta's files alone take one line, beta's password.
    const QString betaOnly = dir.path() + "/beta";
    // If alpha were asked for here, beta's password would be tried on it and the run refused.
    const Run beta = run({ "decrypt", "-o", betaOnly, card + "/B1.JP_" }, (kBetaPassword + "\n").toUtf8());
    QCOMPARE(beta.out, card + "/B1.JP_: success: written to " + betaOnly + "/B1.JPG\n1 decrypted, 0 failed\n");
    QCOMPARE(beta.status, 0);
}

// The first password is right and the second wrong. The passwords have to be checked together
// before the first output, or A would have been written by the time beta fails.
void TestVaultrixCli::secondPasswordWrongWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize, 40);
    QVERIFY(TestEncryptor::encryptToFile(dir.path() + "/A.JP_", plain, TestEncryptor::forKeys({ m_alpha.get() })));
    QVERIFY(TestEncryptor::encryptToFile(dir.path() + "/B.JP_", plain, TestEncryptor::forKeys({ m_beta.get() })));
    const QString out = dir.path() + "/out";

    // alpha's password twice: the second line is the answer for beta, which it does not open.
    const Run result = run({ "decrypt", "-o", out, dir.path() + "/A.JP_", dir.path() + "/B.JP_" },
                           (kAlphaPassword + "\n" + kAlphaPassword + "\n").toUtf8());
    QCOMPARE(result.err, QString("vaultrix-cli: the password is incorrect for key pair 'beta'\n"));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.status, 2);
    // Not even the folder was made, though A could have been decrypted.
    QVERIFY(!QFileInfo::exists(out));
}

// Operands that lead to no input. The status is 2 when nothing is left to do and 1 when other
// operands still gave work.
void TestVaultrixCli::pathsThatGiveNothingLookedLikeSuccess_data()
{
    QTest::addColumn<QStringList>("arguments"); // %F the fixtures, %E an empty folder, %O the output folder
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("status");

    QTest::newRow("missing file") << QStringList{ "decrypt", "-k", "alpha", "-o", "%O", "%F/gone.JP_" }
                                  << "vaultrix-cli: '%F/gone.JP_': No such file or directory\n" << QStringList{} << 2;
    // The folder is there but holds no media, which needs another message than a missing path.
    QTest::newRow("folder without media") << QStringList{ "decrypt", "-k", "alpha", "-o", "%O", "%E" }
                                          << "vaultrix-cli: '%E': no encrypted media found\n" << QStringList{} << 2;
    // Without --key the files would have to be read to find the pairs. Each operand still gets its
    // message, in the order given.
    QTest::newRow("without a key either") << QStringList{ "decrypt", "-o", "%O", "%E", "%F/gone" }
                                          << "vaultrix-cli: '%E': no encrypted media found\n"
                                             "vaultrix-cli: '%F/gone': No such file or directory\n"
                                          << QStringList{} << 2;
    // The missing path comes first and must not end the run.
    QTest::newRow("the rest is still decrypted") << QStringList{ "decrypt", "-k", "alpha", "-o", "%O", "%F/gone.JP_", "%F/ok.JP_" }
                                                 << "vaultrix-cli: '%F/gone.JP_': No such file or directory\n"
                                                 << QStringList{ "%F/ok.JP_: success: written to %O/ok.JPG", "1 decrypted, 0 failed" }
                                                 << 1;
    // inspect searches folders as decrypt does. %A is alpha's identifier; %1 and %2 are those of
    // the two unused slots, taken from the fixture in the test.
    QTest::newRow("inspect searches a folder") << QStringList{ "inspect", "%F/a", "%E" }
                                               << "vaultrix-cli: '%E': no encrypted media found\n"
                                               << QStringList{ "%F/a/SAME.JP_", "  slot 0: %A  alpha", "  slot 1: %1",
                                                               "  slot 2: %2" }
                                               << 1;
    // With no operand that exists, inspect too ends with 2 and prints nothing on standard output.
    QTest::newRow("inspect with nothing to inspect") << QStringList{ "inspect", "%F/gone" }
                                                     << "vaultrix-cli: '%F/gone': No such file or directory\n"
                                                     << QStringList{} << 2;
}

// Fills the placeholders of one row and compares everything printed.
void TestVaultrixCli::pathsThatGiveNothingLookedLikeSuccess()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    QFETCH(QStringList, lines);
    QFETCH(int, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString empty = dir.path() + "/empty";
    // Empty of media and not of entries: the search has to go down into sub, and the text file
    // there must not count.
    QVERIFY(QDir().mkpath(empty + "/sub"));
    QVERIFY(TestFiles::write(empty + "/sub/notes.txt", "no media"));
    // The filler identifiers in slots 1 and 2 cannot be known beforehand, so they are read from
    // the end of the same file the program inspects.
    const QByteArray trailer = TestFiles::read(m_fixtures.path() + "/a/SAME.JP_").right(TestEncryptor::kTrailerSize);
    // Takes its text by value, so the strings of the row stay as they are while the copy is
    // changed.
    const auto fill = [&](QString text) {
        return text.replace("%F", m_fixtures.path())
            .replace("%E", empty)
            .replace("%O", dir.path() + "/out")
            .replace("%A", hexId(m_alpha.get()))
            .replace("%1", QString::fromLatin1(trailer.mid(TestEncryptor::kSlotSize + 512, 6).toHex()))
            .replace("%2", QString::fromLatin1(trailer.mid(2 * TestEncryptor::kSlotSize + 512, 6).toHex()));
    };
    for (QString& argument : arguments)
        argument = fill(argument);

    // A password on standard input that is never read: the paths are looked at first.
    const Run result = run(arguments, (kAlphaPassword + "\n").toUtf8());
    QCOMPARE(result.err, fill(err));
    // A row without lines expects nothing at all, not an empty line.
    QCOMPARE(result.out, lines.isEmpty() ? QString() : fill(lines.join('\n') + "\n"));
    QCOMPARE(result.status, status);
    // A run that had nothing to do must not leave an output folder that looks like a result.
    if (status == 2)
        QVERIFY(!QFileInfo::exists(dir.path() + "/out"));
}

// Where the password comes from, with what standard input holds at the same time.
void TestVaultrixCli::passwordFile_data()
{
    QTest::addColumn<QString>("file"); // %P a file holding the password, %N one that does not exist
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("status");

    // Standard input offers a wrong password, so the run succeeds only if the file is what was
    // read.
    QTest::newRow("from a file") << "%P" << QByteArray("not the password\n") << "" << 0;
    QTest::newRow("dash is standard input") << "-" << (kAlphaPassword + "\n").toUtf8() << "" << 0;
    // The right password waits on standard input, but a file that was named and cannot be read is
    // an error and not a reason to look there.
    QTest::newRow("file that cannot be read") << "%N" << (kAlphaPassword + "\n").toUtf8()
                                              << "vaultrix-cli: cannot read the password file '%N': No such file or directory\n"
                                              << 2;
}

// No --key is passed; ok.JP_ is encrypted for alpha, so one password is needed.
void TestVaultrixCli::passwordFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, input);
    QFETCH(QString, err);
    QFETCH(int, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString passwordFile = dir.path() + "/password";
    // The first line ends in CR LF, as an editor on Windows leaves it. Both characters have to go,
    // or the password would end in "\r" and be wrong; the second line is not part of it.
    QVERIFY(TestFiles::write(passwordFile, (kAlphaPassword + "\r\nsecond line\n").toUtf8()));
    const auto fill = [&](QString text) { return text.replace("%P", passwordFile).replace("%N", dir.path() + "/none"); };

    const QString out = dir.path() + "/out";
    const Run result = run({ "decrypt", "--password-file", fill(file), "-o", out, m_fixtures.path() + "/ok.JP_" }, input);
    QCOMPARE(result.err, fill(err));
    QCOMPARE(result.status, status);
    // The output is there exactly in the rows that succeed.
    QCOMPARE(QFileInfo::exists(out + "/ok.JPG"), status == 0);
}

// Makes a file whose name is not valid UTF-8 and expects it to be found by the folder search,
// decrypted and inspected. In native the literal is split after \xff, since the 1 would otherwise
// be read as a further hex digit.
void TestVaultrixCli::nameThatIsNotUtf8WasSkippedSilently()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on Linux");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.path() + "/card";
    QVERIFY(QDir().mkpath(card));
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 9, 50);
    // Encrypted in memory, because the file has to be written under a name that a QString cannot
    // carry.
    const QByteArray encrypted = TestEncryptor::encrypt(plain, { m_alpha.get() });
    // Byte 0xff never occurs in UTF-8.
    const QByteArray native = QFile::encodeName(card) + "/IMG_\xff" "1.JP_";
    {
        // The C library takes the name as bytes and hands them on unchanged.
        FILE* file = std::fopen(native.constData(), "wb");
        QVERIFY(file);
        QCOMPARE(std::fwrite(encrypted.constData(), 1, size_t(encrypted.size()), file), size_t(encrypted.size()));
        std::fclose(file);
    }
    const QString out = dir.path() + "/out";

    const Run result = run({ "decrypt", "-k", "alpha", "-o", out, card }, (kAlphaPassword + "\n").toUtf8());
    // Shown by its real bytes, written under a name that can be written.
    const QString written = out + "/IMG_" + QChar(QChar::ReplacementCharacter) + "1.JPG";
    // The input is shown with the odd byte as \xff, so it can be told from a similar name, while
    // the output has the replacement character U+FFFD in its place.
    QCOMPARE(result.out, card + "/IMG_\\xff1.JP_: success: written to " + written + "\n1 decrypted, 0 failed\n");
    QCOMPARE(result.status, 0);
    QCOMPARE(TestFiles::read(written), plain);

    const Run inspect = run({ "inspect", card });
    // The same spelling of the name as in decrypt, and the slot shows that the content was read as
    // well.
    QVERIFY2(inspect.out.startsWith(card + "/IMG_\\xff1.JP_\n  slot 0: " + hexId(m_alpha.get()) + "  alpha\n"),
             qPrintable(inspect.out));
    QCOMPARE(inspect.status, 0);
#endif
}

// A file name may hold nearly any byte, and the program prints names. What it prints must stay one
// line per file and carry no sequence the terminal would act on.
void TestVaultrixCli::controlCharactersInNamesReachedTheTerminal()
{
#ifdef Q_OS_WIN
    QSKIP("such names cannot be made on Windows");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.path() + "/card";
    QVERIFY(QDir().mkpath(card));
    // A line break that would forge a second outcome line, and a sequence that clears the screen.
    const QString name = "IMG\nIMG_9.JP_: success: written to \x1b[2J\\n.JP_";
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize, 51);
    QVERIFY(TestEncryptor::encryptToFile(card + "/" + name, plain, TestEncryptor::forKeys({ m_alpha.get() })));
    const QString out = dir.path() + "/out";

    // The second operand does not exist and has a carriage return in its name, so the error text
    // on standard error is covered too.
    const Run result = run({ "decrypt", "-k", "alpha", "-o", out, card, dir.path() + "/gone\r.JP_" },
                           (kAlphaPassword + "\n").toUtf8());
    // The line break becomes \n, the escape character \x1b, and a backslash is doubled. The
    // doubling keeps a name with a real backslash and an n apart from one with a line break.
    const QString shown = "IMG\\nIMG_9.JP_: success: written to \\x1b[2J\\\\n.JP_";
    // The output name ends at the first dot of the input name, so it is IMG, a line break, and
    // IMG_9.JPG.
    QCOMPARE(result.out, card + "/" + shown + ": success: written to " + out + "/IMG\\nIMG_9.JPG\n1 decrypted, 0 failed\n");
    // Escaping is for display: on disk the name has its real line break.
    QCOMPARE(TestFiles::read(out + "/IMG\nIMG_9.JPG"), plain);
    QCOMPARE(result.err, "vaultrix-cli: '" + dir.path() + "/gone\\r.JP_': No such file or directory\n");
    QVERIFY(!result.out.contains('\x1b') && !result.err.contains('\r'));
    // One outcome and the summary; a name that broke the line would give more.
    QCOMPARE(result.out.count('\n'), 2);
    // The photo was decrypted, and the missing operand alone makes the status 1.
    QCOMPARE(result.status, 1);
#endif
}

// Holds the program at the moment before it reads the password and looks at it from outside
// through /proc: who owns its entries, and which core file limit applies. Then the password is
// handed over and the run has to finish as usual.
void TestVaultrixCli::coreDumpsWereOnWhileThePasswordWasRead()
{
#ifndef Q_OS_LINUX
    QSKIP("needs /proc");
#else
    // Everything the child needs, readable by an unprivileged user: as root the test runs the
    // tool as nobody, since /proc shows whether a process is dumpable only through the owner of
    // its files (root instead of the process's user).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A temporary folder is open to its owner alone; another user has to be able to list it and
    // pass through it.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString config = dir.path() + "/config/VELD";
    QVERIFY(QDir().mkpath(config));
    QScopedPointer<QSettings> store(TestHome::newStoreHandle());
    // The child gets a copy of the store with its own XDG_CONFIG_HOME, so the permissions of the
    // shared one need not be loosened.
    QVERIFY(QFile::copy(store->fileName(), config + "/Vaultrix.conf"));
    // Adds rights for others to those already set. Folders need the execute right to be entered; a
    // file the user cannot read would look like a store without pairs.
    for (const QString& path : { dir.path() + "/config", config, config + "/Vaultrix.conf" })
        QVERIFY(QFile::setPermissions(path, QFileInfo(path).permissions() | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString input = dir.path() + "/IMG.JP_";
    QVERIFY(QFile::copy(m_fixtures.path() + "/ok.JP_", input));
    QVERIFY(QFile::setPermissions(input, QFileInfo(input).permissions() | QFileDevice::ReadOther));
    const QString out = dir.path() + "/out";
    // Made by the test and opened for writing by others, since the unprivileged user could not
    // create it in a folder it may only read.
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                           | QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The tool blocks opening the password FIFO until the test opens it for writing: a point at
    // which the password has not been read yet.
    const QByteArray fifo = QFile::encodeName(dir.path() + "/password");
    QCOMPARE(mkfifo(fifo.constData(), 0666), 0);
    // mkfifo takes the umask off the mode it is given, which usually removes the write right of
    // others; chmod sets it as written.
    QCOMPARE(chmod(fifo.constData(), 0666), 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.path());
    environment.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    QStringList arguments = { "decrypt", "-k", "alpha", "-o", out, "--password-file", QFile::decodeName(fifo), input };
    QString program = m_cli;
    const bool root = geteuid() == 0;
    if (root) {
        // setpriv takes its options first, then the program, then the arguments of that program.
        // It replaces itself by the program, so the process id stays the one QProcess knows.
        arguments = QStringList{ "--reuid=nobody", "--regid=nogroup", "--clear-groups", m_cli } + arguments;
        program = QStringLiteral("setpriv");
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());

    int writer = -1;
    QDeadlineTimer deadline(60000);
    // Ends in three ways: the tool has opened the FIFO, the time is up, or the process is gone,
    // for instance because setpriv could not switch the user.
    while (writer < 0 && !deadline.hasExpired() && process.state() == QProcess::Running) {
        // Without O_NONBLOCK this open would itself wait for a reader, and a tool that ended early
        // would leave the test hanging.
        writer = open(fifo.constData(), O_WRONLY | O_NONBLOCK); // fails until the reader is there
        if (writer < 0)
            QThread::msleep(5);
    }
    // The child's standard error says why it did not come as far as the FIFO.
    QVERIFY2(writer >= 0, process.readAllStandardError().constData());
    // Read while the tool waits for the password: its entry in /proc goes away when it ends, so
    // this has to come before the write.
    const QString proc = QStringLiteral("/proc/%1").arg(process.processId());
    struct stat status;
    const bool statted = stat(QFile::encodeName(proc + "/status").constData(), &status) == 0;
    QFile limitsFile(proc + "/limits");
    const bool limitsRead = limitsFile.open(QIODevice::ReadOnly);
    const QByteArray limits = limitsFile.readAll();
    const QByteArray line = (kAlphaPassword + "\n").toUtf8();
    // Lets the tool go on. The results taken above are judged after it has ended, so that a failed
    // check does not leave it blocked on the FIFO.
    QCOMPARE(write(writer, line.constData(), size_t(line.size())), ssize_t(line.size()));
    // Gives the reader its end of file, in case it reads on after the first line.
    close(writer);
    QVERIFY(process.waitForFinished(60000));

    QVERIFY(statted && limitsRead);
    // Not dumpable: its /proc files belong to root, not to the user it runs as.
    QCOMPARE(status.st_uid, uid_t(0));
    // The first 0 is the soft limit and the second the hard one; with both at 0 the process cannot
    // raise its own limit again without privileges.
    QVERIFY2(QRegularExpression("Max core file size +0 +0 ").match(QString::fromLatin1(limits)).hasMatch(), limits.constData());
    // The precautions must not get in the way of the work: the photo is decrypted as in any other
    // run.
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFileInfo::exists(out + "/IMG.JPG"));
#endif
}

QTEST_MAIN(TestVaultrixCli)
#include "tst_vaultrixcli.moc"
