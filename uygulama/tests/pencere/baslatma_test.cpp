// The process entry and the bridge, end to end: the two modes, the single running copy
// with and without a session bus, a failed start-up state, the folder picker driven by
// xdotool, and the two exits.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "destek/calisan.hpp"

namespace {

using destek::Calisan;
using destek::XOturumu;
using namespace std::chrono_literals;

// A configuration file for the test program in a folder of its own.
class Yapilandirma {
 public:
  // mkdtemp replaces the six X characters in the array itself and returns a pointer into it, so
  // the template has to be a writable local array.
  explicit Yapilandirma(const nlohmann::json& icerik) {
    char sablon[] = "/tmp/pencere-yapXXXXXX";
    klasor_ = mkdtemp(sablon);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a test starts the program that reads it.
    std::ofstream(klasor_ / "y.json") << icerik.dump();
  }
  // The folder goes together with everything programs wrote below it, so the object has to outlive
  // the run that uses it.
  ~Yapilandirma() { std::filesystem::remove_all(klasor_); }
  [[nodiscard]] std::string ortam() const {
    return "TARVOSEN_DENEME_YAPILANDIRMASI=" + (klasor_ / "y.json").string();
  }
  [[nodiscard]] const std::filesystem::path& klasor() const { return klasor_; }

