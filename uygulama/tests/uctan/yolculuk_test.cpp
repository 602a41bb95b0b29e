// The launcher's key journeys end to end: the test launcher with its real commands and
// shell against the local release server, driven in the window under Xvfb and openbox
// with the real folder picker. Each step leaves a screenshot in the build folder
// (uctan-ekranlar/), and after each step the page has recorded no policy violation.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/calisan.hpp"

namespace {

namespace fs = std::filesystem;
using destek::Calisan;
using destek::XOturumu;
using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string dosya_metni(const fs::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The release server as a process of the test: commands on its standard input, one
// answer a line on its standard output, stopped by its pid if it does not stop.
class YayinSunucusu {
 public:
  explicit YayinSunucusu(const fs::path& klasor, std::vector<std::string> ek = {})
      : klasor_(klasor) {
    int girdi[2], cikti[2];
    if (pipe2(girdi, O_CLOEXEC) != 0) return;
    if (pipe2(cikti, O_CLOEXEC) != 0) {
      close(girdi[0]);
      close(girdi[1]);
      return;
    }
    fs::create_directories(klasor);
    const auto gunluk = (klasor / "sunucu.log").string();
    posix_spawn_file_actions_t eylemler;
    posix_spawn_file_actions_init(&eylemler);
    posix_spawn_file_actions_adddup2(&eylemler, girdi[0], 0);
    posix_spawn_file_actions_adddup2(&eylemler, cikti[1], 1);
    posix_spawn_file_actions_addopen(&eylemler, 2, gunluk.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> argumanlar = {TARVOSEN_YAYIN_SUNUCUSU, klasor.string()};
    argumanlar.insert(argumanlar.end(), ek.begin(), ek.end());
    std::vector<char*> argv;
    for (auto& a : argumanlar) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> ortam = {"PATH=/usr/bin:/bin"};
    for (const char* ad : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* d = std::getenv(ad)) ortam.push_back(fmt::format("{}={}", ad, d));
    }
    std::vector<char*> envp;
    for (auto& e : ortam) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &eylemler, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&eylemler);
    close(girdi[0]);
    close(cikti[1]);
    girdi_ = girdi[1];
    cikti_ = cikti[0];
    if (pid_ < 0) return;
    // "port", "ca", "yapilandirma", then "hazir".
    for (std::string satir; (satir = satir_oku(30s)) != "hazir";) {
      if (satir.empty()) return;
      if (satir.starts_with("yapilandirma ")) yapilandirma_ = satir.substr(13);
    }
    hazir_ = !yapilandirma_.empty();
  }
  ~YayinSunucusu() {
    durdur();
    if (girdi_ >= 0) close(girdi_);
    if (cikti_ >= 0) close(cikti_);
  }
  YayinSunucusu(const YayinSunucusu&) = delete;
  YayinSunucusu& operator=(const YayinSunucusu&) = delete;

  [[nodiscard]] bool hazir() const { return hazir_; }
  [[nodiscard]] std::string gunluk() const { return dosya_metni(klasor_ / "sunucu.log"); }
  // The launcher's environment entry for the configuration this server wrote.
  [[nodiscard]] std::string yapilandirma() const {
    return "TARVOSEN_DENEME_YAPILANDIRMASI=" + yapilandirma_;
  }

  // Sends one command and gives its answer (empty after 10 s without one).
  std::string komut(std::string_view satir) {
    const std::string s = std::string(satir) + "\n";
    if (girdi_ < 0 || write(girdi_, s.data(), s.size()) != static_cast<ssize_t>(s.size())) {
      return {};
    }
    return satir_oku(10s);
  }
  // The count of requests for game files, mods, assets and the runtime so far.
  int dosya_istekleri() {
    const auto cevap = komut("sayac");
    return cevap.starts_with("dosya ") ? std::stoi(cevap.substr(6)) : -1;
  }

  // "dur", then SIGKILL by its pid when it has not ended within 10 s.
  void durdur() {
    if (pid_ < 0) return;
    (void)komut("dur");
    int durum = 0;
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, &durum, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &durum, 0);
    pid_ = -1;
  }

