#!/usr/bin/env bash
# The warm pre-launch check benchmark, run by hand (never in CI):
#   bash bench/kurulum_olcumu.sh [folder]     (default /tmp/tarvosen-kurulum; needs ~1 GiB
#   on disk and about as much memory while the tree is generated)
# The install run on an up-to-date root of benchmark size against a floor that does only
# the digests and lstats the run cannot avoid; release build, warm page cache, median of 5.
set -euo pipefail
cd "$(dirname "$0")/.."
klasor="$(realpath -m "${1:-/tmp/tarvosen-kurulum}")"
bash scripts/bagimliliklar.sh
# A build folder of its own with the tests on: the tree comes from the test fixtures.
cmake --preset release -B build/bench-kurulum -DTARVOSEN_BENCH=ON -DTARVOSEN_TESTLER=ON >/dev/null
cmake --build build/bench-kurulum --target tarvosen_kurulum_bench
mkdir -p "$klasor"
echo "işlemciler: $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs)"
build/bench-kurulum/ortak/tarvosen-cekirdek/tarvosen_kurulum_bench "$klasor"
