#include "platform/interrupts.h"

#include <QtGlobal>

#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

namespace Platform {

namespace {

// Lock-free, so that a signal handler may set it.
std::atomic_bool s_interrupted{ false };
static_assert(std::atomic_bool::is_always_lock_free);

#ifdef Q_OS_WIN
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // closing the console or logging off still ends the process
    s_interrupted.store(true);
    return TRUE;
}
#else
// A closed terminal or a dropped ssh session (SIGHUP) and Ctrl-\ (SIGQUIT) end a run as SIGTERM
// does: with the summary, and without a core file.
constexpr int kInterrupts[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
struct sigaction s_previous[std::size(kInterrupts)];

void onInterrupt(int)
{
    s_interrupted.store(true);
}
#endif

} // namespace

void ignoreFileSizeLimitSignal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

InterruptGuard::InterruptGuard()
{
    s_interrupted.store(false);
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    // Calls under way carry on: the batch looks at the flag between pieces of work.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kInterrupts); ++i)
        sigaction(kInterrupts[i], &action, &s_previous[i]);
#endif
}

InterruptGuard::~InterruptGuard()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
#else
    for (size_t i = 0; i < std::size(kInterrupts); ++i)
        sigaction(kInterrupts[i], &s_previous[i], nullptr);
#endif
}

std::shared_ptr<const std::atomic_bool> InterruptGuard::flag() const
{
    // Not owned: the flag lives as long as the process.
    return std::shared_ptr<const std::atomic_bool>(std::shared_ptr<void>(), &s_interrupted);
}

bool InterruptGuard::interrupted() const
{
    return s_interrupted.load();
}

} // namespace Platform
