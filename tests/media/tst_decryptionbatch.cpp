#include "media/decryptionbatch.h"
#include "testencryptor.h"
#include "testkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

using Chains = QList<QList<int>>;
using Paths = QList<std::optional<QString>>;

class TestDecryptionBatch : public QObject
{
    Q_OBJECT

private slots:
    void chains_data();
    void chains();
    void outcomesComeInListOrderWhateverTheJobs_data();
    void outcomesComeInListOrderWhateverTheJobs();
    void stoppedBatchReportsFilesNotStarted_data();
    void stoppedBatchReportsFilesNotStarted();
    void laterInputSilentlyReplacedAnEarlierOutput();
    void eachJobTakesItsOwnKey();
    void successIsReportedOnlyOnceFlushed_data();
    void successIsReportedOnlyOnceFlushed();
    void bytesOfAFileComeBetweenItsNextAndFinished();
    void cancelLetsTheFileUnderWayFinish();
    void skippedOutputWasNeverFlushed_data();
    void skippedOutputWasNeverFlushed();
    void failedFlushLeftAnEmptyFolder();
    void writtenFilesWereKnownOnlyOnceFlushed();
    void settleGivesEachFileToWriteItsKeyAndSlot_data();
    void settleGivesEachFileToWriteItsKeyAndSlot();
    void fileReplacedAfterItsSlotsWereReadIsDecryptedWithItsOwn();
};

namespace {

using Job = Media::DecryptionBatch::Job;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Runs the jobs and gives each outcome as "CODE reason", "skipped reason" for a skipped one.
QStringList outcomes(const Media::DecryptionBatch& batch, const QList<Job>& jobs)
{
    QStringList lines;
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.finished = [&](int, const Media::FileResult& result, bool) {
        lines << (result.skipped ? QStringLiteral("skipped") : Media::resultCodeName(result.code)) + " "
                + result.reason;
    };
    batch.run(jobs, callbacks);
    return lines;
}

} // namespace

void TestDecryptionBatch::chains_data()
{
    QTest::addColumn<Paths>("outputs");
    QTest::addColumn<Chains>("expected");

    QTest::newRow("empty") << Paths{} << Chains{};
    QTest::newRow("all distinct") << Paths{ QString("a"), QString("b"), QString("c") } << Chains{ { 0 }, { 1 }, { 2 } };
    QTest::newRow("shared names stay in order")
        << Paths{ QString("a"), QString("b"), QString("a"), QString("c"), QString("b"), QString("a") }
        << Chains{ { 0, 2, 5 }, { 1, 4 }, { 3 } };
    QTest::newRow("unsupported inputs are left out")
        << Paths{ std::nullopt, QString("a"), std::nullopt, QString("a") } << Chains{ { 1, 3 } };
#ifdef Q_OS_WIN
    // One file there: the later one waits for the earlier and replaces it.
    QTest::newRow("names differ by case") << Paths{ QString("A.JPG"), QString("a.JPG") } << Chains{ { 0, 1 } };
#else
    QTest::newRow("names differ by case") << Paths{ QString("A.JPG"), QString("a.JPG") } << Chains{ { 0 }, { 1 } };
#endif
}

void TestDecryptionBatch::chains()
{
    QFETCH(Paths, outputs);
    QFETCH(Chains, expected);
    QCOMPARE(Media::DecryptionBatch::chains(outputs), expected);
}

void TestDecryptionBatch::outcomesComeInListOrderWhateverTheJobs_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one") << 1;
    QTest::newRow("four") << 4;
    QTest::newRow("more than files") << 64;
}

