// What an interrupted, killed or limited vaultrix-cli decrypt leaves behind, met the way a user
// meets it: the real program, a real signal at an exact point of its work, a real file size limit.
#include "childprocess.h"
#include "crypto/pemkeys.h"
#include "syscallgate.h"
#include "terminalchild.h"
#include "testcli.h"
#include "testencryptor.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "consoleevents.h"
#include <windows.h>
#endif

namespace {

const QString kPassword = QStringLiteral("Alpha2024secret");
// More than three pieces of the engine's copy, so that a stop can fall between pieces.
constexpr qint64 kLargePlain = 100 * 1024 * 1024 + 12345;

using Run = ProcessRun;

// A card folder of inputs and an output folder, in a folder of their own.
struct Workspace
{
    QTemporaryDir dir;
    QString card = dir.filePath("card");
    QString out = dir.filePath("out");
    bool ready = dir.isValid() && QDir().mkpath(card) && QDir().mkpath(out);
};

#ifdef Q_OS_LINUX
// A file system whose device runs out of space underneath it: it takes every write, and only
// writing back to the device fails. No journal, which would abort and make it read-only instead.
// Needs root and a loop device.
class FailingDisk
{
public:
    explicit FailingDisk(const QString& base)
        : m_backing(base + "/backing")
        , m_mountPoint(base + "/disk")
    {
        if (geteuid() != 0) {
            m_problem = "needs root";
            return;
        }
        QDir().mkpath(m_backing);
        QDir().mkpath(m_mountPoint);
        const QString image = m_backing + "/disk.img";
        m_backingMounted = step("mount", { "-t", "tmpfs", "-o", "size=2m", "tmpfs", m_backing });
        if (!m_backingMounted || !QFile(image).open(QIODevice::WriteOnly) || !QFile::resize(image, 64 * 1024 * 1024)
            || !step("mkfs.ext4", { "-q", "-F", "-O", "^has_journal", image }) || !step("losetup", { "-f", "--show", image }, &m_loop)
            || !(m_mounted = step("mount", { m_loop, m_mountPoint }))) {
            m_problem = "cannot set up a loop device: " + m_problem;
        }
    }
    ~FailingDisk()
    {
        // Lazily: the loop device lets go of its backing file a moment after it is detached.
        if (m_mounted)
            step("umount", { "-l", m_mountPoint });
        if (!m_loop.isEmpty())
            step("losetup", { "-d", m_loop });
        if (m_backingMounted)
            step("umount", { "-l", m_backing });
    }
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    QString problem() const { return m_problem; }
    QString path() const { return m_mountPoint; }

private:
    bool step(const QString& program, const QStringList& arguments, QString* output = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        if (!done)
            m_problem += program + ": " + QString::fromLocal8Bit(process.readAllStandardError()).trimmed() + " ";
        return done;
    }

    QString m_backing;
    QString m_mountPoint;
    QString m_loop;
    QString m_problem;
    bool m_backingMounted = false;
    bool m_mounted = false;
};
#endif

} // namespace

class TestCliBatchSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void interruptLeavesOnlyCompleteOutputs_data();
    void interruptLeavesOnlyCompleteOutputs();
    void consoleBreakLeavesOnlyCompleteOutputs_data();
    void consoleBreakLeavesOnlyCompleteOutputs();
    void killLeavesNoStrayFile();
    void fileSizeLimitFailsOneFileNotTheBatch();
    void outputsKeepTheCaptureTimes();
    void progressBarMovesWithinALargeFile();
    void failedFlushIsASaveError();

private:
    QStringList decryptArguments(const QString& out) const;
    void makeCard(const QString& card, qint64 largePlain);
    // An input for the stored pair, plainSize bytes drawn from seed.
    bool writeInput(const QString& path, qint64 plainSize, quint32 seed = 1) const;
    // Runs vaultrix-cli decrypt of card into out and types the password; started, when given,
    // is called once the program runs and may call the run off (it is then killed).
    Run decrypt(QProcess& process, const QString& out, const QString& card,
                const std::function<bool()>& started = {}) const;
#ifdef Q_OS_LINUX
    // The same with calls held at a gate for decide, which is told the program's process id
    // too; nothing when no gate can be had here.
    std::optional<Run> decryptGated(const QString& out, const QString& card, const QList<int>& calls,
                                    const std::function<bool(const SyscallGate::Call&, pid_t)>& decide) const;
