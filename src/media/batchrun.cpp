#include "media/batchrun.h"

#include "media/quoting.h"
#include "media/temporaryoutput.h"
#include "platform/platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <new>

namespace Media {

namespace {

// How long a written file's outcome waits for a flush that may cover the files written after
// it too, while other files are still being written. Once nothing is being written any more,
// the flush comes at once.
constexpr auto kFlushDelay = std::chrono::seconds(2);
// The stop flag is set from outside without a notification, so it is looked at this often.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

QString folderOf(const QString& outputPath)
{
    return QFileInfo(outputPath).absolutePath();
}

QString labelOf(const DecryptionBatch::Job& job)
{
    return job.label.isEmpty() ? job.input : job.label;
}

// The outcome of a job that is not to be written, known before the run; none for one to write.
std::optional<FileResult> settledOutcome(const QList<DecryptionBatch::Job>& jobs, int i, const PlannedOutput& planned)
{
    const DecryptionBatch::Job& job = jobs.at(i);
    if (!job.outputPath) {
        return FileResult{ ResultCode::fileFormatError, QString(),
                           QStringLiteral("unsupported suffix ") + quoted(QFileInfo(labelOf(job)).suffix()) };
    }
    const QString& output = *job.outputPath;
    switch (planned.action) {
    case PlannedOutput::Action::Write:
    case PlannedOutput::Action::Unsupported:
        break;
    case PlannedOutput::Action::Skip:
        return keptFileOutcome(output, { ExistingFile::Kind::ThisInputs, QString() });
    case PlannedOutput::Action::Conflict: {
        FileResult conflict{ ResultCode::FileSaveError, output,
                             QStringLiteral("conflict: ") + output + QStringLiteral(" is also the output of ")
                                 + labelOf(jobs.at(planned.earlier)) };
        conflict.conflict = true;
        return conflict;
    }
    case PlannedOutput::Action::Occupied:
        return keptFileOutcome(output, { ExistingFile::Kind::Another, planned.difference });
    }
    return std::nullopt;
}

} // namespace

bool FolderMaker::make(const QString& folder, QString* error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    QStringList missing;
    for (QString path = folder; !QFileInfo(path).isDir(); path = QFileInfo(path).path()) {
        missing.prepend(path);
        if (QFileInfo(path).path() == path)
            break;
    }
    for (const QString& path : std::as_const(missing)) {
        if (QDir().mkdir(path))
            m_made.append(path);
        else if (!QFileInfo(path).isDir()) { // not made meanwhile by another run
            *error = QStringLiteral("cannot create folder ") + folder;
            return false;
        }
    }
    return true;
}

void FolderMaker::removeEmpty()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (qsizetype i = m_made.size() - 1; i >= 0; --i)
        QDir().rmdir(m_made.at(i));
    m_made.clear();
}

BatchRun::BatchRun(const DecryptionBatch& batch, const QList<Job>& jobs, const QList<PlannedOutput>& plan,
                   const DecryptionBatch::Callbacks& callbacks)
    : m_batch(batch)
    , m_jobs(jobs)
    , m_plan(plan)
    , m_callbacks(callbacks)
    , m_count(int(jobs.size()))
    , m_ownStep(bool(batch.m_procedure))
    , m_results(size_t(m_count))
    , m_states(size_t(m_count), State::Waiting)
    , m_unflushed(size_t(m_count), false)
    , m_writtenAt(size_t(m_count))
    , m_bytesDone(size_t(m_count), 0)
    , m_bytesTotal(size_t(m_count), 0)
{
}

BatchRun::~BatchRun()
{
    finish();
}

// --- settle the plan ---------------------------------------------------------------------------

void BatchRun::settlePlan()
{
    const QList<int> skipped = settleOutcomes();
    linkChains();
    watchOutputs(skipped);
    m_firstOfChain.replace = m_batch.m_rules.existingOutput == OutputRules::ExistingOutput::Replace;
    if (m_batch.m_createFolders) {
        m_firstOfChain.makeFolder = [this](const QString& folder, QString* error) {
            return m_folderMaker.make(folder, error);
        };
    }
    m_firstOfChain.hash = m_batch.m_hashOutputs;
    m_laterOfChain = m_firstOfChain;
    m_laterOfChain.replace = true;
    m_flush = m_batch.m_flush ? m_batch.m_flush : [this](const QStringList& folders) {
        return m_fileSystems.flush(folders);
    };
}

