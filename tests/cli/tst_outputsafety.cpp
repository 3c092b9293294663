// What vaultrix-cli decrypt does to files that are already in the save folder, or appear there
// while it runs, met the way an operator meets it: a second card whose photos have the same
// names and sizes, two runs at once, a run killed at an exact point and run again.
#include "crypto/pemkeys.h"
#include "platform/filecopy.h"
#include "childprocess.h"
#include "memorymount.h"
#include "modelessmedium.h"
#include "syscallgate.h"
#include "testcli.h"
#include "testencryptor.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

const QString kPassword = QStringLiteral("Alpha2024secret");
// Raw photos of one camera all have one size.
constexpr qint64 kPhotoSize = TestEncryptor::kHeadSize + 5000;
// More than three pieces of the engine's copy, so that a signal can fall in the middle of it.
constexpr qint64 kLargePlain = 100 * 1024 * 1024 + 12345;
// A capture time both cards share, as cameras whose clock was never set do.
const QDateTime kCaptureTime(QDate(2024, 5, 17), QTime(9, 30, 12, 345), Qt::UTC);

using Run = ProcessRun;

bool setModificationTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

#ifdef Q_OS_LINUX
bool keepsAttributes(const QString& folder)
{
    const QString probe = folder + "/.attribute-probe";
    if (!TestFiles::write(probe, "x"))
        return false;
    const bool kept = setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return kept;
}
#endif

} // namespace

class TestOutputSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void anotherPhotoOfTheSameNameAndSizeWasSkipped_data();
    void anotherPhotoOfTheSameNameAndSizeWasSkipped();
    void outputThatAppearedAfterThePlanWasReplaced_data();
    void outputThatAppearedAfterThePlanWasReplaced();
    void movingIntoPlaceReplacedAFileThatWasThere_data();
    void movingIntoPlaceReplacedAFileThatWasThere();
    void twoCardsOfOneNameAndSizeLostPhotos();
    void skippedOutputsWereNeverFlushed_data();
    void skippedOutputsWereNeverFlushed();
    void emptyFoldersWereLeftBehind_data();
    void emptyFoldersWereLeftBehind();
    void killWhileReplacingLeftAHiddenPlainCopy();
    void abandonedTemporaryFilesStayed_data();
    void abandonedTemporaryFilesStayed();

private:
    // Encrypts plain for the stored pair into path, with the capture time given.
    bool writePhoto(const QString& path, const QByteArray& plain, quint32 seed,
                    const QDateTime& time = kCaptureTime) const;
    Run decrypt(const QStringList& options, const QString& out, const QString& card) const;
    // The same, one file at a time, with calls held at a gate for decide, which is told the
    // program's process id too. Nothing when no gate can be had here.
    std::optional<Run> decryptGated(const QStringList& options, const QString& out, const QString& card,
                                    const QList<int>& calls,
                                    const std::function<bool(const SyscallGate::Call&, pid_t)>& decide) const;

    QString m_cli;
    Crypto::PublicKey m_key;
};

void TestOutputSafety::initTestCase()
{
    TestCli::setUpAlphaPair(&m_cli, &m_key, kPassword);
}

bool TestOutputSafety::writePhoto(const QString& path, const QByteArray& plain, quint32 seed, const QDateTime& time) const
{
    return QDir().mkpath(QFileInfo(path).path())
        && TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys({ m_key.get() }, seed))
        && setModificationTime(path, time);
}

Run TestOutputSafety::decrypt(const QStringList& options, const QString& out, const QString& card) const
{
    const ChildResult child = runChild(m_cli, QStringList{ "decrypt", "--key", "alpha", "--out", out, "--no-report" } << options << card,
                                       (kPassword + "\n").toUtf8());
    Run run;
    run.crashed = child.status < 0;
    run.status = child.status;
    run.out = QString::fromLocal8Bit(child.out);
    run.err = QString::fromLocal8Bit(child.err);
    return run;
}

std::optional<Run> TestOutputSafety::decryptGated(const QStringList& options, const QString& out, const QString& card,
                                                  const QList<int>& calls,
                                                  const std::function<bool(const SyscallGate::Call&, pid_t)>& decide) const
{
#ifndef Q_OS_LINUX
    return std::nullopt;
#else
    QProcess process;
    SyscallGate gate(calls);
    gate.prepare(process);
    process.start(m_cli, QStringList{ "decrypt", "--key", "alpha", "--out", out, "--jobs", "1", "--no-report" } << options << card);
    if (!process.waitForStarted())
        return std::nullopt;
    const pid_t pid = pid_t(process.processId());
    if (!gate.start([&decide, pid](const SyscallGate::Call& call) { return decide(call, pid); })) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    process.write((kPassword + "\n").toUtf8());
    process.closeWriteChannel();
    return finishProcess(process);
#endif
}

