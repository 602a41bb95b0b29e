#!/usr/bin/env bash
# Builds the launcher (release preset) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bagimliliklar.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/uygulama/tarvosen-launcher ]; then
  exec build/release/uygulama/tarvosen-launcher "$@"
fi
echo "The launcher's window is not built yet: the release preset built the libraries only."