 private:
  std::string satir_oku(std::chrono::milliseconds sure) {
    const auto son = std::chrono::steady_clock::now() + sure;
    while (true) {
      if (const auto n = tampon_.find('\n'); n != std::string::npos) {
        auto satir = tampon_.substr(0, n);
        tampon_.erase(0, n + 1);
        return satir;
      }
      const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(
          son - std::chrono::steady_clock::now());
      if (kalan <= 0ms) return {};
      pollfd p{cikti_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(kalan.count())) <= 0) continue;
      char parca[512];
      const auto okunan = read(cikti_, parca, sizeof parca);
      if (okunan <= 0) return {};
      tampon_.append(parca, static_cast<std::size_t>(okunan));
    }
  }

  fs::path klasor_;
  pid_t pid_ = -1;
  int girdi_ = -1;
  int cikti_ = -1;
  std::string tampon_;
  std::string yapilandirma_;
  bool hazir_ = false;
};

// The page's visible text.
std::string metin(Calisan& c, std::string_view secici = "body") {
  const auto r =
      c.wd().betik("const e = document.querySelector(arguments[0]); return e ? e.innerText : '';",
                   {std::string(secici)});
  return r.is_string() ? r.get<std::string>() : std::string();
}

bool metin_bekle(Calisan& c, std::string_view aranan, std::string_view secici = "body",
                 std::chrono::milliseconds sure = 20s) {
  return destek::bekle_ki([&] { return metin(c, secici).find(aranan) != std::string::npos; }, sure);
}

// Whether an element matches the selector.
bool var_mi(Calisan& c, std::string_view secici) {
  return c.wd().betik("return document.querySelector(arguments[0]) !== null;",
                      {std::string(secici)}) == true;
}

// Clicks the first enabled button under the selector whose text is `yazi`.
bool dugmeye_bas(Calisan& c, std::string_view secici, std::string_view yazi) {
  return destek::bekle_ki([&] {
    return c.wd().betik(
               "for (const b of document.querySelectorAll(arguments[0] + ' button')) {"
               "  if (b.textContent.trim() === arguments[1] && !b.disabled) { b.click(); return "
               "true; }"
               "}"
               "return false;",
               {std::string(secici), std::string(yazi)}) == true;
  });
}

void ayarlari_ac(Calisan& c) { ASSERT_TRUE(c.wd().tikla("button[aria-label=\"Ayarlar\"]")); }
void ayarlari_kapat(Calisan& c) {
  ASSERT_TRUE(c.wd().tikla("button[aria-label=\"Ayarları kapat\"]"));
  ASSERT_TRUE(destek::bekle_ki([&] { return !var_mi(c, "aside.cekmece"); }));
}

// A step's end: its screenshot, and no policy violation recorded so far.
void adim(Calisan& c, std::string_view ad) {
  static int sira = 0;
  const fs::path klasor(TARVOSEN_EKRAN_KLASORU);
  fs::create_directories(klasor);
  std::ofstream(klasor / fmt::format("{:02}-{}.png", ++sira, ad), std::ios::binary)
      << c.wd().ekran_goruntusu();
  EXPECT_EQ(c.wd().betik("return window.__tarvosenIhlalleri;"), Json::array()) << ad;
}

