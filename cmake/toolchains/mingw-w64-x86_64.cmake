# Cross build for Windows x86-64 with Debian's MinGW-w64 compilers (POSIX threads, as the Qt they
# link was built with) against a Qt-for-MinGW prefix that also holds OpenSSL 3.
# The prefix is VAULTRIX_WINDOWS_QT (cache variable or environment); scripts/windows/build.sh sets
# it. Qt's host tools (moc, rcc, qmlcachegen, lrelease, qsb) come from QT_HOST_PATH, /usr by default.
if(NOT VAULTRIX_WINDOWS_QT AND DEFINED ENV{VAULTRIX_WINDOWS_QT})
    set(VAULTRIX_WINDOWS_QT "$ENV{VAULTRIX_WINDOWS_QT}")
endif()
if(NOT EXISTS "${VAULTRIX_WINDOWS_QT}/lib/cmake/Qt6/qt.toolchain.cmake")
    message(FATAL_ERROR "VAULTRIX_WINDOWS_QT='${VAULTRIX_WINDOWS_QT}' is no Qt-for-MinGW prefix "
        "(lib/cmake/Qt6/qt.toolchain.cmake is missing there).")
endif()
# try_compile projects read this file again with only the variables listed here.
set(ENV{VAULTRIX_WINDOWS_QT} "${VAULTRIX_WINDOWS_QT}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VAULTRIX_WINDOWS_QT)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Programs built here run under Wine, each test in its own prefix (CTest, try_run).
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine.sh" ABSOLUTE)

if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Prefix of the host's Qt 6 tools")
endif()

include("${VAULTRIX_WINDOWS_QT}/lib/cmake/Qt6/qt.toolchain.cmake")

# OpenSSL lies in the same prefix; FindOpenSSL looks there first.
if(NOT OPENSSL_ROOT_DIR)
    set(OPENSSL_ROOT_DIR "${VAULTRIX_WINDOWS_QT}")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${VAULTRIX_WINDOWS_QT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
