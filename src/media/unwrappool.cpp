#include "media/unwrappool.h"

#include "media/mediaformat.h"
#include "media/mediakeys.h"

#include <algorithm>
#include <new>

namespace Media {

UnwrapPool::UnwrapPool(Input input)
    : m_input(std::move(input))
    // Enough to keep every thread busy while the writers catch up, little enough that a stopped
    // run wastes next to nothing and the results of a long list never pile up.
    , m_ahead(4 * qsizetype(std::max(m_input.threads, 1)))
    , m_states(size_t(m_input.jobs->size()), State::Pending)
{
    const size_t wanted = std::min(size_t(std::max(m_input.threads, 1)), m_input.order.size());
    try {
        m_threads.reserve(wanted);
        while (m_threads.size() < wanted)
            m_threads.emplace_back([this] { loop(); });
    } catch (const std::exception&) {
        // Fewer threads only make the run slower; with none every file does its own RSA work.
    }
}

UnwrapPool::~UnwrapPool()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_workToDo.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

std::optional<ContentKey> UnwrapPool::take(int job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_taken;
    m_workToDo.notify_one(); // the work may run one file further ahead
    State& state = m_states[size_t(job)];
    if (state == State::Pending) {
        state = State::Taken;
        return std::nullopt;
    }
    std::condition_variable done;
    try {
        m_waiting.emplace(job, &done);
    } catch (const std::bad_alloc&) {
        state = State::Taken; // its result is then dropped, and the file does its own RSA work
        return std::nullopt;
    }
    done.wait(lock, [&state] { return state != State::Running; });
    m_waiting.erase(job);
    state = State::Taken;
    const auto result = m_results.find(job);
    if (result == m_results.end())
        return std::nullopt;
    std::optional<ContentKey> taken = std::move(result->second);
    m_results.erase(result);
    return taken;
}

bool UnwrapPool::mayStartNext() const
{
    if (m_next >= m_input.order.size() || qsizetype(m_next) >= m_taken + m_ahead)
        return false;
    const bool reads = !m_input.jobs->at(m_input.order[m_next]).keySlot;
    return !reads || m_reading < m_input.readers;
}

void UnwrapPool::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_workToDo.wait(lock, [this] { return m_quit || mayStartNext(); });
        if (m_quit)
            return;
        const int job = m_input.order[m_next++];
        if (m_states[size_t(job)] != State::Pending)
            continue; // its writer came first
        if (m_input.stopped()) {
            m_next = m_input.order.size();
            continue;
        }
        const bool reads = !m_input.jobs->at(job).keySlot;
        m_states[size_t(job)] = State::Running;
        m_reading += reads ? 1 : 0;
        lock.unlock();
        const KeySlot slot = reads ? readSlot(job) : *m_input.jobs->at(job).keySlot;
        if (reads) {
            lock.lock();
            --m_reading;
            lock.unlock();
            m_workToDo.notify_one();
        }
        std::optional<ContentKey> result = unwrap(job, slot);
        lock.lock();
        try {
            if (result)
                m_results.emplace(job, std::move(*result));
        } catch (const std::bad_alloc&) {
            // Its writer then does the RSA work itself.
        }
        m_states[size_t(job)] = State::Done;
        if (const auto waiting = m_waiting.find(job); waiting != m_waiting.end())
            waiting->second->notify_one();
    }
}

KeySlot UnwrapPool::readSlot(int job) const
{
    try {
        return findKeySlot(readTrailer(m_input.jobs->at(job).input), m_input.keyOf(job).identifier);
    } catch (...) {
        return {}; // the file then does its own RSA work and reports what fails
    }
}

std::optional<ContentKey> UnwrapPool::unwrap(int job, const KeySlot& slot) const
{
    try {
        return unwrapContentKey(slot, m_input.keyOf(job).key);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace Media