// Only the inputs to be written take part in the chains; the others are settled now. Returns
// those settled as skipped.
QList<int> BatchRun::settleOutcomes()
{
    QSet<QString> temporaryFolders;
    QList<int> skipped;
    for (int i = 0; i < m_count; ++i) {
        const std::optional<FileResult> settled
            = settledOutcome(m_jobs, i, i < m_plan.size() ? m_plan.at(i) : PlannedOutput{});
        const std::optional<QString>& output = m_jobs.at(i).outputPath;
        if (output)
            temporaryFolders.insert(TemporaryOutput::folderFor(folderOf(*output), m_batch.m_createFolders));
        m_outputPaths.append(settled ? std::nullopt : output);
        if (settled) {
            m_results[size_t(i)] = *settled;
            m_states[size_t(i)] = State::Done;
            ++m_doneCount;
            if (settled->skipped)
                skipped.append(i);
        }
    }
    // What a run killed while writing left behind, before anything of this run is written.
    if (!m_ownStep) {
        for (const QString& folder : std::as_const(temporaryFolders))
            TemporaryOutput::removeAbandoned(folder);
    }
    return skipped;
}

void BatchRun::linkChains()
{
    m_groups = DecryptionBatch::chains(m_outputPaths);
    m_successor.assign(size_t(m_count), -1);
    m_laterInChain.assign(size_t(m_count), false);
    for (const QList<int>& group : std::as_const(m_groups)) {
        for (qsizetype k = 0; k + 1 < group.size(); ++k) {
            m_successor[size_t(group.at(k))] = group.at(k + 1);
            m_laterInChain[size_t(group.at(k + 1))] = true;
        }
    }
}

// The file systems to flush are told of before anything is written. A skipped output may be one
// a killed run put in place and never flushed: it is reported, like a written one, once its file
// system has been flushed.
void BatchRun::watchOutputs(const QList<int>& skipped)
{
    if (m_ownStep)
        return;
    if (!m_batch.m_flush) {
        for (const QList<int>& group : std::as_const(m_groups))
            m_fileSystems.watch(folderOf(*m_outputPaths.at(group.first())));
        for (const int i : skipped)
            m_fileSystems.watch(folderOf(*m_jobs.at(i).outputPath));
    }
    const Clock::time_point now = Clock::now();
    for (const int i : skipped) {
        m_unflushed[size_t(i)] = true;
        m_pendingFlush.push_back(i);
        m_writtenAt[size_t(i)] = now;
    }
}

// --- start workers -----------------------------------------------------------------------------

void BatchRun::startWorkers()
{
    if (!m_ownStep)
        startUnwrapping();
    const qsizetype wanted = std::min<qsizetype>(m_batch.m_jobs, m_groups.size());
    m_activeWorkers = int(wanted);
    try {
        while (qsizetype(m_workers.size()) < wanted)
            m_workers.emplace_back([this] { write(); });
    } catch (const std::exception&) {
        // Fewer threads than asked for only make the run slower.
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_activeWorkers -= int(wanted - qsizetype(m_workers.size()));
        if (m_workers.empty() && wanted > 0)
            m_activeWorkers = 1;
    }
    if (m_workers.empty() && wanted > 0)
        write(); // no thread could start: decrypt everything here, then report
}

// The files of the chains in the order the writers take them, as far as they have a key to
// unwrap with, on every core; their slots are read from the files by no more threads at once than
// there are writers.
void BatchRun::startUnwrapping()
{
    UnwrapPool::Input input;
    input.jobs = &m_jobs;
    input.keyOf = [this](int i) -> const DecryptionKey& { return keyOf(i); };
    for (const QList<int>& group : std::as_const(m_groups)) {
        for (const int i : group) {
            const std::optional<KeySlot>& slot = m_jobs.at(i).keySlot;
            if (keyOf(i).key && !keyOf(i).identifier.isEmpty() && (!slot || slot->slotIndex >= 0))
                input.order.push_back(i);
        }
    }
    if (input.order.empty())
        return;
    input.threads = QThread::idealThreadCount();
    input.readers = std::max(m_batch.m_jobs, 1);
    input.stopped = [this] { return noMoreFiles(); };
    try {
        m_unwrapping = std::make_unique<UnwrapPool>(std::move(input));
    } catch (const std::exception&) {
        // Every file then does its own RSA work.
    }
}

