# The stand-in java.exe of the Windows start tests (Windows lane only): it prints the
# arguments, folder, environment and standard input it was started with.
if(TARVOSEN_WINDOWS AND TARVOSEN_TESTLER)
  add_executable(tarvosen_java_yerine
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/destek/platform/win32/java_yerine/java.cpp)
  set_target_properties(tarvosen_java_yerine PROPERTIES OUTPUT_NAME java)
  target_link_libraries(tarvosen_java_yerine PRIVATE shell32)
  tarvosen_derleme_ayarlari(tarvosen_java_yerine)

  function(tarvosen_java_yerine_bagla)
    if(TARGET tarvosen_cekirdek_komut_win32_test)
      add_dependencies(tarvosen_cekirdek_komut_win32_test tarvosen_java_yerine)
      target_compile_definitions(tarvosen_cekirdek_komut_win32_test PRIVATE
        TARVOSEN_JAVA_YERINE="$<TARGET_FILE:tarvosen_java_yerine>")
    endif()
  endfunction()
  cmake_language(DEFER CALL tarvosen_java_yerine_bagla)
endif()
