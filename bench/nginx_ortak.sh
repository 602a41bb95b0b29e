# The local nginx of the hand-run download benchmarks, sourced by their scripts:
# Debian's nginx with TLS (HTTP/1.1) on a free port of 127.0.0.1, run as this user with
# its own prefix and stopped when the script ends, a throw-away CA and one server
# certificate for the benchmark's host names, and readers of its access log (one line
# per request: connection number, session reused "r" or ".", TLS server name, status,
# body bytes, request target, time at its end in seconds since 1970, its duration).

# sertifika_kur <folder> <host>...: ca.pem, sunucu.pem and sunucu.key in the folder,
# made again when the host names change.
sertifika_kur() {
  local klasor=$1
  shift
  local hostlar="$*"
  if [ ! -s "$klasor/sunucu.pem" ] || [ "$(cat "$klasor/hostlar" 2>/dev/null)" != "$hostlar" ]; then
    mkdir -p "$klasor"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 \
      -subj "/CN=Tarvosen olcum CA" -keyout "$klasor/ca.key" -out "$klasor/ca.pem" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$1" \
      -keyout "$klasor/sunucu.key" -out "$klasor/sunucu.csr" 2>/dev/null
    local san="subjectAltName=IP:127.0.0.1" h
    for h in "$@"; do san="$san,DNS:$h"; done
    openssl x509 -req -in "$klasor/sunucu.csr" -CA "$klasor/ca.pem" -CAkey "$klasor/ca.key" \
      -CAcreateserial -days 30 -extfile <(echo "$san") -out "$klasor/sunucu.pem" 2>/dev/null
    echo "$hostlar" >"$klasor/hostlar"
  fi
}

# nginx_baslat <nginx folder> <certificate folder> <lines of the server block> <host>...:
# starts nginx and stops it on exit; sets `port`, `log` (its access log) and
# `yonlendirme` (curl's --connect-to options for the hosts).
nginx_baslat() {
  local nginx_koku=$1 sertifika=$2 sunucu_satirlari=$3
  shift 3
  mkdir -p "$nginx_koku/gecici" "$nginx_koku/log"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$nginx_koku/nginx.conf" <<CONF
worker_processes 4;
pid $nginx_koku/nginx.pid;
error_log $nginx_koku/log/error.log warn;
events { worker_connections 4096; }
http {
  log_format olcum '\$connection \$ssl_session_reused \$ssl_server_name \$status \$body_bytes_sent \$request_uri \$msec \$request_time';
  access_log $nginx_koku/log/access.log olcum;
  client_body_temp_path $nginx_koku/gecici/govde;
  proxy_temp_path $nginx_koku/gecici/vekil;
  fastcgi_temp_path $nginx_koku/gecici/fastcgi;
  uwsgi_temp_path $nginx_koku/gecici/uwsgi;
  scgi_temp_path $nginx_koku/gecici/scgi;
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  server {
    listen 127.0.0.1:$port ssl;
    server_name $* 127.0.0.1;
    ssl_certificate $sertifika/sunucu.pem;
    ssl_certificate_key $sertifika/sunucu.key;
    ssl_protocols TLSv1.2 TLSv1.3;
$sunucu_satirlari
  }
}
CONF
  rm -f "$nginx_koku/nginx.pid"
  nginx -p "$nginx_koku" -c "$nginx_koku/nginx.conf" -e "$nginx_koku/log/error.log"
  NGINX_PID_DOSYASI="$nginx_koku/nginx.pid"
  trap nginx_durdur EXIT
  local _
  for _ in $(seq 50); do
    [ -s "$NGINX_PID_DOSYASI" ] && break
    sleep 0.1
  done
  log="$nginx_koku/log/access.log"
  touch "$log"
  yonlendirme=()
  local h
  for h in "$@"; do yonlendirme+=(--connect-to "$h:443:127.0.0.1:$port"); done
}

nginx_durdur() {
  if [ -s "${NGINX_PID_DOSYASI:-}" ]; then
    kill -QUIT "$(cat "$NGINX_PID_DOSYASI")" 2>/dev/null || true
  fi
}

# Lines of the access log so far.
satir() { wc -l <"$log"; }
# Connections (= TLS handshakes) and resumed sessions in the log lines after line $1.
baglantilar() {
  tail -n +"$(($1 + 1))" "$log" | awk '{ b[$1] = $2 } END { n = 0; r = 0; for (k in b) { n++; if (b[k] == "r") r++ } print n, r }'
}
# Connections per host name in the log lines after line $1: "host=n ...", by name.
host_baglantilari() {
  tail -n +"$(($1 + 1))" "$log" | awk '{ if (!($1 in g)) { g[$1] = 1; n[$3]++ } } END { for (h in n) printf "%s=%d\n", h, n[h] }' |
    sort | tr '\n' ' '
  echo
}
saniye() { date +%s.%N; }
oran() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.3f}')" "$1" "$2"; }
