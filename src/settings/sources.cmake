list(APPEND VAULTRIX_DESKTOP_SOURCES
    settings/settingscipher.h settings/settingscipher.cpp
    settings/settingsfact.h settings/settingsfact.cpp
    settings/settingsgroup.h settings/settingsgroup.cpp
    settings/appsettings.h settings/appsettings.cpp
    settings/settingsmanager.h settings/settingsmanager.cpp)
