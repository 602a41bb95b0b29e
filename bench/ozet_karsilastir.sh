#!/usr/bin/env bash
# Builds and runs the verification benchmark by hand (not in CI):
#   bash bench/ozet_karsilastir.sh [folder]     (default /tmp/tarvosen-bench; needs ~1.4 GiB)
# The folder keeps the generated files for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
klasor="${1:-/tmp/tarvosen-bench}"
bash scripts/bagimliliklar.sh
# A build folder of its own, so the release build keeps the benchmark switched off.
cmake --preset release -B build/bench -DTARVOSEN_BENCH=ON -DTARVOSEN_TESTLER=OFF >/dev/null
cmake --build build/bench --target tarvosen_ozet_bench
echo "işlemciler: $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs)"
echo "openssl speed (tek çekirdek, 256 KiB bloklar):"
openssl speed -evp sha256 -bytes 262144 -seconds 2 2>/dev/null | tail -1
build/bench/ortak/tarvosen-cekirdek/tarvosen_ozet_bench "$klasor"
