#!/usr/bin/env bash
# The download benchmarks, run by hand (never in CI):
#   bash bench/indirme_olcumu.sh [folder]     (default /tmp/tarvosen-indirme; needs ~1.1 GiB)
#
# One nginx (Debian's, TLS, HTTP/1.1) on 127.0.0.1 serves every case, started as this
# user with its own prefix inside the folder and stopped at the end. Each case runs the
# engine and a reference tool in the same run against the same server:
#   1. 5,000 files of 1-64 KiB over four hosts: the engine against
#      `curl --parallel --parallel-max 12`; goal: at least equal throughput, TLS
#      handshakes no more than the engine's 12 permits.
#   2. one 300 MiB file, each connection limited to KIB_HIZ_SINIRI: the engine (split in
#      parts) against `aria2c -x4 -s4` and a single `curl`; goal: at least 0.95x aria2c.
#   3. the engine's peak RSS during case 2 (`/usr/bin/time -v`); goal: at most 64 MiB.
#   4. the bulk download of the install (kurulum::dosyalari_indir) over the files of case
#      1, all in one folder and in the asset layout (two-hex-digit folders), on disk
#      (inside the folder) and on tmpfs (/dev/shm), against `curl --parallel
#      --parallel-max 12` writing the same layout; goal: at least 1.0x curl in every
#      case, TLS handshakes per host within its permits; peak RSS noted.
#      TOPLU_YALNIZ=1 runs this case alone.
# Generated files stay in the folder for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
kaynak_koku="$PWD"
klasor="$(realpath -m "${1:-/tmp/tarvosen-indirme}")"
hiz_siniri="${KIB_HIZ_SINIRI:-20m}"  # nginx limit_rate per connection, large file only
kucuk_sayi=5000
buyuk_mib=300

bash scripts/bagimliliklar.sh --bench
# A build folder of its own, so the release build keeps the benchmark switched off.
cmake --preset release -B build/bench -DTARVOSEN_BENCH=ON -DTARVOSEN_TESTLER=OFF >/dev/null
cmake --build build/bench --target tarvosen_indirme_bench
bench="$kaynak_koku/build/bench/ortak/tarvosen-cekirdek/tarvosen_indirme_bench"

source bench/nginx_ortak.sh
mkdir -p "$klasor"
veri="$klasor/veri"
mkdir -p "$veri/kucuk" "$veri/buyuk"
hostlar=(nesne.test veri.test meta.test kutuphane.test)
sertifika="$klasor/sertifika"
sertifika_kur "$sertifika" "${hostlar[@]}"

# --- Files: small ones spread over the four hosts (one folder each), one large one.
liste="$klasor/kucuk.liste"
if [ ! -s "$liste" ]; then
  python3 - "$veri/kucuk" "$liste" "$kucuk_sayi" "${hostlar[@]}" <<'PY'
import hashlib, os, random, sys
kok, liste, sayi, hostlar = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
rnd = random.Random(20261221)
with open(liste, "w") as l:
    for i in range(sayi):
        host = hostlar[i % len(hostlar)]
        boyut = rnd.randint(1024, 64 * 1024)
        veri = rnd.randbytes(boyut)
        yol = f"kucuk/{i // 100:02d}/{i:05d}.bin"
        os.makedirs(os.path.join(kok, f"{i // 100:02d}"), exist_ok=True)
        with open(os.path.join(kok, f"{i // 100:02d}", f"{i:05d}.bin"), "wb") as f:
            f.write(veri)
        l.write(f"{host} /{yol} {boyut} {hashlib.sha256(veri).hexdigest()}\n")
PY
fi
buyuk="$veri/buyuk/dosya.bin"
if [ ! -s "$buyuk.sha256" ]; then
  head -c $((buyuk_mib * 1024 * 1024)) /dev/urandom >"$buyuk"
  sha256sum "$buyuk" | cut -d' ' -f1 >"$buyuk.sha256"
fi
buyuk_boyut=$(stat -c %s "$buyuk")
buyuk_ozet=$(cat "$buyuk.sha256")

