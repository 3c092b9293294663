#include "media/decryptionbatch.h"

#include "media/quoting.h"
#include "platform/filecopy.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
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
};

QString folderOf(const QString& outputPath)
{
    return QFileInfo(outputPath).absolutePath();
}

} // namespace

DecryptionBatch::DecryptionBatch(EVP_PKEY* key, const QString& keyName, const QString& saveFolder)
    : m_key{ key, keyIdentifier(key), keyName } // once per batch: it depends only on the key
    , m_saveFolder(saveFolder)
{
}

void DecryptionBatch::setJobs(int jobs)
{
    m_jobs = std::max(jobs, 1);
}

void DecryptionBatch::setProcedure(FileProcedure procedure)
{
    m_procedure = std::move(procedure);
}

void DecryptionBatch::setFlush(FlushProcedure flush)
{
    m_flush = std::move(flush);
}

void DecryptionBatch::setStopFlag(std::shared_ptr<const std::atomic_bool> stop)
{
    m_stop = std::move(stop);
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
        const auto found = groupOf.constFind(*outputPaths.at(i));
        if (found != groupOf.constEnd()) {
            groups[found.value()].append(i);
        } else {
            groupOf.insert(*outputPaths.at(i), groups.size());
            groups.append(QList<int>{ i });
        }
    }
    return groups;
}

void DecryptionBatch::run(const QStringList& inputs, const Callbacks& callbacks) const
{
    const int count = int(inputs.size());
    Progress progress(count);
    QList<std::optional<QString>> outputPaths;
    for (int i = 0; i < count; ++i) {
        outputPaths.append(outputPathFor(inputs.at(i), m_saveFolder));
        if (!outputPaths.last()) {
            progress.results[size_t(i)].reason
                = QStringLiteral("unsupported suffix ") + quoted(QFileInfo(inputs.at(i)).suffix());
            progress.states[size_t(i)] = State::Done;
        }
    }
    const QList<QList<int>> groups = chains(outputPaths);
    const auto stopped = [this] { return m_stop && m_stop->load(); };

    // The next file of the same chain, or -1: the later file may replace the earlier's output.
    std::vector<int> successor(size_t(count), -1);
    for (const QList<int>& group : groups) {
        for (qsizetype k = 0; k + 1 < group.size(); ++k)
            successor[size_t(group.at(k))] = group.at(k + 1);
    }
    const bool flushes = !m_procedure;
    Platform::FileSystemFlush fileSystems;
    if (flushes && !m_flush) {
        for (const QList<int>& group : groups)
            fileSystems.watch(folderOf(*outputPaths.at(group.first())));
    }
    const FlushProcedure flush = m_flush ? m_flush : [&fileSystems](const QStringList& folders) {
        return fileSystems.flush(folders);
    };

    // Whatever goes wrong in one file is that file's failure; the run goes on.
    const auto decryptOne = [&](int i, const ContentKey* unwrapped) -> FileResult {
        const QString& input = inputs.at(i);
        const QString& output = *outputPaths.at(i);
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
            return m_procedure ? m_procedure(input, output, m_key) : decryptFile(input, output, m_key, unwrapped, read);
        } catch (const std::bad_alloc&) {
            qCritical() << "Out of memory while decrypting" << input << ": " << __FILE__ << __LINE__;
            return { ResultCode::FileSaveError, output, QStringLiteral("out of memory") };
        } catch (...) {
            qCritical() << "Unexpected failure while decrypting" << input << ": " << __FILE__ << __LINE__;
            return { ResultCode::FileSaveError, output, QStringLiteral("unexpected failure") };
        }
    };

    const bool unwrapAhead = !m_procedure && m_key.key && !m_key.identifier.isEmpty();
    std::atomic<qsizetype> nextGroup{ 0 };
    // A worker takes a chain at a time; before it writes a file it has the RSA work of the file
    // it takes next (the chain's next, or the first of the chain it claims) started beside it.
    const auto work = [&] {
        std::future<std::optional<ContentKey>> ahead;
        int aheadIndex = -1;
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
                if (stopped())
                    break;
                progress.states[size_t(i)] = State::Running;
            }
            std::future<std::optional<ContentKey>> current = std::move(ahead);
            const bool currentAhead = aheadIndex == i && current.valid();
            aheadIndex = -1;
            if (unwrapAhead && followingGroup < groups.size()) {
                const int following = groups.at(followingGroup).at(followingPosition);
                try {
                    ahead = std::async(std::launch::async, &unwrapContentKey, inputs.at(following), m_key.key,
                                       m_key.identifier);
                    aheadIndex = following;
                } catch (const std::exception&) {
                    // No thread for it: that file does its own RSA work.
                }
            }
            std::optional<ContentKey> unwrapped;
            if (currentAhead)
                unwrapped = current.get();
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
            }
            progress.changed.notify_all();
            group = followingGroup;
            position = followingPosition;
        }
        // The key must outlive every unwrapping still running.
        if (ahead.valid())
            ahead.wait();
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
            const int next = successor[size_t(j)];
            if (next < 0 || progress.states[size_t(next)] == State::Waiting)
                QFile::remove(result.outputPath);
            result = { ResultCode::FileSaveError, result.outputPath,
                       QStringLiteral("cannot write ") + result.outputPath
                           + QStringLiteral(": not flushed to the storage device: ") + failure.value() };
        }
    };

    for (int i = 0; i < count; ++i) {
        if (callbacks.next)
            callbacks.next(i, outputPaths.at(i).has_value());
        FileResult result;
        bool started = true;
        {
            std::unique_lock<std::mutex> lock(progress.mutex);
            qint64 shownBytes = 0;
            for (;;) {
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
                if (state == State::Waiting && (stopped() || progress.activeWorkers == 0))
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
}

} // namespace MediaFile
