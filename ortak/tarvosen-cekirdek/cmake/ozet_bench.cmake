# The hand-run benchmark of the parallel verification (bench/ozet_bench.cpp), built
# only when asked: cmake --preset release -DTARVOSEN_BENCH=ON. Never a test.
option(TARVOSEN_BENCH "Build the benchmarks in bench/ (run by hand)" OFF)
if(TARVOSEN_BENCH)
  add_executable(tarvosen_ozet_bench ${PROJECT_SOURCE_DIR}/bench/ozet_bench.cpp)
  target_link_libraries(tarvosen_ozet_bench PRIVATE tarvosen_cekirdek)
  tarvosen_derleme_ayarlari(tarvosen_ozet_bench)
endif()
