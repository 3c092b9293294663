// The run report of vaultrix-cli decrypt and its check by verify, met as an operator meets them
// before formatting a card: the real program, a card with every kind of outcome, a real Ctrl-C
// in the middle of a large file, and the report read by an independent reader (Python's json,
// sha256sum) against docs/report.md.
#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "media/runreport.h"
#include "syscallgate.h"
#include "testcli.h"
#include "testencryptor.h"
#include "testfiles.h"
#include "testkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Guards the key pair "alpha" that initTestCase sets up. The tests send it on standard input with
// a line end, as an operator would type it.
const QString kPassword = QStringLiteral("Alpha2024secret");
// Past the engine's first piece, where a stop is looked at.
constexpr qint64 kLargePlain = 40 * 1024 * 1024 + 123;

// Checks a report against the schema of docs/report.md, every digest against sha256sum and the
// summary's first line against the counts; argv: report, expected counts as JSON.
const char kChecker[] = R"PY(
import json, re, subprocess, sys

report_path, expected = sys.argv[1], json.loads(sys.argv[2])
with open(report_path, encoding="utf-8") as f:
    report = json.load(f)
problems = []
def need(condition, what):
    if not condition:
        problems.append(what)

iso = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3})?Z$")
hex64 = re.compile(r"^[0-9a-f]{64}$")
need(report.get("version") == 1, "version")
for field in ("program", "programVersion", "saveFolder"):
    need(isinstance(report.get(field), str) and report[field], field)
for field in ("started", "ended"):
    need(isinstance(report.get(field), str) and iso.match(report[field]), field)
need(isinstance(report.get("keys"), list) and report["keys"], "keys")
for key in report.get("keys", []):
    need(set(key) == {"name", "identifier"} and isinstance(key["name"], str)
         and re.match(r"^[0-9a-f]{12}$", key["identifier"]), "key %r" % key)
outcomes = ("decrypted", "skipped", "conflict", "failed", "not-started")
codes = ("success", "fileFormatError", "KeyError", "FileSaveError")
fields = {"input", "inputSize", "inputModified", "outcome", "code", "reason", "output", "outputSize", "sha256", "key"}
counts = dict.fromkeys(outcomes, 0)
for entry in report.get("files", []):
    name = entry.get("input")
    need(set(entry) == fields, "fields of %s: %s" % (name, sorted(entry)))
    need(isinstance(name, str) and name.startswith("/"), "input %r" % name)
    need(isinstance(entry["inputSize"], int) and entry["inputSize"] > 0, "inputSize of %s" % name)
    need(isinstance(entry["inputModified"], str) and iso.match(entry["inputModified"]), "inputModified of %s" % name)
    need(entry["outcome"] in outcomes and entry["code"] in codes, "outcome or code of %s" % name)
    need(isinstance(entry["reason"], str), "reason of %s" % name)
    counts[entry["outcome"]] = counts.get(entry["outcome"], 0) + 1
    if entry["outcome"] == "decrypted":
        need(entry["code"] == "success" and hex64.match(entry["sha256"] or ""), "digest of %s" % name)
        need(re.match(r"^[0-9a-f]{12}$", entry["key"] or ""), "key of %s" % name)
        digest = subprocess.run(["sha256sum", entry["output"]], capture_output=True, text=True).stdout.split(" ")[0]
        need(digest == entry["sha256"], "sha256sum of %s: %s, report %s" % (entry["output"], digest, entry["sha256"]))
        size = int(subprocess.run(["stat", "-c", "%s", entry["output"]], capture_output=True, text=True).stdout)
        need(size == entry["outputSize"], "size of %s" % entry["output"])
    elif entry["outcome"] == "skipped":
        need(entry["code"] == "success" and entry["sha256"] is None and isinstance(entry["outputSize"], int),
             "skipped %s" % name)
    else:
        need(entry["code"] != "success" and entry["sha256"] is None and entry["outputSize"] is None,
             "failed %s" % name)
summary = report.get("summary", {})
files = len(report.get("files", []))
need(summary == {"files": files, "decrypted": counts["decrypted"], "skipped": counts["skipped"],
                 "failed": counts["failed"] + counts["conflict"], "conflicts": counts["conflict"],
                 "notStarted": counts["not-started"]}, "summary %r of %r" % (summary, counts))
