# How the tests of a Windows build are run (included by tests/CMakeLists.txt). Cross-built, every
# test runs under the emulator of the toolchain, tests/windows/wine.sh: in its own copy of one
# Wine prefix that the fixture "vaultrix_wine" makes at the start of each CTest run, finding Qt's,
# OpenSSL's and the compiler's DLLs through WINEPATH.
set(VAULTRIX_WINDOWS_TESTS ON)
set(VAULTRIX_WINDOWS_TEST_ENV)
set(VAULTRIX_WINDOWS_TEST_FIXTURE)
if(NOT CMAKE_CROSSCOMPILING)
    return()
endif()

get_filename_component(vaultrix_openssl_bin "${OPENSSL_CRYPTO_LIBRARY}" DIRECTORY)
get_filename_component(vaultrix_openssl_bin "${vaultrix_openssl_bin}/../bin" ABSOLUTE)
set(vaultrix_wine_path "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" "${vaultrix_openssl_bin}")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
        message(FATAL_ERROR "The compiler's run-time library ${dll} was not found")
    endif()
    get_filename_component(dll_dir "${dll_path}" DIRECTORY)
    get_filename_component(dll_dir "${dll_dir}" REALPATH)
    list(APPEND vaultrix_wine_path "${dll_dir}")
endforeach()
list(REMOVE_DUPLICATES vaultrix_wine_path)
string(REPLACE ";" ":" vaultrix_wine_path "${vaultrix_wine_path}")
set(VAULTRIX_WINE_PATH "${vaultrix_wine_path}" CACHE INTERNAL "")

set(vaultrix_wine_template "${CMAKE_BINARY_DIR}/wine-template")
# QtTest writes its plain log to the debugger output on Windows unless told to use the streams.
set(VAULTRIX_WINDOWS_TEST_ENV
    "VAULTRIX_WINE_TEMPLATE=${vaultrix_wine_template}" "VAULTRIX_WINE_PATH=${vaultrix_wine_path}"
    "QT_FORCE_STDERR_LOGGING=1")
set(VAULTRIX_WINDOWS_TEST_FIXTURE vaultrix_wine)

add_test(NAME wine_prefix COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh" "${vaultrix_wine_template}")
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP vaultrix_wine TIMEOUT 300 LABELS unit)
add_test(NAME wine_prefix_removed COMMAND "${CMAKE_COMMAND}" -E rm -rf "${vaultrix_wine_template}")
set_tests_properties(wine_prefix_removed PROPERTIES FIXTURES_CLEANUP vaultrix_wine LABELS unit)
