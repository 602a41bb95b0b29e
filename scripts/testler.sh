#!/usr/bin/env bash
# Builds every test and runs it: bash scripts/testler.sh [debug|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
onayar="${1:-debug}"
bash scripts/bagimliliklar.sh
cmake --preset "$onayar" >/dev/null
cmake --build --preset "$onayar"
ctest --preset "$onayar"