for outcome, count in expected.items():
    need(counts.get(outcome) == count, "%s: %s, expected %s" % (outcome, counts.get(outcome), count))
with open(report_path[:-len(".json")] + ".txt", encoding="utf-8") as f:
    first = f.readline().rstrip("\n")
line = "%d files: %d decrypted, %d skipped, %d failed, %d not started" % (
    files, counts["decrypted"], counts["skipped"], counts["failed"] + counts["conflict"], counts["not-started"])
need(first == line, "summary line %r, expected %r" % (first, line))
print("\n".join(problems))
sys.exit(1 if problems else 0)
)PY";

} // namespace

// Drives the real program through child processes, except for the last test, which uses
// Media::RunReport directly. The program path, the public key and the checker script come from
// initTestCase and are not changed afterwards, so the tests do not depend on each other's order.
class TestRunReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportHoldsEveryOutcomeAndVerifyNamesWhatIsNotSaved();
    void interruptedRunStillReportsTheFilesNotStarted_data();
    void interruptedRunStillReportsTheFilesNotStarted();
    void reportThatCannotBeWrittenKeepsThePhotos();
    void runsEndingTogetherBothKeepTheirReports();
    // --json and --quiet of decrypt, inspect and keys.
    void jsonAndQuietLeaveOnlyWhatTheyPromise_data();
    void jsonAndQuietLeaveOnlyWhatTheyPromise();

private:
    ProcessRun decrypt(const QStringList& arguments) const;
    ProcessRun cli(const QStringList& arguments) const;
    // Runs the checker on report; its complaints, empty when there are none.
    QString check(const QString& report, const QJsonObject& expected) const;
    // Text that does not parse as a JSON object comes back as an empty object, so lookups in it
    // give empty values and the comparison in the caller fails, not the parsing.
    static QJsonObject readReport(const QString& path);
    // Empty stands for two cases: no report in the folder, and more than one.
    static QString onlyReport(const QString& folder);
    // False when the folder cannot be made or the encrypted file cannot be written; wrap it in
    // QVERIFY, since a missing input would change the counts a test expects.
    bool writeInput(const QString& path, qint64 plainSize, quint32 seed) const;

    // Lives as long as the test object. It holds checker.py and the folders of the large first
    // test; the other tests work in folders of their own.
    QTemporaryDir m_work;
    QString m_cli;
    // The public half of alpha, which is enough to encrypt inputs that the program can then open
    // with the stored private half and the password.
    Crypto::PublicKey m_key;
};

// A failure here makes Qt Test leave out the test functions, so what they rely on is checked and
// built in this one place.
void TestRunReport::initTestCase()
{
    // Looked for before anything else: without these tools each report check would fail with a
    // message about the checker and not about the setup.
    if (QStandardPaths::findExecutable("python3").isEmpty() || QStandardPaths::findExecutable("sha256sum").isEmpty())
        QFAIL("python3 and sha256sum are needed (scripts/install-deps.sh installs them)");
    // Fills m_cli and m_key through the pointers; writeInput dereferences m_key, so it must not be
    // called before this.
    TestCli::setUpAlphaPair(&m_cli, &m_key, kPassword);
    // Python gets the checker as a script file, which leaves its command line free for the two
    // arguments it reads, the report path and the expected counts.
    QVERIFY(TestFiles::write(m_work.filePath("checker.py"), kChecker));
}

// For commands that need no password. Standard input is closed at once, so a command that did try
// to read one would meet the end of input and not wait for the test to time out.
ProcessRun TestRunReport::cli(const QStringList& arguments) const
{
    QProcess process;
    startWithoutConsole(process);
    process.start(m_cli, arguments);
    process.closeWriteChannel();
    return finishProcess(process);
}

// Callers pass options and paths only; the command itself and the job count are put in front. The
// password is sent on each call, also where the run is expected to be refused before it matters.
ProcessRun TestRunReport::decrypt(const QStringList& arguments) const
{
    QProcess process;
    startWithoutConsole(process);
    // One job keeps the files in a single sequence, so which of two inputs with the same output
    // comes first does not depend on timing.
    process.start(m_cli, QStringList{ "decrypt", "--jobs", "1" } + arguments);
    process.write((kPassword + "\n").toUtf8());
    // QProcess closes the channel once the bytes written above have gone out, so the password is
    // not cut off.
    process.closeWriteChannel();
    return finishProcess(process);
}

