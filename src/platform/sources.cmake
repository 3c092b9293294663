list(APPEND VAULTRIX_CORE_SOURCES
    platform/platform.h platform/platform.cpp
    platform/filedialogs.h platform/filedialogs.cpp)