void TestDecryptionBatch::outcomesComeInListOrderWhateverTheJobs()
{
    QFETCH(int, jobs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    EVP_PKEY* key = TestKeys::key(0);
    // Every other input is named SAME.JP_, each in a folder of its own: the last one must stay.
    QStringList inputs;
    QByteArray lastShared;
    for (int i = 0; i < 12; ++i) {
        const bool shared = i % 2 == 0;
        const QString folder = dir.path() + QString("/in%1").arg(i);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + (shared ? QString("/SAME.JP_") : QString("/IMG_%1.JP_").arg(i));
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 64 * i, quint32(i + 1));
        QVERIFY(TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys({ i == 7 ? TestKeys::key(1) : key })));
        inputs << path;
        if (shared)
            lastShared = plain;
    }
    inputs.insert(3, dir.path() + "/notes.txt");

    QList<int> announced;
    QList<int> reported;
    QList<Media::ResultCode> codes;
    Media::DecryptionBatch batch(key, "zero", out);
    batch.setJobs(jobs);
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.next = [&](int i, bool) { announced << i; };
    callbacks.finished = [&](int i, const Media::FileResult& result, bool) {
        reported << i;
        codes << result.code;
    };
    batch.run(inputs, callbacks);

    QList<int> order;
    for (int i = 0; i < inputs.size(); ++i)
        order << i;
    QCOMPARE(announced, order);
    QCOMPARE(reported, order);
    for (int i = 0; i < inputs.size(); ++i) {
        const bool otherKey = inputs.at(i).endsWith("IMG_7.JP_");
        const bool unsupported = inputs.at(i).endsWith(".txt");
        const auto expected = unsupported ? Media::ResultCode::fileFormatError
            : otherKey                    ? Media::ResultCode::KeyError
                                          : Media::ResultCode::success;
        QCOMPARE(codes.at(i), expected);
    }
    QFile shared(out + "/SAME.JPG");
    QVERIFY(shared.open(QIODevice::ReadOnly));
    QCOMPARE(shared.readAll(), lastShared);
}

void TestDecryptionBatch::stoppedBatchReportsFilesNotStarted_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void TestDecryptionBatch::stoppedBatchReportsFilesNotStarted()
{
    QFETCH(int, jobs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList inputs;
    for (int i = 0; i < 24; ++i) {
        inputs << dir.filePath(QString("IMG_%1.JP_").arg(i));
        QVERIFY(TestEncryptor::encryptToFile(inputs.last(), TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + i, quint32(i + 1)),
                                             TestEncryptor::forKeys({ TestKeys::key(0) })));
    }
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));

    auto stop = std::make_shared<std::atomic_bool>(false);
    Media::DecryptionBatch batch(TestKeys::key(0), QString(), out);
    batch.setJobs(jobs);
    batch.setStopFlag(stop);
    // The first file stops the batch while it is being written, as an interrupt would.
    batch.setProcedure([&](const QString& input, const QString& output, const Media::DecryptionKey& key) {
        if (input == inputs.first())
            stop->store(true);
        return Media::decryptFile(input, output, key);
    });
    QList<int> reported;
    QList<bool> started;
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.finished = [&](int i, const Media::FileResult& result, bool wasStarted) {
        reported << i;
        started << wasStarted;
        if (wasStarted)
            QCOMPARE(result.code, Media::ResultCode::success);
        else
            QVERIFY(!QFileInfo::exists(result.outputPath));
    };
    batch.run(inputs, callbacks);

    QCOMPARE(reported.size(), inputs.size());
    for (int i = 0; i < reported.size(); ++i)
        QCOMPARE(reported.at(i), i);
    QVERIFY(started.first());
    const qsizetype notStarted = started.count(false);
    QVERIFY(notStarted > 0);
    if (jobs == 1) // one after another: nothing after the file that stopped the batch
        QCOMPARE(notStarted, qsizetype(inputs.size() - 1));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), inputs.size() - notStarted);
}