// An output already in the save folder is this file's only when an earlier run wrote it from
// this very file; anything else is kept and the file fails, naming it.
void TestOutputSafety::anotherPhotoOfTheSameNameAndSizeWasSkipped_data()
{
    QTest::addColumn<QString>("existing");   // how the file at the output path came to be
    QTest::addColumn<QString>("fileSystem"); // of the save folder: "" the temporary folder's
    QTest::addColumn<QString>("outcome");    // after "<input>: ", %O the output
    QTest::addColumn<int>("status");

    QTest::newRow("this file's output from an earlier run") << "this run" << "" << "skipped: %O exists already" << 0;
    QTest::newRow("another card's photo of the same name, size and time")
        << "other card" << "" << "FileSaveError: not written: %O exists already and was written from another file" << 1;
    QTest::newRow("another card's photo taken at another time")
        << "other card later" << "" << "FileSaveError: not written: %O exists already with another modification time" << 1;
    QTest::newRow("a copy of this file's output that lost its mark")
        << "copy" << "" << "FileSaveError: not written: %O exists already and bears no mark of this file" << 1;
    QTest::newRow("no attributes: this file's output, time kept to 2 s as FAT does")
        << "copy, FAT time" << "ramfs" << "skipped: %O exists already" << 0;
    QTest::newRow("no attributes: another photo of the same size 3 s apart")
        << "copy, 3 s apart" << "ramfs" << "FileSaveError: not written: %O exists already with another modification time"
        << 1;
    QTest::newRow("exFAT: this file's output from an earlier run") << "this run" << "exfat" << "skipped: %O exists already" << 0;
    QTest::newRow("exFAT: another card's photo taken at another time")
        << "other card later" << "exfat" << "FileSaveError: not written: %O exists already with another modification time"
        << 1;
}

