list(APPEND VAULTRIX_CORE_SOURCES
    filedecryptor.h filedecryptor.cpp
    lastdirectorysaver.h lastdirectorysaver.cpp)
