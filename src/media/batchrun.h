#pragma once

// Private to the media library: one run of DecryptionBatch, step by step.

#include "media/decryptionbatch.h"
#include "media/unwrappool.h"
#include "platform/filecopy.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Media {

// Makes the output folders as their first files are put in place, and takes away on the way
// out those of them that were left empty: by a file that failed after that, say.
class FolderMaker
{
public:
    bool make(const QString& folder, QString* error);
    // Deepest first; a folder that holds anything stays.
    void removeEmpty();

private:
    std::mutex m_mutex;
    QStringList m_made;
};

// A run in its steps, taken in this order by DecryptionBatch::run on the calling thread:
//   settlePlan    the outcomes known before anything is written, the chains of inputs that share
//                 an output, what a killed run left behind;
//   startWorkers  the writers, several files at once, and the RSA work ahead of them;
//   report        each outcome in list order, once what was written is flushed (flush);
//   finish        the threads ended, the folders made for nothing taken away.
// The writers run write, a chain at a time.
class BatchRun
{
public:
    using Job = DecryptionBatch::Job;

    BatchRun(const DecryptionBatch& batch, const QList<Job>& jobs, const QList<PlannedOutput>& plan,
             const DecryptionBatch::Callbacks& callbacks);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    void settlePlan();
    void startWorkers();
    void report();
    void finish();

private:
    enum class State : char { Waiting, Running, Done };
    using Clock = std::chrono::steady_clock;

    QList<int> settleOutcomes();
    void linkChains();
    void watchOutputs(const QList<int>& skipped);
    void startUnwrapping();

    void write();
    bool writeChain(const QList<int>& chain);
    FileResult decryptOne(int i, const ContentKey* unwrapped);
    void record(int i, FileResult result);

    FileResult outcomeOf(int i, int* shownWritten, bool* started);
    void flush(std::unique_lock<std::mutex>& lock);
    void failFlushed(int j, const QString& reason);

    const DecryptionKey& keyOf(int i) const;
    bool stopped() const;
    bool noMoreFiles() const;

    const DecryptionBatch& m_batch;
    const QList<Job>& m_jobs;
    const QList<PlannedOutput>& m_plan;
    const DecryptionBatch::Callbacks& m_callbacks;
    const int m_count;
    // A replaced per-file step writes nothing of the engine's: nothing to flush or unwrap ahead.
    const bool m_ownStep;
    const DecryptionKey m_noKey;

    // What the writers and the reporting thread share, under one mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FileResult> m_results;
    std::vector<State> m_states;
    // Put in place, not yet known to be on the storage device; the pending ones in order.
    std::vector<bool> m_unflushed;
    std::vector<int> m_pendingFlush;
    std::vector<Clock::time_point> m_writtenAt;
    std::vector<qint64> m_bytesDone;
    std::vector<qint64> m_bytesTotal;
    int m_activeWorkers = 0;
    int m_doneCount = 0; // states that are Done

    // Settled before the writers start, read-only after.
    QList<std::optional<QString>> m_outputPaths; // of the inputs to be written
    QList<QList<int>> m_groups;
    // The next file of the same chain, or -1: the later file may replace the earlier's output.
    std::vector<int> m_successor;
    std::vector<bool> m_laterInChain;
    OutputOptions m_firstOfChain;
    OutputOptions m_laterOfChain; // replaces what the earlier one wrote
    DecryptionBatch::FlushProcedure m_flush;

    Platform::FileSystemFlush m_fileSystems;
    FolderMaker m_folderMaker;
    std::atomic<qsizetype> m_nextGroup{ 0 };
    std::unique_ptr<UnwrapPool> m_unwrapping;
    std::vector<std::thread> m_workers;
    bool m_finished = false;
};

} // namespace Media
