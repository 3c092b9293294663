#include "app/application.h"

int main(int argc, char** argv)
{
    auto* app = new Application(argc, argv);
    if (!app->loadUserInterface())
        return -1;
    const int result = app->exec();
    app->shutdown();
    delete app;
    return result;
}