 private:
  std::filesystem::path klasor_;
};

// `durum` stays empty when the program could not be started or did not end in time; `cikti` holds
// standard output and error together.
struct Cikis {
  std::optional<int> durum;
  std::string cikti;
};

// Runs a program with no display and no session bus.
Cikis pencere_sistemi_olmadan(const std::string& program, std::vector<std::string> argumanlar,
                              const destek::Ortam& ek) {
  // Only the folder is wanted here, as an empty home; its y.json goes unnamed unless `ek` points
  // at a configuration.
  Yapilandirma ev(nlohmann::json::object());
  std::filesystem::create_directories(ev.klasor() / ".local" / "share");  // the local data folder
  // The environment is built from nothing instead of copied, which is what keeps the caller's
  // DISPLAY and bus address out of the child.
  destek::Ortam ortam = {"PATH=/usr/bin:/bin", "HOME=" + ev.klasor().string(), "LANG=C.UTF-8"};
  ortam.insert(ortam.end(), ek.begin(), ek.end());
  const auto gunluk = (ev.klasor() / "cikti").string();
  argumanlar.insert(argumanlar.begin(), program);
  Cikis c;
  {
    // Leaving this block destroys the process object, which stops a program still running after 20
    // s, so the log is no longer being written by it when it is read below.
    auto s = destek::Surec::baslat(argumanlar, ortam, gunluk);
    if (s) c.durum = s->bekle(20s);
  }
  std::ifstream f(gunluk);
  c.cikti.assign(std::istreambuf_iterator<char>(f), {});
  return c;
}

TEST(Giris, CleanUpNeedsNoDisplayNorBus) {
  Yapilandirma sorunsuz(nlohmann::json{{"temizlikSorunlari", nlohmann::json::array()}});
  auto c = pencere_sistemi_olmadan(TARVOSEN_DENEME_PROGRAMI, {"--kaldirma-temizligi"},
                                   {sorunsuz.ortam()});
  EXPECT_EQ(c.durum, 0);
  EXPECT_EQ(c.cikti, "");
  // The product's real clean-up on an empty home: nothing to undo, nothing said.
  c = pencere_sistemi_olmadan(TARVOSEN_URUN_PROGRAMI, {"--kaldirma-temizligi", "--oyun-dosyalari"},
                              {});
  EXPECT_EQ(c.durum, 0) << c.cikti;
  EXPECT_EQ(c.cikti, "");

  Yapilandirma iki(nlohmann::json{
      {"temizlikSorunlari", {"kayıt defteri değeri silinemedi", "oyun klasörü silinemedi"}}});
  // Two injected problems show that each is printed on its own line, in the order given, and that
  // the exit status turns from 0 to 3.
  c = pencere_sistemi_olmadan(TARVOSEN_DENEME_PROGRAMI,
                              {"--kaldirma-temizligi", "--oyun-dosyalari"}, {iki.ortam()});
  EXPECT_EQ(c.durum, 3);
  EXPECT_EQ(c.cikti,
            "[tarvosen] kaldırma temizliği: kayıt defteri değeri silinemedi\n"
            "[tarvosen] kaldırma temizliği: oyun klasörü silinemedi\n");
}

TEST(Giris, NoDisplayStopsWith101) {
  for (const auto* program : {TARVOSEN_DENEME_PROGRAMI, TARVOSEN_URUN_PROGRAMI}) {
    SCOPED_TRACE(program);
    // The switches reversed are no clean-up: the launcher starts and finds no display.
    const auto c =
        pencere_sistemi_olmadan(program, {"--oyun-dosyalari", "--kaldirma-temizligi"}, {});
    EXPECT_EQ(c.durum, 101);
    EXPECT_TRUE(c.cikti.starts_with("Tarvosen Launcher başlatılamadı: ")) << c.cikti;
  }
}

TEST(Giris, AFailedStartUpStateStillOpensTheWindow) {
  // `onek` is only the fixed beginning of the message, since the rest is the reason reported by
  // the step that failed.
  struct Durum {
    nlohmann::json yapilandirma;
    std::string onek;
  };
  // Each row breaks a different step of the start-up: the first through the embedded signing keys,
  // the second through a user agent with a line feed in it.
  const Durum durumlar[] = {
      {{{"anahtarlar",
         {{{"kimlik", "m1"}, {"anahtar", "AAAA"}}, {{"kimlik", "y1"}, {"anahtar", "AAAA"}}}}},
       "Gömülü imza anahtarları geçersiz: "},
      {{{"arkaPlan", {{"kullaniciAjani", "bozuk\najan"}}}}, "Ağ bileşeni başlatılamadı: "},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.onek);
    XOturumu x(1280, 800);
    ASSERT_TRUE(x.hazir());
    Yapilandirma y(d.yapilandirma);
    Calisan c(x, {y.ortam()});
    ASSERT_TRUE(c.hazir()) << c.cikti();
    EXPECT_TRUE(destek::pencere_bul(x).has_value());
    const auto r = c.cagir("baslangic");
    ASSERT_TRUE(r.contains("red")) << r;
    EXPECT_EQ(r["red"]["tur"], "diger");
    EXPECT_TRUE(r["red"]["ileti"].get<std::string>().starts_with(d.onek)) << r;
    // `durum` would otherwise answer with the visibility; the same refusal here shows that the
    // failure is checked before the command is looked at.
    EXPECT_EQ(c.cagir("durum")["red"], r["red"]);
  }
}

TEST(TekKopya, ASecondStartBringsTheMinimisedWindowBack) {
  XOturumu x(1280, 800, true);
  ASSERT_TRUE(x.hazir());
  Calisan ilk(x);
  ASSERT_TRUE(ilk.hazir()) << ilk.cikti();
  const auto g = destek::pencere_bul(x);
  ASSERT_TRUE(g.has_value());
  ilk.cagir("plugin:window|minimize");
  // The hidden state has to be seen first, or the later wait for a visible window could succeed
  // without the second start having done anything.
  ASSERT_TRUE(destek::bekle_ki([&] { return ilk.cagir("durum")["deger"]["gorunur"] == false; }));

  // Started without a driver because this copy is expected to exit before any page could be
  // attached to; `hazir()` then only says that the process was spawned.
  Calisan ikinci(x, {"ARGUMAN=yok sayilir"}, true);
  ASSERT_TRUE(ikinci.hazir());
  EXPECT_EQ(ikinci.surec().bekle(20s), 0) << ikinci.cikti();
  EXPECT_TRUE(destek::bekle_ki([&] { return ilk.cagir("durum")["deger"]["gorunur"] == true; }));
  // The bridge's answer comes from inside the program, while WM_STATE is what the X server holds
  // for the window, so both views have to agree.
  EXPECT_NE(destek::ozellik(x, g->kimlik, "WM_STATE").find("Normal"), std::string::npos);
  EXPECT_TRUE(ilk.surec().calisiyor_mu());
}

