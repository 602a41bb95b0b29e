# The hand-run download benchmark (bench/indirme_bench.cpp, driven by
# bench/indirme_olcumu.sh), built only with TARVOSEN_BENCH. Never a test.
option(TARVOSEN_BENCH "Build the benchmarks in bench/ (run by hand)" OFF)
if(TARVOSEN_BENCH)
  add_executable(tarvosen_indirme_bench ${PROJECT_SOURCE_DIR}/bench/indirme_bench.cpp)
  target_link_libraries(tarvosen_indirme_bench PRIVATE tarvosen_cekirdek)
  tarvosen_derleme_ayarlari(tarvosen_indirme_bench)
endif()