// Starts checker.py and turns its result into one string for QVERIFY2. Only the outcomes named in
// expected are compared with a count; the schema, the digests and the summary are checked whatever
// expected holds. A report with two failed files where one was expected gives "failed: 2, expected
// 1 (status 1)".
QString TestRunReport::check(const QString& report, const QJsonObject& expected) const
{
    QProcess python;
    // The counts travel as compact JSON in a single argument, which the script reads with
    // json.loads from sys.argv[2].
    python.start("python3", { m_work.filePath("checker.py"), report,
                              QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact)) });
    // Also the way out when python3 could not be started, since waitForFinished returns false then
    // too.
    if (!python.waitForFinished(60000))
        return "the checker did not finish";
    // Both streams, because the script prints its complaints to standard output while a Python
    // traceback, for instance from a report that is not JSON, goes to standard error.
    const QString said = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError()).trimmed();
    return python.exitCode() == 0 ? QString() : said + " (status " + QString::number(python.exitCode()) + ")";
}

QJsonObject TestRunReport::readReport(const QString& path)
{
    return QJsonDocument::fromJson(TestFiles::read(path)).object();
}

// Looks in folder itself and not below it. The pattern ends in .json, so the .txt summary that
// lies beside a report is not counted as a second one.
QString TestRunReport::onlyReport(const QString& folder)
{
    const QStringList reports = QDir(folder).entryList({ "vaultrix-report-*.json" }, QDir::Files);
    return reports.size() == 1 ? folder + "/" + reports.first() : QString();
}

bool TestRunReport::writeInput(const QString& path, qint64 plainSize, quint32 seed) const
{
    return QDir().mkpath(QFileInfo(path).path())
        && TestEncryptor::writeLarge(path, plainSize, TestEncryptor::forKeys({ m_key.get() }, seed));
}

