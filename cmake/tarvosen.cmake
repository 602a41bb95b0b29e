# Shared build rules of the project's libraries.

# Warnings as errors for the project's own code only.
function(tarvosen_derleme_ayarlari hedef)
  target_compile_options(${hedef} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  if(TARVOSEN_FUZZ)
    target_compile_options(${hedef} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

# The folder under src/platform/ that holds the code speaking to the system being
# built for: win32 for Windows, posix for everything else.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(TARVOSEN_PLATFORM win32)
else()
  set(TARVOSEN_PLATFORM posix)
endif()

# A library folder holds include/, src/ (one .cpp per module, platform code under
# src/platform/<name>/) and tests/ (<module>_test.cpp, test support in tests/destek/).
# PLATFORMLU adds src/platform/${TARVOSEN_PLATFORM}/*.cpp.
# Extra build settings of a library live in its cmake/*.cmake files, one per concern.
# The Windows lane (cmake/windows.cmake) builds only the modules named after WINDOWS,
# linked with WINDOWS_BAGIMLILIKLAR instead of BAGIMLILIKLAR.
function(tarvosen_kutuphanesi hedef)
  cmake_parse_arguments(K "PLATFORMLU" "" "BAGIMLILIKLAR;PLATFORM;WINDOWS;WINDOWS_BAGIMLILIKLAR"
                        ${ARGN})
  if(TARVOSEN_WINDOWS)
    set(kaynaklar "")
    foreach(modul IN LISTS K_WINDOWS)
      list(APPEND kaynaklar ${CMAKE_CURRENT_SOURCE_DIR}/src/${modul}.cpp)
    endforeach()
    set(K_BAGIMLILIKLAR ${K_WINDOWS_BAGIMLILIKLAR})
  else()
    file(GLOB kaynaklar CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  if(K_PLATFORMLU)
    list(APPEND K_PLATFORM ${TARVOSEN_PLATFORM})
  endif()
  foreach(platform IN LISTS K_PLATFORM)
    file(GLOB pk CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/${platform}/*.cpp)
    list(APPEND kaynaklar ${pk})
  endforeach()
  add_library(${hedef} STATIC ${kaynaklar})
  target_include_directories(${hedef} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${hedef} PUBLIC ${K_BAGIMLILIKLAR})
  tarvosen_derleme_ayarlari(${hedef})
  # libFuzzer targets: every fuzz/<name>_fuzz.cpp becomes the program
  # <library>_<name>_fuzz, built only with TARVOSEN_FUZZ (the `fuzz` preset, clang-19).
  if(TARVOSEN_FUZZ)
    file(GLOB fuzz_kaynaklari CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
    foreach(fuzz_kaynagi IN LISTS fuzz_kaynaklari)
      get_filename_component(fuzz_adi ${fuzz_kaynagi} NAME_WE)
      set(fuzz_hedefi ${hedef}_${fuzz_adi})
      add_executable(${fuzz_hedefi} ${fuzz_kaynagi})
      target_link_libraries(${fuzz_hedefi} PRIVATE ${hedef})
      tarvosen_derleme_ayarlari(${fuzz_hedefi})
      target_link_options(${fuzz_hedefi} PRIVATE -fsanitize=fuzzer,address,undefined)
      set_property(GLOBAL APPEND PROPERTY ${hedef}_FUZZ_HEDEFLERI ${fuzz_hedefi})
    endforeach()
  endif()
  file(GLOB ek_ayarlar CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/*.cmake)
  foreach(ek IN LISTS ek_ayarlar)
    include(${ek})
  endforeach()
endfunction()

# Every tests/<module>_test.cpp becomes its own test program; tests/destek/*.cpp
# is a support library linked into all of them. Test data lives in tests/data/.
# FUZZ_DESTEK: the library's fuzz targets use the support library too (built for them
# in the `fuzz` preset, where the test programs are not).
# Tests of one system's implementation live in tests/platform/<name>/<module>_<name>_test.cpp,
# built only for that system. The Windows lane builds the tests named after WINDOWS
# (and the system's own), with the support files named after WINDOWS_DESTEK and
# WINDOWS_BAGIMLILIKLAR instead of BAGIMLILIKLAR.
function(tarvosen_testleri hedef)
  cmake_parse_arguments(T "FUZZ_DESTEK" "" "BAGIMLILIKLAR;WINDOWS;WINDOWS_DESTEK;WINDOWS_BAGIMLILIKLAR"
                        ${ARGN})
  set(fuzz_destegi OFF)
  if(TARVOSEN_FUZZ AND T_FUZZ_DESTEK)
    set(fuzz_destegi ON)
  endif()
  if(NOT TARVOSEN_TESTLER AND NOT fuzz_destegi)
    return()
  endif()
  set(test_klasoru ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  file(GLOB platform_testleri CONFIGURE_DEPENDS
       ${test_klasoru}/platform/${TARVOSEN_PLATFORM}/*_test.cpp)
  if(TARVOSEN_WINDOWS)
    set(destek "")
    foreach(dosya IN LISTS T_WINDOWS_DESTEK)
      list(APPEND destek ${test_klasoru}/destek/${dosya}.cpp)
    endforeach()
    set(testler "")
    foreach(ad IN LISTS T_WINDOWS)
      list(APPEND testler ${test_klasoru}/${ad}_test.cpp)
    endforeach()
    set(T_BAGIMLILIKLAR ${T_WINDOWS_BAGIMLILIKLAR})
  else()
    file(GLOB destek CONFIGURE_DEPENDS ${test_klasoru}/destek/*.cpp)
    file(GLOB testler CONFIGURE_DEPENDS ${test_klasoru}/*_test.cpp)
  endif()
  list(APPEND testler ${platform_testleri})
  file(GLOB platform_destegi CONFIGURE_DEPENDS
       ${test_klasoru}/destek/platform/${TARVOSEN_PLATFORM}/*.cpp)
  list(APPEND destek ${platform_destegi})
  set(destek_hedefi "")
  if(destek)
    set(destek_hedefi ${hedef}_test_destek)
    add_library(${destek_hedefi} STATIC ${destek})
    target_include_directories(${destek_hedefi} PUBLIC ${test_klasoru}
                                                PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${destek_hedefi} PUBLIC ${hedef} GTest::gtest GTest::gmock ${T_BAGIMLILIKLAR})
    # Private: a test program of another library that links this support sets its own.
    target_compile_definitions(${destek_hedefi} PRIVATE
      TARVOSEN_TEST_VERI="${test_klasoru}/data"
      TARVOSEN_KAYNAK_KOKU="${CMAKE_SOURCE_DIR}"
      TARVOSEN_DERLEME_KLASORU="${CMAKE_CURRENT_BINARY_DIR}")
    tarvosen_derleme_ayarlari(${destek_hedefi})
    set_property(GLOBAL APPEND PROPERTY TARVOSEN_TEST_DESTEKLERI ${destek_hedefi})
    if(fuzz_destegi)
      get_property(fuzz_hedefleri GLOBAL PROPERTY ${hedef}_FUZZ_HEDEFLERI)
      foreach(fuzz_hedefi IN LISTS fuzz_hedefleri)
        target_link_libraries(${fuzz_hedefi} PRIVATE ${destek_hedefi})
      endforeach()
    endif()
  endif()
  if(NOT TARVOSEN_TESTLER)
    return()
  endif()
  foreach(test_dosyasi IN LISTS testler)
    get_filename_component(ad ${test_dosyasi} NAME_WE)
    set(program ${hedef}_${ad})
    add_executable(${program} ${test_dosyasi})
    target_include_directories(${program} PRIVATE ${test_klasoru} ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${program} PRIVATE ${hedef} ${destek_hedefi} ${T_BAGIMLILIKLAR}
                                             GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${program} PRIVATE
      TARVOSEN_TEST_VERI="${test_klasoru}/data"
      TARVOSEN_KAYNAK_KOKU="${CMAKE_SOURCE_DIR}"
      TARVOSEN_DERLEME_KLASORU="${CMAKE_CURRENT_BINARY_DIR}")
    tarvosen_derleme_ayarlari(${program})
    if(TARVOSEN_WINDOWS)
      tarvosen_wine_testi(${program} ${CMAKE_CURRENT_BINARY_DIR})
    else()
      gtest_discover_tests(${program}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
    endif()
  endforeach()
endfunction()