#endif

    QString m_cli;
    Crypto::PublicKey m_key;
    bool m_canOverwrite = false;
};

void TestCliBatchSafety::initTestCase()
{
    TestCli::setUpAlphaPair(&m_cli, &m_key, kPassword);
    if (QTest::currentTestFailed())
        return;
    // Replacing an output that was there before the run may have to be asked for.
    QProcess help;
    help.start(m_cli, { "decrypt", "--help" });
    QVERIFY(help.waitForFinished());
    m_canOverwrite = help.readAllStandardOutput().contains("--overwrite");
}

QStringList TestCliBatchSafety::decryptArguments(const QString& out) const
{
    // One job: the files are taken strictly in turn, so what is not started is known. No report:
    // its digests would take the copy out of the kernel, where these tests stop it.
    QStringList arguments{ "decrypt", "--key", "alpha", "--out", out, "--jobs", "1", "--no-report" };
    if (m_canOverwrite)
        arguments << "--overwrite";
    return arguments;
}

Run TestCliBatchSafety::decrypt(QProcess& process, const QString& out, const QString& card,
                                const std::function<bool()>& started) const
{
    startWithoutConsole(process);
    process.start(m_cli, decryptArguments(out) << card);
    if (!process.waitForStarted())
        return {};
    if (started && !started()) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    process.write((kPassword + "\n").toUtf8());
    process.closeWriteChannel();
    return finishProcess(process);
}

#ifdef Q_OS_LINUX
std::optional<Run> TestCliBatchSafety::decryptGated(const QString& out, const QString& card, const QList<int>& calls,
                                                    const std::function<bool(const SyscallGate::Call&, pid_t)>& decide) const
{
    QProcess process;
    SyscallGate gate(calls);
    gate.prepare(process);
    bool gated = false;
    const Run run = decrypt(process, out, card, [&] {
        const pid_t pid = pid_t(process.processId());
        gated = gate.start([&decide, pid](const SyscallGate::Call& call) { return decide(call, pid); });
        return gated;
    });
    if (!gated)
        return std::nullopt;
    return run;
}
#endif

bool TestCliBatchSafety::writeInput(const QString& path, qint64 plainSize, quint32 seed) const
{
    return TestEncryptor::writeLarge(path, plainSize, TestEncryptor::forKeys({ m_key.get() }, seed));
}

// A.JP_, B.MO_ (large), C.JP_ and D.DN_, taken in that order.
void TestCliBatchSafety::makeCard(const QString& card, qint64 largePlain)
{
    QVERIFY(writeInput(card + "/A.JP_", TestEncryptor::kHeadSize + 4096, 1));
    QVERIFY(writeInput(card + "/B.MO_", largePlain, 2));
    QVERIFY(writeInput(card + "/C.JP_", TestEncryptor::kHeadSize + 100, 3));
    QVERIFY(writeInput(card + "/D.DN_", TestEncryptor::kHeadSize + 7, 4));
}

void TestCliBatchSafety::interruptLeavesOnlyCompleteOutputs_data()
{
    QTest::addColumn<bool>("atFlush"); // else at a piece of the large file's copy
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("counts");

    const QStringList interrupted{ "1 decrypted", "1 failed", "2 not started" };
    QTest::newRow("SIGINT before the large file's first piece")
        << false << 1 << int(SIGINT) << QStringList{ "A.JPG", "B.MOV" } << interrupted;
    QTest::newRow("SIGINT in the middle of the large file")
        << false << 3 << int(SIGINT) << QStringList{ "A.JPG", "B.MOV" } << interrupted;
    QTest::newRow("SIGTERM in the middle of the large file")
        << false << 2 << int(SIGTERM) << QStringList{ "A.JPG", "B.MOV" } << interrupted;
#ifdef Q_OS_UNIX
    // A closed terminal or a dropped ssh session, and Ctrl-\ at a terminal.
    QTest::newRow("SIGHUP in the middle of the large file ended the run without a summary")
        << false << 2 << int(SIGHUP) << QStringList{ "A.JPG", "B.MOV" } << interrupted;
    QTest::newRow("SIGQUIT in the middle of the large file ended the run without a summary")
        << false << 2 << int(SIGQUIT) << QStringList{ "A.JPG", "B.MOV" } << interrupted;
#endif
    QTest::newRow("SIGINT during the final flush")
        << true << 0 << int(SIGINT) << QStringList{ "A.JPG", "B.MOV", "C.JPG", "D.DNG" }
        << QStringList{ "4 decrypted", "0 failed", "0 not started" };
}

