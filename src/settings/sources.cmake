# Every program that makes the application object creates the application settings, so the
# library itself carries their metadata file (the interface resources carry it as well).
qt_add_resources(vaultrix_settings_rcc "${CMAKE_CURRENT_LIST_DIR}/vaultrix_settings.qrc")

list(APPEND VAULTRIX_CORE_SOURCES
    settings/settingscipher.h settings/settingscipher.cpp
    settings/settingsfact.h settings/settingsfact.cpp
    settings/settingsgroup.h settings/settingsgroup.cpp
    settings/appsettings.h settings/appsettings.cpp
    settings/settingsmanager.h settings/settingsmanager.cpp
    ${vaultrix_settings_rcc})
