#include "app/application.h"
#include "app/qmlregistrations.h"

int main(int argc, char** argv)
{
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
