#!/usr/bin/env bash
# Builds the launcher and starts it.
#   bash scripts/calistir.sh          the product (release preset)
#   bash scripts/calistir.sh --yerel  the test launcher against a local release server on
#                                     this machine (debug preset): the fixture release and
#                                     a stand-in game, so first start, the folder choice,
#                                     the install, OYNA and repair can be tried here. Its
#                                     registry, data and caches stay in build/debug/yerel/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bagimliliklar.sh

if [ "${1:-}" != "--yerel" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release
  if [ -x build/release/uygulama/tarvosen-launcher ]; then
    exec build/release/uygulama/tarvosen-launcher "$@"
  fi
  echo "The launcher's window is not built yet: the release preset built the libraries only."
  exit 1
fi

cmake --preset debug >/dev/null
cmake --build --preset debug --target tarvosen_launcher_uctan tarvosen_yayin_sunucusu
uygulama=build/debug/uygulama
yerel="$PWD/build/debug/yerel"
mkdir -p "$yerel/ayar" "$yerel/veri" "$yerel/onbellek" "$yerel/sunucu"

# The server reads its commands from a pipe this script holds open; it stops when the
# script writes "dur" (or ends and closes the pipe).
coproc SUNUCU { exec "$uygulama/tarvosen-yayin-sunucusu" "$yerel/sunucu" --yavas 2>"$yerel/sunucu/sunucu.log"; }
sunucu_pid=$SUNUCU_PID
sunucu_girdisi=${SUNUCU[1]}
durdur() {
  if kill -0 "$sunucu_pid" 2>/dev/null; then
    echo dur >&"$sunucu_girdisi" || true
    wait "$sunucu_pid" 2>/dev/null || true
  fi
}
trap durdur EXIT
trap 'exit 130' INT TERM
while read -r satir <&"${SUNUCU[0]}"; do
  [ "$satir" = hazir ] && break
  case "$satir" in port*) echo "local release server: $satir" ;; esac
done

export TARVOSEN_DENEME_YAPILANDIRMASI="$yerel/sunucu/yapilandirma.json"
export XDG_CONFIG_HOME="$yerel/ayar" XDG_DATA_HOME="$yerel/veri" XDG_CACHE_HOME="$yerel/onbellek"
while true; do
  durum=0
  "$uygulama/tarvosen-launcher-uctan" || durum=$?
  echo "The launcher ended ($durum). The stand-in game, when started, waits two minutes."
  read -r -p "Enter starts the launcher again, q ends: " cevap || break
  [ "$cevap" = q ] && break
done
