# The Windows lane: the libraries cross-built with mingw-w64 (cmake/mingw-w64.cmake)
# and their tests run under wine. Debian ships no mingw builds of curl, OpenSSL,
# libsodium or libzip, so only the modules that need none of them are built here
# (each library names its own in its WINDOWS list); fmt and nlohmann-json are used
# from Debian's headers alone, zlib from libz-mingw-w64-dev, GoogleTest from the
# sources of the googletest package.

set(TARVOSEN_WINDOWS ON)

# Windows 10 and later; wide-character system calls throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

# The header-only libraries: the host's headers, reached through a folder that holds
# nothing else, so no other host header can stand in for a Windows one.
set(tarvosen_ust_bilgiler ${CMAKE_BINARY_DIR}/ust-bilgiler)
file(MAKE_DIRECTORY ${tarvosen_ust_bilgiler})
foreach(klasor fmt nlohmann)
  if(NOT EXISTS /usr/include/${klasor})
    message(FATAL_ERROR "/usr/include/${klasor} is missing (scripts/bagimliliklar.sh installs it)")
  endif()
  file(CREATE_LINK /usr/include/${klasor} ${tarvosen_ust_bilgiler}/${klasor} SYMBOLIC)
endforeach()
add_library(tarvosen_ust_bilgiler INTERFACE)
target_include_directories(tarvosen_ust_bilgiler SYSTEM INTERFACE ${tarvosen_ust_bilgiler})
add_library(fmt::fmt ALIAS tarvosen_ust_bilgiler)
add_library(nlohmann_json::nlohmann_json ALIAS tarvosen_ust_bilgiler)
target_compile_definitions(tarvosen_ust_bilgiler INTERFACE FMT_HEADER_ONLY)

find_package(Threads REQUIRED)
find_library(TARVOSEN_MINGW_ZLIB NAMES libz.a REQUIRED)
find_path(TARVOSEN_MINGW_ZLIB_BASLIGI zlib.h REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${TARVOSEN_MINGW_ZLIB}
                                            INTERFACE_INCLUDE_DIRECTORIES ${TARVOSEN_MINGW_ZLIB_BASLIGI})

# What the Win32 platform code calls beyond kernel32 and advapi32.
set(TARVOSEN_WIN32_KUTUPHANELERI bcrypt ole32 shell32 dxgi)

if(NOT TARVOSEN_TESTLER)
  return()
endif()

set(tarvosen_gtest_kaynagi /usr/src/googletest)
if(NOT EXISTS ${tarvosen_gtest_kaynagi}/CMakeLists.txt)
  message(FATAL_ERROR "${tarvosen_gtest_kaynagi} is missing (the googletest package)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# It names its targets GTest::gtest, GTest::gmock and GTest::gtest_main itself.
add_subdirectory(${tarvosen_gtest_kaynagi} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# wine64 lies outside PATH; the package's file list says where.
execute_process(COMMAND dpkg -L wine64 OUTPUT_VARIABLE tarvosen_wine_dosyalari
                RESULT_VARIABLE tarvosen_dpkg_sonucu)
string(REGEX MATCH "[^\n]*/wine64\n" TARVOSEN_WINE64 "${tarvosen_wine_dosyalari}\n")
string(STRIP "${TARVOSEN_WINE64}" TARVOSEN_WINE64)
string(REGEX MATCH "[^\n]*/wineserver64\n" TARVOSEN_WINESERVER "${tarvosen_wine_dosyalari}\n")
string(STRIP "${TARVOSEN_WINESERVER}" TARVOSEN_WINESERVER)
if(NOT tarvosen_dpkg_sonucu EQUAL 0 OR NOT TARVOSEN_WINE64)
  message(FATAL_ERROR "wine64 is not installed (bash scripts/bagimliliklar.sh --win)")
endif()

# Every test program runs in the build's own wine prefix through this wrapper.
set(TARVOSEN_WINE_ONEKI ${CMAKE_BINARY_DIR}/wine-oneki)
set(TARVOSEN_WINE_SARMALAYICI ${CMAKE_BINARY_DIR}/wine_calistir.sh)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine_calistir.sh.in ${TARVOSEN_WINE_SARMALAYICI}
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The prefix is made once, before any test, by its own entry: its first start takes
# far longer than any test, and two first starts at once would race for it.
enable_testing()
add_test(NAME wine_oneki COMMAND ${TARVOSEN_WINE_SARMALAYICI} wineboot --init)
set_tests_properties(wine_oneki PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

# One CTest entry per test program: each wine start costs a fraction of a second,
# which one entry per test case would pay hundreds of times.
function(tarvosen_wine_testi program klasor)
  add_test(NAME ${program} COMMAND ${TARVOSEN_WINE_SARMALAYICI} $<TARGET_FILE:${program}>
           WORKING_DIRECTORY ${klasor})
  set_tests_properties(${program} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)
endfunction()
