# Programs the tests start: a stand-in for the launcher installer, which records how it
# was started (tests copy it under the installer's name). The self-update is not in
# the Windows lane (it needs OpenSSL), so neither is its stand-in.
if(TARVOSEN_TESTLER AND NOT TARVOSEN_WINDOWS)
  add_executable(tarvosen_kurulum_taklidi ${CMAKE_CURRENT_SOURCE_DIR}/tests/taklit/kurulum_taklidi.cpp)
  target_link_libraries(tarvosen_kurulum_taklidi PRIVATE OpenSSL::Crypto)
  tarvosen_derleme_ayarlari(tarvosen_kurulum_taklidi)
  # The self-update test needs it built; its target exists once the tests are defined.
  cmake_language(DEFER CALL add_dependencies tarvosen_cekirdek_guncelleme_test tarvosen_kurulum_taklidi)
endif()
