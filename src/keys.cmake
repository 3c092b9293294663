list(APPEND VAULTRIX_CORE_SOURCES
    keymanager.h keymanager.cpp)
