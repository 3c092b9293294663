list(APPEND VAULTRIX_DESKTOP_SOURCES
    factsystem/factmetadata.h factsystem/factmetadata.cpp
    factsystem/fact.h factsystem/fact.cpp
    factsystem/factgroup.h factsystem/factgroup.cpp
    factsystem/jsonhelper.h factsystem/jsonhelper.cpp
    factsystem/factsystem.h factsystem/factsystem.cpp)
