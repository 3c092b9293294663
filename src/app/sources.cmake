list(APPEND VAULTRIX_CORE_SOURCES
    app/application.h app/application.cpp
    app/qmlregistrations.h app/qmlregistrations.cpp)
