#include "media/decryptionbatch.h"

#include "media/quoting.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace MediaFile {

namespace {

enum class State : char { Waiting, Running, Done };

// What the workers and the reporting thread share, under one mutex.
struct Progress
{
    explicit Progress(int count)
        : results(size_t(count))
        , states(size_t(count), State::Waiting)
    {
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FileResult> results;
    std::vector<State> states;
    int activeWorkers = 0;
};

// The RSA work of a worker's next file, on a thread of its own that lives as long as the worker.
class Unwrapper
{
public:
    Unwrapper(EVP_PKEY* key, const QByteArray& identifier)
        : m_key(key)
        , m_identifier(identifier)
        , m_thread([this] { loop(); })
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

    // Starts on input index; the previous result must have been taken.
    void start(int index, const QString& path)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_index = index;
            m_path = path;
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
            lock.unlock();
            std::optional<ContentKey> result;
            try {
                result = unwrapContentKey(path, m_key, m_identifier);
            } catch (...) {
                // The file then does its own RSA work and reports what fails.
            }
            lock.lock();
            m_result = std::move(result);
            m_done = true;
            m_changed.notify_all();
        }
    }

    EVP_PKEY* m_key;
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

    // Whatever goes wrong in one file is that file's failure; the run goes on.
    const auto decryptOne = [&](int i, const ContentKey* unwrapped) -> FileResult {
        const QString& input = inputs.at(i);
        const QString& output = *outputPaths.at(i);
        try {
            return m_procedure ? m_procedure(input, output, m_key) : decryptFile(input, output, m_key, unwrapped);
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
        std::unique_ptr<Unwrapper> unwrapper;
        if (unwrapAhead) {
            try {
                unwrapper = std::make_unique<Unwrapper>(m_key.key, m_key.identifier);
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
                if (stopped())
                    break;
                progress.states[size_t(i)] = State::Running;
            }
            std::optional<ContentKey> unwrapped;
            if (unwrapper) {
                unwrapped = unwrapper->take(i);
                if (followingGroup < groups.size()) {
                    const int following = groups.at(followingGroup).at(followingPosition);
                    unwrapper->start(following, inputs.at(following));
                }
            }
            FileResult result = decryptOne(i, unwrapped ? &*unwrapped : nullptr);
            {
                const std::lock_guard<std::mutex> lock(progress.mutex);
                progress.results[size_t(i)] = std::move(result);
                progress.states[size_t(i)] = State::Done;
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

    for (int i = 0; i < count; ++i) {
        if (callbacks.next)
            callbacks.next(i, outputPaths.at(i).has_value());
        FileResult result;
        bool started = true;
        {
            std::unique_lock<std::mutex> lock(progress.mutex);
            const auto settled = [&] {
                const State state = progress.states[size_t(i)];
                return state == State::Done
                    || (state == State::Waiting && (stopped() || progress.activeWorkers == 0));
            };
            // The stop flag is set from outside without a notification, so it is looked at now and then.
            while (!settled())
                progress.changed.wait_for(lock, std::chrono::milliseconds(50));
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
