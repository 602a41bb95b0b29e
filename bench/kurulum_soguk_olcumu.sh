#!/usr/bin/env bash
# The cold install benchmark, run by hand (never in CI):
#   bash bench/kurulum_soguk_olcumu.sh [folder]   (default /tmp/tarvosen-soguk; needs ~1.3 GiB
#   in the folder, ~0.6 GiB on /dev/shm, and about 1 GiB of memory while the release is made)
#
# The install fixture's release at benchmark size (5,000 asset objects of 1-64 KiB, 200
# mods of 64 KiB-2 MiB, 300 runtime files in a ~150 MB runtime zip, ~100 libraries) is
# served by Debian's nginx over TLS on loopback (bench/nginx_ortak.sh), under the
# fixture's host names, the runtime archive through its redirect to a release-asset
# host. kurulum_calistir installs it into an empty game root, against
# `curl --parallel --parallel-max 12` fetching the same files followed by `unzip` of the
# runtime archive; both on disk (inside the folder) and on tmpfs (/dev/shm). Release
# build, warm page cache (the served files are read once before), median of 5 with the
# two tools taking turns going first. Reported: time, TLS handshakes per host (goal:
# within the engine's permits for that host), peak RSS (/usr/bin/time -v; for curl +
# unzip the larger of the two).
set -euo pipefail
cd "$(dirname "$0")/.."
klasor="$(realpath -m "${1:-/tmp/tarvosen-soguk}")"
tekrar="${TEKRAR:-5}"  # runs per tool and place

bash scripts/bagimliliklar.sh --bench
# A build folder of its own with the tests on: the release comes from the test fixtures.
cmake --preset release -B build/bench-kurulum -DTARVOSEN_BENCH=ON -DTARVOSEN_TESTLER=ON >/dev/null
cmake --build build/bench-kurulum --target tarvosen_kurulum_soguk_bench
bench="$PWD/build/bench-kurulum/ortak/tarvosen-cekirdek/tarvosen_kurulum_soguk_bench"
source bench/nginx_ortak.sh

mkdir -p "$klasor"
if [ ! -s "$klasor/indirilecek.liste" ]; then
  echo "yayın üretiliyor..."
  "$bench" hazirla "$klasor"
fi
hostlar=(kod.test varlik1.test varlik2.test yapimci.test mod.test fabric.test meta.test veri.test
  kutuphane.test nesne.test)
# The engine's transfers at once per host: the asset-object host 8, the game maker's data,
# metadata and library hosts 6, any other 4.
declare -A izin=([nesne.test]=8 [meta.test]=6 [veri.test]=6 [kutuphane.test]=6)
sertifika="$klasor/sertifika"
sertifika_kur "$sertifika" "${hostlar[@]}"
nginx_baslat "$klasor/nginx" "$sertifika" "    root $klasor/veri/\$host;
    $(cat "$klasor/yonlendirme.conf")" "${hostlar[@]}"

# Warm page cache: every served file read once.
find "$klasor/veri" -type f -exec cat {} + >/dev/null
dosya_sayisi=$(wc -l <"$klasor/indirilecek.liste")