void TestOutputSafety::anotherPhotoOfTheSameNameAndSizeWasSkipped()
{
    QFETCH(QString, existing);
    QFETCH(QString, fileSystem);
    QFETCH(QString, outcome);
    QFETCH(int, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out");
    std::unique_ptr<MemoryMount> mount;
    std::unique_ptr<ModelessMedium> medium;
#ifdef Q_OS_LINUX
    if (fileSystem == "ramfs") {
        mount = std::make_unique<MemoryMount>("ramfs", out, "size=64m");
        if (!mount->why().isEmpty())
            QSKIP(qPrintable(mount->why()));
        QVERIFY(!keepsAttributes(out));
    } else if (fileSystem == "exfat") {
        medium = std::make_unique<ModelessMedium>(out);
        if (!medium->mounted())
            QSKIP(qPrintable(medium->why()));
        QVERIFY(!keepsAttributes(out));
    } else if (!keepsAttributes(dir.path())) {
        QSKIP("the temporary folder keeps no extended attributes");
    }
#else
    if (!fileSystem.isEmpty())
        QSKIP("needs a file system without extended attributes");
#endif
    const QString input = dir.filePath("card1/DCIM/100MEDIA/DJI_0001.DN_");
    const QString other = dir.filePath("card2/DCIM/100MEDIA/DJI_0001.DN_");
    const QString output = out + "/100MEDIA/DJI_0001.DNG";
    const QByteArray photo = TestEncryptor::pseudoRandomBytes(kPhotoSize, 1);
    const QByteArray otherPhoto = TestEncryptor::pseudoRandomBytes(kPhotoSize, 2);
    QVERIFY(writePhoto(input, photo, 1));
    QVERIFY(writePhoto(other, otherPhoto, 2, existing == "other card later" ? kCaptureTime.addDays(3) : kCaptureTime));

    QByteArray expected = photo;
    if (existing == "this run") {
        QCOMPARE(decrypt({}, out, dir.filePath("card1/DCIM")).status, 0);
    } else if (existing.startsWith("other card")) {
        QCOMPARE(decrypt({}, out, dir.filePath("card2/DCIM")).status, 0);
        expected = otherPhoto;
    } else {
        // Written by hand, as cp without its attributes would, with the time the file system keeps.
        QVERIFY(QDir().mkpath(QFileInfo(output).path()));
        QDateTime time = kCaptureTime;
        if (existing == "copy, FAT time")
            time = QDateTime::fromSecsSinceEpoch(kCaptureTime.toSecsSinceEpoch() & ~qint64(1), Qt::UTC);
        if (existing == "copy, 3 s apart") {
            time = kCaptureTime.addSecs(3);
            expected = otherPhoto;
        }
        QVERIFY(TestFiles::write(output, expected));
        QVERIFY(setModificationTime(output, time));
    }

    const Run run = decrypt({}, out, dir.filePath("card1/DCIM"));
    const QString summary = status == 0 ? "0 decrypted, 0 failed, 1 skipped" : "0 decrypted, 1 failed";
    QCOMPARE(run.out, input + ": " + QString(outcome).replace("%O", output) + "\n" + summary + "\n");
    QCOMPARE(run.status, status);
    QCOMPARE(TestFiles::read(output), expected); // kept as it was
}

// The plan is made before the password is asked for; a file that takes the output name after
// that, another run's say, is never replaced.
void TestOutputSafety::outputThatAppearedAfterThePlanWasReplaced_data()
{
    QTest::addColumn<bool>("sameFile"); // what appears is this very file's output
    QTest::addColumn<bool>("exfat");    // the save folder is on exFAT: a named temporary file
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("status");

    QTest::newRow("another card's photo of the same name and size")
        << false << false << "FileSaveError: not written: %O exists already and was written from another file" << 1;
    QTest::newRow("this file's output, from a run beside this one") << true << false << "skipped: %O exists already" << 0;
    QTest::newRow("exFAT: another card's photo of the same name and size")
        << false << true << "FileSaveError: not written: %O exists already with another modification time" << 1;
}

void TestOutputSafety::outputThatAppearedAfterThePlanWasReplaced()
{
#ifndef Q_OS_LINUX
    QSKIP("needs seccomp to stop the program at an exact point");
#else
    QFETCH(bool, sameFile);
    QFETCH(bool, exfat);
    QFETCH(QString, outcome);
    QFETCH(int, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out");
    std::unique_ptr<ModelessMedium> medium;
    if (exfat) {
        medium = std::make_unique<ModelessMedium>(out);
        if (!medium->mounted())
            QSKIP(qPrintable(medium->why()));
    } else if (!keepsAttributes(dir.path())) {
        QSKIP("the temporary folder keeps no extended attributes");
    }
    const QString card = dir.filePath("card1");
    const QString input = card + "/DJI_0001.DN_";
    const QByteArray photo = TestEncryptor::pseudoRandomBytes(kPhotoSize, 1);
    const QByteArray otherPhoto = TestEncryptor::pseudoRandomBytes(kPhotoSize, 2);
    QVERIFY(writePhoto(input, photo, 1));
    QVERIFY(writePhoto(dir.filePath("card2/DJI_0001.DN_"), otherPhoto, 2, kCaptureTime.addDays(exfat ? 3 : 0)));
    // What the other run writes, put in place as the link that other run makes (exFAT has no
    // links: the other run's rename, as a copy).
    const QString side = dir.filePath("side");
    QCOMPARE(decrypt({}, side, sameFile ? card : dir.filePath("card2")).status, 0);
    QVERIFY(QDir().mkpath(out));
    const QString output = out + "/DJI_0001.DNG";

    std::atomic_bool planted{ false };
    const QList<int> commits{ SYS_linkat, SYS_rename, SYS_renameat, SYS_renameat2 };
    const auto gated = decryptGated({}, out, card, commits, [&](const SyscallGate::Call&, pid_t) {
        if (planted.exchange(true))
            return true;
        if (exfat) {
            QFile::copy(side + "/DJI_0001.DNG", output);
            setModificationTime(output, kCaptureTime.addDays(3));
        } else {
            ::link(QFile::encodeName(side + "/DJI_0001.DNG").constData(), QFile::encodeName(output).constData());
        }
        return true;
    });
    if (!gated)
        QSKIP("seccomp user notification is not available here");
    const Run& run = *gated;

    QVERIFY(planted.load());
    const QString summary = status == 0 ? "0 decrypted, 0 failed, 1 skipped" : "0 decrypted, 1 failed";
    QCOMPARE(run.out, input + ": " + QString(outcome).replace("%O", output) + "\n" + summary + "\n");
    QCOMPARE(run.status, status);
    QCOMPARE(TestFiles::read(output), sameFile ? photo : otherPhoto);
    QCOMPARE(TestFiles::entries(out), QStringList{ "DJI_0001.DNG" });
#endif
}

// Where no unnamed file can be had, the named temporary file is renamed into place: under the
// rule that keeps existing files, with a call that never replaces.
void TestOutputSafety::movingIntoPlaceReplacedAFileThatWasThere_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("targetThere");
    QTest::addColumn<int>("placed");
    QTest::addColumn<QByteArray>("target"); // afterwards

    QTest::newRow("kept") << true << true << int(Platform::Placed::TargetExists) << QByteArray("there before");
    QTest::newRow("kept, nothing there") << true << false << int(Platform::Placed::Done) << QByteArray("new photo");
    QTest::newRow("replaced") << false << true << int(Platform::Placed::Done) << QByteArray("new photo");
}

void TestOutputSafety::movingIntoPlaceReplacedAFileThatWasThere()
{
    QFETCH(bool, keep);
    QFETCH(bool, targetThere);
    QFETCH(int, placed);
    QFETCH(QByteArray, target);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(".vaultrix-0123456789abcdef.part");
    const QString to = dir.filePath("IMG_0001.JPG");
    QVERIFY(TestFiles::write(from, "new photo"));
    if (targetThere)
        QVERIFY(TestFiles::write(to, "there before"));
    QString error;
    QCOMPARE(int(Platform::moveIntoPlace(from, to, keep ? Platform::Existing::Keep : Platform::Existing::Replace, &error)),
             placed);
    QCOMPARE(TestFiles::read(to), target);
    // A file kept leaves the temporary one to its owner, which removes it.
    QCOMPARE(QFileInfo::exists(from), placed == int(Platform::Placed::TargetExists));
}

// Card 1 decrypted, card 2 (same names and sizes, other photos) into the same folder, then both
// at once into a third: every photo is saved byte for byte or named in a failure line, and a run
// that did not save all of its photos says so in its exit status.
void TestOutputSafety::twoCardsOfOneNameAndSizeLostPhotos()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
#ifdef Q_OS_LINUX
    if (!keepsAttributes(dir.path()))
        QSKIP("the temporary folder keeps no extended attributes: size and time alone cannot tell these apart");
#endif
    const QStringList names{ "DJI_0001.DN_", "DJI_0002.DN_", "DJI_0003.DN_", "DJI_0004.DN_",
                             "DJI_0005.DN_", "DJI_0006.DN_", "DJI_0007.DN_", "DJI_0008.DN_" };
    const QStringList cards{ dir.filePath("card1/DCIM"), dir.filePath("card2/DCIM") };
    QList<QList<QByteArray>> photos(2);
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < names.size(); ++n) {
            const quint32 seed = quint32(100 * (c + 1) + n);
            photos[c].append(TestEncryptor::pseudoRandomBytes(kPhotoSize, seed));
            QVERIFY(writePhoto(cards.at(c) + "/100MEDIA/" + names.at(n), photos[c].last(), seed));
        }
    }
    const auto outputOf = [&](const QString& out, int n) {
        return out + "/100MEDIA/" + QString(names.at(n)).replace(".DN_", ".DNG");
    };
    const auto failureLine = [&](const Run& run, int c, int n) {
        return run.out.contains(cards.at(c) + "/100MEDIA/" + names.at(n) + ": FileSaveError: ");
    };
    // Every photo of card c saved in out or named as failed by run; the status says whether all were saved.
    const auto accountedFor = [&](const Run& run, int c, const QString& out) {
        bool allSaved = true;
        for (int n = 0; n < names.size(); ++n) {
            const bool saved = TestFiles::read(outputOf(out, n)) == photos[c][n];
            if (!saved && !failureLine(run, c, n))
                return QStringLiteral("photo %1 of card %2 is neither saved nor named: ").arg(n).arg(c + 1) + run.out;
            allSaved = allSaved && saved;
        }
        if (run.status != (allSaved ? 0 : 1))
            return QStringLiteral("exit status %1 for card %2: ").arg(run.status).arg(c + 1) + run.out;
        return QString();
    };

    const QString save = dir.filePath("save");
    const Run first = decrypt({}, save, cards.at(0));
    QCOMPARE(first.status, 0);
    QCOMPARE(accountedFor(first, 0, save), QString());
    const Run second = decrypt({}, save, cards.at(1));
    QCOMPARE(second.status, 1);
    QVERIFY2(second.out.endsWith("0 decrypted, 8 failed\n"), qPrintable(second.out));
    QCOMPARE(accountedFor(second, 1, save), QString());
    QCOMPARE(accountedFor(first, 0, save), QString()); // card 1's photos are still there

    // Both at once, two files at a time each.
    const QString third = dir.filePath("third");
    QList<std::shared_ptr<QProcess>> processes;
    for (const QString& card : cards) {
        processes.append(std::make_shared<QProcess>());
        processes.last()->start(m_cli, { "decrypt", "--key", "alpha", "--out", third, "--jobs", "2", "--no-report", card });
    }
    for (const auto& process : processes) {
        QVERIFY(process->waitForStarted());
        process->write((kPassword + "\n").toUtf8());
        process->closeWriteChannel();
    }
    QList<Run> runs;
    for (const auto& process : processes)
        runs.append(finishProcess(*process));
    for (int c = 0; c < 2; ++c) {
        QVERIFY2(!runs.at(c).crashed, qPrintable(runs.at(c).err));
        QCOMPARE(accountedFor(runs.at(c), c, third), QString());
    }
    // One photo per name, each byte for byte one of the two.
    QCOMPARE(TestFiles::entries(third + "/100MEDIA").size(), names.size());
    for (int n = 0; n < names.size(); ++n) {
        const QByteArray saved = TestFiles::read(outputOf(third, n));
        QVERIFY(saved == photos[0][n] || saved == photos[1][n]);
        QVERIFY(failureLine(runs.at(0), 0, n) != failureLine(runs.at(1), 1, n));
    }
}