void TestCliBatchSafety::interruptLeavesOnlyCompleteOutputs()
{
#ifndef Q_OS_LINUX
    QSKIP("needs seccomp to stop the program at an exact point");
#else
    QFETCH(bool, atFlush);
    QFETCH(int, piece);
    QFETCH(int, signalNumber);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, counts);

    const Workspace work;
    QVERIFY(work.ready);
    const QString& card = work.card;
    const QString& out = work.out;
    makeCard(card, kLargePlain);
    const QByteArray earlier = TestEncryptor::pseudoRandomBytes(1024 * 1024, 9);
    QVERIFY(TestFiles::write(out + "/B.MOV", earlier));
    const QStringList cardEntries = TestFiles::entries(card);

    std::atomic<int> largePieces{ 0 };
    std::atomic_bool signalled{ false };
    const auto gated = decryptGated(out, card, { SYS_copy_file_range, SYS_syncfs }, [&](const SyscallGate::Call& call, pid_t pid) {
        if (signalled.load())
            return true;
        const bool point = atFlush
            ? call.number == SYS_syncfs && QFileInfo::exists(out + "/D.DNG") // every file is in place
            : call.number == SYS_copy_file_range && SyscallGate::pathOf(call, 0).endsWith("/B.MO_")
                && ++largePieces == piece;
        if (!point)
            return true;
        signalled.store(true);
        // To the thread in the call, so that its handler has run when the call comes back.
        syscall(SYS_tgkill, pid, pid_t(call.thread), signalNumber);
        return false;
    });
    if (!gated)
        QSKIP("seccomp user notification is not available here");
    const Run& run = *gated;

    QVERIFY2(signalled.load(), qPrintable(run.out + run.err));
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.status, 130);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    for (const QString& count : counts)
        QVERIFY2(lines.last().contains(count), qPrintable(run.out));
    QVERIFY2(lines.first().startsWith(card + "/A.JP_: success"), qPrintable(run.out));
    // Nothing half-written, nothing hidden, not even in the input folder.
    QCOMPARE(TestFiles::entries(out), outputs);
    QCOMPARE(TestFiles::entries(card), cardEntries);
    if (atFlush) {
        QCOMPARE(QFileInfo(out + "/B.MOV").size(), kLargePlain);
    } else {
        QVERIFY2(lines.value(1).startsWith(card + "/B.MO_: FileSaveError: "), qPrintable(run.out));
        QCOMPARE(TestFiles::read(out + "/B.MOV"), earlier);
    }
#endif
}

void TestCliBatchSafety::consoleBreakLeavesOnlyCompleteOutputs_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("fromConsole"); // else the handler thread is started as the console starts it
#ifndef Q_OS_WIN
    QSKIP("console control events are a Windows matter");
#else
    // Sent to every process of the console (this test's too), as the keys typed in it are.
    QTest::newRow("Ctrl-C from the console in the middle of the large file") << int(CTRL_C_EVENT) << true;
    QTest::newRow("Ctrl-Break from the console in the middle of the large file") << int(CTRL_BREAK_EVENT) << true;
    QTest::newRow("Ctrl-C in the middle of the large file") << int(CTRL_C_EVENT) << false;
    QTest::newRow("Ctrl-Break in the middle of the large file") << int(CTRL_BREAK_EVENT) << false;
#endif
}