// Builds up state step by step on one card, so the order matters: S is decrypted alone, the whole
// card is decrypted, verify is run on the intact result, and then outputs and card are changed and
// verify is run again.
void TestRunReport::reportHoldsEveryOutcomeAndVerifyNamesWhatIsNotSaved()
{
    const QString card = m_work.filePath("card");
    const QString out = m_work.filePath("out");
    const QString elsewhere = m_work.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    // The six inputs come out as three decrypted (A, B and C.1), one skipped (S), one conflict (C)
    // and one failed (W), which are the counts handed to check below.
    QVERIFY(writeInput(card + "/100MEDIA/A.JP_", TestEncryptor::kHeadSize + 4096, 1));
    QVERIFY(writeInput(card + "/100MEDIA/B.DN_", TestEncryptor::kHeadSize + 70000, 2));
    // This input and the next both give C.JPG, because the output name keeps the part before the
    // first dot. In sorted order C.1.JP_ comes before C.JP_ ('1' is less than 'J'), so C.1 gets
    // the name and this one is refused.
    QVERIFY(writeInput(card + "/100MEDIA/C.JP_", TestEncryptor::kHeadSize + 10, 3));
    QVERIFY(writeInput(card + "/100MEDIA/C.1.JP_", TestEncryptor::kHeadSize + 11, 4)); // C.JPG too
    QVERIFY(writeInput(card + "/100MEDIA/S.JP_", TestEncryptor::kHeadSize + 12, 5));
    // Encrypted for a key that is not alpha, so the right password for alpha does not open it.
    QVERIFY(TestEncryptor::encryptToFile(card + "/100MEDIA/W.JP_", TestEncryptor::pseudoRandomBytes(60000, 6),
                                         TestEncryptor::forKeys({ TestKeys::key(0) }, 6)));

    // S first, reported elsewhere, so that the run of the whole card skips it.
    const QString first = elsewhere + "/first.json";
    // The output folder is out/100MEDIA and the operand a single file, so the result is
    // out/100MEDIA/S.JPG. That is the path the run over the whole card works out for S, and so it
    // finds the output there.
    ProcessRun run = decrypt({ "--report", first, "-o", out + "/100MEDIA", card + "/100MEDIA/S.JP_" });
    QCOMPARE(run.status, 0);
    QVERIFY2(QFileInfo::exists(elsewhere + "/first.txt"), qPrintable(run.err));
    // With --report the report goes to the given path and none is left beside the outputs.
    QVERIFY(onlyReport(out + "/100MEDIA").isEmpty());
    // A report to a file that exists is refused before anything is done.
    run = decrypt({ "--report", first, "-o", out, card });
    // Status 2 means refused, and the missing A.JPG shows that the refusal came before the first
    // output. The card holds good inputs, so a later check would have left A there.
    QCOMPARE(run.status, 2);
    QVERIFY(!QFileInfo::exists(out + "/100MEDIA/A.JPG"));

    // The same command without --report: now the report lands in the save folder under a name of
    // the program's choosing, which onlyReport finds by its pattern.
    run = decrypt({ "-o", out, card });
    // C and W were not saved, and a single such file is enough for status 1.
    QCOMPARE(run.status, 1);
    const QString report = onlyReport(out);
    QVERIFY2(!report.isEmpty(), qPrintable(TestFiles::entries(out).join(' ')));
    // The checker counts conflicts apart here but adds them to "failed" in the summary, so this
    // run has 6 files with 3 decrypted, 1 skipped and 2 failed.
    const QString complaints = check(report, { { "decrypted", 3 }, { "skipped", 1 }, { "conflict", 1 }, { "failed", 1 } });
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    // The checker looks at numbers and not at names; this map, from input file name to outcome,
    // ties the outcomes to the right files.
    QHash<QString, QString> outcomes;
    for (const QJsonValue entry : readReport(report).value("files").toArray())
        outcomes.insert(QFileInfo(entry["input"].toString()).fileName(), entry["outcome"].toString());
    QCOMPARE(outcomes.value("C.JP_"), "conflict"); // C.1.JP_ comes first
    QCOMPARE(outcomes.value("W.JP_"), "failed");
    QCOMPARE(outcomes.value("S.JP_"), "skipped");
    QVERIFY(!TestFiles::read(out + "/" + QFileInfo(report).completeBaseName() + ".txt").contains("alpha2024"));

    // All is well: exit 0, and the card is not safe to format while W is not saved.
    run = cli({ "verify", report, first });
    // Without --card, verify is about outputs, and those are intact. Both reports are given: a
    // skipped entry has a null sha256, so the digest of S stands in first and not in the report of
    // the card.
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    run = cli({ "verify", "--card", card, report, first });
    // With --card the inputs are looked at as well, and the two that gave no output of their own
    // turn the same reports into status 1.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains("/W.JP_: not saved"), qPrintable(run.out));
    QVERIFY2(run.out.contains("/C.JP_: not saved"), qPrintable(run.out));

    // One output gone, one byte of another changed, a photo taken after the run.
    QVERIFY(QFile::remove(out + "/100MEDIA/A.JPG"));
    QByteArray changed = TestFiles::read(out + "/100MEDIA/B.DNG");
    // Flips the lowest bit of one byte. B holds more than 70000 bytes, so index 60000 exists, and
    // the size stays the same, so that the content has to be compared for the change to be seen.
    changed[60000] = char(changed.at(60000) ^ 1);
    QVERIFY(TestFiles::write(out + "/100MEDIA/B.DNG", changed));
    // Written after both runs, so neither report can know of it.
    QVERIFY(writeInput(card + "/100MEDIA/N.JP_", TestEncryptor::kHeadSize + 13, 7));
    run = cli({ "verify", report });
    QCOMPARE(run.status, 1);
    // The line end belongs to the expected text: nothing may follow "missing".
    QVERIFY2(run.out.contains(out + "/100MEDIA/A.JPG: missing\n"), qPrintable(run.out));
    QVERIFY2(run.out.contains(out + "/100MEDIA/B.DNG: different content"), qPrintable(run.out));
    // C.JPG was not touched, and an output that is as reported is not to be listed among the
    // problems.
    QVERIFY2(!run.out.contains("C.JPG"), qPrintable(run.out));
    run = cli({ "verify", "--card", card, report, first });
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains(card + "/100MEDIA/N.JP_: in no report\n"), qPrintable(run.out));
    // A was reported as decrypted, but its output has been removed above, so the report alone does
    // not make it saved.
    QVERIFY2(run.out.contains(card + "/100MEDIA/A.JP_: not saved"), qPrintable(run.out));
    // The verdict is the last line, which section with index -1 takes once the final line end is
    // trimmed away.
    QVERIFY2(run.out.trimmed().section('\n', -1).startsWith("NOT safe to format"), qPrintable(run.out));

    // A report that is not one is a usage error.
    QVERIFY(TestFiles::write(elsewhere + "/broken.json", "{\"files\": 3"));
    // The JSON is cut off in the middle. Status 2 keeps this apart from status 1, which stands for
    // reports that could be read and did not hold.
    QCOMPARE(cli({ "verify", elsewhere + "/broken.json" }).status, 2);
}