TEST(TekKopya, WithoutABusTheLockDecides) {
  XOturumu x(1280, 800);
  ASSERT_TRUE(x.hazir());
  // Nothing in this test creates that socket, so connecting to the bus fails. Calisan puts this
  // entry in place of the session's own address.
  const std::string yok =
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (x.klasor() / "veriyolu-yok").string();
  Calisan ilk(x, {yok}, true);
  ASSERT_TRUE(ilk.hazir());
  // Without a driver `hazir()` does not wait for the page, so the window is the sign that the
  // first copy is up before the second one starts.
  ASSERT_TRUE(destek::bekle_ki([&] { return destek::pencere_bul(x).has_value(); })) << ilk.cikti();
  Calisan ikinci(x, {yok}, true);
  EXPECT_EQ(ikinci.surec().bekle(20s), 0) << ikinci.cikti();
  EXPECT_TRUE(ilk.surec().calisiyor_mu());
}

TEST(Kopru, TheFolderPickerReturnsThePathOrNothing) {
  XOturumu x(1280, 800, true);
  ASSERT_TRUE(x.hazir());
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  const auto secilecek = x.klasor() / "Oyun Klasörü";
  std::filesystem::create_directories(secilecek);

  // `cagir` would block until the picker closes; `baslat` only hands out the number under which
  // the answer is fetched later.
  const int no = c.baslat("klasor_sec");
  const auto secici = destek::secici_bekle(x);
  ASSERT_FALSE(secici.empty()) << c.cikti();
  // The window's thread is free while the picker is open.
  EXPECT_EQ(c.cagir("durum"), nlohmann::json({{"deger", {{"gorunur", true}}}}));
  // The callback both tells `klasor_sec` whether the picker has answered and keeps that answer for
  // the comparison below.
  std::optional<nlohmann::json> secilen;
  ASSERT_TRUE(destek::klasor_sec(x, secici, secilecek, [&](std::chrono::milliseconds sure) {
    secilen = c.sonuc(no, sure);
    return secilen.has_value();
  }));
  EXPECT_EQ(*secilen, nlohmann::json({{"deger", secilecek.string()}}));

  const int iptal = c.baslat("klasor_sec");
  const auto ikinci = destek::secici_bekle(x);
  ASSERT_FALSE(ikinci.empty());
  destek::tuslar(x, ikinci, {"key", "Escape"});
  // Cancelling is still an answer, a `deger` of null; an empty optional from `sonuc` would mean
  // that the call never settled.
  EXPECT_EQ(c.sonuc(iptal, 20s), nlohmann::json({{"deger", nullptr}}));
}

TEST(Kopru, ExitNowAndAfterHalfASecond) {
  XOturumu x(1280, 800);
  ASSERT_TRUE(x.hazir());
  {
    // The block ends the first launcher completely before the next one starts on the same display,
    // where a copy still running would make the newcomer exit.
    Calisan c(x);
    ASSERT_TRUE(c.hazir()) << c.cikti();
    // The answer is not waited for, because the program closes right after giving it and may take
    // the page away first.
    c.baslat("onar");
    EXPECT_EQ(c.surec().bekle(10s), 0);
  }
  Calisan c(x);
  ASSERT_TRUE(c.hazir()) << c.cikti();
  // The clock starts before the command is sent, so the measured time includes the whole delay. An
  // exit 520 ms after this point passes all three checks if the command itself took little time;
  // one at 300 ms fails the 400 ms check.
  const auto once = std::chrono::steady_clock::now();
  c.baslat("launcher_guncelle");
  EXPECT_FALSE(c.surec().bekle(400ms).has_value());
  EXPECT_EQ(c.surec().bekle(10s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - once, 500ms);
}

}  // namespace