// --- write -------------------------------------------------------------------------------------

// A writer takes a chain at a time, its files one after the other, the unwrapped key of each
// from the work done ahead.
void BatchRun::write()
{
    qsizetype group = m_nextGroup++;
    while (group < m_groups.size() && writeChain(m_groups.at(group)))
        group = m_nextGroup++;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_activeWorkers;
    }
    m_changed.notify_all();
}

// False once no further file is to be started.
bool BatchRun::writeChain(const QList<int>& chain)
{
    for (const int i : chain) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (noMoreFiles())
                return false;
            m_states[size_t(i)] = State::Running;
        }
        std::optional<ContentKey> unwrapped;
        if (m_unwrapping)
            unwrapped = m_unwrapping->take(i);
        record(i, decryptOne(i, unwrapped ? &*unwrapped : nullptr));
    }
    return true;
}

// Whatever goes wrong in one file is that file's failure; the run goes on.
FileResult BatchRun::decryptOne(int i, const ContentKey* unwrapped)
{
    const QString& input = m_jobs.at(i).input;
    const QString& output = *m_outputPaths.at(i);
    const DecryptionKey& key = keyOf(i);
    const ReadProgress read = [this, i](qint64 done, qint64 total) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bytesDone[size_t(i)] = done;
            m_bytesTotal[size_t(i)] = total;
        }
        m_changed.notify_all();
        return !stopped();
    };
    try {
        const OutputOptions& options = m_laterInChain[size_t(i)] ? m_laterOfChain : m_firstOfChain;
        FileResult result = m_ownStep ? m_batch.m_procedure(input, output, key)
                                      : decryptFile(input, output, key, unwrapped, read, options);
        // Without a key the file is still read, so that one that cannot be read says so.
        if (m_jobs.at(i).key == DecryptionBatch::kNoStoredKey && result.code == ResultCode::KeyError)
            result.reason = QStringLiteral("not encrypted for any stored key pair");
        return result;
    } catch (const std::bad_alloc&) {
        qCritical() << "Out of memory while decrypting" << input << ": " << __FILE__ << __LINE__;
        return { ResultCode::FileSaveError, output, QStringLiteral("out of memory") };
    } catch (...) {
        qCritical() << "Unexpected failure while decrypting" << input << ": " << __FILE__ << __LINE__;
        return { ResultCode::FileSaveError, output, QStringLiteral("unexpected failure") };
    }
}

void BatchRun::record(int i, FileResult result)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ownStep && result.code == ResultCode::success) {
            m_unflushed[size_t(i)] = true;
            m_pendingFlush.push_back(i);
            m_writtenAt[size_t(i)] = Clock::now();
        }
        m_results[size_t(i)] = std::move(result);
        m_states[size_t(i)] = State::Done;
        ++m_doneCount;
    }
    m_changed.notify_all();
}

// --- report ------------------------------------------------------------------------------------

void BatchRun::report()
{
    int shownWritten = -1;
    for (int i = 0; i < m_count; ++i) {
        if (m_callbacks.next)
            m_callbacks.next(i, m_jobs.at(i).outputPath.has_value());
        bool started = true;
        FileResult result = outcomeOf(i, &shownWritten, &started);
        if (!started)
            result = { ResultCode::FileSaveError, *m_outputPaths.at(i), QStringLiteral("not started") };
        if (m_callbacks.finished)
            m_callbacks.finished(i, result, started);
    }
}