// The flag decides whether --json is passed, and with it how standard output is read; the
// interruption and the report are the same in both rows.
void TestRunReport::interruptedRunStillReportsTheFilesNotStarted_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("lines") << false;
    QTest::newRow("--json") << true;
}

// Stops the program while it copies B. One job takes A, B, C and D in turn, so A is finished, B is
// cut short and C and D have not begun; the report has to say so.
void TestRunReport::interruptedRunStillReportsTheFilesNotStarted()
{
#ifndef Q_OS_LINUX
    QSKIP("needs seccomp to stop the program at an exact point");
#else
    QFETCH(bool, json);
    const QTemporaryDir dir;
    const QString card = dir.filePath("card");
    const QString out = dir.filePath("out");
    // The names sort in the order in which the report is expected to list them, which is what the
    // indexes at the end rely on.
    QVERIFY(writeInput(card + "/A.JP_", TestEncryptor::kHeadSize + 4096, 11));
    QVERIFY(writeInput(card + "/B.MO_", kLargePlain, 12));
    QVERIFY(writeInput(card + "/C.JP_", TestEncryptor::kHeadSize + 100, 13));
    QVERIFY(writeInput(card + "/D.DN_", TestEncryptor::kHeadSize + 7, 14));

    QProcess process;
    // Catches the read system calls of the child. prepare has to come before start, since the
    // filter is installed in the child as it is launched.
    SyscallGate gate({ SYS_read });
    gate.prepare(process);
    startWithoutConsole(process);
    // The process is started here and not through decrypt(), which would send the password and
    // wait for the end before the gate could be served.
    process.start(m_cli, QStringList{ "decrypt", "--jobs", "1", "-o", out, card } + (json ? QStringList{ "--json" } : QStringList()));
    QVERIFY(process.waitForStarted());
    const pid_t pid = pid_t(process.processId());
    // Both are touched by the gate's callback and signalled is read by the test body as well,
    // hence atomics.
    std::atomic<int> pieces{ 0 };
    std::atomic_bool signalled{ false };
    // Sees each caught read and lets it go on by returning true. The tests stand in this order so
    // that ++pieces runs only for a read of 1 MiB from B.MO_: the first such read makes it 1, the
    // second 2, and both pass; the third makes it 3 and falls through to the signal.
    const bool gated = gate.start([&](const SyscallGate::Call& call) {
        // The third piece of the large file's copy, read into the buffer the digest is taken from.
        if (signalled.load() || call.arguments[2] != 1024 * 1024 || !SyscallGate::pathOf(call, 0).endsWith("/B.MO_")
            || ++pieces < 3) {
            return true;
        }
        // Set before the signal is sent, so that reads after it take the first way out and no
        // second SIGINT follows.
        signalled.store(true);
        // Aimed at the very thread whose read was caught. A signal sent to the process as a whole
        // could be delivered on another thread, and the point of the stop would no longer be
        // exact.
        syscall(SYS_tgkill, pid, pid_t(call.thread), SIGINT);
        return false;
    });
    // The child is running already and waits for a password, so it is ended before the test is
    // skipped.
    if (!gated) {
        process.kill();
        process.waitForFinished();
        QSKIP("seccomp user notification is not available here");
    }
    // Sent only once the gate is being served; without a password the program cannot get as far as
    // copying B, so the third piece is not missed.
    process.write((kPassword + "\n").toUtf8());
    process.closeWriteChannel();
    const ProcessRun run = finishProcess(process);
    // If the signal was not sent the run simply finished, and the expectations below would be
    // about something else.
    QVERIFY2(signalled.load(), qPrintable(run.out + run.err));
    // 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl-C.
    QCOMPARE(run.status, 130);
    if (json) {
        QStringList outcomes;
        for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            // The summary has no outcome, so its entry is "summary" followed by the joining space,
            // as the list below expects.
            outcomes << object.value("type").toString() + " " + object.value("outcome").toString();
        }
        QCOMPARE(outcomes, (QStringList{ "file decrypted", "file failed", "file not-started", "file not-started", "summary " }));
    } else {
        QVERIFY2(run.out.endsWith("1 decrypted, 1 failed, 2 not started\n"), qPrintable(run.out));
    }
    // The interrupted run still has to leave its report in the save folder.
    const QString report = onlyReport(out);
    QVERIFY2(!report.isEmpty(), qPrintable(run.err));
    // The two counts that are not named, skipped and conflict, are covered by the checker's
    // summary comparison.
    const QString complaints = check(report, { { "decrypted", 1 }, { "failed", 1 }, { "not-started", 2 } });
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    const QJsonArray files = readReport(report).value("files").toArray();
    // The files that were not started must have entries too: 1 + 1 + 2 = 4.
    QCOMPARE(files.size(), 4);
    QCOMPARE(files.at(1)["outcome"].toString(), "failed");
    QCOMPARE(files.at(2)["outcome"].toString(), "not-started");
    QCOMPARE(files.at(3)["outcome"].toString(), "not-started");