// A run killed after it put an output in place and before it flushed it, run again: the output
// is skipped, and the summary the operator trusts comes only after it was flushed.
void TestOutputSafety::skippedOutputsWereNeverFlushed_data()
{
    QTest::addColumn<bool>("ownFileSystem"); // the skipped output's folder is a file system of its own
    QTest::newRow("every output skipped") << false;
    QTest::newRow("the skipped output on another file system than the written one") << true;
}

void TestOutputSafety::skippedOutputsWereNeverFlushed()
{
#ifndef Q_OS_LINUX
    QSKIP("needs seccomp to stop the program at an exact point");
#else
    QFETCH(bool, ownFileSystem);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.filePath("DCIM");
    const QString out = dir.filePath("out");
    const QString skippedFolder = out + "/101MEDIA";
    std::unique_ptr<MemoryMount> mount;
    if (ownFileSystem) {
        mount = std::make_unique<MemoryMount>("tmpfs", skippedFolder, "size=64m");
        if (!mount->why().isEmpty())
            QSKIP(qPrintable(mount->why()));
    }
    QVERIFY(writePhoto(card + "/101MEDIA/B.JP_", TestEncryptor::pseudoRandomBytes(kPhotoSize, 2), 2));

    // Killed as it flushes: the output is in place, perhaps not on the device.
    std::atomic_bool killed{ false };
    const auto first = decryptGated({}, out, card, { SYS_syncfs }, [&](const SyscallGate::Call&, pid_t pid) {
        killed.store(true);
        kill(pid, SIGKILL);
        return false;
    });
    if (!first)
        QSKIP("seccomp user notification is not available here");
    QVERIFY(killed.load());
    QVERIFY(first->crashed);
    QVERIFY(QFileInfo::exists(skippedFolder + "/B.JPG"));

    if (ownFileSystem)
        QVERIFY(writePhoto(card + "/100MEDIA/A.JP_", TestEncryptor::pseudoRandomBytes(kPhotoSize, 1), 1));
    QStringList flushed;
    const auto second = decryptGated({}, out, card, { SYS_syncfs }, [&](const SyscallGate::Call& call, pid_t) {
        flushed.append(SyscallGate::pathOf(call, 0));
        return true;
    });
    QVERIFY(second);
    QCOMPARE(second->status, 0);
    QVERIFY2(second->out.contains(card + "/101MEDIA/B.JP_: skipped: "), qPrintable(second->out));
    // The folder flushed is on the skipped output's file system.
    const QStringList onItsFileSystem = ownFileSystem ? flushed.filter(skippedFolder) : flushed;
    QVERIFY2(!onItsFileSystem.isEmpty(), qPrintable(flushed.join(' ') + "\n" + second->out));
#endif
}