void TestDecryptionBatch::laterInputSilentlyReplacedAnEarlierOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    EVP_PKEY* key = TestKeys::key(0);
    QList<QByteArray> plains;
    QStringList inputs;
    for (int i = 0; i < 5; ++i) {
        plains << TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 100 * i, quint32(i + 1));
        inputs << dir.path() + QString("/in%1.JP_").arg(i);
        QVERIFY(TestEncryptor::encryptToFile(inputs.last(), plains.last(), TestEncryptor::forKeys({ key })));
    }
    // A finished output of input 2 left by an earlier run, and an output of input 3's name that
    // is another photo.
    QCOMPARE(Media::decryptFile(inputs.at(2), out + "/done.JPG", { key, Media::keyIdentifier(key), {} }).code,
             Media::ResultCode::success);
    const QByteArray otherPhoto = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 7, 99);
    QVERIFY(write(out + "/other.JPG", otherPhoto));

    const QList<Job> jobs = {
        { inputs.at(0), out + "/same.JPG", 0, {} },
        { inputs.at(1), out + "/same.JPG", 0, "the second" },
        { inputs.at(2), out + "/done.JPG", 0, {} },
        { inputs.at(3), out + "/other.JPG", 0, {} },
        { inputs.at(4), out + "/new/deeper/fresh.JPG", 0, {} },
    };
    Media::DecryptionBatch batch(key, "zero", QString());
    Media::OutputRules rules;
    rules.sameOutput = Media::OutputRules::SameOutput::LaterIsConflict;
    rules.existingOutput = Media::OutputRules::ExistingOutput::Skip;
    batch.setOutputRules(rules);
    batch.setCreateFolders(true);
    batch.setJobs(4);

    const QStringList expected = {
        "success written to " + out + "/same.JPG",
        "FileSaveError conflict: " + out + "/same.JPG is also the output of " + inputs.at(0),
        "skipped " + out + "/done.JPG exists already",
        "FileSaveError not written: " + out + "/other.JPG exists already with another size",
        "success written to " + out + "/new/deeper/fresh.JPG",
    };
    QCOMPARE(outcomes(batch, jobs), expected);
    QCOMPARE(readAll(out + "/same.JPG"), plains.at(0));
    QCOMPARE(readAll(out + "/done.JPG"), plains.at(2));
    QCOMPARE(readAll(out + "/other.JPG"), otherPhoto);
    QCOMPARE(readAll(out + "/new/deeper/fresh.JPG"), plains.at(4));

    // Replacing what existed before the run is a choice; two inputs still never share an output.
    rules.existingOutput = Media::OutputRules::ExistingOutput::Replace;
    batch.setOutputRules(rules);
    const QStringList replaced = outcomes(batch, jobs);
    QCOMPARE(replaced.at(1), expected.at(1));
    QCOMPARE(replaced.at(3), "success written to " + out + "/other.JPG");
    QCOMPARE(readAll(out + "/same.JPG"), plains.at(0));
    QCOMPARE(readAll(out + "/other.JPG"), plains.at(3));
}

void TestDecryptionBatch::eachJobTakesItsOwnKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 33, 5);
    struct Input
    {
        const char* name;
        QList<EVP_PKEY*> recipients; // empty: too short to be media
        int key;
    };
    const QList<Input> inputs = {
        { "zero.JP_", { TestKeys::key(0) }, 0 },
        { "one.JP_", { TestKeys::key(2), TestKeys::key(1) }, 1 },
        { "none.JP_", { TestKeys::key(2) }, Media::DecryptionBatch::kNoStoredKey },
        { "short.JP_", {}, Media::DecryptionBatch::kNoStoredKey },
        { "wrong.JP_", { TestKeys::key(1) }, 0 },
    };
    QList<Job> jobs;
    for (const Input& input : inputs) {
        const QString path = dir.path() + "/" + input.name;
        if (input.recipients.isEmpty())
            QVERIFY(write(path, "short"));
        else
            QVERIFY(TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys(input.recipients)));
        jobs.append({ path, Media::outputPathFor(path, dir.path()), input.key, {} });
    }
    Media::DecryptionBatch batch;
    batch.setKeys({ { TestKeys::key(0), {}, "zero" }, { TestKeys::key(1), {}, "one" } });
    batch.setJobs(2);

    const QStringList expected = {
        "success written to " + dir.path() + "/zero.JPG",
        "success written to " + dir.path() + "/one.JPG",
        "KeyError not encrypted for any stored key pair",
        // A file no key was found for is still read, and says what is wrong with it.
        "fileFormatError too short for an encrypted media file (5 bytes)",
        "KeyError not encrypted for key pair 'zero'",
    };
    QCOMPARE(outcomes(batch, jobs), expected);
    QCOMPARE(readAll(dir.path() + "/one.JPG"), plain);
}

void TestDecryptionBatch::successIsReportedOnlyOnceFlushed_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("flushFails");
    QTest::newRow("one job") << 1 << false;
    QTest::newRow("four jobs") << 4 << false;
    QTest::newRow("flush fails, one job") << 1 << true;
    QTest::newRow("flush fails, four jobs") << 4 << true;
}

