#pragma once

#include "app/application.h"
#include "app/qmlregistrations.h"
#include "uidriver.h"

#include <QTest>

#include <cstdio>

// The program's own start-up, up to the point where main() would load the interface; body
// runs in between and gives the exit code. argc is the one the application object may shorten.
// A warning of the interface's QML fails the run, even one that comes between the tests or
// while the interface is torn down.
template <typename Body>
int runUnderApplication(int& argc, char** argv, Body body)
{
#ifdef Q_OS_WIN
    // The flows answer Qt Quick's own dialogs, as on Linux; Windows' native ones cannot be driven.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
#endif
    UiDriver::failOnQmlWarnings();
    auto* app = new Application(argc, argv);
    registerQmlTypes();
    int result = body();
    app->shutdown();
    delete app;
    if (const int stray = UiDriver::qmlWarningsOutsideTests(); stray > 0) {
        std::fprintf(stderr, "FAIL: %d QML warning(s) outside the test functions\n", stray);
        if (result == 0)
            result = 1;
    }
    return result;
}

// Each test case loads the interface with UiDriver::start() after preparing the store it needs.
#define VAULTRIX_E2E_MAIN(TestClass)                                  \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        return runUnderApplication(argc, argv, [&] {                  \
            TestClass test;                                           \
            return QTest::qExec(&test, argc, argv);                   \
        });                                                           \
    }