// The processes whose environment carries the entry: what the launchers of a test
// started, and what those started in turn.
std::vector<pid_t> izli_surecler(const std::string& iz) {
  std::vector<pid_t> bulunan;
  for (const auto& g : fs::directory_iterator("/proc")) {
    const auto ad = g.path().filename().string();
    if (ad.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto ortam = dosya_metni(g.path() / "environ");
    if (ortam.find(iz + '\0') == 0 || ortam.find('\0' + iz + '\0') != std::string::npos) {
      bulunan.push_back(std::stoi(ad));
    }
  }
  return bulunan;
}

// What every journey's launcher gets: its configuration, and an entry that marks it
// and its children.
struct Oturum {
  XOturumu x{1280, 800, true};
  std::string iz = "TARVOSEN_UCTAN_IZI=" + x.klasor().string();

  destek::Ortam ortam(std::initializer_list<std::string> ek) const {
    destek::Ortam o = {iz};
    o.insert(o.end(), ek);
    return o;
  }
  ~Oturum() {
    // Nothing the launchers started may outlive them (the web engine's helpers end a
    // moment after the launcher).
    std::vector<pid_t> kalan;
    destek::bekle_ki([&] { return (kalan = izli_surecler(iz)).empty(); }, 10s);
    EXPECT_TRUE(kalan.empty()) << fmt::format("{} processes left", kalan.size());
    for (const auto pid : kalan) kill(pid, SIGKILL);
  }
};

TEST(Yolculuk, FirstStartFolderNamesAndSettings) {
  Oturum o;
  ASSERT_TRUE(o.x.hazir());
  const auto k = o.x.klasor();
  YayinSunucusu sunucu(k / "sunucu");
  ASSERT_TRUE(sunucu.hazir()) << sunucu.gunluk();
  // The local data folder is a symbolic link, followed to its folder, whose own name is
  // no UTF-8 (a Latin-1 "ç"): the default root is made through the link, but Java could
  // not open its path, so the player is asked for a folder.
  fs::create_directories(k / "gercek-veri");
  const auto baglanti = k / "veri-\xE7";
  fs::create_directory_symlink(k / "gercek-veri", baglanti);
  const auto ortam = o.ortam({sunucu.yapilandirma(), "XDG_DATA_HOME=" + baglanti.string()});

  auto c = std::make_unique<Calisan>(o.x, ortam, false, TARVOSEN_UCTAN_PROGRAMI);
  ASSERT_TRUE(c->hazir()) << c->cikti();

  // 1. First start: the folder is asked for, and its dialog opens by itself with the
  // back end's text.
  ASSERT_TRUE(metin_bekle(*c, "KLASÖR SEÇ", "button.oyna")) << metin(*c);
  const auto durum = c->cagir("durum");
  ASSERT_TRUE(durum["deger"]["klasorSecilmeli"].is_string()) << durum;
  const std::string istek = durum["deger"]["klasorSecilmeli"];
  EXPECT_TRUE(metin_bekle(*c, istek, "[data-kutu=\"klasor\"]")) << metin(*c);
  EXPECT_TRUE(fs::is_directory(k / "gercek-veri" / "Tarvosen"));
  adim(*c, "klasor-istegi");

  // 2. The folder: chosen in the real picker by its typed path.
  const auto secilen = k / "Oyunlar";
  fs::create_directories(secilen);
  ASSERT_TRUE(dugmeye_bas(*c, "[data-kutu=\"klasor\"]", "Klasör seç"));
  const auto secici = destek::secici_bekle(o.x);
  ASSERT_FALSE(secici.empty()) << c->cikti();
  ASSERT_TRUE(destek::klasor_sec(o.x, secici, secilen, [&](std::chrono::milliseconds sure) {
    return metin_bekle(*c, "Oyun klasörü ayarlandı.", ".bildirimler", sure);
  })) << metin(*c);
  const auto kok = secilen / "Tarvosen";
  const auto depo =
      Json::parse(dosya_metni(k / "ayar" / "tarvosen" / "kayit-defteri.json"), nullptr, false);
  EXPECT_NE(depo.dump().find(Json(kok.string()).dump()), std::string::npos) << depo;
  EXPECT_TRUE(fs::is_directory(kok));
  ayarlari_ac(*c);
  EXPECT_TRUE(metin_bekle(*c, "yapı 12", "aside.cekmece")) << metin(*c, "aside.cekmece");
  adim(*c, "klasor-secildi");
  ayarlari_kapat(*c);

  // 3. Names: a short one is refused in the dialog, a padded one is trimmed.
  ASSERT_TRUE(c->wd().tikla("button.oyna"));
  ASSERT_TRUE(destek::bekle_ki([&] { return var_mi(*c, "#oyuncu-adi"); }));
  const auto ad_yaz = [&](std::string_view ad) {
    c->wd().betik("document.getElementById('oyuncu-adi').value = arguments[0];", {std::string(ad)});
    return dugmeye_bas(*c, "[data-kutu=\"ad\"]", "Kaydet");
  };
  ASSERT_TRUE(ad_yaz("ab"));
  EXPECT_TRUE(metin_bekle(*c, "Bu ad olmaz.", "#oyuncu-adi-notu"));
  adim(*c, "ad-reddi");
  ASSERT_TRUE(ad_yaz("  Ali_01  "));
  EXPECT_TRUE(metin_bekle(*c, "Hoş geldin, Ali_01!")) << metin(*c);
  EXPECT_EQ(c->cagir("durum")["deger"]["secili"], "Ali_01");
  adim(*c, "ad-eklendi");

  // 6. The memory note in the real view: gigabytes with a decimal comma.
  ayarlari_ac(*c);
  EXPECT_TRUE(destek::bekle_ki([&] {
    return std::regex_search(
        metin(*c, "aside.cekmece"),
        std::regex(R"(Otomatik: bilgisayarına en uygun değer seçilir \([0-9]+,[0-9]+ GB\)\.)"));
  })) << metin(*c, "aside.cekmece");
  adim(*c, "bellek-notu");
  ayarlari_kapat(*c);

  c->baslat("plugin:window|close");
  EXPECT_EQ(c->surec().bekle(10s), 0) << c->cikti();
}

// 9. A built-in key that is no key: the start screen names it and offers a retry.
TEST(Yolculuk, AnInvalidBuiltInKeyStopsAtTheStartScreen) {
  Oturum o;
  ASSERT_TRUE(o.x.hazir());
  const auto yol = o.x.klasor() / "bozuk-anahtar.json";
  std::ofstream(yol) << Json{{"anahtarlar",
                              {{{"kimlik", "m1"}, {"anahtar", "AAAA"}},
                               {{"kimlik", "y1"}, {"anahtar", "AAAA"}}}}}
                            .dump();
  Calisan c(o.x, o.ortam({"TARVOSEN_DENEME_YAPILANDIRMASI=" + yol.string()}), false,
            TARVOSEN_UCTAN_PROGRAMI);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  ASSERT_TRUE(metin_bekle(c, "Gömülü imza anahtarları geçersiz: ", ".acilis__metin")) << metin(c);
  EXPECT_TRUE(metin_bekle(c, "Yeniden dene", ".acilis button"));
  adim(c, "gecersiz-anahtar");
  // The retry asks again and gets the same answer.
  ASSERT_TRUE(dugmeye_bas(c, ".acilis", "Yeniden dene"));
  EXPECT_TRUE(metin_bekle(c, "Yeniden dene", ".acilis button"));
  EXPECT_TRUE(metin(c, ".acilis__metin").starts_with("Gömülü imza anahtarları geçersiz: "));
}

// 10. The product ignores the inspector variables: nothing listens where they point.
TEST(Yolculuk, TheProductOpensNoInspectorPort) {
  Oturum o;
  ASSERT_TRUE(o.x.hazir());
  const int port = destek::bos_port();
  const int http_port = destek::bos_port();
  Calisan urun(o.x,
               o.ortam({fmt::format("WEBKIT_INSPECTOR_SERVER=127.0.0.1:{}", port),
                        fmt::format("WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:{}", http_port)}),
               true, TARVOSEN_URUN_PROGRAMI);
  ASSERT_TRUE(urun.hazir());
  ASSERT_TRUE(destek::bekle_ki([&] { return destek::pencere_bul(o.x).has_value(); }))
      << urun.cikti();
  // The page has loaded (its process runs) by the time the window shows its title.
  std::this_thread::sleep_for(1s);
  for (const int p : {port, http_port}) {
    SCOPED_TRACE(p);
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_port = htons(static_cast<std::uint16_t>(p));
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(connect(s, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
    close(s);
  }
  EXPECT_TRUE(urun.surec().calisiyor_mu()) << urun.cikti();
}

}  // namespace