void TestDecryptionBatch::successIsReportedOnlyOnceFlushed()
{
    QFETCH(int, jobs);
    QFETCH(bool, flushFails);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    QStringList inputs;
    QStringList outputs;
    for (int i = 0; i < 8; ++i) {
        inputs << dir.path() + QString("/IMG_%1.JP_").arg(i);
        outputs << out + QString("/IMG_%1.JPG").arg(i);
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 1000 * i, quint32(i + 1));
        QVERIFY(TestEncryptor::encryptToFile(inputs.last(), plain,
                                             TestEncryptor::forKeys({ TestKeys::key(i == 5 ? 1 : 0) })));
    }

    // What each flush found in place, and what was reported after which flush.
    QList<QStringList> flushed;
    QStringList folders;
    QList<int> flushesBefore;
    QList<Media::FileResult> results;
    Media::DecryptionBatch batch(TestKeys::key(0), "zero", out);
    batch.setJobs(jobs);
    batch.setFlush([&](const QStringList& written) {
        QStringList present;
        for (const QString& output : outputs) {
            if (QFileInfo::exists(output))
                present << output;
        }
        flushed << present;
        folders << written;
        QHash<QString, QString> failures;
        if (flushFails)
            failures.insert(out, "Input/output error");
        return failures;
    });
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.finished = [&](int, const Media::FileResult& result, bool) {
        flushesBefore << int(flushed.size());
        results << result;
    };
    batch.run(inputs, callbacks);

    QVERIFY(!flushed.isEmpty());
    QVERIFY(!folders.isEmpty());
    for (const QString& folder : folders)
        QCOMPARE(folder, out);
    for (int i = 0; i < inputs.size(); ++i) {
        if (i == 5) {
            QCOMPARE(results.at(i).code, Media::ResultCode::KeyError);
            continue;
        }
        // Some flush before its report found it in place.
        bool covered = false;
        for (int f = 0; f < flushesBefore.at(i); ++f)
            covered = covered || flushed.at(f).contains(outputs.at(i));
        QVERIFY2(covered, qPrintable(outputs.at(i)));
        if (flushFails) {
            QCOMPARE(results.at(i).code, Media::ResultCode::FileSaveError);
            QCOMPARE(results.at(i).reason,
                     "cannot write " + outputs.at(i) + ": not flushed to the storage device: Input/output error");
            QVERIFY(!QFileInfo::exists(outputs.at(i)));
        } else {
            QCOMPARE(results.at(i).code, Media::ResultCode::success);
            QVERIFY(QFileInfo::exists(outputs.at(i)));
        }
    }
}

void TestDecryptionBatch::bytesOfAFileComeBetweenItsNextAndFinished()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A long video with holes, so that it is large without taking the disk space.
    const QString video = dir.path() + "/FLIGHT.MO_";
    QVERIFY(TestEncryptor::writeSparse(video, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize, 3),
                                       96 * 1024 * 1024, TestEncryptor::pseudoRandomBytes(4096, 4),
                                       TestEncryptor::forKeys({ TestKeys::key(0) }, 3)));
    const QString photo = dir.path() + "/IMG_0001.JP_";
    QVERIFY(TestEncryptor::encryptToFile(photo, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10, 5),
                                         TestEncryptor::forKeys({ TestKeys::key(0) })));
    const QStringList inputs{ photo, video, dir.path() + "/notes.txt" };

    QStringList events;
    Media::DecryptionBatch batch(TestKeys::key(0), "zero", dir.path());
    batch.setJobs(2);
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.next = [&](int i, bool) { events << QString("next %1").arg(i); };
    callbacks.finished = [&](int i, const Media::FileResult&, bool) { events << QString("finished %1").arg(i); };
    QHash<int, qint64> lastDone;
    bool sound = true; // rising, within the input's size
    callbacks.bytes = [&](int i, qint64 done, qint64 total) {
        events << QString("bytes %1").arg(i);
        sound = sound && total == QFileInfo(inputs.at(i)).size() && done > lastDone.value(i) && done <= total;
        lastDone[i] = done;
    };
    batch.run(inputs, callbacks);

    QVERIFY(sound);
    // Each file's figures stand between its announcement and its outcome, the video's included;
    // an unsupported input is never read.
    QStringList order = events;
    order.removeDuplicates();
    QCOMPARE(order, (QStringList{ "next 0", "bytes 0", "finished 0", "next 1", "bytes 1", "finished 1", "next 2",
                                  "finished 2" }));
    QCOMPARE(lastDone.value(1), QFileInfo(video).size() - TestEncryptor::kTrailerSize);
}

