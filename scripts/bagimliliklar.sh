#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# it asks apt only when something is missing. With --fuzz it also installs the
# compiler of the libFuzzer targets (the `fuzz` preset); with --bench the local server
# and reference tools of the download benchmarks (bench/indirme_olcumu.sh,
# bench/kurulum_soguk_olcumu.sh); with --win
# the mingw-w64 cross compiler, its zlib, GoogleTest's sources and wine for the
# Windows lane (the `win64` preset, scripts/win_testleri.sh).
set -euo pipefail

paketler=(
  cmake ninja-build pkg-config g++ clang-format
  libssl-dev libsodium-dev nlohmann-json3-dev libfmt-dev
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev
  openssl python3 default-jdk-headless xdg-utils
  chromium
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin libx11-dev
  webkit2gtk-driver xvfb xauth dbus openbox xdotool x11-utils
)
for secenek in "$@"; do
  case "$secenek" in
    --fuzz) paketler+=(clang-19 libclang-rt-19-dev) ;;
    --bench) paketler+=(nginx-light aria2 curl time unzip) ;;
    --win)
      paketler+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
                 googletest wine wine64)
      ;;
  esac
done

eksik=()
for p in "${paketler[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    eksik+=("$p")
  fi
done

if [ "${#eksik[@]}" -gt 0 ]; then
  sudo_on=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_on=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Several builds may ask at once: wait for the package lock instead of failing.
  apt_kilidi=(-o DPkg::Lock::Timeout=600)
  "${sudo_on[@]}" apt-get "${apt_kilidi[@]}" update -qq
  "${sudo_on[@]}" apt-get "${apt_kilidi[@]}" install -y -qq --no-install-recommends "${eksik[@]}"
fi

# The page tests' npm packages (arayuz/package-lock.json), installed again whenever the
# lockfile changed. playwright-core needs Node 20, which Debian 12 does not ship: without
# it the page tests are not registered (arayuz/CMakeLists.txt).
arayuz_dizini="$(cd "$(dirname "$0")/.." && pwd)/arayuz"
node_ana=$(node --version 2>/dev/null | sed -n 's/^v\([0-9]*\).*/\1/p')
if [ "${node_ana:-0}" -ge 20 ] && command -v npm >/dev/null; then
  kilit_ozeti=$(sha256sum "$arayuz_dizini/package-lock.json" | cut -d' ' -f1)
  damga="$arayuz_dizini/node_modules/.kilit-ozeti"
  if [ "$(cat "$damga" 2>/dev/null)" != "$kilit_ozeti" ]; then
    (cd "$arayuz_dizini" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    echo "$kilit_ozeti" > "$damga"
  fi
else
  echo "bagimliliklar.sh: Node 20 or newer not found; the page tests will not run" >&2
fi