rss_kib() { awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$1"; }
# "host=n ..." -> the hosts above their permits, or "yok".
izin_asimi() {
  local asim="" g h n
  for g in $1; do
    h=${g%%=*} n=${g#*=}
    [ "$n" -le "${izin[$h]:-4}" ] || asim="$asim $g"
  done
  echo "${asim:- yok}"
}

# The engine's run in phases from the log lines after line $1, the run having started at
# $2: until its first request, the runtime archive (code and release-asset hosts), from
# the archive's end to the bulk download (the runtime's installation), the bulk download
# (libraries, mods, game and loader files), from its end to the asset index, the assets.
# Prints the six durations in seconds.
motor_asamalari() {
  tail -n +"$(($1 + 1))" "$log" | awk -v t0="$2" '
    { son = $7; bas = $7 - $8; h = $3
      g = (h == "kod.test" || h == "varlik1.test") ? "a" : (h == "meta.test" || h == "nesne.test") ? "v" : "t"
      if (!(g in ilk) || bas < ilk[g]) ilk[g] = bas
      if (!(g in sonu) || son > sonu[g]) sonu[g] = son }
    END { printf "%.3f %.3f %.3f %.3f %.3f %.3f\n", ilk["a"] - t0, sonu["a"] - ilk["a"], ilk["t"] - sonu["a"],
          sonu["t"] - ilk["t"], ilk["v"] - sonu["t"], sonu["v"] - ilk["v"] }'
}

motor_olc() { # target folder; appends "seconds rss_kib phases..." to $sonuc_dosyasi.motor
  local yer=$1 once cikti bas
  rm -rf "$yer" && mkdir -p "$yer"
  once=$(satir)
  bas=$(saniye)
  cikti=$(/usr/bin/time -v -o "$klasor/time-motor.txt" "$bench" kur "$sertifika/ca.pem" "$port" "$klasor" "$yer")
  echo "$(echo "$cikti" | awk '{ print $1 }') $(rss_kib "$klasor/time-motor.txt") $(motor_asamalari "$once" "$bas")" \
    >>"$sonuc_dosyasi.motor"
  motor_hostlari=$(host_baglantilari "$once")
  motor_cikti=$cikti
  rm -rf "$yer"
}

curl_olc() { # target folder; appends "seconds curl_seconds unzip_seconds rss_kib"
  local yer=$1 once bas orta son
  rm -rf "$yer" && mkdir -p "$yer"
  awk -v h="$yer" '{ printf "url = \"%s\"\noutput = \"%s/%s\"\n", $1, h, $2 }' \
    "$klasor/indirilecek.liste" >"$klasor/curl.cfg"
  once=$(satir)
  bas=$(saniye)
  /usr/bin/time -v -o "$klasor/time-curl.txt" curl --silent --no-progress-meter --show-error --fail \
    --http1.1 --location --parallel --parallel-max 12 --create-dirs --cacert "$sertifika/ca.pem" \
    "${yonlendirme[@]}" -K "$klasor/curl.cfg"
  orta=$(saniye)
  /usr/bin/time -v -o "$klasor/time-unzip.txt" unzip -q -o "$yer/launcher/indirme/java.zip" -d "$yer/runtime"
  son=$(saniye)
  local rss_c rss_u
  rss_c=$(rss_kib "$klasor/time-curl.txt")
  rss_u=$(rss_kib "$klasor/time-unzip.txt")
  python3 -c "import sys; b, o, s = map(float, sys.argv[1:4]); print(f'{s - b:.3f} {o - b:.3f} {s - o:.3f} {max(int(sys.argv[4]), int(sys.argv[5]))}')" \
    "$bas" "$orta" "$son" "$rss_c" "$rss_u" >>"$sonuc_dosyasi.curl"
  curl_hostlari=$(host_baglantilari "$once")
  rm -rf "$yer"
}

medyan() { # file, column
  sort -g -k"$2","$2" "$1" | awk -v k="$2" '{ d[NR] = $k } END { print d[int((NR + 1) / 2)] }'
}

echo "işlemciler: $(nproc); nginx $(nginx -v 2>&1 | cut -d/ -f2), $(curl --version | head -1 | cut -d' ' -f1-2), $(unzip -v | head -1 | cut -d' ' -f1-2)"
echo "yük ortalaması (başta): $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$dosya_sayisi dosya indirilecek (çalışma zamanı arşivi $(($(stat -c %s "$klasor"/veri/varlik1.test/github-production-release-asset/*) / 1000000)) MB)"
for yer_turu in disk tmpfs; do
  if [ "$yer_turu" = disk ]; then yer="$klasor/hedef"; else yer="/dev/shm/tarvosen-soguk-$$"; fi
  sonuc_dosyasi="$klasor/sonuc-$yer_turu"
  rm -f "$sonuc_dosyasi.motor" "$sonuc_dosyasi.curl"
  echo
  echo "$yer_turu ($yer):"
  for i in $(seq "$tekrar"); do
    if [ $((i % 2)) = 1 ]; then
      motor_olc "$yer"
      curl_olc "$yer"
    else
      curl_olc "$yer"
      motor_olc "$yer"
    fi
    printf '   %d. motor %s s (%s)  curl+unzip %s s\n' "$i" "$(tail -1 "$sonuc_dosyasi.motor" | cut -d' ' -f1)" \
      "$(echo "$motor_cikti" | awk '{ printf "%d planlı, %d nesne, %d bayt", $2, $3, $4 }')" \
      "$(tail -1 "$sonuc_dosyasi.curl" | cut -d' ' -f1)"
    echo "      el sıkışması motor: $motor_hostlari(izin aşımı:$(izin_asimi "$motor_hostlari"))"
    echo "      el sıkışması curl:  $curl_hostlari"
  done
  m=$(medyan "$sonuc_dosyasi.motor" 1)
  c=$(medyan "$sonuc_dosyasi.curl" 1)
  printf '   medyan/%d: motor %.2f s, curl+unzip %.2f s (curl %.2f s, unzip %.2f s); oran curl/motor (hız) %s\n' \
    "$tekrar" "$m" "$c" "$(medyan "$sonuc_dosyasi.curl" 2)" "$(medyan "$sonuc_dosyasi.curl" 3)" "$(oran "$c" "$m")"
  printf '   motorun aşamaları (medyan): ilk isteğe %.2f, arşiv %.2f, kurulumu %.2f, toplu indirme %.2f, dizine %.2f, varlıklar %.2f s\n' \
    "$(medyan "$sonuc_dosyasi.motor" 3)" "$(medyan "$sonuc_dosyasi.motor" 4)" "$(medyan "$sonuc_dosyasi.motor" 5)" \
    "$(medyan "$sonuc_dosyasi.motor" 6)" "$(medyan "$sonuc_dosyasi.motor" 7)" "$(medyan "$sonuc_dosyasi.motor" 8)"
  printf '   en yüksek RSS (medyan): motor %d MiB, curl/unzip %d MiB\n' \
    "$(($(medyan "$sonuc_dosyasi.motor" 2) / 1024))" "$(($(medyan "$sonuc_dosyasi.curl" 4) / 1024))"
done
echo
echo "yük ortalaması (sonda): $(cut -d' ' -f1-3 /proc/loadavg)"
