#include "platform/coredumps.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace Platform {

bool disableCoreDumps()
{
#ifdef Q_OS_LINUX
    // A zero limit stops a core file; not dumpable also stops a core handed to a pipe program
    // (which ignores the limit) and ptrace or /proc/PID/mem by processes of the same user.
    const rlimit none = { 0, 0 };
    const bool noCore = setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable;
#else
    return true;
#endif
}

} // namespace Platform
