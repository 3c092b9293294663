#include "media/decryptionbatch.h"

#include "media/quoting.h"
#include "media/temporaryoutput.h"
#include "platform/filecopy.h"
#include "platform/platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace MediaFile {

namespace {

enum class State : char { Waiting, Running, Done };

using Clock = std::chrono::steady_clock;

// How long a written file's outcome waits for a flush that may cover the files written after
// it too, while other files are still being written. Once nothing is being written any more,
// the flush comes at once.
constexpr auto kFlushDelay = std::chrono::seconds(2);
// The stop flag is set from outside without a notification, so it is looked at this often.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

// What the workers and the reporting thread share, under one mutex.
struct Progress
{
    explicit Progress(int count)
        : results(size_t(count))
        , states(size_t(count), State::Waiting)
        , unflushed(size_t(count), false)
        , writtenAt(size_t(count))
        , bytesDone(size_t(count), 0)
        , bytesTotal(size_t(count), 0)
    {
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FileResult> results;
    std::vector<State> states;
    // Put in place, not yet known to be on the storage device; the pending ones in order.
    std::vector<bool> unflushed;
    std::vector<int> pendingFlush;
    std::vector<Clock::time_point> writtenAt;
    std::vector<qint64> bytesDone;
    std::vector<qint64> bytesTotal;
    int activeWorkers = 0;
    int doneCount = 0; // states that are Done
};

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
    case PlannedOutput::Action::Conflict:
        return FileResult{ ResultCode::FileSaveError, output,
                           QStringLiteral("conflict: ") + output + QStringLiteral(" is also the output of ")
                               + labelOf(jobs.at(planned.earlier)) };
    case PlannedOutput::Action::Occupied:
        return keptFileOutcome(output, { ExistingFile::Kind::Another, planned.difference });
    }
    return std::nullopt;
}

// Makes the output folders as their first files are put in place, and takes away on the way
// out those of them that were left empty: by a file that failed after that, say.
class FolderMaker
{
public:
    bool make(const QString& folder, QString* error)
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
    // Deepest first; a folder that holds anything stays.
    void removeEmpty()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (qsizetype i = m_made.size() - 1; i >= 0; --i)
            QDir().rmdir(m_made.at(i));
        m_made.clear();
    }

private:
    std::mutex m_mutex;
    QStringList m_made;
};

// The RSA work of a worker's next file, on a thread of its own that lives as long as the worker.
class Unwrapper
{
public:
    Unwrapper()
        : m_thread([this] { loop(); })
    {
    }
    ~Unwrapper()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Unwrapper(const Unwrapper&) = delete;
    Unwrapper& operator=(const Unwrapper&) = delete;

    // Starts on input index, read at path, with its key; the previous result must have been taken.
    void start(int index, const QString& path, const DecryptionKey& key)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_index = index;
            m_path = path;
            m_key = key.key;
            m_identifier = key.identifier;
            m_done = false;
        }
        m_changed.notify_all();
    }
    // The result for index once it is there; nothing when another file was started.
    std::optional<ContentKey> take(int index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_index != index)
            return std::nullopt;
        m_changed.wait(lock, [this] { return m_done; });
        m_index = -1;
        return std::move(m_result);
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_quit || (m_index >= 0 && !m_done); });
            if (m_quit)
                return;
            const QString path = m_path;
            EVP_PKEY* const key = m_key;
            const QByteArray identifier = m_identifier;
            lock.unlock();
            std::optional<ContentKey> result;
            try {
                result = unwrapContentKey(path, key, identifier);
            } catch (...) {
                // The file then does its own RSA work and reports what fails.
            }
            lock.lock();
            m_result = std::move(result);
            m_done = true;
            m_changed.notify_all();
        }
    }

    EVP_PKEY* m_key = nullptr;
    QByteArray m_identifier;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_index = -1;
    QString m_path;
    bool m_done = false;
    bool m_quit = false;
    std::optional<ContentKey> m_result;
    std::thread m_thread; // last: starts once everything it uses is in place
};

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

void DecryptionBatch::setJobs(int jobs)
{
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
    m_stop = std::move(stop);
}