// Waits for file i to be done and flushed, or left out, telling meanwhile how many are written
// and how far the file is read; started is false for one left out.
FileResult BatchRun::outcomeOf(int i, int* shownWritten, bool* started)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    qint64 shownBytes = 0;
    for (;;) {
        if (m_callbacks.written && m_doneCount != *shownWritten) {
            *shownWritten = m_doneCount;
            lock.unlock();
            m_callbacks.written(*shownWritten);
            lock.lock();
            continue;
        }
        // The latest figure, and at least the last one even of a file that is already done.
        if (m_callbacks.bytes && m_bytesDone[size_t(i)] != shownBytes) {
            shownBytes = m_bytesDone[size_t(i)];
            const qint64 total = m_bytesTotal[size_t(i)];
            lock.unlock();
            m_callbacks.bytes(i, shownBytes, total);
            lock.lock();
            continue;
        }
        const State state = m_states[size_t(i)];
        if (state == State::Waiting && (noMoreFiles() || m_activeWorkers == 0))
            break; // left out
        if (state == State::Done) {
            if (!m_unflushed[size_t(i)])
                break;
            const Clock::time_point due = m_writtenAt[size_t(i)] + kFlushDelay;
            if (m_activeWorkers == 0 || Clock::now() >= due)
                flush(lock);
            else
                m_changed.wait_until(lock, std::min(due, Clock::now() + kStopPoll));
            continue;
        }
        m_changed.wait_for(lock, kStopPoll);
    }
    *started = m_states[size_t(i)] == State::Done;
    return m_results[size_t(i)];
}

// --- flush -------------------------------------------------------------------------------------

// Flushes everything put in place so far, with the lock held on entry and on return.
void BatchRun::flush(std::unique_lock<std::mutex>& lock)
{
    const std::vector<int> written = std::move(m_pendingFlush);
    m_pendingFlush.clear();
    QStringList folders;
    for (const int j : written)
        folders.append(folderOf(m_results[size_t(j)].outputPath));
    lock.unlock();
    if (m_callbacks.flushing)
        m_callbacks.flushing(int(written.size()));
    QHash<QString, QString> failures;
    try {
        failures = m_flush(folders);
    } catch (...) {
        for (const QString& folder : std::as_const(folders))
            failures.insert(folder, QStringLiteral("unexpected failure"));
    }
    lock.lock();
    for (const int j : written) {
        m_unflushed[size_t(j)] = false;
        const auto failure = failures.constFind(folderOf(m_results[size_t(j)].outputPath));
        if (failure != failures.constEnd())
            failFlushed(j, failure.value());
    }
}

// A file whose file system could not be flushed fails; its output goes unless a later file of
// its chain has started, which is to replace it. With the lock held.
void BatchRun::failFlushed(int j, const QString& reason)
{
    FileResult& result = m_results[size_t(j)];
    qDebug() << "flushing failed" << result.outputPath << reason;
    qDebug() << "復号化されたファイルを保存できません: " << __FILE__ << __LINE__;
    if (result.skipped) {
        // Not this run's to take away: what is on the device stays there.
        result = { ResultCode::FileSaveError, result.outputPath,
                   result.outputPath + QStringLiteral(" exists already but is not flushed to the storage device: ")
                       + reason };
        return;
    }
    const int next = m_successor[size_t(j)];
    if (next < 0 || m_states[size_t(next)] == State::Waiting)
        QFile::remove(result.outputPath);
    result = { ResultCode::FileSaveError, result.outputPath,
               QStringLiteral("cannot write ") + result.outputPath
                   + QStringLiteral(": not flushed to the storage device: ") + reason };
}

// --- finish ------------------------------------------------------------------------------------

void BatchRun::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    for (std::thread& worker : m_workers)
        worker.join();
    // The keys must outlive every unwrapping still running: it ends here.
    m_unwrapping.reset();
    m_folderMaker.removeEmpty();
}

const DecryptionKey& BatchRun::keyOf(int i) const
{
    const int key = m_jobs.at(i).key;
    return key >= 0 && key < m_batch.m_keys.size() ? m_batch.m_keys.at(key) : m_noKey;
}

bool BatchRun::stopped() const
{
    return m_batch.m_stop && m_batch.m_stop->load();
}

bool BatchRun::noMoreFiles() const
{
    return stopped() || (m_batch.m_cancel && m_batch.m_cancel->load());
}

} // namespace Media
