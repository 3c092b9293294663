/*
 * Installs a seccomp filter in a child between fork and exec and answers the calls it holds from a
 * thread in the test process. The filter's listener descriptor crosses from child to parent over a
 * socket pair made in the constructor, so prepare() must come before the process starts and
 * start() after it. From then on the thread receives a held call, asks the decider and lets the
 * kernel carry on, until the child is gone or the gate is destroyed.
 */
#include "syscallgate.h"

#ifdef Q_OS_LINUX
#include <QFile>
#include <QProcess>

#include <cstddef>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

SyscallGate::SyscallGate(const QList<int>& numbers)
    : m_numbers(numbers)
{
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) == 0) {
        m_parentSocket = sockets[0];
        m_childSocket = sockets[1];
    }
}

SyscallGate::~SyscallGate()
{
    // The thread polls m_listener, so it has to end before the descriptors are closed; it sees the
    // flag within one 50 ms poll unless the decider is still busy.
    m_finish.store(true);
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : { m_parentSocket, m_childSocket, m_listener }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void SyscallGate::prepare(QProcess& process)
{
    // The calls chosen wait for the supervisor; every other call is allowed.
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    const int count = int(m_numbers.size());
    // Each match jumps over the remaining tests and the allow to the notify at the end. With two
    // numbers the program has indices 0 to 4: the jump at 1 skips 2 and the one at 2 skips 1, both
    // landing on 4. The offset has eight bits, so 255 numbers is the most it can reach.
    for (int i = 0; i < count; ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(m_numbers.at(i)), quint8(count - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    const int socket = m_childSocket;
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([program, socket] {
        sock_fprog filter{ static_cast<unsigned short>(program.size()), const_cast<sock_filter*>(program.data()) };
        int listener = -1;
        // Without this flag the kernel refuses a filter from an unprivileged process.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            listener = int(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
        char installed = listener >= 0 ? 1 : 0;
        iovec data{ &installed, 1 };
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        if (listener >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            *reinterpret_cast<int*>(CMSG_DATA(header)) = listener;
        }
        // Sent even when the filter failed, with a 0 byte and no descriptor, so start() returns
        // false at once instead of waiting out its poll.
        sendmsg(socket, &message, MSG_NOSIGNAL);
        if (listener >= 0)
            close(listener);
    });
}

bool SyscallGate::start(Decider decide)
{
    ::close(m_childSocket);
    m_childSocket = -1;
    pollfd ready{ m_parentSocket, POLLIN, 0 };
    if (poll(&ready, 1, 30000) != 1)
        return false;
    char installed = 0;
    iovec data{ &installed, 1 };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(m_parentSocket, &message, 0) != 1 || !installed)
        return false;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS)
        return false;
    m_listener = *reinterpret_cast<const int*>(CMSG_DATA(header));
    m_decide = std::move(decide);
    m_thread = std::thread([this] { serve(); });
    return true;
}

void SyscallGate::serve()
{
    while (!m_finish.load()) {
        pollfd ready{ m_listener, POLLIN, 0 };
        if (poll(&ready, 1, 50) <= 0)
            continue;
        if (!(ready.revents & POLLIN))
            return; // no process is under the filter any more
        // The kernel rejects the receive unless the structure is zeroed.
        seccomp_notif notification{};
        if (ioctl(m_listener, SECCOMP_IOCTL_NOTIF_RECV, &notification) != 0)
            continue; // the caller was interrupted before it was received
        Call call;
        call.thread = int(notification.pid);
        call.number = notification.data.nr;
        for (int i = 0; i < 6; ++i)
            call.arguments[i] = notification.data.args[i];
        if (!m_decide(call))
            continue;
        seccomp_notif_resp response{};
        response.id = notification.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(m_listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
}

QString SyscallGate::pathOf(const Call& call, int argument)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(call.thread).arg(call.arguments[argument]));
}
#endif