// Mirrored folders appear with their first file, and a run leaves none of its own empty.
void TestOutputSafety::emptyFoldersWereLeftBehind_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("outputs"); // below the output folder; none: it is not there

    QTest::newRow("the only file of a folder fails") << "fails" << 1 << QStringList{ "100MEDIA", "100MEDIA/A.JPG" };
    QTest::newRow("every file fails") << "all fail" << 1 << QStringList{};
    QTest::newRow("SIGINT in the middle of a folder's first file")
        << "SIGINT" << 130 << QStringList{ "100MEDIA", "100MEDIA/A.JPG" };
    QTest::newRow("SIGKILL in the middle of a folder's first file")
        << "SIGKILL" << -1 << QStringList{ "100MEDIA", "100MEDIA/A.JPG" };
}

void TestOutputSafety::emptyFoldersWereLeftBehind()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QStringList, outputs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.filePath("DCIM");
    const QString out = dir.filePath("out");
    EVP_PKEY* const nobody = nullptr; // a slot for no key at all: KeyError
    if (how != "all fail")
        QVERIFY(writePhoto(card + "/100MEDIA/A.JP_", TestEncryptor::pseudoRandomBytes(kPhotoSize, 1), 1));
    QVERIFY(QDir().mkpath(card + "/101MEDIA"));
    if (how.startsWith("SIG")) {
        QVERIFY(TestEncryptor::writeLarge(card + "/101MEDIA/B.MO_", kLargePlain, TestEncryptor::forKeys({ m_key.get() }, 2)));
    } else {
        QVERIFY(TestEncryptor::encryptToFile(card + "/101MEDIA/B.JP_", TestEncryptor::pseudoRandomBytes(kPhotoSize, 2),
                                             TestEncryptor::forKeys({ nobody }, 2)));
    }

    Run run;
    if (how.startsWith("SIG")) {
#ifndef Q_OS_LINUX
        QSKIP("needs seccomp to stop the program at an exact point");
#else
        const int signalNumber = how == "SIGINT" ? SIGINT : SIGKILL;
        std::atomic<int> pieces{ 0 };
        std::atomic_bool signalled{ false };
        const auto gated = decryptGated({}, out, card, { SYS_copy_file_range }, [&](const SyscallGate::Call& call, pid_t pid) {
            if (signalled.load() || !SyscallGate::pathOf(call, 0).endsWith("/B.MO_") || ++pieces < 2)
                return true;
            signalled.store(true);
            syscall(SYS_tgkill, pid, pid_t(call.thread), signalNumber);
            return false;
        });
        if (!gated)
            QSKIP("seccomp user notification is not available here");
        QVERIFY(signalled.load());
        run = *gated;
        QCOMPARE(run.crashed, signalNumber == SIGKILL);
        if (!run.crashed)
            QCOMPARE(run.status, status);
#endif
    } else {
        run = decrypt({}, out, card);
        QCOMPARE(run.status, status);
    }

    QStringList found;
    if (QFileInfo::exists(out)) {
        for (const QString& folder : TestFiles::entries(out)) {
            found << folder;
            for (const QString& file : TestFiles::entries(out + "/" + folder))
                found << folder + "/" + file;
        }
        QVERIFY2(!outputs.isEmpty(), qPrintable(out + " was left: " + found.join(' ')));
    }
    QCOMPARE(found, outputs);
}

