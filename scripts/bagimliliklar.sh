#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# it asks apt only when something is missing. With --fuzz it also installs the
# compiler of the libFuzzer targets (the `fuzz` preset); with --bench the local server
# and reference tools of the download benchmark (bench/indirme_olcumu.sh).
set -euo pipefail

paketler=(
  cmake ninja-build pkg-config g++ clang-format
  libssl-dev libsodium-dev nlohmann-json3-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev
  openssl python3 default-jdk-headless
)
for secenek in "$@"; do
  case "$secenek" in
    --fuzz) paketler+=(clang-19 libclang-rt-19-dev) ;;
    --bench) paketler+=(nginx-light aria2 curl time) ;;
  esac
done

eksik=()
for p in "${paketler[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    eksik+=("$p")
  fi
done

if [ "${#eksik[@]}" -eq 0 ]; then
  exit 0
fi

sudo_on=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_on=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Several builds may ask at once: wait for the package lock instead of failing.
apt_kilidi=(-o DPkg::Lock::Timeout=600)
"${sudo_on[@]}" apt-get "${apt_kilidi[@]}" update -qq
"${sudo_on[@]}" apt-get "${apt_kilidi[@]}" install -y -qq --no-install-recommends "${eksik[@]}"
