/*
 * Prepares decryption jobs and hands them to BatchRun, which does the writing. Jobs come from
 * jobsFor or a plain list of inputs; settle can then fill in their sizes, keys and key slots in
 * place, and returns the plan to pass on to run. The setters only store what BatchRun later reads
 * through a reference to the batch, so they belong before run. A job names its key by index, so
 * the identifiers given to settle must be in the order of the batch's keys.
 */
#include "media/decryptionbatch.h"

#include "media/batchrun.h"
#include "media/keychoice.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace Media {

namespace {

// The size of the input and, when trailer is given, its key slots: left empty when it is not a
// regular file long enough for a head and the slots, or cannot be read.
qint64 readInput(const QString& path, QByteArray* trailer)
{
    const QFileInfo info(path);
    if (trailer && info.isFile()) {
        QFile input(path);
        // The slots are the last kTrailerSize bytes; the length is checked first, so that a short
        // file does not give a negative offset.
        if (input.open(QIODevice::ReadOnly) && input.size() >= kMinimumFileSize)
            *trailer = readAt(input, input.size() - kTrailerSize, kTrailerSize);
    }
    return info.size();
}

// What settle finds in the file of one job: its size and, for one to be written, its key and that
// key's slot.
void settleJob(DecryptionBatch::Job& job, bool toWrite, const QList<QByteArray>& identifiers, int only)
{
    job.key = DecryptionBatch::kNoStoredKey;
    QByteArray trailer;
    job.size = readInput(job.input, toWrite ? &trailer : nullptr);
    if (!toWrite)
        return;
    // A key given by the caller is taken whether or not the file names it. Otherwise the first
    // match is used, and without one the job keeps kNoStoredKey.
    if (only >= 0) {
        job.key = only;
    } else if (const QList<int> named = keysInSlotBlock(trailer, identifiers); !named.isEmpty()) {
        job.key = named.first();
    }
    if (job.key >= 0 && job.key < identifiers.size())
        job.keySlot = findKeySlot(trailer, identifiers.at(job.key));
}

// work(i) for every i below count, on up to threads threads; what fails for one i leaves it as it
// was (the run then finds out for itself).
void forEach(int count, int threads, const std::function<void(int)>& work)
{
    std::atomic_int next{ 0 };
    const auto worker = [&] {
        // The atomic counter gives each index to one thread only, so work on different jobs needs
        // no lock.
        for (int i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
            }
        }
    };
    std::vector<std::thread> started;
    try {
        // The calling thread is one of the workers: 3 threads for 5 items start 2 more. The cast
        // to int matters for a count of 0, where the limit is -1 and an unsigned comparison would
        // keep starting threads.
        while (int(started.size()) < std::min(threads, count) - 1)
            started.emplace_back(worker);
    } catch (const std::exception&) {
        // Fewer threads only take longer.
    }
    // Finishes the work even if no thread could start. The joins must follow before returning, as
    // the threads use locals of this call.
    worker();
    for (std::thread& thread : started)
        thread.join();
}

} // namespace

DecryptionBatch::DecryptionBatch(EVP_PKEY* key, const QString& keyName, const QString& saveFolder)
    : m_keys{ DecryptionKey{ key, keyIdentifier(key), keyName } } // once per batch: it depends only on the key
    , m_saveFolder(saveFolder)
{
}

DecryptionBatch::DecryptionBatch() = default;

void DecryptionBatch::setKeys(const QList<DecryptionKey>& keys)
{
    m_keys = keys;
    for (DecryptionKey& key : m_keys) {
        if (key.identifier.isEmpty())
            key.identifier = keyIdentifier(key.key);
    }
}

void DecryptionBatch::setOutputRules(const OutputRules& rules)
{
    m_rules = rules;
}

void DecryptionBatch::setCreateFolders(bool create)
{
    m_createFolders = create;
}

void DecryptionBatch::setHashOutputs(bool hash)
{
    m_hashOutputs = hash;
}

void DecryptionBatch::setJobs(int jobs)
{
    // With 0, BatchRun would start no writer and report the files to be written as not started.
    m_jobs = std::max(jobs, 1);
}

void DecryptionBatch::setFlush(FlushProcedure flush)
{
    m_flush = std::move(flush);
}

void DecryptionBatch::setProcedure(FileProcedure procedure)
{
    m_procedure = std::move(procedure);
}

void DecryptionBatch::setStopFlag(std::shared_ptr<const std::atomic_bool> stop)
{
    // Besides keeping further files from starting, this flag makes the read callback of a running
    // decryptFile return false.
    m_stop = std::move(stop);
}

