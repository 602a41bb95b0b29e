# Window "ana" and the programs around it: the embedded page tree, the GTK/WebKitGTK
# frame (src/gtk/), the product `tarvosen-launcher` and, with the tests, the test
# program and the window tests that run it under Xvfb.

# The page's sources live in arayuz/. A build step may add generated page files to
# TARVOSEN_SAYFA_URETILEN (a folder searched after arayuz/) through a target named
# tarvosen_sayfa_kaynaklari, which the tree step then waits for.
set(TARVOSEN_ARAYUZ_KLASORU "${CMAKE_SOURCE_DIR}/arayuz" CACHE PATH "Sources of the launcher's page")
set(TARVOSEN_SAYFA_URETILEN "${CMAKE_BINARY_DIR}/arayuz-uretilen")
set(TARVOSEN_PENCERE_SIMGESI "${TARVOSEN_ARAYUZ_KLASORU}/uygulama-simgesi-128.png" CACHE FILEPATH
    "The 128 x 128 window icon")

# The page files fixed by name; the page script, style sheet and fonts are found by
# following the page's references when the tree is built.
set(sayfa_gerekli index.html kanal.js pencere.js sahne.png logo.png simge.png maskot.png kar-ust.png)
foreach(simge IN ITEMS arti ayarlar baglan bellek bilgi cop dis ekran kapat klasor kucult ok onar
                       onay oyuncu pencere ses simsek uyari yenile)
  list(APPEND sayfa_gerekli ${simge}.svg)
endforeach()
set(sayfa_eksik "")
foreach(ad IN LISTS sayfa_gerekli)
  if(NOT EXISTS "${TARVOSEN_ARAYUZ_KLASORU}/${ad}" AND NOT EXISTS "${TARVOSEN_SAYFA_URETILEN}/${ad}")
    list(APPEND sayfa_eksik ${ad})
  endif()
endforeach()
if(NOT EXISTS "${TARVOSEN_PENCERE_SIMGESI}")
  list(APPEND sayfa_eksik "${TARVOSEN_PENCERE_SIMGESI}")
endif()
if(sayfa_eksik)
  list(JOIN sayfa_eksik ", " eksik_metni)
  message(WARNING "The launcher window is not built: page files missing from "
                  "${TARVOSEN_ARAYUZ_KLASORU}: ${eksik_metni}")
  return()
endif()

