# libFuzzer targets of this library: every fuzz/<name>_fuzz.cpp becomes the program
# <library>_<name>_fuzz. Built only with TARVOSEN_FUZZ (the `fuzz` preset, clang-19).
if(TARVOSEN_FUZZ)
  file(GLOB fuzz_kaynaklari CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(fuzz_kaynagi IN LISTS fuzz_kaynaklari)
    get_filename_component(fuzz_adi ${fuzz_kaynagi} NAME_WE)
    set(fuzz_hedefi ${hedef}_${fuzz_adi})
    add_executable(${fuzz_hedefi} ${fuzz_kaynagi})
    target_link_libraries(${fuzz_hedefi} PRIVATE ${hedef})
    tarvosen_derleme_ayarlari(${fuzz_hedefi})
    target_link_options(${fuzz_hedefi} PRIVATE -fsanitize=fuzzer,address,undefined)
  endforeach()
endif()