void TestDecryptionBatch::cancelLetsTheFileUnderWayFinish()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Written out in full, so that its copy takes several pieces and the cancel comes during it.
    const QString video = dir.path() + "/FLIGHT.MO_";
    QVERIFY(TestEncryptor::writeLarge(video, 5 * 32 * 1024 * 1024, TestEncryptor::forKeys({ TestKeys::key(0) }, 9)));
    QStringList inputs{ video };
    for (int i = 0; i < 3; ++i) {
        inputs << dir.filePath(QString("IMG_%1.JP_").arg(i));
        QVERIFY(TestEncryptor::encryptToFile(inputs.last(), TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + i, 20),
                                             TestEncryptor::forKeys({ TestKeys::key(0) })));
    }
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));

    const auto cancel = std::make_shared<std::atomic_bool>(false);
    Media::DecryptionBatch batch(TestKeys::key(0), QString(), out);
    batch.setCancelFlag(cancel);
    Media::DecryptionBatch::Callbacks callbacks;
    bool cancelledDuringVideo = false;
    callbacks.bytes = [&](int i, qint64 done, qint64 total) {
        if (i == 0 && done < total && !cancel->load()) {
            cancel->store(true);
            cancelledDuringVideo = true;
        }
    };
    QList<Media::FileResult> results;
    QList<bool> started;
    callbacks.finished = [&](int, const Media::FileResult& result, bool wasStarted) {
        results << result;
        started << wasStarted;
    };
    batch.run(inputs, callbacks);

    QVERIFY(cancelledDuringVideo);
    QCOMPARE(results.size(), inputs.size());
    QVERIFY(started.first());
    QCOMPARE(results.first().code, Media::ResultCode::success);
    QCOMPARE(QFileInfo(out + "/FLIGHT.MOV").size(), QFileInfo(video).size() - TestEncryptor::kTrailerSize);
    // Whatever came after is either whole or left out.
    for (int i = 1; i < results.size(); ++i)
        QVERIFY(!started.at(i) || results.at(i).code == Media::ResultCode::success);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), int(started.count(true)));
}

void TestDecryptionBatch::skippedOutputWasNeverFlushed_data()
{
    QTest::addColumn<bool>("flushFails");
    QTest::newRow("flushed") << false;
    QTest::newRow("its file system cannot be flushed") << true;
}

// An output a killed run put in place may never have reached the device: a run that skips it
// flushes its file system before it says so, and a failed flush is that file's failure.
void TestDecryptionBatch::skippedOutputWasNeverFlushed()
{
    QFETCH(bool, flushFails);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    EVP_PKEY* key = TestKeys::key(0);
    const QString input = dir.path() + "/done.JP_";
    const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10, 3);
    QVERIFY(TestEncryptor::encryptToFile(input, plain, TestEncryptor::forKeys({ key })));
    QCOMPARE(Media::decryptFile(input, out + "/done.JPG", { key, Media::keyIdentifier(key), {} }).code,
             Media::ResultCode::success);

    Media::DecryptionBatch batch(key, "zero", QString());
    Media::OutputRules rules;
    rules.sameOutput = Media::OutputRules::SameOutput::LaterIsConflict;
    rules.existingOutput = Media::OutputRules::ExistingOutput::Skip;
    batch.setOutputRules(rules);
    QStringList flushed;
    batch.setFlush([&](const QStringList& folders) {
        flushed << folders;
        QHash<QString, QString> failures;
        if (flushFails)
            failures.insert(out, "Input/output error");
        return failures;
    });
    QStringList seenFlushed; // what had been flushed when the outcome came
    QStringList lines;
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.finished = [&](int, const Media::FileResult& result, bool) {
        seenFlushed = flushed;
        lines << (result.skipped ? QStringLiteral("skipped") : Media::resultCodeName(result.code)) + " "
                + result.reason;
    };
    batch.run(QList<Job>{ { input, out + "/done.JPG", 0, {} } }, callbacks);

    QCOMPARE(seenFlushed, QStringList{ out });
    const QString expected = flushFails
        ? "FileSaveError " + out + "/done.JPG exists already but is not flushed to the storage device: Input/output error"
        : "skipped " + out + "/done.JPG exists already";
    QCOMPARE(lines, QStringList{ expected });
    QCOMPARE(readAll(out + "/done.JPG"), plain); // never this run's to take away
}