#endif
}

// The report is worth having, the photo is what counts: a report that cannot be written costs
// the run its status 0, never an output.
void TestRunReport::reportThatCannotBeWrittenKeepsThePhotos()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a folder where no file can be made, as /proc is");
#else
    const QTemporaryDir dir;
    QVERIFY(writeInput(dir.filePath("card/A.JP_"), TestEncryptor::kHeadSize + 30, 31));
    // The kernel lets no file be created directly in /proc, not even by root, so the report fails
    // for any user that runs the test, while the save folder can be written as usual.
    const ProcessRun run = decrypt({ "--report", "/proc/vaultrix-report.json", "-o", dir.filePath("out"), dir.filePath("card") });
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.endsWith("1 decrypted, 0 failed\n"), qPrintable(run.out));
    QVERIFY2(run.err.startsWith("vaultrix-cli: the run report was not written: "), qPrintable(run.err));
    // 32 bytes is the length of a raw SHA-256 digest; the content of the photo is not compared
    // here.
    QCOMPARE(TestEncryptor::fileSha256(dir.filePath("out/A.JPG")).size(), 32);
    QVERIFY(!QFileInfo::exists("/proc/vaultrix-report.json"));
#endif
}

// Each row gives the arguments, the status and the start of each line expected, in order and
// without gaps, so a line too many fails a row just as a missing one does.
void TestRunReport::jsonAndQuietLeaveOnlyWhatTheyPromise_data()
{
    QTest::addColumn<QStringList>("arguments"); // %O the save folder, %C the card
    QTest::addColumn<int>("status");
    // Each line of standard output: what Python makes of the JSON object on it ("type" and
    // "outcome", "error" or "name"), or without --json the start of its text.
    QTest::addColumn<QStringList>("lines");
    const QStringList decrypt{ "decrypt", "--jobs", "1", "-o", "%O", "%C/A.JP_", "%C/W.JP_" };
    const QStringList inspect{ "inspect", "%C" };
    // The last entry, "{", is not a line of the program: the script in the test prints the first
    // character of the report that the summary names, which shows that the path leads to a file
    // that begins like a JSON object.
    QTest::newRow("decrypt --json") << decrypt + QStringList{ "--json" } << 1
                                    << QStringList{ "file decrypted", "file failed", "summary", "{" };
    // -q drops the file that went well and keeps the failure and the summary.
    QTest::newRow("decrypt --json -q") << decrypt + QStringList{ "--json", "-q" } << 1
                                       << QStringList{ "file failed", "summary", "{" };
    QTest::newRow("decrypt --quiet") << decrypt + QStringList{ "--quiet" } << 1
                                     << QStringList{ "%C/W.JP_: KeyError", "1 decrypted, 1 failed" };
    // The card holds A, S and W in that order; S is too short to have a trailer and is the one
    // with an error.
    QTest::newRow("inspect --json") << inspect + QStringList{ "--json" } << 1
                                    << QStringList{ "file", "file error", "file", "summary" };
    QTest::newRow("inspect -q") << inspect + QStringList{ "-q" } << 1 << QStringList{ "3 inspected, 1 cannot be read" };
    QTest::newRow("keys --json") << QStringList{ "keys", "--json", "--long" } << 0 << QStringList{ "key alpha", "summary" };
    QTest::newRow("keys -q") << QStringList{ "keys", "-q" } << 0 << QStringList{ "1 key pair" };
}