void DecryptionBatch::setCancelFlag(std::shared_ptr<const std::atomic_bool> cancel)
{
    m_cancel = std::move(cancel);
}

int DecryptionBatch::defaultJobs()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

QList<QList<int>> DecryptionBatch::chains(const QList<std::optional<QString>>& outputPaths)
{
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
    const int count = int(jobs.size());
    Progress progress(count);
    const bool flushes = !m_procedure;
    // Only the inputs to be written take part in the chains; the others are settled now.
    QList<std::optional<QString>> outputPaths;
    QSet<QString> temporaryFolders;
    QList<int> skipped;
    for (int i = 0; i < count; ++i) {
        const std::optional<FileResult> settled
            = settledOutcome(jobs, i, i < plan.size() ? plan.at(i) : PlannedOutput{});
        const std::optional<QString>& output = jobs.at(i).outputPath;
        if (output)
            temporaryFolders.insert(TemporaryOutput::folderFor(folderOf(*output), m_createFolders));
        outputPaths.append(settled ? std::nullopt : output);
        if (settled) {
            progress.results[size_t(i)] = *settled;
            progress.states[size_t(i)] = State::Done;
            ++progress.doneCount;
            if (settled->skipped)
                skipped.append(i);
        }
    }
    // What a run killed while writing left behind, before anything of this run is written.
    if (flushes) {
        for (const QString& folder : std::as_const(temporaryFolders))
            TemporaryOutput::removeAbandoned(folder);
    }
    const QList<QList<int>> groups = chains(outputPaths);
    const auto stopped = [this] { return m_stop && m_stop->load(); };
    const auto noMoreFiles = [this, &stopped] { return stopped() || (m_cancel && m_cancel->load()); };

    // The next file of the same chain, or -1: the later file may replace the earlier's output.
    std::vector<int> successor(size_t(count), -1);
    std::vector<bool> laterInChain(size_t(count), false);
    for (const QList<int>& group : groups) {
        for (qsizetype k = 0; k + 1 < group.size(); ++k) {
            successor[size_t(group.at(k))] = group.at(k + 1);
            laterInChain[size_t(group.at(k + 1))] = true;
        }
    }
    Platform::FileSystemFlush fileSystems;
    if (flushes && !m_flush) {
        for (const QList<int>& group : groups)
            fileSystems.watch(folderOf(*outputPaths.at(group.first())));
        for (const int i : std::as_const(skipped))
            fileSystems.watch(folderOf(*jobs.at(i).outputPath));
    }
    // A skipped output may be one a killed run put in place and never flushed: it is reported,
    // like a written one, once its file system has been flushed.
    if (flushes) {
        const Clock::time_point now = Clock::now();
        for (const int i : std::as_const(skipped)) {
            progress.unflushed[size_t(i)] = true;
            progress.pendingFlush.push_back(i);
            progress.writtenAt[size_t(i)] = now;
        }
    }
    FolderMaker folderMaker;
    OutputOptions firstOfChain;
    firstOfChain.replace = m_rules.existingOutput == OutputRules::ExistingOutput::Replace;
    if (m_createFolders) {
        firstOfChain.makeFolder = [&folderMaker](const QString& folder, QString* error) {
            return folderMaker.make(folder, error);
        };
    }
    // A later file of a chain replaces what the earlier one wrote.
    OutputOptions laterOfChain = firstOfChain;
    laterOfChain.replace = true;
    const FlushProcedure flush = m_flush ? m_flush : [&fileSystems](const QStringList& folders) {
        return fileSystems.flush(folders);
    };

    const DecryptionKey noKey;
    const auto keyOf = [&](int i) -> const DecryptionKey& {
        const int key = jobs.at(i).key;
        return key >= 0 && key < m_keys.size() ? m_keys.at(key) : noKey;
    };

    // Whatever goes wrong in one file is that file's failure; the run goes on.
    const auto decryptOne = [&](int i, const ContentKey* unwrapped) -> FileResult {
        const QString& input = jobs.at(i).input;
        const QString& output = *outputPaths.at(i);
        const DecryptionKey& key = keyOf(i);
        const ReadProgress read = [&progress, &stopped, i](qint64 done, qint64 total) {
            {
                const std::lock_guard<std::mutex> lock(progress.mutex);
                progress.bytesDone[size_t(i)] = done;
                progress.bytesTotal[size_t(i)] = total;
            }
            progress.changed.notify_all();
            return !stopped();
        };
        try {
            const OutputOptions& options = laterInChain[size_t(i)] ? laterOfChain : firstOfChain;
            FileResult result = m_procedure ? m_procedure(input, output, key)
                                            : decryptFile(input, output, key, unwrapped, read, options);
            // Without a key the file is still read, so that one that cannot be read says so.
            if (jobs.at(i).key == kNoStoredKey && result.code == ResultCode::KeyError)
                result.reason = QStringLiteral("not encrypted for any stored key pair");
            return result;
        } catch (const std::bad_alloc&) {
            qCritical() << "Out of memory while decrypting" << input << ": " << __FILE__ << __LINE__;
            return { ResultCode::FileSaveError, output, QStringLiteral("out of memory") };
        } catch (...) {
            qCritical() << "Unexpected failure while decrypting" << input << ": " << __FILE__ << __LINE__;
            return { ResultCode::FileSaveError, output, QStringLiteral("unexpected failure") };
        }
    };

    const bool unwrapAhead = !m_procedure;
    std::atomic<qsizetype> nextGroup{ 0 };
    // A worker takes a chain at a time; before it writes a file it has the RSA work of the file
    // it takes next (the chain's next, or the first of the chain it claims) started beside it.
    const auto work = [&] {
        std::unique_ptr<Unwrapper> unwrapper;
        if (unwrapAhead) {
            try {
                unwrapper = std::make_unique<Unwrapper>();
            } catch (const std::exception&) {
                // No thread for it: every file does its own RSA work.
            }
        }
        qsizetype group = nextGroup++;
        qsizetype position = 0;
        while (group < groups.size()) {
            const int i = groups.at(group).at(position);
            qsizetype followingGroup = group;
            qsizetype followingPosition = position + 1;
            if (followingPosition >= groups.at(group).size()) {
                followingGroup = nextGroup++;
                followingPosition = 0;
            }
            {
                const std::lock_guard<std::mutex> lock(progress.mutex);
                if (noMoreFiles())
                    break;
                progress.states[size_t(i)] = State::Running;
            }
            std::optional<ContentKey> unwrapped;
            if (unwrapper) {
                unwrapped = unwrapper->take(i);
                const int following
                    = followingGroup < groups.size() ? groups.at(followingGroup).at(followingPosition) : -1;
                if (following >= 0 && keyOf(following).key && !keyOf(following).identifier.isEmpty())
                    unwrapper->start(following, jobs.at(following).input, keyOf(following));
            }
            FileResult result = decryptOne(i, unwrapped ? &*unwrapped : nullptr);
            {
                const std::lock_guard<std::mutex> lock(progress.mutex);
                if (flushes && result.code == ResultCode::success) {
                    progress.unflushed[size_t(i)] = true;
                    progress.pendingFlush.push_back(i);
                    progress.writtenAt[size_t(i)] = Clock::now();
                }
                progress.results[size_t(i)] = std::move(result);
                progress.states[size_t(i)] = State::Done;
                ++progress.doneCount;
            }
            progress.changed.notify_all();
            group = followingGroup;
            position = followingPosition;
        }
        // The key must outlive every unwrapping still running: the unwrapper ends here.
        unwrapper.reset();
        {
            const std::lock_guard<std::mutex> lock(progress.mutex);
            --progress.activeWorkers;
        }
        progress.changed.notify_all();
    };

    std::vector<std::thread> workers;
    const qsizetype wanted = std::min<qsizetype>(m_jobs, groups.size());
    progress.activeWorkers = int(wanted);
    try {
        while (qsizetype(workers.size()) < wanted)
            workers.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads than asked for only make the run slower.
    }
    {
        const std::lock_guard<std::mutex> lock(progress.mutex);
        progress.activeWorkers -= int(wanted - qsizetype(workers.size()));
        if (workers.empty() && wanted > 0)
            progress.activeWorkers = 1;
    }
    if (workers.empty() && wanted > 0)
        work(); // no thread could start: decrypt everything here, then report

    // Flushes everything put in place so far, with the lock held on entry and on return. A file
    // whose file system could not be flushed fails; its output goes unless a later file of its
    // chain has started, which is to replace it.
    const auto flushWritten = [&](std::unique_lock<std::mutex>& lock) {
        const std::vector<int> written = std::move(progress.pendingFlush);
        progress.pendingFlush.clear();
        QStringList folders;
        for (const int j : written)
            folders.append(folderOf(progress.results[size_t(j)].outputPath));
        lock.unlock();
        if (callbacks.flushing)
            callbacks.flushing(int(written.size()));
        QHash<QString, QString> failures;
        try {
            failures = flush(folders);
        } catch (...) {
            for (const QString& folder : folders)
                failures.insert(folder, QStringLiteral("unexpected failure"));
        }
        lock.lock();
        for (const int j : written) {
            progress.unflushed[size_t(j)] = false;
            FileResult& result = progress.results[size_t(j)];
            const auto failure = failures.constFind(folderOf(result.outputPath));
            if (failure == failures.constEnd())
                continue;
            qDebug() << "flushing failed" << result.outputPath << failure.value();
            qDebug() << "復号化されたファイルを保存できません: " << __FILE__ << __LINE__;
            if (result.skipped) {
                // Not this run's to take away: what is on the device stays there.
                result = { ResultCode::FileSaveError, result.outputPath,
                           result.outputPath + QStringLiteral(" exists already but is not flushed to the storage device: ")
                               + failure.value() };
                continue;
            }
            const int next = successor[size_t(j)];
            if (next < 0 || progress.states[size_t(next)] == State::Waiting)
                QFile::remove(result.outputPath);
            result = { ResultCode::FileSaveError, result.outputPath,
                       QStringLiteral("cannot write ") + result.outputPath
                           + QStringLiteral(": not flushed to the storage device: ") + failure.value() };
        }
    };

    int shownWritten = -1;
    for (int i = 0; i < count; ++i) {
        if (callbacks.next)
            callbacks.next(i, jobs.at(i).outputPath.has_value());
        FileResult result;
        bool started = true;
        {
            std::unique_lock<std::mutex> lock(progress.mutex);
            qint64 shownBytes = 0;
            for (;;) {
                if (callbacks.written && progress.doneCount != shownWritten) {
                    shownWritten = progress.doneCount;
                    lock.unlock();
                    callbacks.written(shownWritten);
                    lock.lock();
                    continue;
                }
                // The latest figure, and at least the last one even of a file that is already done.
                if (callbacks.bytes && progress.bytesDone[size_t(i)] != shownBytes) {
                    shownBytes = progress.bytesDone[size_t(i)];
                    const qint64 total = progress.bytesTotal[size_t(i)];
                    lock.unlock();
                    callbacks.bytes(i, shownBytes, total);
                    lock.lock();
                    continue;
                }
                const State state = progress.states[size_t(i)];
                if (state == State::Waiting && (noMoreFiles() || progress.activeWorkers == 0))
                    break; // left out
                if (state == State::Done) {
                    if (!progress.unflushed[size_t(i)])
                        break;
                    const Clock::time_point due = progress.writtenAt[size_t(i)] + kFlushDelay;
                    if (progress.activeWorkers == 0 || Clock::now() >= due)
                        flushWritten(lock);
                    else
                        progress.changed.wait_until(lock, std::min(due, Clock::now() + kStopPoll));
                    continue;
                }
                progress.changed.wait_for(lock, kStopPoll);
            }
            started = progress.states[size_t(i)] == State::Done;
            result = progress.results[size_t(i)];
        }
        if (!started)
            result = { ResultCode::FileSaveError, *outputPaths.at(i), QStringLiteral("not started") };
        if (callbacks.finished)
            callbacks.finished(i, result, started);
    }
    for (std::thread& worker : workers)
        worker.join();
    folderMaker.removeEmpty();
}

} // namespace MediaFile