// An output whose file system could not be flushed is taken away again; the folders made for
// it go with it.
void TestDecryptionBatch::failedFlushLeftAnEmptyFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EVP_PKEY* key = TestKeys::key(0);
    const QString input = dir.path() + "/in.JP_";
    QVERIFY(TestEncryptor::encryptToFile(input, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10, 4),
                                         TestEncryptor::forKeys({ key })));
    const QString out = dir.path() + "/out";
    Media::DecryptionBatch batch(key, "zero", QString());
    batch.setCreateFolders(true);
    batch.setFlush([](const QStringList& folders) {
        QHash<QString, QString> failures;
        for (const QString& folder : folders)
            failures.insert(folder, "Input/output error");
        return failures;
    });
    const QStringList lines = outcomes(batch, QList<Job>{ { input, out + "/100MEDIA/in.JPG", 0, {} } });
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("FileSaveError cannot write " + out + "/100MEDIA/in.JPG: not flushed"),
             qPrintable(lines.first()));
    QVERIFY(!QFileInfo::exists(out));
}

void TestDecryptionBatch::writtenFilesWereKnownOnlyOnceFlushed()
{
    // The outcomes wait for the flush; how many files are written, and that the flush runs, is
    // told before it, so a progress display need not stand still at 0 meanwhile.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    QStringList inputs;
    for (int i = 0; i < 3; ++i) {
        inputs << dir.path() + QString("/IMG_%1.JP_").arg(i);
        QVERIFY(TestEncryptor::encryptToFile(inputs.last(), TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10, 30),
                                             TestEncryptor::forKeys({ TestKeys::key(0) })));
    }
    inputs << dir.path() + "/notes.txt"; // settled at once: counted too
    Media::DecryptionBatch batch(TestKeys::key(0), "zero", out);
    batch.setJobs(2);
    QStringList events;
    batch.setFlush([&](const QStringList&) {
        events << "flush";
        return QHash<QString, QString>();
    });
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.written = [&](int count) { events << QString("written %1").arg(count); };
    callbacks.flushing = [&](int count) { events << QString("flushing %1").arg(count); };
    callbacks.finished = [&](int index, const Media::FileResult&, bool) { events << QString("finished %1").arg(index); };
    batch.run(inputs, callbacks);

    const qsizetype firstOutcome = events.indexOf("finished 0");
    QVERIFY2(firstOutcome > 0, qPrintable(events.join(", ")));
    const QStringList before = events.mid(0, firstOutcome);
    QCOMPARE(before.mid(before.size() - 3), QStringList({ "written 4", "flushing 3", "flush" }));
    QCOMPARE(events.mid(firstOutcome), QStringList({ "finished 0", "finished 1", "finished 2", "finished 3" }));
}

void TestDecryptionBatch::settleGivesEachFileToWriteItsKeyAndSlot_data()
{
    QTest::addColumn<int>("only");
    QTest::addColumn<QList<int>>("keys");       // per job
    QTest::addColumn<QList<int>>("handed");     // per job: the slot handed over, -1 none found, -2 none read
    QTest::addColumn<QList<int>>("jobsPerKey");
    const int none = Media::DecryptionBatch::kNoStoredKey;
    // zero.JP_ for key 0; one.JP_ for key 2, then key 1; other.JP_ for key 2 only; the second
    // zero.JP_ is a conflict; notes.txt is not media.
    QTest::newRow("the first key a slot names") << none << QList<int>{ 0, 1, none, none, none }
                                                << QList<int>{ 0, 1, -2, -2, -2 } << QList<int>{ 1, 1 };
    QTest::newRow("one key for all") << 1 << QList<int>{ 1, 1, 1, none, none } << QList<int>{ -1, 1, -1, -2, -2 }
                                     << QList<int>{ 0, 3 };
}