// The Windows form of the interrupt test, while the large file is written: a console control
// event from this process, which shares its console with the program, or the thread that the
// console starts in the program for one (which is what Wine 8 cannot be asked to start).
void TestCliBatchSafety::consoleBreakLeavesOnlyCompleteOutputs()
{
#ifdef Q_OS_WIN
    QFETCH(int, event);
    QFETCH(bool, fromConsole);
    const Workspace work;
    QVERIFY(work.ready);
    const QString& card = work.card;
    const QString& out = work.out;
    makeCard(card, 4 * kLargePlain);
    const QStringList cardEntries = TestFiles::entries(card);
    const QString passwordFile = work.dir.filePath("password");
    QVERIFY(TestFiles::write(passwordFile, (kPassword + "\n").toUtf8()));

    QProcess process;
    if (fromConsole) {
        // A console of this test's own, which the program inherits (not the one it was started on).
        FreeConsole();
        QVERIFY(AllocConsole());
        // On that console (its password from a file, not the console), in this test's process
        // group, which a Ctrl-C reaches (a new group ignores it).
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
            arguments->flags &= ~DWORD(CREATE_NO_WINDOW);
        });
    } else {
        // Without a console of its own, which would be the password source whatever is asked.
        startWithoutConsole(process);
    }
    process.start(m_cli, decryptArguments(out) << ("--password-file=" + passwordFile) << card);
    QVERIFY(process.waitForStarted());
    // Sent once the large file's named temporary output is there.
    QDeadlineTimer deadline(60000);
    bool writing = false;
    while (!writing && !deadline.hasExpired() && process.state() == QProcess::Running) {
        writing = QFileInfo::exists(out + "/A.JPG")
            && QDir(out).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")).size() == 1;
        if (!writing)
            QTest::qWait(5);
    }
    QVERIFY2(writing, process.readAllStandardOutput().constData());
    // This test stays: its own handler takes the event that reaches every process of the console.
    const ConsoleEvents::Ignored ignored(fromConsole);
    if (fromConsole && !GenerateConsoleCtrlEvent(DWORD(event), 0)) {
        // Wine 8's console sends Ctrl-C only: Ctrl-Break is refused (error 6, "not implemented"
        // in its server); a real Windows console delivers both.
        const DWORD error = GetLastError();
        process.kill();
        process.waitForFinished();
        QSKIP(qPrintable(QStringLiteral("this console delivers no control events (GenerateConsoleCtrlEvent: error %1)").arg(error)));
    }
    if (!fromConsole)
        QVERIFY(ConsoleEvents::deliver(DWORD(process.processId()), DWORD(event)));
    const Run run = finishProcess(process);

    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.status, 130);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    for (const char* count : { "1 decrypted", "1 failed", "2 not started" })
        QVERIFY2(lines.last().contains(count), qPrintable(run.out));
    QVERIFY2(lines.value(1).contains("B.MO_: FileSaveError: "), qPrintable(run.out));
    // Nothing half-written: the temporary output of the large file is gone.
    QCOMPARE(TestFiles::entries(out), QStringList{ "A.JPG" });
    QCOMPARE(TestFiles::entries(card), cardEntries);
#endif
}

void TestCliBatchSafety::killLeavesNoStrayFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs seccomp to stop the program at an exact point");
#else
    const Workspace work;
    QVERIFY(work.ready);
    const QString& card = work.card;
    const QString& out = work.out;
    makeCard(card, kLargePlain);
    const int probe = open(QFile::encodeName(out).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        QSKIP("this file system has no unnamed files: a killed run leaves its named temporary file");
    close(probe);
    const QByteArray earlier("an earlier, complete video");
    QVERIFY(TestFiles::write(out + "/B.MOV", earlier));

    std::atomic<int> largePieces{ 0 };
    std::atomic_bool killed{ false };
    const auto gated = decryptGated(out, card, { SYS_copy_file_range }, [&](const SyscallGate::Call& call, pid_t pid) {
        if (killed.load() || !SyscallGate::pathOf(call, 0).endsWith("/B.MO_") || ++largePieces < 2)
            return true;
        killed.store(true);
        kill(pid, SIGKILL);
        return false;
    });
    if (!gated)
        QSKIP("seccomp user notification is not available here");
    const Run& run = *gated;

    QVERIFY(killed.load());
    QVERIFY(run.crashed);
    QCOMPARE(TestFiles::entries(out), (QStringList{ "A.JPG", "B.MOV" }));
    QCOMPARE(TestFiles::read(out + "/B.MOV"), earlier);
#endif
}

void TestCliBatchSafety::fileSizeLimitFailsOneFileNotTheBatch()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    const Workspace work;
    QVERIFY(work.ready);
    const QString& card = work.card;
    const QString& out = work.out;
    QVERIFY(writeInput(card + "/BIG.MO_", 2 * 1024 * 1024, 5));
    QVERIFY(writeInput(card + "/SMALL.JP_", TestEncryptor::kHeadSize + 10, 6));

    QProcess process;
    // As after `ulimit -f 1024` in a shell: the default action of SIGXFSZ ends the process.
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{ 1024 * 1024, 1024 * 1024 };
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    const Run run = decrypt(process, out, card);

    QVERIFY2(!run.crashed, qPrintable(run.out + run.err));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.startsWith(card + "/BIG.MO_: FileSaveError: cannot write " + out + "/BIG.MOV: File too large\n"),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(card + "/SMALL.JP_: success"), qPrintable(run.out));
    QVERIFY2(run.out.contains("1 decrypted, 1 failed"), qPrintable(run.out));
    QCOMPARE(TestFiles::entries(out), QStringList{ "SMALL.JPG" });
