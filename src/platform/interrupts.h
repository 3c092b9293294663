#pragma once

#include <atomic>
#include <memory>

// How the process meets the signals that would otherwise end it in the middle of a batch.
namespace Platform {

// A write past the file size limit (ulimit -f) then fails with an error, so that one file fails
// and the batch goes on, instead of ending the whole process. Called first thing in main().
void ignoreFileSizeLimitSignal();

// While it lives, an interrupt (SIGINT, SIGTERM, SIGHUP and SIGQUIT; on Windows Ctrl-C and
// Ctrl-Break) only sets a flag, so that a batch can stop starting files, let the running ones
// fail cleanly and still report. The previous behaviour comes back when it goes. One at a time.
class InterruptGuard
{
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // Set by the first interrupt; what a batch takes as its stop flag.
    std::shared_ptr<const std::atomic_bool> flag() const;
    bool interrupted() const;
};

} // namespace Platform
