# The end-to-end journeys: the launcher with its real commands and shell against a local
# release server, driven in the window under Xvfb. They run in the debug lane only
# (label uctan; the sanitizer lanes leave it out), and `scripts/calistir.sh --yerel`
# starts the same two programs for a person to try. They need the window's test
# support (built with the tests, when the page files are there).
if(NOT TARGET tarvosen_pencere_test_destek OR NOT TARGET tarvosen_kurulum_taklidi)
  return()
endif()

# The test launcher: the product's entry with the real dispatcher, its configuration
# from a file, automation allowed and the policy-violation record.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/uctan/uctan_programi.cpp
                            PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
add_executable(tarvosen_launcher_uctan ${CMAKE_CURRENT_SOURCE_DIR}/tests/uctan/uctan_programi.cpp)
set_target_properties(tarvosen_launcher_uctan PROPERTIES OUTPUT_NAME tarvosen-launcher-uctan)
target_link_libraries(tarvosen_launcher_uctan PRIVATE tarvosen_pencere)
tarvosen_derleme_ayarlari(tarvosen_launcher_uctan)

# The local release server: the install fixture on the HTTPS test server.
add_executable(tarvosen_yayin_sunucusu ${CMAKE_CURRENT_SOURCE_DIR}/tests/uctan/yayin_sunucusu.cpp)
set_target_properties(tarvosen_yayin_sunucusu PROPERTIES OUTPUT_NAME tarvosen-yayin-sunucusu)
target_link_libraries(tarvosen_yayin_sunucusu PRIVATE tarvosen_cekirdek_test_destek
                                                      tarvosen_manifest_test_destek fmt::fmt
                                                      nlohmann_json::nlohmann_json)
target_compile_definitions(tarvosen_yayin_sunucusu PRIVATE
  TARVOSEN_KURULUM_TAKLIDI="$<TARGET_FILE:tarvosen_kurulum_taklidi>")
add_dependencies(tarvosen_yayin_sunucusu tarvosen_kurulum_taklidi)
tarvosen_derleme_ayarlari(tarvosen_yayin_sunucusu)

add_executable(tarvosen_uygulama_yolculuk_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/uctan/yolculuk_test.cpp)
target_link_libraries(tarvosen_uygulama_yolculuk_test PRIVATE tarvosen_pencere_test_destek
                                                              GTest::gtest_main)
target_compile_definitions(tarvosen_uygulama_yolculuk_test PRIVATE
  TARVOSEN_UCTAN_PROGRAMI="$<TARGET_FILE:tarvosen_launcher_uctan>"
  TARVOSEN_YAYIN_SUNUCUSU="$<TARGET_FILE:tarvosen_yayin_sunucusu>"
  TARVOSEN_EKRAN_KLASORU="${CMAKE_CURRENT_BINARY_DIR}/uctan-ekranlar")
add_dependencies(tarvosen_uygulama_yolculuk_test tarvosen_launcher tarvosen_launcher_uctan
                 tarvosen_yayin_sunucusu tarvosen_arayuz_agaci)
tarvosen_derleme_ayarlari(tarvosen_uygulama_yolculuk_test)
gtest_discover_tests(tarvosen_uygulama_yolculuk_test
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 180 LABELS uctan)