#endif
}

void TestCliBatchSafety::outputsKeepTheCaptureTimes()
{
    const Workspace work;
    QVERIFY(work.ready);
    const QString& card = work.card;
    const QString& out = work.out;
    makeCard(card, TestEncryptor::kHeadSize + 3 * 1024 * 1024);
    const QDateTime base(QDate(2021, 6, 1), QTime(12, 34, 56, 789), Qt::UTC);
    const QStringList names{ "A.JP_", "B.MO_", "C.JP_", "D.DN_" };
    for (int i = 0; i < names.size(); ++i) {
        QFile input(card + "/" + names.at(i));
        QVERIFY(input.open(QIODevice::ReadWrite));
        QVERIFY(input.setFileTime(base.addSecs(-3600 * i), QFileDevice::FileModificationTime));
    }

    QProcess process;
    const Run run = decrypt(process, out, card);
    QCOMPARE(run.status, 0);

    const QStringList outputs{ "A.JPG", "B.MOV", "C.JPG", "D.DNG" };
    QCOMPARE(TestFiles::entries(out), outputs);
    for (int i = 0; i < outputs.size(); ++i)
        QCOMPARE(QFileInfo(out + "/" + outputs.at(i)).lastModified().toUTC(), base.addSecs(-3600 * i));
}

void TestCliBatchSafety::progressBarMovesWithinALargeFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a pseudo terminal");
#else
    const Workspace work;
    QVERIFY(work.ready);
    const QString& card = work.card;
    const QString& out = work.out;
    QVERIFY(writeInput(card + "/B.MO_", 8 * 1024 * 1024, 7));
    QVERIFY(writeInput(card + "/C.JP_", TestEncryptor::kHeadSize + 10, 8));

    const TerminalRun run
        = runInTerminal(m_cli, decryptArguments(out) << card, { { "Password for key pair 'alpha': ", kPassword.toUtf8() } });
    QVERIFY2(run.answered, run.screen.constData());
    QCOMPARE(run.status, 0);
    // Still on the video, the bar is nearly full: it has followed the video's bytes. The count
    // is of files written, which the small photo may already be by then.
    static const QRegularExpression nearlyFull(QStringLiteral("\r\\[#{19}\\.\\] [0-2]/2 B\\.MO_"));
    QVERIFY2(QString::fromUtf8(run.screen).contains(nearlyFull), run.screen.constData());
#endif
}

void TestCliBatchSafety::failedFlushIsASaveError()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a loop device");
#else
    const Workspace work;
    QVERIFY(work.ready);
    const FailingDisk disk(work.dir.path());
    if (!disk.problem().isEmpty())
        QSKIP(qPrintable(disk.problem()));
    const QString& card = work.card;
    const QString out = disk.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    for (const char* name : { "A.JP_", "B.JP_", "C.JP_" })
        QVERIFY(writeInput(card + "/" + name, 2 * 1024 * 1024));

    // Before the last file is put in place, another program flushes the disk and is told of the
    // device's failure first; the program's own flush must still learn of it.
    std::atomic<int> links{ 0 };
    std::atomic_bool written{ false };
    const auto gated = decryptGated(out, card, { SYS_linkat }, [&](const SyscallGate::Call&, pid_t) {
        if (++links == 3) {
            const int other = open(QFile::encodeName(out).constData(), O_RDONLY | O_DIRECTORY);
            written.store(other >= 0 && syncfs(other) != 0);
            close(other);
        }
        return true;
    });
    if (!gated)
        QSKIP("seccomp user notification is not available here");
    const Run& run = *gated;

    QVERIFY(written.load());
    QCOMPARE(run.status, 1);
    QVERIFY2(!run.out.contains(": success"), qPrintable(run.out));
    for (const char* name : { "A", "B", "C" }) {
        const QString line = card + "/" + name + ".JP_: FileSaveError: cannot write " + out + "/" + name
            + ".JPG: not flushed to the storage device: ";
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
    }
    QVERIFY2(run.out.contains("0 decrypted, 3 failed"), qPrintable(run.out));
#endif
}

QTEST_GUILESS_MAIN(TestCliBatchSafety)
#include "tst_clibatchsafety.moc"
