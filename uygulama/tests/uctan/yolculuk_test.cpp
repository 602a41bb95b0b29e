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

#include <algorithm>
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

// The visible text of the first element the selector matches, as shown (after the
// style's letter case), or its text as the page wrote it (`yazili`).
std::string metin(Calisan& c, std::string_view secici = "body", bool yazili = false) {
  const auto r = c.wd().betik(
      "const e = document.querySelector(arguments[0]);"
      "return e ? (arguments[1] ? e.textContent : e.innerText) : '';",
      {std::string(secici), yazili});
  return r.is_string() ? r.get<std::string>() : std::string();
}

bool metin_bekle(Calisan& c, std::string_view aranan, std::string_view secici = "body",
                 std::chrono::milliseconds sure = 20s, bool yazili = false) {
  return destek::bekle_ki(
      [&] { return metin(c, secici, yazili).find(aranan) != std::string::npos; }, sure);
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

// A step's end: its screenshot, and no policy violation recorded so far. At the step
// before the launcher ends by itself (`bitebilir`) the page may already be gone, which
// is what that step waits for, and then there is nothing left to look at.
void adim(Calisan& c, std::string_view ad, bool bitebilir = false) {
  static int sira = 0;
  const auto ihlaller = c.wd().betik("return window.__tarvosenIhlalleri;");
  const auto goruntu = c.wd().ekran_goruntusu();
  if (bitebilir && ihlaller != Json::array() && c.surec().bekle(std::chrono::seconds(2))) return;
  const fs::path klasor(TARVOSEN_EKRAN_KLASORU);
  fs::create_directories(klasor);
  std::ofstream(klasor / fmt::format("{:02}-{}.png", ++sira, ad), std::ios::binary) << goruntu;
  EXPECT_EQ(ihlaller, Json::array()) << ad;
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

// The stand-in game's record in the game folder: its pid and its arguments, once it
// has written it (none after 20 s).
struct YedekOyun {
  pid_t pid = -1;
  std::vector<std::string> argumanlar;
};
std::optional<YedekOyun> yedek_oyun_bekle(const fs::path& oyun_klasoru) {
  const auto yol = oyun_klasoru / "yedek-java.txt";
  if (!destek::bekle_ki([&] { return fs::exists(yol); }, 20s)) return std::nullopt;
  YedekOyun y;
  std::istringstream satirlar(dosya_metni(yol));
  for (std::string satir; std::getline(satirlar, satir);) {
    if (satir.starts_with("pid=")) y.pid = std::stoi(satir.substr(4));
    if (satir.starts_with("arguman=")) y.argumanlar.push_back(satir.substr(8));
  }
  return y;
}

bool surec_var_mi(pid_t pid) { return fs::exists(fs::path("/proc") / std::to_string(pid)); }

// Stops the stand-in games a journey started (they are no children of the test: the
// launcher started them in sessions of their own), by their pids.
class OyunDurdurucu {
 public:
  void ekle(pid_t pid) { pidler_.push_back(pid); }
  // Stops one and waits until it is gone; whether it is.
  bool durdur(pid_t pid) {
    if (pid <= 0) return false;
    kill(pid, SIGTERM);
    return destek::bekle_ki([&] { return !surec_var_mi(pid); }, 10s);
  }
  ~OyunDurdurucu() {
    for (const auto pid : pidler_) {
      if (surec_var_mi(pid)) kill(pid, SIGKILL);
    }
  }

 private:
  std::vector<pid_t> pidler_;
};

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

TEST(Yolculuk, FromFirstStartToAForcedUpdate) {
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

  // 4. OYNA on a slowed route: the percentage, then HAZIRLANIYOR; the launcher ends
  // once the game runs, and the game is recorded.
  OyunDurdurucu oyunlar;
  ASSERT_EQ(sunucu.komut("yavas"), "tamam");
  c->wd().betik(
      "const b = document.querySelector('button.oyna');"
      "const l = (window.__oynaMetinleri = []);"
      "const kaydet = () => { const m = b.textContent.trim(); if (l[l.length - 1] !== m) "
      "l.push(m); };"
      "new MutationObserver(kaydet).observe(b, { childList: true, subtree: true, "
      "characterData: true });");
  ASSERT_TRUE(c->wd().tikla("button.oyna"));
  Json gorulen = Json::array();
  bool yuzde_cekildi = false;
  destek::bekle_ki(
      [&] {
        if (!c->surec().calisiyor_mu()) return true;
        if (const auto r = c->wd().betik("return window.__oynaMetinleri;"); r.is_array()) {
          gorulen = r;
        }
        if (!yuzde_cekildi && !gorulen.empty() &&
            gorulen.back().get<std::string>().starts_with("%")) {
          adim(*c, "indiriliyor");
          yuzde_cekildi = true;
        }
        return false;
      },
      90s);
  EXPECT_EQ(c->surec().bekle(10s), 0) << c->cikti();
  const auto yuzde = std::ranges::find_if(
      gorulen, [](const Json& m) { return m.get<std::string>().starts_with("%"); });
  // The button shows only these two while the flow runs; the last phases are too short
  // for the page's refresh to show HAZIRLANIYOR again every time before the launcher ends.
  EXPECT_NE(yuzde, gorulen.end()) << gorulen;
  EXPECT_NE(std::ranges::find(gorulen, Json("HAZIRLANIYOR")), gorulen.end()) << gorulen;
  EXPECT_TRUE(std::ranges::all_of(gorulen, [](const Json& m) {
    return m == "HAZIRLANIYOR" || std::regex_match(m.get<std::string>(), std::regex("%[0-9]+"));
  })) << gorulen;
  const auto ilk_oyun = yedek_oyun_bekle(kok / "oyun");
  ASSERT_TRUE(ilk_oyun.has_value());
  oyunlar.ekle(ilk_oyun->pid);
  EXPECT_NE(std::ranges::find(ilk_oyun->argumanlar, "Ali_01"), ilk_oyun->argumanlar.end());
  const auto kayit = Json::parse(dosya_metni(kok / "launcher" / "oyunlar.json"), nullptr, false);
  ASSERT_TRUE(kayit.contains("oyunlar")) << kayit;
  EXPECT_TRUE(std::ranges::any_of(kayit["oyunlar"], [&](const Json& g) {
    return g.value("pid", 0) == ilk_oyun->pid && g.value("ad", "") == "Ali_01";
  })) << kayit;
  c.reset();

  // 5. Started again while the game runs: OYUN AÇIK; a third start ends at once and
  // brings the window back; repair waits until the game has ended, then finds the
  // files whole and downloads nothing.
  c = std::make_unique<Calisan>(o.x, ortam, false, TARVOSEN_UCTAN_PROGRAMI);
  ASSERT_TRUE(c->hazir()) << c->cikti();
  ASSERT_TRUE(metin_bekle(*c, "OYUN AÇIK", "button.oyna")) << metin(*c);
  adim(*c, "oyun-acik");
  const auto pencere = destek::pencere_bul(o.x);
  ASSERT_TRUE(pencere.has_value());
  c->cagir("plugin:window|minimize");
  ASSERT_TRUE(destek::bekle_ki([&] {
    return destek::ozellik(o.x, pencere->kimlik, "WM_STATE").find("Iconic") != std::string::npos;
  }));
  {
    Calisan ucuncu(o.x, ortam, true, TARVOSEN_UCTAN_PROGRAMI);
    ASSERT_TRUE(ucuncu.hazir());
    EXPECT_EQ(ucuncu.surec().bekle(20s), 0) << ucuncu.cikti();
  }
  EXPECT_TRUE(destek::bekle_ki([&] {
    return destek::ozellik(o.x, pencere->kimlik, "WM_STATE").find("Normal") != std::string::npos;
  }));
  ayarlari_ac(*c);
  const auto onar_kapali = [&] {
    return c->wd().betik(
        "const b = document.querySelector('[data-odak=\"onar\"]');"
        "return b ? b.disabled : null;");
  };
  EXPECT_TRUE(destek::bekle_ki([&] { return onar_kapali() == true; })) << onar_kapali();
  adim(*c, "onar-kapali");
  ASSERT_TRUE(oyunlar.durdur(ilk_oyun->pid));
  ASSERT_TRUE(destek::bekle_ki([&] { return onar_kapali() == false; }, 20s)) << onar_kapali();
  const int indirilen = sunucu.dosya_istekleri();
  ASSERT_TRUE(c->wd().tikla("[data-odak=\"onar\"]"));
  EXPECT_TRUE(metin_bekle(*c, "Onarım bitti: oyun dosyaların eksiksiz.", ".bildirimler", 60s))
      << metin(*c);
  EXPECT_EQ(sunucu.dosya_istekleri(), indirilen);
  adim(*c, "onarim-bitti");

  // 6. The memory note in the real view: gigabytes with a decimal comma.
  EXPECT_TRUE(destek::bekle_ki([&] {
    return std::regex_search(
        metin(*c, "aside.cekmece"),
        std::regex(R"(Otomatik: bilgisayarına en uygun değer seçilir \([0-9]+,[0-9]+ GB\)\.)"));
  })) << metin(*c, "aside.cekmece");
  adim(*c, "bellek-notu");
  ayarlari_kapat(*c);

  // 7. The server stopped: a new start shows it is offline, and OYNA starts the game
  // from the cached release.
  c->baslat("plugin:window|close");
  EXPECT_EQ(c->surec().bekle(10s), 0) << c->cikti();
  c.reset();
  sunucu.durdur();
  fs::remove(kok / "oyun" / "yedek-java.txt");
  c = std::make_unique<Calisan>(o.x, ortam, false, TARVOSEN_UCTAN_PROGRAMI);
  ASSERT_TRUE(c->hazir()) << c->cikti();
  ASSERT_TRUE(metin_bekle(*c, "Çevrimdışı", ".sahne__ust", 30s, true)) << metin(*c);
  adim(*c, "cevrimdisi");
  ASSERT_TRUE(destek::bekle_ki([&] { return c->wd().tikla("button.oyna:not([disabled])"); }));
  EXPECT_EQ(c->surec().bekle(60s), 0) << c->cikti();
  c.reset();
  const auto cevrimdisi_oyun = yedek_oyun_bekle(kok / "oyun");
  ASSERT_TRUE(cevrimdisi_oyun.has_value());
  oyunlar.ekle(cevrimdisi_oyun->pid);
  EXPECT_NE(std::ranges::find(cevrimdisi_oyun->argumanlar, "Ali_01"),
            cevrimdisi_oyun->argumanlar.end());
  ASSERT_TRUE(oyunlar.durdur(cevrimdisi_oyun->pid));

  // 8. A forced update published (the server back, same release): the update starts
  // by itself, the launcher ends half a second after the installer started, and the
  // installer got its switches.
  YayinSunucusu yeni(k / "sunucu-yeni");
  ASSERT_TRUE(yeni.hazir()) << yeni.gunluk();
  ASSERT_EQ(yeni.komut("guncelleme"), "tamam");
  const auto yeni_ortam = o.ortam({yeni.yapilandirma(), "XDG_DATA_HOME=" + baglanti.string()});
  c = std::make_unique<Calisan>(o.x, yeni_ortam, false, TARVOSEN_UCTAN_PROGRAMI);
  ASSERT_TRUE(c->hazir()) << c->cikti();
  const auto kurucu_kaydi = kok / "launcher" / "guncelleme" / "kayit.txt";
  ASSERT_TRUE(metin_bekle(*c, "Güncelleniyor…", "[data-kutu=\"bitti\"]", 30s)) << metin(*c);
  adim(*c, "guncelleniyor", true);
  std::optional<int> cikis;
  ASSERT_TRUE(destek::bekle_ki([&] { return (cikis = c->surec().bekle(0ms)).has_value(); }, 20s));
  const auto bitti = std::chrono::file_clock::now();
  EXPECT_EQ(cikis, 0) << c->cikti();
  ASSERT_TRUE(fs::exists(kurucu_kaydi));
  EXPECT_GE(bitti - fs::last_write_time(kurucu_kaydi), 500ms);
  EXPECT_TRUE(dosya_metni(kurucu_kaydi).starts_with("arguman /S\narguman /R\narguman /UPDATE\n"))
      << dosya_metni(kurucu_kaydi);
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

  // The record the journeys read is a live one: an image from elsewhere is blocked and
  // recorded.
  c.wd().betik("new Image().src = 'https://kayit.invalid/resim.png';");
  const auto kayit = [&] { return c.wd().betik("return window.__tarvosenIhlalleri;"); };
  ASSERT_TRUE(destek::bekle_ki([&] { return kayit().size() == 1; })) << kayit();
  EXPECT_TRUE(kayit()[0].get<std::string>().starts_with("img-src https://kayit.invalid/resim.png"))
      << kayit();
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
