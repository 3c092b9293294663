#include "app/application.h"
#include "app/qmlregistrations.h"
#include "platform/coredumps.h"
#include "platform/interrupts.h"

int main(int argc, char** argv)
{
    // Before any password is typed or key opened: neither is to end up in a core file, nor be
    // read from this process's memory by another process of the same user.
    Platform::disableCoreDumps();
    // A write past the file size limit then fails that one file instead of ending the program.
    Platform::ignoreFileSizeLimitSignal();
    auto* app = new Application(argc, argv);
    registerQmlTypes();
    // A failed start-up check ends the process at once; nothing is torn down.
    if (!app->loadUserInterface())
        return -1;
    const int result = app->exec();
    app->shutdown();
    delete app;
    return result;
}
