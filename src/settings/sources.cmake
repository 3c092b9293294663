list(APPEND VAULTRIX_CORE_SOURCES
    settings/settingsmanager.h settings/settingsmanager.cpp)
