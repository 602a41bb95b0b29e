# The zip corpus of the zip reader's tests, also the fuzzer's seed corpus: generated
# at build time into the build folder by a committed script, never committed itself.
if(TARVOSEN_TESTLER OR TARVOSEN_FUZZ)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_program(TARVOSEN_JAR jar REQUIRED
    HINTS /usr/lib/jvm/java-17-openjdk-amd64/bin /usr/lib/jvm/default-java/bin)
  set(tarvosen_zip_uretici ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/zip_korpusu.py)
  set(TARVOSEN_ZIP_KORPUSU ${CMAKE_CURRENT_BINARY_DIR}/zip_korpusu)
  add_custom_command(
    OUTPUT ${TARVOSEN_ZIP_KORPUSU}/tamam
    COMMAND ${Python3_EXECUTABLE} ${tarvosen_zip_uretici} ${TARVOSEN_ZIP_KORPUSU}
            --jar ${TARVOSEN_JAR}
    DEPENDS ${tarvosen_zip_uretici}
    COMMENT "Generating the zip corpus")
  add_custom_target(tarvosen_cekirdek_zip_korpusu ALL DEPENDS ${TARVOSEN_ZIP_KORPUSU}/tamam)

  # Building the test program alone brings its corpus along.
  function(tarvosen_zip_korpusu_bagla)
    if(TARGET tarvosen_cekirdek_zip_dizini_test)
      add_dependencies(tarvosen_cekirdek_zip_dizini_test tarvosen_cekirdek_zip_korpusu)
    endif()
  endfunction()
  cmake_language(DEFER CALL tarvosen_zip_korpusu_bagla)
endif()
