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
function(tarvosen_kutuphanesi hedef)
  cmake_parse_arguments(K "PLATFORMLU" "" "BAGIMLILIKLAR;PLATFORM" ${ARGN})
  file(GLOB kaynaklar CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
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
function(tarvosen_testleri hedef)
  cmake_parse_arguments(T "FUZZ_DESTEK" "" "BAGIMLILIKLAR" ${ARGN})
  set(fuzz_destegi OFF)
  if(TARVOSEN_FUZZ AND T_FUZZ_DESTEK)
    set(fuzz_destegi ON)
  endif()
  if(NOT TARVOSEN_TESTLER AND NOT fuzz_destegi)
    return()
  endif()
  set(test_klasoru ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  file(GLOB destek CONFIGURE_DEPENDS ${test_klasoru}/destek/*.cpp)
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
  file(GLOB testler CONFIGURE_DEPENDS ${test_klasoru}/*_test.cpp)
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
    gtest_discover_tests(${program}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
