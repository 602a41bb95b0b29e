#!/usr/bin/env bash
# The Windows lane: cross-builds with mingw-w64 (the `win64` preset) and runs the
# tests under wine in the build's own prefix, then ends that prefix's wine server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bagimliliklar.sh --win
cmake --preset win64 >/dev/null
bos_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
isler=$(( bos_kib / (1024 * 1024) ))
cekirdek=$(nproc)
[ "$isler" -gt "$cekirdek" ] && isler=$cekirdek
[ "$isler" -lt 1 ] && isler=1
cmake --build --preset win64 --parallel "$isler"
wineserver=$(dpkg -L wine64 | grep '/wineserver64$')
sonuc=0
ctest --preset win64 || sonuc=$?
WINEPREFIX="$PWD/build/win64/wine-oneki" "$wineserver" -k 2>/dev/null || true
exit "$sonuc"