# --- nginx, the large file under a per-connection rate limit.
nginx_baslat "$klasor/nginx" "$sertifika" "    root $veri;
    location /buyuk/ { limit_rate $hiz_siniri; }" "${hostlar[@]}"
hedef="$klasor/hedef"

toplu_olc() { # layout (tek|varlik), target folder
  local duzen=$1 yer=$2 once motor_cikti motor_sure curl_sure bas rss
  rm -rf "$yer" && mkdir -p "$yer"
  once=$(satir)
  motor_cikti=$(/usr/bin/time -v -o "$klasor/time-toplu.txt" "$bench" toplu "$sertifika/ca.pem" "$port" "$liste" "$yer" "$duzen")
  motor_sure=$(echo "$motor_cikti" | awk '{ print $1 }')
  rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$klasor/time-toplu.txt")
  local motor_hostlar; motor_hostlar=$(host_baglantilari "$once")
  rm -rf "$yer" && mkdir -p "$yer"
  awk -v h="$yer" -v d="$duzen" '{ n = split($2, p, "/"); o = (d == "tek") ? h "/tek/" p[n] : h "/objects/" substr($4, 1, 2) "/" $4;
    printf "url = \"https://%s%s\"\noutput = \"%s\"\n", $1, $2, o }' "$liste" >"$klasor/curl-toplu.cfg"
  once=$(satir)
  bas=$(saniye)
  curl --silent --no-progress-meter --show-error --fail --http1.1 --parallel --parallel-max 12 --create-dirs \
    --cacert "$sertifika/ca.pem" "${yonlendirme[@]}" -K "$klasor/curl-toplu.cfg"
  curl_sure=$(python3 -c "print($(saniye) - $bas)")
  local curl_hostlar; curl_hostlar=$(host_baglantilari "$once")
  rm -rf "$yer"
  printf '   %-6s %-5s motor %6.2f s, curl %6.2f s, oran %s; motor RSS %d MiB\n' "$duzen" "$3" \
    "$motor_sure" "$curl_sure" "$(oran "$curl_sure" "$motor_sure")" "$((rss / 1024))"
  echo "          el sıkışması motor: $motor_hostlar curl: $curl_hostlar"
}

echo "işlemciler: $(nproc); nginx $(nginx -v 2>&1 | cut -d/ -f2), $(curl --version | head -1 | cut -d' ' -f1-2), aria2 $(aria2c --version | head -1 | cut -d' ' -f3)"
echo

if [ "${TOPLU_YALNIZ:-0}" = 1 ]; then
  echo "4. toplu indirme, $kucuk_sayi küçük dosya (hedef oran >= 1; el sıkışması sunucu başına <= izni: nesne 8, veri 6, meta 6, kutuphane 6):"
  for d in tek varlik; do
    toplu_olc "$d" "$klasor/hedef-toplu" disk
    toplu_olc "$d" "/dev/shm/tarvosen-toplu-$$" tmpfs
  done
  exit 0
fi

# --- 1. Small files.
toplam_kucuk=$(awk '{ s += $3 } END { print s }' "$liste")
rm -rf "$hedef" && mkdir -p "$hedef"
once=$(satir)
motor_cikti=$("$bench" kucuk "$sertifika/ca.pem" "$port" "$liste" "$hedef")
motor_sure=$(echo "$motor_cikti" | awk '{ print $1 }')
read -r motor_baglanti motor_surdurulen <<<"$(baglantilar "$once")"

rm -rf "$hedef" && mkdir -p "$hedef"
awk -v h="$hedef" '{ printf "url = \"https://%s%s\"\noutput = \"%s/curl%s\"\n", $1, $2, h, $2 }' "$liste" >"$klasor/curl.cfg"
once=$(satir)
bas=$(saniye)
curl --silent --no-progress-meter --show-error --fail --http1.1 --parallel --parallel-max 12 --create-dirs \
  --cacert "$sertifika/ca.pem" "${yonlendirme[@]}" -K "$klasor/curl.cfg"
curl_sure=$(python3 -c "print($(saniye) - $bas)")
read -r curl_baglanti curl_surdurulen <<<"$(baglantilar "$once")"
rm -rf "$hedef"