// Replacing an output names the new file beside it until it is renamed over the old one: the
// data is on the device before that name appears, and a later run removes what a kill left.
void TestOutputSafety::killWhileReplacingLeftAHiddenPlainCopy()
{
#ifndef Q_OS_LINUX
    QSKIP("needs seccomp to stop the program at an exact point");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.filePath("card");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(card) && QDir().mkpath(out));
    const int probe = open(QFile::encodeName(out).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        QSKIP("this file system has no unnamed files");
    close(probe);
    QVERIFY(writePhoto(card + "/B.JP_", TestEncryptor::pseudoRandomBytes(kPhotoSize, 3), 3));
    QVERIFY(TestFiles::write(out + "/B.JPG", "an earlier photo"));

    // The calls in order, and a kill when the spare name is to be renamed over the old file.
    QStringList calls;
    std::atomic_bool killed{ false };
    const auto gated = decryptGated({ "--overwrite" }, out, card, { SYS_fdatasync, SYS_fsync, SYS_linkat, SYS_rename, SYS_renameat, SYS_renameat2 },
                                    [&](const SyscallGate::Call& call, pid_t pid) {
                                        const bool renaming = call.number != SYS_fdatasync && call.number != SYS_fsync
                                            && call.number != SYS_linkat;
                                        calls.append(renaming ? "rename" : call.number == SYS_linkat ? "link" : "flush");
                                        if (!renaming || killed.load())
                                            return true;
                                        killed.store(true);
                                        kill(pid, SIGKILL);
                                        return false;
                                    });
    if (!gated)
        QSKIP("seccomp user notification is not available here");
    QVERIFY(killed.load());
    // The target name is taken, then the data is flushed, and only then is the spare name made.
    const qsizetype spareLink = calls.lastIndexOf("link");
    QVERIFY2(spareLink > 0 && calls.mid(0, spareLink).contains("flush"), qPrintable(calls.join(' ')));
    QCOMPARE(TestFiles::entries(out).filter(QRegularExpression("^\\.vaultrix-[0-9a-f]{16}\\.part$")).size(), 1);

    const Run again = decrypt({ "--overwrite" }, out, card);
    QCOMPARE(again.status, 0);
    QCOMPARE(TestFiles::entries(out), QStringList{ "B.JPG" });
#endif
}