void TestDecryptionBatch::settleGivesEachFileToWriteItsKeyAndSlot()
{
    QFETCH(int, only);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, handed);
    QFETCH(QList<int>, jobsPerKey);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(dir.path() + "/again"));
    const QList<QPair<QString, QList<EVP_PKEY*>>> files = {
        { "/zero.JP_", { TestKeys::key(0) } },
        { "/one.JP_", { TestKeys::key(2), TestKeys::key(1) } },
        { "/other.JP_", { TestKeys::key(2) } },
        { "/again/zero.JP_", { TestKeys::key(0) } },
    };
    QList<Job> jobs;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = dir.path() + files.at(i).first;
        const QByteArray plain = TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + 10 * i, quint32(i + 1));
        QVERIFY(TestEncryptor::encryptToFile(path, plain, TestEncryptor::forKeys(files.at(i).second)));
        jobs.append(Media::DecryptionBatch::jobFor(path, path, out));
    }
    QVERIFY(write(dir.path() + "/notes.txt", "notes"));
    jobs.append(Media::DecryptionBatch::jobFor(dir.path() + "/notes.txt", dir.path() + "/notes.txt", out));

    Media::DecryptionBatch batch;
    Media::OutputRules rules;
    rules.sameOutput = Media::OutputRules::SameOutput::LaterIsConflict;
    batch.setOutputRules(rules);
    const Media::DecryptionBatch::Settled settled
        = batch.settle(jobs, { TestKeys::identifier(0), TestKeys::identifier(1) }, only);

    QCOMPARE(settled.plan.at(3).action, Media::PlannedOutput::Action::Conflict);
    QCOMPARE(settled.jobsPerKey, jobsPerKey);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        QCOMPARE(jobs.at(i).size, QFileInfo(jobs.at(i).input).size());
        QCOMPARE(jobs.at(i).key, keys.at(i));
        QCOMPARE(jobs.at(i).keySlot ? jobs.at(i).keySlot->slotIndex : -2, handed.at(i));
        if (handed.at(i) >= 0) {
            const QByteArray trailer = readAll(jobs.at(i).input).right(TestEncryptor::kTrailerSize);
            QCOMPARE(jobs.at(i).keySlot->encryptedKey, trailer.mid(518 * handed.at(i), 256));
            QCOMPARE(jobs.at(i).keySlot->encryptedIv, trailer.mid(518 * handed.at(i) + 256, 256));
        }
    }
}

// The slots read before the run (before the password is asked for, say) are unwrapped ahead of
// the files; a file replaced in between must still be decrypted with its own content key.
void TestDecryptionBatch::fileReplacedAfterItsSlotsWereReadIsDecryptedWithItsOwn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.path() + "/out";
    QVERIFY(QDir().mkpath(out));
    QList<Job> jobs;
    for (int i = 0; i < 6; ++i) {
        const QString path = dir.path() + QString("/IMG_%1.JP_").arg(i);
        QVERIFY(TestEncryptor::encryptToFile(path, TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + i, quint32(i + 1)),
                                             TestEncryptor::forKeys({ TestKeys::key(0) }, quint32(i + 1))));
        jobs.append(Media::DecryptionBatch::jobFor(path, path, out));
    }
    Media::DecryptionBatch batch;
    batch.setJobs(2);
    const Media::DecryptionBatch::Settled settled = batch.settle(jobs, { TestKeys::identifier(0) });
    QCOMPARE(settled.jobsPerKey, QList<int>{ 6 });
    QList<QByteArray> plains;
    for (int i = 0; i < 6; ++i) {
        plains << TestEncryptor::pseudoRandomBytes(TestEncryptor::kHeadSize + i, quint32(i + 50));
        QVERIFY(TestEncryptor::encryptToFile(jobs.at(i).input, plains.last(),
                                             TestEncryptor::forKeys({ TestKeys::key(0) }, quint32(i + 50))));
    }
    batch.setKeys({ { TestKeys::key(0), {}, "zero" } });
    QList<Media::ResultCode> codes;
    Media::DecryptionBatch::Callbacks callbacks;
    callbacks.finished = [&](int, const Media::FileResult& result, bool) { codes << result.code; };
    batch.run(jobs, settled.plan, callbacks);

    QCOMPARE(codes, QList<Media::ResultCode>(6, Media::ResultCode::success));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(readAll(out + QString("/IMG_%1.JPG").arg(i)), plains.at(i));
}

QTEST_APPLESS_MAIN(TestDecryptionBatch)
#include "tst_decryptionbatch.moc"
