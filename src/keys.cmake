list(APPEND VAULTRIX_CORE_SOURCES
    keypairentry.h
    keymanager.h keymanager.cpp)
