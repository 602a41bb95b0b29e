# The hand-run benchmarks: every bench/<name>_bench.cpp becomes tarvosen_<name>_bench,
# built only when asked (cmake --preset release -DTARVOSEN_BENCH=ON; the scripts in
# bench/ do this in a folder of their own). Never a test.
option(TARVOSEN_BENCH "Build the benchmarks in bench/ (run by hand)" OFF)
if(TARVOSEN_BENCH)
  file(GLOB bench_kaynaklari CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*_bench.cpp)
  foreach(bench_kaynagi IN LISTS bench_kaynaklari)
    get_filename_component(bench_adi ${bench_kaynagi} NAME_WE)
    add_executable(tarvosen_${bench_adi} ${bench_kaynagi})
    target_link_libraries(tarvosen_${bench_adi} PRIVATE tarvosen_cekirdek)
    # The install benchmarks build their release with the test fixtures; they need a
    # configuration with the tests on (their scripts make one).
    if(bench_adi MATCHES "^kurulum_")
      target_link_libraries(tarvosen_${bench_adi}
                            PRIVATE $<TARGET_NAME_IF_EXISTS:tarvosen_cekirdek_test_destek>)
      target_include_directories(tarvosen_${bench_adi}
                                 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    endif()
    tarvosen_derleme_ayarlari(tarvosen_${bench_adi})
  endforeach()
endif()