// Runs one row against a fresh card of three files: A opens with alpha, S is too short to be an
// input, and W is encrypted for another key.
void TestRunReport::jsonAndQuietLeaveOnlyWhatTheyPromise()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    const QTemporaryDir dir;
    const QString card = dir.filePath("card");
    QVERIFY(writeInput(card + "/A.JP_", TestEncryptor::kHeadSize + 20, 21));
    QVERIFY(TestFiles::write(card + "/S.JP_", "too short"));
    QVERIFY(TestEncryptor::encryptToFile(card + "/W.JP_", TestEncryptor::pseudoRandomBytes(60000, 22),
                                         TestEncryptor::forKeys({ TestKeys::key(0) }, 22)));
    // The rows cannot know the temporary folder, so its paths are put in here, in the arguments
    // and in the expected lines alike.
    arguments.replaceInStrings("%O", dir.filePath("out"));
    arguments.replaceInStrings("%C", card);
    lines.replaceInStrings("%C", card);
    QProcess process;
    startWithoutConsole(process);
    process.start(m_cli, arguments);
    // Sent in each row, whether or not the command has a use for it.
    process.write((kPassword + "\n").toUtf8());
    process.closeWriteChannel();
    const ProcessRun run = finishProcess(process);
    QCOMPARE(run.status, status);
    QString shown = run.out;
    if (arguments.contains("--json")) {
        // Every line read by Python's json on its own; the report a summary names, opened.
        QProcess python;
        // Splits at line ends and drops the last piece, which is empty when the output ends as it
        // should; a final line without its line end would be lost and the count below would not
        // match. For each object it prints the type and then the outcome, or "error" if there is
        // one, or the name.
        python.start("python3", { "-c", "import json, sys\n"
                                        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                        "    o = json.loads(line)\n"
                                        "    more = o.get('outcome') or ('error' if 'error' in o else o.get('name'))\n"
                                        "    print(' '.join(filter(None, [o['type'], more])))\n"
                                        "    if o.get('report'): print(open(o['report']).read()[:1])\n" });
        python.write(run.out.toUtf8());
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        shown = QString::fromUtf8(python.readAllStandardOutput());
    }
    const QStringList got = shown.split('\n', Qt::SkipEmptyParts);
    // The number of lines is compared first, which also keeps the indexes in the loop within got.
    QVERIFY2(got.size() == lines.size(), qPrintable(shown));
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(got.at(i).startsWith(lines.at(i)), qPrintable(shown));
}

// Two runs into one folder that started in the same second and end at once: each looks for a
// free name and finds the same one; the second to put its report there must take the next.
void TestRunReport::runsEndingTogetherBothKeepTheirReports()
{
    // Whether the two writers really meet is up to the scheduler, so the attempt is repeated.
    for (int round = 0; round < 10; ++round) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Media::RunReport reports[2] = { Media::RunReport(QStringLiteral("vaultrix-cli")),
                                        Media::RunReport(QStringLiteral("vaultrix-cli")) };
        // Started and finished one right after the other before any thread exists, so the threads
        // below have nothing left to do but write.
        for (Media::RunReport& report : reports) {
            report.start();
            report.setSaveFolder(dir.path());
            report.finish();
        }
        // A small barrier: each thread counts itself in and spins until the count is 2, so that
        // neither writes while the other is still being created.
        std::atomic<int> ready{ 0 };
        // Thread i touches index i and nothing else, and the results are read after both joins, so
        // these arrays need no lock.
        bool written[2] = {};
        QString paths[2], errors[2];
        const auto write = [&](int i) {
            ++ready;
            while (ready.load() < 2) {
            }
            written[i] = reports[i].writeInto(dir.path(), &paths[i], &errors[i]);
        };
        std::thread first(write, 0), second(write, 1);
        first.join();
        second.join();
        QVERIFY2(written[0] && written[1], qPrintable(errors[0] + QLatin1Char('|') + errors[1]));
        QVERIFY(paths[0] != paths[1]);
        // Two reports with a .json and a .txt each make 4 files; had one run taken over the
        // other's name, fewer would be left.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    }
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
