#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QProcess;

// Holds chosen system calls of a child process in the kernel until the test has looked at them,
// so that a test can act at an exact point of the child's work (a signal in the middle of a
// copy, during a flush) without relying on timing. Built on seccomp user notification.
class SyscallGate
{
public:
    struct Call
    {
        int thread = 0; // the calling thread's id, as seen here
        int number = 0;
        quint64 arguments[6] = {};
    };
    // True lets the call go on. False leaves it waiting: only right after the decider has
    // signalled or killed the calling thread, which ends the wait (an interrupted call is then
    // made again and comes back here once the signal handler has run).
    using Decider = std::function<bool(const Call& call)>;

    explicit SyscallGate(const QList<int>& numbers);
    ~SyscallGate();
    SyscallGate(const SyscallGate&) = delete;
    SyscallGate& operator=(const SyscallGate&) = delete;

    // Before process.start(): the child is put under the gate just before it runs the program.
    void prepare(QProcess& process);
    // After process.start(): takes over the gate and has decide look at every held call, on a
    // thread of its own, until the child has gone. False when the system offers no such gate
    // (the child then runs free).
    bool start(Decider decide);

    // The path behind a file descriptor of the calling thread.
    static QString pathOf(const Call& call, int argument);

private:
    void serve();

    QList<int> m_numbers;
    int m_parentSocket = -1;
    int m_childSocket = -1;
    int m_listener = -1;
    Decider m_decide;
    std::atomic_bool m_finish{ false };
    std::thread m_thread;
};
#endif