// At its start a run removes the temporary files a killed run left in its output folders: only
// names of its own pattern, only regular files of the user's, never one still being written.
void TestOutputSafety::abandonedTemporaryFilesStayed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");

    const QString ours = ".vaultrix-0123456789abcdef.part";
    QTest::newRow("left by a killed run") << "file" << ours << true;
    QTest::newRow("left by a killed run on exFAT") << "file on exFAT" << ours << true;
    QTest::newRow("in a mirrored folder") << "file in 100MEDIA" << ours << true;
    QTest::newRow("another program's name") << "file" << ".vaultrix-notours.part" << false;
    QTest::newRow("a user's file of a similar name") << "file" << "vaultrix-0123456789abcdef.part" << false;
    QTest::newRow("a name one digit longer") << "file" << ".vaultrix-0123456789abcdef0.part" << false;
    QTest::newRow("another user's") << "file of nobody" << ours << false;
    QTest::newRow("a symbolic link") << "link" << ours << false;
    QTest::newRow("a folder") << "folder" << ours << false;
    QTest::newRow("still being written by another run") << "locked file" << ours << false;
}

void TestOutputSafety::abandonedTemporaryFilesStayed()
{
#ifndef Q_OS_UNIX
    QSKIP("needs owners and locks");
#else
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString card = dir.filePath("DCIM");
    const QString out = dir.filePath("out");
    QVERIFY(writePhoto(card + "/100MEDIA/A.JP_", TestEncryptor::pseudoRandomBytes(kPhotoSize, 1), 1));
    std::unique_ptr<ModelessMedium> medium;
    if (kind.endsWith("on exFAT")) {
        medium = std::make_unique<ModelessMedium>(out);
        if (!medium->mounted())
            QSKIP(qPrintable(medium->why()));
    }
    const QString folder = kind.endsWith("in 100MEDIA") ? out + "/100MEDIA" : out;
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/" + name;
    const QString target = dir.filePath("elsewhere");
    QVERIFY(TestFiles::write(target, "a file the link points to"));
    int held = -1;
    if (kind == "link") {
        QVERIFY(QFile::link(target, path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else {
        QVERIFY(TestFiles::write(path, "half a photo"));
        if (kind == "file of nobody") {
            if (geteuid() != 0)
                QSKIP("needs root to give a file to another user");
            QCOMPARE(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        if (kind == "locked file") {
            held = open(QFile::encodeName(path).constData(), O_RDONLY);
            QVERIFY(held >= 0 && flock(held, LOCK_EX) == 0);
        }
    }

    const Run run = decrypt({}, out, card);
    if (held >= 0)
        close(held);
    QCOMPARE(run.status, 0);
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(TestFiles::read(target), QByteArray("a file the link points to"));
#endif
}

QTEST_GUILESS_MAIN(TestOutputSafety)
#include "tst_outputsafety.moc"