pkg_check_modules(gtk3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(webkitgtk REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# The page tree step. The served tree lands in build/<preset>/arayuz-agaci/ (index.html
# and assets/<name>-<hash>.<ext>), the same tree the page's browser tests serve; it is
# then compiled into the program as a GResource (text files zlib-compressed).
add_executable(tarvosen_sayfa_agaci ${CMAKE_CURRENT_SOURCE_DIR}/araclar/sayfa_agaci.cpp)
target_link_libraries(tarvosen_sayfa_agaci PRIVATE tarvosen_uygulama)
tarvosen_derleme_ayarlari(tarvosen_sayfa_agaci)

set(TARVOSEN_SAYFA_AGACI "${CMAKE_BINARY_DIR}/arayuz-agaci")
file(GLOB sayfa_kaynaklari CONFIGURE_DEPENDS
     ${TARVOSEN_ARAYUZ_KLASORU}/*.html ${TARVOSEN_ARAYUZ_KLASORU}/*.js
     ${TARVOSEN_ARAYUZ_KLASORU}/*.css ${TARVOSEN_ARAYUZ_KLASORU}/*.woff2
     ${TARVOSEN_ARAYUZ_KLASORU}/*.png ${TARVOSEN_ARAYUZ_KLASORU}/*.svg)
set(sayfa_xml "${CMAKE_CURRENT_BINARY_DIR}/sayfa.gresource.xml")
set(sayfa_c "${CMAKE_CURRENT_BINARY_DIR}/sayfa_kaynagi.c")
add_custom_command(
  OUTPUT ${sayfa_c}
  COMMAND tarvosen_sayfa_agaci ${TARVOSEN_SAYFA_AGACI} ${sayfa_xml} ${TARVOSEN_PENCERE_SIMGESI}
          ${TARVOSEN_ARAYUZ_KLASORU} ${TARVOSEN_SAYFA_URETILEN}
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register --c-name tarvosen_sayfa
          --target=${sayfa_c} ${sayfa_xml}
  DEPENDS tarvosen_sayfa_agaci ${sayfa_kaynaklari} ${TARVOSEN_PENCERE_SIMGESI}
  COMMENT "Hashing the page tree into ${TARVOSEN_SAYFA_AGACI} and compiling it as a GResource"
  VERBATIM)
add_custom_target(tarvosen_arayuz_agaci DEPENDS ${sayfa_c})
if(TARGET tarvosen_sayfa_kaynaklari)
  add_dependencies(tarvosen_arayuz_agaci tarvosen_sayfa_kaynaklari)
endif()

# The frame: everything that speaks to GTK, WebKit and JavaScriptCore.
file(GLOB pencere_kaynaklari CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/gtk/*.cpp)
add_library(tarvosen_pencere STATIC ${pencere_kaynaklari} ${sayfa_c})
set_source_files_properties(${sayfa_c} PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(tarvosen_pencere PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/gtk)
target_link_libraries(tarvosen_pencere PUBLIC tarvosen_uygulama PkgConfig::gtk3 PkgConfig::webkitgtk
                                              Threads::Threads)
tarvosen_derleme_ayarlari(tarvosen_pencere)

# JavaScriptCore releases its own shared_ptr control blocks through the copy of
# libstdc++'s inline release function that a program exports, the copy of the first
# object on the link line: the entry's. The sanitizer's vptr check cannot see
# JavaScriptCore's types and would stop the program there, so the entries are built
# without that one check.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/giris/urun.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/tests/pencere/deneme_programi.cpp
                            PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
add_executable(tarvosen_launcher ${CMAKE_CURRENT_SOURCE_DIR}/giris/urun.cpp)
set_target_properties(tarvosen_launcher PROPERTIES OUTPUT_NAME tarvosen-launcher)
target_link_libraries(tarvosen_launcher PRIVATE tarvosen_pencere)
tarvosen_derleme_ayarlari(tarvosen_launcher)

if(NOT TARVOSEN_TESTLER)
  return()
endif()

# The test program: the launcher's entry with its configuration from a file, a
# stand-in dispatcher and automation allowed, so WebKitWebDriver can drive the page.
add_executable(tarvosen_launcher_deneme ${CMAKE_CURRENT_SOURCE_DIR}/tests/pencere/deneme_programi.cpp)
set_target_properties(tarvosen_launcher_deneme PROPERTIES OUTPUT_NAME tarvosen-launcher-deneme)
target_link_libraries(tarvosen_launcher_deneme PRIVATE tarvosen_pencere)
tarvosen_derleme_ayarlari(tarvosen_launcher_deneme)

# Window tests: each starts its own Xvfb (by -displayfd, stopped by pid) and session
# bus, so they need no display of the machine's and run side by side.
find_program(TARVOSEN_XVFB Xvfb REQUIRED)
find_program(TARVOSEN_DBUS_DAEMON dbus-daemon REQUIRED)
find_program(TARVOSEN_WEBDRIVER WebKitWebDriver REQUIRED)
find_program(TARVOSEN_OPENBOX openbox REQUIRED)
find_program(TARVOSEN_XDOTOOL xdotool REQUIRED)
find_program(TARVOSEN_XWININFO xwininfo REQUIRED)
file(GLOB pencere_test_destegi CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/pencere/destek/*.cpp)
add_library(tarvosen_pencere_test_destek STATIC ${pencere_test_destegi})
target_include_directories(tarvosen_pencere_test_destek PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/pencere)
pkg_check_modules(x11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(tarvosen_pencere_test_destek PUBLIC tarvosen_uygulama GTest::gtest CURL::libcurl PkgConfig::x11
                                                          nlohmann_json::nlohmann_json fmt::fmt)
target_compile_definitions(tarvosen_pencere_test_destek PUBLIC
  TARVOSEN_DENEME_PROGRAMI="$<TARGET_FILE:tarvosen_launcher_deneme>"
  TARVOSEN_URUN_PROGRAMI="$<TARGET_FILE:tarvosen_launcher>"
  TARVOSEN_SAYFA_AGACI="${TARVOSEN_SAYFA_AGACI}"
  TARVOSEN_XVFB="${TARVOSEN_XVFB}"
  TARVOSEN_DBUS_DAEMON="${TARVOSEN_DBUS_DAEMON}"
  TARVOSEN_WEBDRIVER="${TARVOSEN_WEBDRIVER}"
  TARVOSEN_OPENBOX="${TARVOSEN_OPENBOX}"
  TARVOSEN_XDOTOOL="${TARVOSEN_XDOTOOL}"
  TARVOSEN_XWININFO="${TARVOSEN_XWININFO}"
  TARVOSEN_DERLEME_KLASORU="${CMAKE_CURRENT_BINARY_DIR}")
tarvosen_derleme_ayarlari(tarvosen_pencere_test_destek)
file(GLOB pencere_testleri CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/pencere/*_test.cpp)
foreach(test_dosyasi IN LISTS pencere_testleri)
  get_filename_component(ad ${test_dosyasi} NAME_WE)
  set(program tarvosen_uygulama_${ad})
  add_executable(${program} ${test_dosyasi})
  target_link_libraries(${program} PRIVATE tarvosen_pencere_test_destek GTest::gtest_main)
  add_dependencies(${program} tarvosen_launcher tarvosen_launcher_deneme tarvosen_arayuz_agaci)
  tarvosen_derleme_ayarlari(${program})
  gtest_discover_tests(${program}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS pencere)
endforeach()
