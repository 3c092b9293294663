#pragma once

// Private to the media library: the RSA work of a batch run, ahead of the files' writers.

#include "media/decryptionbatch.h"

#include <QList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Media {

// Unwraps the content keys of the files about to be written on threads of its own, one per core,
// in the order the writers take the files and never far ahead of them: the two RSA private
// operations per file are what bounds small files. A writer waits for a file under way and does
// the work itself for one not reached yet. A file's slot is the one handed along with its job or
// else read from the file, by at most as many threads at once as the run has writers, so that no
// more files are read at once than are written.
class UnwrapPool
{
public:
    struct Input
    {
        const QList<DecryptionBatch::Job>* jobs = nullptr;
        std::function<const DecryptionKey&(int job)> keyOf;
        std::vector<int> order; // the jobs to unwrap, in the order they are written
        int threads = 1;
        int readers = 1; // how many of them read a slot from a file at once
        std::function<bool()> stopped; // once true, nothing more is started
    };

    explicit UnwrapPool(Input input);
    // Waits for the RSA work under way: the keys must outlive it.
    ~UnwrapPool();
    UnwrapPool(const UnwrapPool&) = delete;
    UnwrapPool& operator=(const UnwrapPool&) = delete;

    // Job's unwrapped key as its writer is about to write it: waited for when under way, nothing
    // when it has not been started (the file then does its own RSA work) or failed.
    std::optional<ContentKey> take(int job);

private:
    enum class State : char { Pending, Running, Done, Taken };

    void loop();
    bool mayStartNext() const;
    KeySlot readSlot(int job) const;
    std::optional<ContentKey> unwrap(int job, const KeySlot& slot) const;

    const Input m_input;
    const qsizetype m_ahead; // how far past the files taken the work may run
    std::mutex m_mutex;
    std::condition_variable m_workToDo; // for the pool's threads
    // The writers waiting on a file under way, each woken alone when its file is done.
    std::unordered_map<int, std::condition_variable*> m_waiting;
    std::vector<State> m_states;
    std::unordered_map<int, ContentKey> m_results; // done and not yet taken: no more than m_ahead
    size_t m_next = 0; // into m_input.order
    qsizetype m_taken = 0;
    int m_reading = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads; // last: started once everything they use is in place
};

} // namespace Media
