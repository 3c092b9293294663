list(APPEND VAULTRIX_CORE_SOURCES
    factsystem/factsystem.h factsystem/factsystem.cpp)
