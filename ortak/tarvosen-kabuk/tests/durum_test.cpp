/*
 * Checks the shell's state snapshots: the JSON they are written as, the default set chosen from
 * the hardware, and what durum_olustur shows and starts in the background. The first two are plain
 * tables; the snapshot tests share a fixture that builds a shell over a counting system, a fake
 * bridge and a ping that can be held. They put state in under veri_kilitle, take a snapshot and
 * compare. A snapshot may start a refresh that outlives the call, so a held ping has to be let go
 * before waiting for durum_yenileniyor to fall.
 */
#include "tarvosen/kabuk/durum.hpp"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using namespace std::chrono_literals;

// Reads a sample in binary mode, so no line ending is translated, and drops the line breaks at its
// end, which the written JSON does not have. A file that cannot be opened gives an empty string,
// and the comparison then fails.
std::string ornek(std::string_view ad) {
  std::ifstream dosya(fs::path(TARVOSEN_KAYNAK_KOKU) / "arayuz/tests/ornekler" / ad,
                      std::ios::binary);
  std::stringstream s;
  s << dosya.rdbuf();
  std::string metin = s.str();
  while (!metin.empty() && (metin.back() == '\n' || metin.back() == '\r')) metin.pop_back();
  return metin;
}

// The names and preferences the samples share.
kabuk::Durum ortak_durum() {
  kabuk::Durum d;
  d.surum = "1.0.4";
  d.profiller = {"Ali_01", "Zeynep"};
  d.secili = "Ali_01";
  d.tercihler.pencere = ayarlar::PencereDavranisi::Kapat;
  d.tercihler.dogrudanBaglan = true;
  d.tercihler.gucluEkranKarti = false;
  return d;
}

kabuk::YayinOzeti ornek_ozet() {
  kabuk::YayinOzeti y;
  y.build = 42;
  y.oyunSurumu = "1.21.1";
  y.sunucuAdi = "Tarvosen";
  y.adresVar = true;
  y.acilis = "2026-03-01T18:00:00Z";
  y.kullaniciModlari = true;
  y.sesliSohbet = true;
  y.bellek = {2048, 8192, 4096};
  return y;
}

TEST(DurumJson, EverySampleStateByteForByte) {
  struct Durum {
    const char* dosya;
    std::function<void(kabuk::Durum&)> kur;
  };
  const std::vector<Durum> durumlar{
      {"ilk-denetimden-once.json", [](kabuk::Durum&) {}},
      {"denetim-basarisiz.json",
       [](kabuk::Durum& d) { d.yayinHatasi = "Sürüm bilgisi alınamadı: sunucuya bağlanılamadı."; }},
      {"guncelleme-zorunlu.json",
       [](kabuk::Durum& d) {
         d.launcher = yayin::LauncherDurumu::guncellemeZorunlu;
         d.yeniSurum = "1.1.0";
       }},
      {"hazir-acik.json",
       [](kabuk::Durum& d) {
         d.yayin = ornek_ozet();
         d.set = setler::SetDurumu{setler::Set::Orta, false, false};
         d.sunucu = sunucu_durumu::Acik{1234, 2000, 42};
       }},
      {"hazir-kapali.json",
       [](kabuk::Durum& d) {
         d.yayin = ornek_ozet();
         d.set = setler::SetDurumu{setler::Set::Orta, false, false};
         d.sunucu = sunucu_durumu::Kapali{};
       }},
      {"akis-dosyalar.json",
       [](kabuk::Durum& d) {
         d.yayin = ornek_ozet();
         d.set = setler::SetDurumu{setler::Set::Orta, false, false};
         d.sunucu = sunucu_durumu::Acik{12, 100, 35};
         d.ilerleme = {akis::Asama::dosyalar, 52'428'800, 104'857'600};
       }},
      {"klasor-secilmeli.json",
       [](kabuk::Durum& d) {
         d.klasorSecilmeli =
             "Oyun klasörüne erişilemiyor; oyun dosyaları için başka bir klasör seç.";
       }},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.dosya);
    // A fresh copy for each row, so what one row sets cannot leak into the next.
    auto durum = ortak_durum();
    d.kur(durum);
    EXPECT_EQ(kabuk::json_yaz(kabuk::durum_json(durum)), ornek(d.dosya));
  }
}

