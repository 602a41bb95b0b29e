#!/usr/bin/env bash
# Builds every test and runs it: bash scripts/testler.sh [debug|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
onayar="${1:-debug}"
bash scripts/bagimliliklar.sh
cmake --preset "$onayar" >/dev/null
# One compile job per core, but no more than the free memory carries (a sanitizer
# build of a large test file takes about 1 GiB).
bos_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
isler=$(( bos_kib / (1024 * 1024) ))
cekirdek=$(nproc)
[ "$isler" -gt "$cekirdek" ] && isler=$cekirdek
[ "$isler" -lt 1 ] && isler=1
cmake --build --preset "$onayar" --parallel "$isler"
ctest --preset "$onayar"
