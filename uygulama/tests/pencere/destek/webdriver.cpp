/*
 * Speaks the WebDriver protocol over local HTTP to a driver process that it starts itself.
 * `baglan` picks a port, starts the driver, waits for it to be ready and then opens a session on
 * the launcher's inspector; the other calls put that session's id in their paths. Every request
 * goes through `istek`, which turns transport and parse failures into the protocol's own error
 * form, so callers have a single shape to check.
 */
#include "destek/webdriver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/evp.h>

#include <thread>

#include <fmt/format.h>

namespace destek {
namespace {

size_t yaz(char* veri, size_t boyut, size_t adet, void* hedef) {
  static_cast<std::string*>(hedef)->append(veri, boyut * adet);
  // curl treats any count other than the one it passed in as a write error and aborts the
  // transfer.
  return boyut * adet;
}

}  // namespace

int bos_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back. The socket is
  // closed again, so the port is only known to have been free at this moment and should be used
  // soon.
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

nlohmann::json WebDriver::istek(const char* yontem, const std::string& yol,
                                const nlohmann::json* govde, long zaman_asimi_sn) {
  CURL* c = curl_easy_init();
  std::string cevap;
  const std::string adres = fmt::format("http://127.0.0.1:{}{}", port_, yol);
  const std::string metin = govde != nullptr ? govde->dump() : std::string();
  curl_slist* basliklar = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_URL, adres.c_str());
  // The star switches proxies off for all hosts, so proxy variables in the environment cannot
  // divert these local requests.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, yontem);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, basliklar);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, zaman_asimi_sn);
  // curl keeps only the pointer to this body, so `metin` has to live until the transfer is done.
  if (govde != nullptr) curl_easy_setopt(c, CURLOPT_POSTFIELDS, metin.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, yaz);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &cevap);
  const CURLcode r = curl_easy_perform(c);
  curl_slist_free_all(basliklar);
  curl_easy_cleanup(c);
  if (r != CURLE_OK)
    return {{"value", {{"error", curl_easy_strerror(r)}, {"message", curl_easy_strerror(r)}}}};
  auto j = nlohmann::json::parse(cevap, nullptr, false);
  if (j.is_discarded()) return {{"value", {{"error", "json"}, {"message", cevap}}}};
  return j;
}

std::unique_ptr<WebDriver> WebDriver::baglan(const Ortam& ortam, int hedef_port,
                                             const std::string& gunluk) {
  std::unique_ptr<WebDriver> wd(new WebDriver());
  wd->port_ = bos_port();
  wd->surucu_ = Surec::baslat({TARVOSEN_WEBDRIVER, fmt::format("--port={}", wd->port_),
                               fmt::format("--target=127.0.0.1:{}", hedef_port)},
                              ortam, gunluk);
  if (!wd->surucu_) return nullptr;
  // Up to 200 tries with 50 ms between them, about 10 s plus the requests themselves. Running out
  // is not an error here; the session loop below then decides.
  for (int i = 0; i < 200; ++i) {
    auto durum = wd->istek("GET", "/status", nullptr);
    if (durum.contains("value") && durum["value"].value("ready", false)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const nlohmann::json yetenekler = {{"capabilities", {{"alwaysMatch", nlohmann::json::object()}}}};
  // The launcher's inspector may take a moment to listen; a launcher that never
  // listens gives up after about 15 s.
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (wd->oturum_.empty() && std::chrono::steady_clock::now() < son) {
    // The 5 s limit for one attempt keeps a request that hangs from using up the whole 15 s, so
    // there is room for another try.
    auto cevap = wd->istek("POST", "/session", &yetenekler, 5);
    if (cevap.contains("value") && cevap["value"].contains("sessionId")) {
      wd->oturum_ = cevap["value"]["sessionId"].get<std::string>();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (wd->oturum_.empty()) return nullptr;
  return wd;
}

WebDriver::~WebDriver() {
  // This runs before the members are destroyed, so the driver process is still there to receive
  // the request.
  if (!oturum_.empty()) istek("DELETE", "/session/" + oturum_, nullptr);
}

nlohmann::json WebDriver::betik(std::string_view kod, const nlohmann::json& argumanlar) {
  const nlohmann::json govde = {{"script", kod}, {"args", argumanlar}};
  auto cevap = istek("POST", fmt::format("/session/{}/execute/sync", oturum_), &govde);
  auto deger = cevap.value("value", nlohmann::json());
  // Failures of the script and of the connection both come back as `hata` with the message;
  // anything else is the script's return value, which may be null.
  if (deger.is_object() && deger.contains("error")) return {{"hata", deger.value("message", "")}};
  return deger;
}

nlohmann::json WebDriver::zaman_uyumsuz(std::string_view kod, const nlohmann::json& argumanlar) {
  const nlohmann::json govde = {{"script", kod}, {"args", argumanlar}};
  // Unlike the sync form, the script gets a callback as its last argument, and the answer is what
  // it passes to that callback.
  auto cevap = istek("POST", fmt::format("/session/{}/execute/async", oturum_), &govde);
  auto deger = cevap.value("value", nlohmann::json());
  if (deger.is_object() && deger.contains("error")) return {{"hata", deger.value("message", "")}};
  return deger;
}

std::string WebDriver::adres() {
  auto cevap = istek("GET", fmt::format("/session/{}/url", oturum_), nullptr);
  const auto& d = cevap["value"];
  return d.is_string() ? d.get<std::string>() : std::string();
}

std::string WebDriver::ekran_goruntusu() {
  auto cevap = istek("GET", fmt::format("/session/{}/screenshot", oturum_), nullptr);
  if (!cevap["value"].is_string()) return {};
  const auto b64 = cevap["value"].get<std::string>();
  // Base64 turns 4 characters into 3 bytes, so a buffer as long as the text is more than large
  // enough.
  std::string png(b64.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(png.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()),
                                static_cast<int>(b64.size()));
  if (n < 0) return {};
  // EVP_DecodeBlock counts padding as decoded zero bytes, which have to be cut off. For 8
  // characters ending in "==" it returns 6, and 4 bytes remain.
  std::size_t dolgu = 0;
  while (dolgu < b64.size() && b64[b64.size() - 1 - dolgu] == '=') ++dolgu;
  png.resize(static_cast<std::size_t>(n) - dolgu);
  return png;
}

bool WebDriver::tikla(std::string_view secici) {
  const nlohmann::json bul = {{"using", "css selector"}, {"value", secici}};
  auto cevap = istek("POST", fmt::format("/session/{}/element", oturum_), &bul);
  if (!cevap["value"].is_object() || cevap["value"].empty()) return false;
  // The element comes as an object whose key is a fixed protocol name; only its value, the
  // element's id, is needed for the click.
  const auto kimlik = cevap["value"].begin().value();
  if (!kimlik.is_string()) return false;
  // The click takes no parameters, but the protocol still expects a JSON object as the body of a
  // POST.
  const nlohmann::json bos = nlohmann::json::object();
  auto t =
      istek("POST", fmt::format("/session/{}/element/{}/click", oturum_, kimlik.get<std::string>()),
            &bos);
  return !(t["value"].is_object() && t["value"].contains("error"));
}

}  // namespace destek