void DecryptionBatch::setCancelFlag(std::shared_ptr<const std::atomic_bool> cancel)
{
    // Keeps further files from starting, but is not looked at by the read callback of one already
    // running.
    m_cancel = std::move(cancel);
}

int DecryptionBatch::defaultJobs()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

QList<QList<int>> DecryptionBatch::chains(const QList<std::optional<QString>>& outputPaths)
{
    // Outputs a, none, b, a give the chains {0, 3} and {2}. One writer takes a whole chain in list
    // order, so no two threads write the same output at once.
    QList<QList<int>> groups;
    QHash<QString, qsizetype> groupOf;
    for (int i = 0; i < outputPaths.size(); ++i) {
        if (!outputPaths.at(i))
            continue;
        const QString key = Platform::fileNameKey(*outputPaths.at(i));
        const auto found = groupOf.constFind(key);
        if (found != groupOf.constEnd()) {
            groups[found.value()].append(i);
        } else {
            groupOf.insert(key, groups.size());
            groups.append(QList<int>{ i });
        }
    }
    return groups;
}

void DecryptionBatch::run(const QStringList& inputs, const Callbacks& callbacks) const
{
    QList<Job> jobs;
    jobs.reserve(inputs.size());
    for (const QString& input : inputs)
        jobs.append({ input, outputPathFor(input, m_saveFolder), 0, QString() });
    run(jobs, callbacks);
}

QList<PlannedOutput> DecryptionBatch::plan(const QList<Job>& jobs) const
{
    QStringList inputs;
    QList<std::optional<QString>> outputPaths;
    for (const Job& job : jobs) {
        inputs.append(job.input);
        outputPaths.append(job.outputPath);
    }
    return planOutputs(inputs, outputPaths, m_rules);
}

void DecryptionBatch::run(const QList<Job>& jobs, const Callbacks& callbacks) const
{
    run(jobs, plan(jobs), callbacks);
}

void DecryptionBatch::run(const QList<Job>& jobs, const QList<PlannedOutput>& plan, const Callbacks& callbacks) const
{
    // Holds references to all four arguments, so it must not outlive this call. Its destructor
    // also calls finish, which joins the threads if a callback throws.
    BatchRun run(*this, jobs, plan, callbacks);
    run.settlePlan();
    run.startWorkers();
    run.report();
    run.finish();
}

DecryptionBatch::Settled DecryptionBatch::settle(QList<Job>& jobs, const QList<QByteArray>& identifiers, int only) const
{
    Settled settled{ plan(jobs), QList<int>(identifiers.size(), 0) };
    Job* const data = jobs.data(); // detached here, not by the threads
    // As many files read at once as the run will read.
    forEach(int(jobs.size()), m_jobs, [&](int i) {
        // Jobs that are skipped, in conflict or without an output only get their size; their key
        // slots are not read.
        const bool toWrite = data[i].outputPath && settled.plan.at(i).action == PlannedOutput::Action::Write;
        settleJob(data[i], toWrite, identifiers, only);
    });
    for (const Job& job : std::as_const(jobs)) {
        if (job.key >= 0 && job.key < identifiers.size())
            ++settled.jobsPerKey[job.key];
    }
    return settled;
}

DecryptionBatch::Job DecryptionBatch::jobFor(const QString& path, const QString& openPath, const QString& saveFolder,
                                             const QString& subfolder)
{
    // The output is named after path while openPath is what gets read; where they differ, path
    // becomes the label shown for the job.
    return { openPath, plannedOutputPath(path, saveFolder, subfolder), 0, openPath == path ? QString() : path };
}

QList<DecryptionBatch::Job> DecryptionBatch::jobsFor(const QList<MediaFinder::Found>& files, const QString& saveFolder,
                                                     bool mirrorFolders)
{
    QList<Job> jobs;
    jobs.reserve(files.size());
    for (const MediaFinder::Found& file : files) {
        // "a/b/x" gives the subfolder "a/b".
        const QString subfolder = !mirrorFolders || file.relativePath.isEmpty() ? QString()
                                                                                : QFileInfo(file.relativePath).path();
        jobs.append(jobFor(file.path, file.openPath, saveFolder, subfolder));
    }
    return jobs;
}

void DecryptionBatch::Tally::add(const FileResult& result, bool started)
{
    // The order matters: a file not started is reported with an error code and would otherwise
    // count as failed, and a skipped one counts as skipped whatever its code.
    if (!started)
        ++notStarted;
    else if (result.skipped)
        ++skipped;
    else if (result.code == ResultCode::success)
        ++decrypted;
    else
        ++failed;
}

} // namespace Media
