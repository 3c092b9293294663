list(APPEND VAULTRIX_DESKTOP_SOURCES
    app/application.h app/application.cpp
    app/qmlregistrations.h app/qmlregistrations.cpp)