// Walks the limits from both sides. With no adapter, 6144 MB of memory still gives Dusuk and 6145
// gives Orta; 12288 gives Orta and 12289 Yuksek. A 512 MB adapter gives Dusuk even with 32768 MB
// of memory, but beside an 8192 MB one the larger counts.
TEST(VarsayilanSet, HardwareTable) {
  using setler::Set;
  struct Durum {
    // No value means the adapter list could not be had, which differs from an empty list; in both
    // cases the table lets the memory decide, and with that unknown too the answer is Orta.
    std::optional<std::vector<win::EkranKarti>> kartlar;
    std::optional<std::uint64_t> ram;
    Set beklenen;
  };
  const std::vector<Durum> durumlar{
      {std::vector<win::EkranKarti>{{"a", 512, false}}, 32'768, Set::Dusuk},
      {std::nullopt, 8'192, Set::Orta},
      {std::vector<win::EkranKarti>{}, 6'144, Set::Dusuk},
      {std::vector<win::EkranKarti>{}, 6'145, Set::Orta},
      {std::vector<win::EkranKarti>{}, 12'288, Set::Orta},
      {std::vector<win::EkranKarti>{}, 12'289, Set::Yuksek},
      {std::nullopt, std::nullopt, Set::Orta},
      {std::vector<win::EkranKarti>{{"yazılım", 0, true}}, 16'384, Set::Yuksek},
      {std::vector<win::EkranKarti>{{"a", 512, false}, {"b", 8'192, false}}, 16'384, Set::Yuksek},
      {std::vector<win::EkranKarti>{{"a", 1'024, false}}, std::nullopt, Set::Orta},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(akis::varsayilan_set(akis::ekran_bellegi_en_buyuk(d.kartlar), d.ram), d.beklenen);
  }
}

// The fake system, counting adapter lists, with a latch that can hold the liveness
// check of a running game.
class SayanSistem final : public win::Sistem {
 public:
  // The wrapped fake stays shared with the fixture, so a test can change its answers after the
  // shell is built.
  explicit SayanSistem(std::shared_ptr<destek::SahteSistem> ic) : ic_(std::move(ic)) {}
  std::optional<fs::path> yerel_uygulama_verisi() const override {
    return ic_->yerel_uygulama_verisi();
  }
  std::optional<fs::path> kullanici_klasoru() const override { return ic_->kullanici_klasoru(); }
  bool ansi_okunur_mu(const fs::path& y) const override { return ic_->ansi_okunur_mu(y); }
  std::optional<fs::path> kisa_yol(const fs::path& y) const override { return ic_->kisa_yol(y); }
  std::optional<std::string> sistem_klasoru() const override { return ic_->sistem_klasoru(); }
  std::optional<std::uint64_t> toplam_bellek_mb() const override { return ic_->toplam_bellek_mb(); }
  std::optional<std::vector<win::EkranKarti>> ekran_kartlari() const override {
    ++kart_okuma;
    return ic_->ekran_kartlari();
  }
  std::optional<std::uint64_t> surec_baslangici(std::uint32_t pid) const override {
    // Announces itself before it waits, so bekleyen_olana_kadar can tell that a snapshot has
    // really reached this read. Without tut the wait ends at once.
    std::unique_lock k(m_);
    ++bekleyen_;
    cv_.notify_all();
    cv_.wait(k, [&] { return !tutuluyor_; });
    --bekleyen_;
    return ic_->surec_baslangici(pid);
  }
  const win::KayitDefteri& kayit_defteri() const override { return ic_->kayit_defteri(); }
  std::vector<win::AdDeger> ortam_degiskenleri() const override {
    return ic_->ortam_degiskenleri();
  }

  // Call it before the snapshot starts; a check that has already passed the wait is not held.
  void tut() {
    std::lock_guard k(m_);
    tutuluyor_ = true;
  }
  void birak() {
    std::lock_guard k(m_);
    tutuluyor_ = false;
    cv_.notify_all();
  }
  bool bekleyen_olana_kadar() {
    std::unique_lock k(m_);
    return cv_.wait_for(k, 10s, [&] { return bekleyen_ > 0; });
  }

  // Mutable because the counting method is const, atomic because a test reads it without the
  // mutex.
  mutable std::atomic<int> kart_okuma{0};

 private:
  std::shared_ptr<destek::SahteSistem> ic_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  bool tutuluyor_ = false;
  mutable int bekleyen_ = 0;
};

// A ping the test holds back and counts.
struct SahteYoklama {
  std::mutex m;
  std::condition_variable cv;
  bool acik = true;
  int sayi = 0;
  std::optional<sunucu_durumu::Acik> operator()(const std::string&, std::uint16_t) {
    std::unique_lock k(m);
    // Counted before the wait, so a held ping is already visible in sayi.
    ++sayi;
    cv.notify_all();
    cv.wait(k, [&] { return acik; });
    return sunucu_durumu::Acik{5, 50, 7};
  }
};

// A shell on a temporary folder whose release step fails offline and whose ping is the test's own.
// The hardware answers are set before the shell is built, and the clock stands far past zero,
// unlike in deneme_kabugu, so snapshots here can start a ping.
class Anlik : public ::testing::Test {
 protected:
  Anlik() {
    ic_->yerel_veri = klasor_.yol();
    ic_->kartlar = std::vector<win::EkranKarti>{{"kart", 4'096, false}};
    auto y =
        kabuk::yapilandirma_olustur(dn::test_anahtarligi(), "1.0.4",
                                    {"https://tarvosen.test/", "https://resources.oyun.test/"});
    auto m = indirici::istemci_kur(IndiriciAyarlari::varsayilan());
    sunucu_durumu::OnbellekOrtami ortam;
    // Passed by reference because the object holds a mutex and cannot be copied, and because the
    // tests must see the same counter. The fixture must therefore outlive any ping still running.
    ortam.yoklayici = std::ref(yoklama_);
    kabuk_ = kabuk::kabuk_olustur(sistem_, kopru_, std::move(y), *m, *m,
                                  std::chrono::steady_clock::now, std::move(ortam));
    kabuk_->unix_saat = [] { return 2'000'000'000; };
    kabuk_->yayin_adimi =
        [](const akis::KokBaglami&) -> std::expected<yayin::YayinSonucu, CekirdekHatasi> {
      return std::unexpected(CekirdekHatasi::Ag{"yok"});
    };
  }
  // Opens both latches first, then waits for the background work. In the other order a held ping
  // would keep the refresh from ending, and a refresh still running could use yoklama_ after it is
  // gone.
  ~Anlik() override {
    {
      std::lock_guard k(yoklama_.m);
      yoklama_.acik = true;
    }
    yoklama_.cv.notify_all();
    sistem_->birak();
    // At most 20,000 sleeps of a millisecond, so a refresh that hangs cannot block the test run
    // for good.
    for (int i = 0; i < 20'000 && kabuk_->durum_yenileniyor.load(); ++i)
      std::this_thread::sleep_for(1ms);
    static_cast<void>(destek::yayin_kontrolu_bitene_kadar(*kabuk_));
  }

  // Puts a ready release of build 12 and a single selected player name in place, all under one
  // hold of the lock, so no snapshot sees half of it. It can be called again to replace the name.
  void hazir_koy(std::string secili = "Ali") {
    yayin::YayinSonucu::Hazir h;
    h.bilgi.son.build = 12;
    h.bilgi.manifest = dn::ornek_manifest_kaydi(12);
    // The sample's opening time is removed so that it plays no part in whether a ping starts.
    h.bilgi.manifest.server.acilis.reset();
    auto v = kabuk::veri_kilitle(*kabuk_);
    v->yayin = std::make_shared<const kabuk::GecerliYayin>(
        kabuk::GecerliYayin{kabuk::GecerliYayin::Hazir{std::nullopt, h.bilgi}});
    v->ayarlar.profiller = {secili};
    v->ayarlar.secili = secili;
    v->acilis_durumu = kabuk::AcilisYenilemesi::Bitti;
  }

  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> ic_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<SayanSistem> sistem_ = std::make_shared<SayanSistem>(ic_);
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
  SahteYoklama yoklama_;
  // Declared last and so destroyed first, while the ping object and the fakes it uses still exist.
  std::shared_ptr<kabuk::Kabuk> kabuk_;
};

TEST_F(Anlik, BeforeTheFirstCheckAndAfterAFailedOne) {
  auto d = kabuk::durum_olustur(*kabuk_);
  EXPECT_FALSE(d.yayin || d.sunucu || d.set || d.yayinHatasi || d.yeniSurum);
  EXPECT_EQ(d.launcher, yayin::LauncherDurumu::guncel);
  EXPECT_EQ(d.ilerleme, (akis::Ilerleme{akis::Asama::bos, 0, 0}));
  EXPECT_EQ(d.surum, "1.0.4");
  // With no release known, the stored message is shown as it is.
  kabuk::veri_kilitle(*kabuk_)->yayin_hatasi = "olmadı";
  EXPECT_EQ(kabuk::durum_olustur(*kabuk_).yayinHatasi, "olmadı");
  hazir_koy();
  d = kabuk::durum_olustur(*kabuk_);
  EXPECT_FALSE(d.yayinHatasi);  // a known release hides an older check's failure
  ASSERT_TRUE(d.yayin && d.set);
  EXPECT_EQ(d.yayin->build, 12u);
  EXPECT_EQ(d.set->secili, setler::Set::Yuksek);  // 4 GiB of video memory, 16 GiB of memory
}

TEST_F(Anlik, UpdateRequiredShowsOnlyTheVersion) {
  // Starts from a name that would earn a warning, so the missing adUyarisi below is due to the
  // required update and not to a harmless name.
  hazir_koy("admin");
  kabuk::veri_kilitle(*kabuk_)->yayin = std::make_shared<const kabuk::GecerliYayin>(
      kabuk::GecerliYayin{kabuk::GecerliYayin::Zorunlu{"2.0.0"}});
  auto d = kabuk::durum_olustur(*kabuk_);
  EXPECT_EQ(d.launcher, yayin::LauncherDurumu::guncellemeZorunlu);
  EXPECT_EQ(d.yeniSurum, "2.0.0");
  EXPECT_FALSE(d.yayin || d.set || d.sunucu || d.adUyarisi || d.yayinHatasi);
}

TEST_F(Anlik, AReservedNameGetsTheWarningWithTheNameInQuotes) {
  hazir_koy("admin");
  EXPECT_EQ(kabuk::durum_olustur(*kabuk_).adUyarisi,
            "“admin” adı yetkili adlarına benziyor. Bu adla daha önce hesap açmadıysan sunucu "
            "girişine izin vermeyebilir; başka bir ad seçmen iyi olur.");
  // The same shell with an ordinary name: the warning follows the current selection and does not
  // stick.
  hazir_koy("Ali");
  EXPECT_FALSE(kabuk::durum_olustur(*kabuk_).adUyarisi);
}

TEST_F(Anlik, MemorySummaryWithAndWithoutTheSystemsAnswer) {
  hazir_koy();
  ic_->bellek_mb = 16'384;
  auto bilinen = kabuk::durum_olustur(*kabuk_).yayin->bellek;
  ic_->bellek_mb.reset();
  auto bilinmeyen = kabuk::durum_olustur(*kabuk_).yayin->bellek;
  const auto& politika = dn::ornek_manifest_kaydi(12).bellek;
  EXPECT_EQ(bilinen.tavan, ayarlar::bellek_tavani(politika, 16'384));
  // When the system cannot tell its memory, the ceiling is worked out as for 4096 MB, while the
  // automatic value is given the missing answer itself.
  EXPECT_EQ(bilinmeyen.tavan, ayarlar::bellek_tavani(politika, 4'096));
  EXPECT_EQ(bilinmeyen.otomatik, ayarlar::bellek_otomatik(politika, std::nullopt).yiginMb);
  // The lower bound never exceeds the ceiling: where the ceiling falls below the policy's minimum,
  // the two meet.
  EXPECT_EQ(bilinmeyen.enAz, std::min(bilinmeyen.tavan, politika.enAz));
}

TEST_F(Anlik, TheAdapterListIsReadOnceAcrossSnapshotsAndASwitch) {
  hazir_koy();
  for (int i = 0; i < 50; ++i) (void)kabuk::durum_olustur(*kabuk_);
  destek::GeciciKlasor yeni;
  {
    // kok_degistir takes the locked state, so the caller must hold the lock; the block drops it
    // before the next snapshots.
    auto v = kabuk::veri_kilitle(*kabuk_);
    kabuk::kok_degistir(*kabuk_, *v, yeni.yol(), {}, false);
  }
  for (int i = 0; i < 50; ++i) (void)kabuk::durum_olustur(*kabuk_);
  // A hundred snapshots around a root switch cost one read, so the set worked out first outlives
  // the change of root.
  EXPECT_EQ(sistem_->kart_okuma.load(), 1);
  EXPECT_EQ(kabuk::veri_kilitle(*kabuk_)->varsayilan_set, setler::Set::Yuksek);
}

TEST_F(Anlik, OnePingForManySnapshotsAndNoneWhileMinimisedOrWhileAGameRuns) {
  hazir_koy();
  {
    std::lock_guard k(yoklama_.m);
    // Holds the coming ping open, so that the repeated snapshots all fall while it is under way.
    yoklama_.acik = false;
  }
  kopru_->gorunur_yap(false);
  EXPECT_FALSE(kabuk::durum_olustur(*kabuk_).sunucu);
  // Time for a ping that should not have started to count itself.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(yoklama_.sayi, 0);
  EXPECT_FALSE(kabuk::veri_kilitle(*kabuk_)->yayin_suruyor);  // no scheduled check either

  kopru_->gorunur_yap(true);
  // The held ping has no answer yet, so each snapshot returns without a status instead of waiting
  // for it.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(kabuk::durum_olustur(*kabuk_).sunucu);
  {
    std::unique_lock k(yoklama_.m);
    ASSERT_TRUE(yoklama_.cv.wait_for(k, 10s, [&] { return yoklama_.sayi == 1; }));
    yoklama_.acik = true;
  }
  yoklama_.cv.notify_all();
  // The answer counts as cached only once the refresh has ended; a snapshot taken earlier could
  // still find nothing.
  for (int i = 0; i < 20'000 && kabuk_->durum_yenileniyor.load(); ++i)
    std::this_thread::sleep_for(1ms);
  auto d = kabuk::durum_olustur(*kabuk_);
  ASSERT_TRUE(d.sunucu);
  EXPECT_EQ(std::get<sunucu_durumu::Acik>(*d.sunucu), (sunucu_durumu::Acik{5, 50, 7}));
  EXPECT_EQ(yoklama_.sayi, 1);

  // That snapshot started a refresh of its own (the entry is fresh, so it pings nobody);
  // let it end first.
  for (int i = 0; i < 20'000 && kabuk_->durum_yenileniyor.load(); ++i) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(yoklama_.sayi, 1);

  // A game started by the launcher runs: the cached status shows, no refresh starts.
  ic_->surec_koy(4242, 99);
  // The record carries the same process number and start value as the fake process, so the
  // liveness check finds the game running.
  ASSERT_TRUE(oyunlar::oyun_ekle(klasor_ / "Tarvosen", *ic_, 4242, 99, "Ali").has_value());
  // Written to the cache by hand, so the status can be shown without a ping.
  sunucu_durumu::onbellek_yaz(kabuk_->durum_onbellegi, "oyun.tarvosen.test", 25565,
                              sunucu_durumu::Kapali{});
  d = kabuk::durum_olustur(*kabuk_);
  EXPECT_TRUE(d.oyunAcik);
  EXPECT_EQ(d.acikAdlar, std::vector<std::string>{"Ali"});
  ASSERT_TRUE(d.sunucu);
  EXPECT_FALSE(kabuk_->durum_yenileniyor.load());
}

TEST_F(Anlik, TheStateMutexIsFreeWhileTheLocalReadsRun) {
  ic_->surec_koy(4242, 99);
  ASSERT_TRUE(oyunlar::oyun_ekle(klasor_ / "Tarvosen", *ic_, 4242, 99, "Ali").has_value());
  sistem_->tut();
  // On its own thread, because the latch stops this snapshot in the middle of its liveness check.
  std::thread anlik([&] { (void)kabuk::durum_olustur(*kabuk_); });
  ASSERT_TRUE(sistem_->bekleyen_olana_kadar());
  const auto once = std::chrono::steady_clock::now();
  { auto v = kabuk::veri_kilitle(*kabuk_); }
  EXPECT_LT(std::chrono::steady_clock::now() - once, 1s);
  sistem_->birak();
  anlik.join();
}

TEST_F(Anlik, StartUpReloadsAMissingRootAndAsksForACheck) {
  {
    auto v = kabuk::veri_kilitle(*kabuk_);
    // Both contexts are dropped, as if the root had not loaded; start-up has to build the
    // foreground one again.
    v->on_baglam.reset();
    v->arka_baglam.reset();
  }
  auto d = kabuk::baslangic(*kabuk_);
  EXPECT_FALSE(d.engel || d.klasorSecilmeli);
  auto v = kabuk::veri_kilitle(*kabuk_);
  EXPECT_TRUE(v->on_baglam);
  // The reload counts as a new generation, so work tied to the earlier one can be told apart.
  EXPECT_EQ(v->nesil, 2u);
}

}  // namespace
