#pragma once

#include "app/application.h"
#include "app/qmlregistrations.h"

#include <QTest>

// The program's own start-up, up to the point where main() would load the interface: each
// test case loads it with UiDriver::start() after preparing the store it needs.
#define VAULTRIX_E2E_MAIN(TestClass)                                  \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        auto* app = new Application(argc, argv);                      \
        registerQmlTypes();                                           \
        int result = 0;                                               \
        {                                                             \
            TestClass test;                                           \
            result = QTest::qExec(&test, argc, argv);                 \
        }                                                             \
        app->shutdown();                                              \
        delete app;                                                   \
        return result;                                                \
    }