echo "1. $kucuk_sayi küçük dosya ($((toplam_kucuk / 1024)) KiB, ${#hostlar[@]} sunucu adı):"
printf '   motor:  %6.2f s  %7.1f dosya/s  %d TLS el sıkışması (%d sürdürülen)\n' "$motor_sure" \
  "$(python3 -c "print($kucuk_sayi / $motor_sure)")" "$motor_baglanti" "$motor_surdurulen"
printf '   curl:   %6.2f s  %7.1f dosya/s  %d TLS el sıkışması (%d sürdürülen)\n' "$curl_sure" \
  "$(python3 -c "print($kucuk_sayi / $curl_sure)")" "$curl_baglanti" "$curl_surdurulen"
echo "   oran motor/curl (hız): $(oran "$curl_sure" "$motor_sure")  (hedef >= 1; el sıkışması <= 12)"
echo

# --- 2 and 3. The large file under a per-connection rate limit.
rm -rf "$hedef" && mkdir -p "$hedef"
once=$(satir)
/usr/bin/time -v -o "$klasor/time.txt" "$bench" buyuk "$sertifika/ca.pem" "$port" nesne.test \
  /buyuk/dosya.bin "$buyuk_boyut" "$buyuk_ozet" "$hedef" >"$klasor/motor_buyuk.txt"
motor_buyuk=$(awk '{ print $1 }' "$klasor/motor_buyuk.txt")
rss_kib=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$klasor/time.txt")
read -r buyuk_baglanti _ <<<"$(baglantilar "$once")"
rm -rf "$hedef" && mkdir -p "$hedef"

bas=$(saniye)
aria2c --quiet=true -x4 -s4 -k1M --ca-certificate="$sertifika/ca.pem" --allow-overwrite=true \
  --file-allocation=none --auto-file-renaming=false -d "$hedef" -o aria.bin \
  "https://127.0.0.1:$port/buyuk/dosya.bin"
aria_sure=$(python3 -c "print($(saniye) - $bas)")
[ "$(sha256sum "$hedef/aria.bin" | cut -d' ' -f1)" = "$buyuk_ozet" ] || echo "   aria2c: özet tutmadı!"
rm -f "$hedef/aria.bin"

bas=$(saniye)
curl --silent --show-error --fail --http1.1 --cacert "$sertifika/ca.pem" "${yonlendirme[@]}" \
  -o "$hedef/curl.bin" "https://nesne.test/buyuk/dosya.bin"
tek_sure=$(python3 -c "print($(saniye) - $bas)")
rm -rf "$hedef"

mib=$((buyuk_boyut / 1048576))
echo "2. $mib MiB tek dosya, bağlantı başına $hiz_siniri/s:"
printf '   motor (parçalı, %d bağlantı): %6.2f s  %6.1f MiB/s\n' "$buyuk_baglanti" "$motor_buyuk" \
  "$(python3 -c "print($mib / $motor_buyuk)")"
printf '   aria2c -x4 -s4:             %6.2f s  %6.1f MiB/s\n' "$aria_sure" "$(python3 -c "print($mib / $aria_sure)")"
printf '   curl (tek akış):            %6.2f s  %6.1f MiB/s\n' "$tek_sure" "$(python3 -c "print($mib / $tek_sure)")"
echo "   oran motor/aria2c (hız): $(oran "$aria_sure" "$motor_buyuk")  (hedef >= 0.95)"
echo "   oran motor/curl (hız):   $(oran "$tek_sure" "$motor_buyuk")"
echo
echo "3. motorun en yüksek RSS'i ($mib MiB indirirken): $((rss_kib / 1024)) MiB  (hedef <= 64 MiB)"
echo
echo "4. toplu indirme, $kucuk_sayi küçük dosya (hedef oran >= 1; el sıkışması sunucu başına <= izni: nesne 8, veri 6, meta 6, kutuphane 6):"
for d in tek varlik; do
  toplu_olc "$d" "$klasor/hedef-toplu" disk
  toplu_olc "$d" "/dev/shm/tarvosen-toplu-$$" tmpfs
done
