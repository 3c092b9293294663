list(APPEND VAULTRIX_CORE_SOURCES
    mediafile.h mediafile.cpp
    filedecryptor.h filedecryptor.cpp
    lastdirectorysaver.h lastdirectorysaver.cpp)
