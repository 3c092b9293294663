#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

namespace ConsoleEvents {

// Delivers a console control event to a process the way the console does it: a new thread of
// that process started at the system's CtrlRoutine, which runs the handlers registered with
// SetConsoleCtrlHandler, last registered first, until one returns TRUE (the default one ends the
// process). Only what decides to deliver it is left out: a key typed in a console window, or
// GenerateConsoleCtrlEvent, which Wine 8 refuses on the consoles it gives programs started
// without a terminal. CtrlRoutine lies in kernelbase.dll, mapped at the same address in every
// process of a session (and of a Wine prefix). False when the thread could not be run to its end.
inline bool deliver(HANDLE process, DWORD event)
{
    const HMODULE kernelBase = GetModuleHandleW(L"kernelbase.dll");
    const FARPROC routine = kernelBase ? GetProcAddress(kernelBase, "CtrlRoutine") : nullptr;
    if (!routine)
        return false;
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0,
                                             reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
                                             reinterpret_cast<void*>(DWORD_PTR(event)), 0, nullptr);
    if (!thread)
        return false;
    const bool ended = WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

// The same for another process, by its identifier.
inline bool deliver(DWORD processId, DWORD event)
{
    const HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION
                                           | PROCESS_VM_WRITE | PROCESS_VM_READ | SYNCHRONIZE,
                                       FALSE, processId);
    if (!process)
        return false;
    const bool delivered = deliver(process, event);
    CloseHandle(process);
    return delivered;
}

// While it lives (when asked to), this process takes the console's Ctrl-C and Ctrl-Break itself
// and goes on, as a test must that sends one to every process of its console.
class Ignored
{
public:
    explicit Ignored(bool ignore) : m_ignore(ignore)
    {
        if (m_ignore)
            SetConsoleCtrlHandler(&take, TRUE);
    }
    ~Ignored()
    {
        if (m_ignore)
            SetConsoleCtrlHandler(&take, FALSE);
    }
    Ignored(const Ignored&) = delete;
    Ignored& operator=(const Ignored&) = delete;

private:
    static BOOL WINAPI take(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }
    bool m_ignore;
};

} // namespace ConsoleEvents
#endif
