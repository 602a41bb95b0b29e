/*
 * Tests how the shell opens links and folders and how it serves the news feed. Baglantilar drives
 * the open commands against a fake system and bridge, while Akis adds a local test server and a
 * real download engine. Both replace the shell's clock with a member they advance by hand, so the
 * half-second and one-minute limits are tested without waiting. Latches hold a server answer back
 * where a test needs something to happen in the middle of a fetch.
 */
#include "tarvosen/kabuk/baglantilar.hpp"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/indirici.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using namespace std::chrono_literals;
using kabuk::Hata;
using kabuk::HataTuru;
using kabuk::Hedef;

class Baglantilar : public ::testing::Test {
 protected:
  Baglantilar() {
    sistem_->yerel_veri = klasor_.yol();
    kabuk_ = destek::deneme_kabugu(sistem_, kopru_);
    // The shell reads the fixture's clock, so time stands still until ilerle is called.
    kabuk_->saat = [this] { return simdi_; };
  }
  fs::path kok() const { return klasor_.yol() / "Tarvosen"; }
  void ilerle(std::chrono::milliseconds ms) { simdi_ += ms; }

  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
  std::shared_ptr<kabuk::Kabuk> kabuk_;
  std::chrono::steady_clock::time_point simdi_{1h};
};

// Also pins the order: the bridge has to have received the targets exactly as they were asked for.
TEST_F(Baglantilar, TheNineTargets) {
  const std::vector<std::pair<Hedef, std::string>> durumlar{
      {Hedef::kayit, "https://tarvosen.test/kayit"},
      {Hedef::site, "https://tarvosen.test/"},
      {Hedef::indir, "https://tarvosen.test/indir"},
      {Hedef::discord, "https://tarvosen.test/discord"},
      {Hedef::wiki_ses, "https://tarvosen.test/wiki/sesli-sohbet"},
      {Hedef::wiki_ekran_karti, "https://tarvosen.test/wiki/ekran-karti"},
      {Hedef::ekran_goruntuleri, (kok() / "oyun" / "screenshots").string()},
      {Hedef::kayitlar, (kok() / "launcher" / "logs").string()},
      {Hedef::modlar, (kok() / "oyun" / "mods").string()},
  };
  std::vector<std::string> beklenen;
  for (const auto& [hedef, metin] : durumlar) {
    ASSERT_TRUE(kabuk::ac(*kabuk_, hedef).has_value()) << metin;
    beklenen.push_back(metin);
    // More than the half second between opens; without it the later targets would be swallowed as
    // repeats.
    ilerle(600ms);
  }
  EXPECT_EQ(kopru_->acilan_hedefler(), beklenen);
  EXPECT_TRUE(fs::is_directory(kok() / "oyun" / "mods"));  // made before it was opened
}

// Opens at 0 ms, is debounced twice at 300 ms and opens again at 600 ms. The last call comes only
// 300 ms after the swallowed ones, so this also shows that a debounced call does not restart the
// wait.
TEST_F(Baglantilar, HalfASecondBetweenOpensSharedByBothCommandsAndFoldersStillMade) {
  ASSERT_TRUE(kabuk::ac(*kabuk_, Hedef::site).has_value());
  ilerle(300ms);
  ASSERT_TRUE(kabuk::ac(*kabuk_, Hedef::modlar).has_value());  // debounced: null, nothing opened
  EXPECT_TRUE(fs::is_directory(kok() / "oyun" / "mods"));      // but the folder is there
  ASSERT_TRUE(kabuk::haber_ac(*kabuk_, "yeni-sezon").has_value());
  EXPECT_EQ(kopru_->acilan_hedefler().size(), 1u);
  ilerle(300ms);  // 0.6 s after the first
  ASSERT_TRUE(kabuk::haber_ac(*kabuk_, "yeni-sezon").has_value());
  EXPECT_EQ(kopru_->acilan_hedefler(),
            (std::vector<std::string>{"https://tarvosen.test/",
                                      "https://tarvosen.test/haberler/yeni-sezon"}));
}

TEST_F(Baglantilar, RefusalsAndFailures) {
  // A file sits where the log folder should be, so the folder cannot be made; the file must
  // survive unchanged.
  destek::dosya_yaz(kok() / "launcher" / "logs", "bir dosya");
  auto dosya = kabuk::ac(*kabuk_, Hedef::kayitlar);
  ASSERT_FALSE(dosya.has_value());
  EXPECT_EQ(dosya.error().tur, HataTuru::diger);
  EXPECT_EQ(destek::dosya_oku(kok() / "launcher" / "logs"), "bir dosya");

  kopru_->acma_hatasi_kur(hata::GcHatasi::aciklamali("Windows hedefi açamadı (kod 2)"));
  // The clock has not moved since the refused folder, yet the bridge's error arrives: that refusal
  // did not use up the half second.
  auto acilmadi = kabuk::ac(*kabuk_, Hedef::site);
  ASSERT_FALSE(acilmadi.has_value());
  EXPECT_EQ(acilmadi.error(),
            (Hata{"Açılamadı. (Ayrıntı: Windows hedefi açamadı (kod 2))", HataTuru::diger}));

  // Upper case, underscore, space, empty and 101 characters are refused; 100 characters pass
  // further down, which fixes the length limit from both sides.
  for (const std::string& slug :
       std::vector<std::string>{"Yeni", "a_b", "a b", "", std::string(101, 'a')}) {
    auto r = kabuk::haber_ac(*kabuk_, slug);
    ASSERT_FALSE(r.has_value()) << slug;
    EXPECT_EQ(r.error(), (Hata{"Bu haber açılamıyor.", HataTuru::gecersiz}));
  }
  kopru_->acma_hatasi_kur(std::nullopt);
  // Moves past the half second, so the longest valid slug is not merely debounced.
  ilerle(1s);
  EXPECT_TRUE(kabuk::haber_ac(*kabuk_, std::string(100, 'a')).has_value());

  // A folder target without a root: the root's refusal, nothing created.
  kabuk::veri_kilitle(*kabuk_)->on_baglam.reset();
  kabuk::veri_kilitle(*kabuk_)->klasor_iletisi = "Klasör seç.";
  auto kok_yok = kabuk::ac(*kabuk_, Hedef::modlar);
  ASSERT_FALSE(kok_yok.has_value());
  EXPECT_EQ(kok_yok.error(), (Hata{"Klasör seç.", HataTuru::klasorSecilmeli}));
}

// A shell whose background engine reaches the test server.
class Akis : public ::testing::Test {
 protected:
  Akis() : sunucu_({"tarvosen.test"}) {
    sistem_->yerel_veri = klasor_.yol();
    auto ayar = indirici::arka_plan_ayarlari();
    // Tiny retry waits keep the failing fetches in these tests short.
    ayar.bekleme_tabani = 1ms;
    ayar.bekleme_tavani = 5ms;
    motor_ = destek::test_motoru(sunucu_, ayar, dn::test_adres_izinleri());
    auto y =
        kabuk::yapilandirma_olustur(dn::test_anahtarligi(), "1.0.4",
                                    {"https://tarvosen.test/", "https://resources.oyun.test/"});
    // One engine serves both roles, so whichever one the feed uses, its requests reach the test
    // server.
    kabuk_ = kabuk::kabuk_olustur(sistem_, kopru_, std::move(y), motor_, motor_,
                                  [this] { return simdi_.load(); });
  }
  void yayinla(std::string govde) {
    sunucu_.rota(std::string(kYol), {destek::Cevap::dosya(std::move(govde))});
  }
  static std::string akis_metni(std::string_view slug) {
    return fmt::format(
        R"({{"haberler":[{{"slug":"{}","baslik":"Başlık","ozet":"Özet","tarih":"2026-01-02","etiket":"duyuru"}}]}})",
        slug);
  }
  static constexpr std::string_view kYol = "/dosyalar/launcher/akis.json";

  // Declared before the engine and the shell, so it is destroyed after them.
  destek::TestSunucusu sunucu_;
  std::shared_ptr<Indirici> motor_;
  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
  std::shared_ptr<kabuk::Kabuk> kabuk_;
  // Atomic because the caller threads read the clock through the shell while the test thread owns
  // it.
  std::atomic<std::chrono::steady_clock::time_point> simdi_{
      std::chrono::steady_clock::time_point(1h)};
};

// The latch holds the first answer back so that a second caller arrives during the fetch; both
// must get the same list from a single request.
TEST_F(Akis, OneFetchForTwoCallersThenMemoryForAMinute) {
  auto mandal = std::make_shared<destek::Mandal>();
  auto c = destek::Cevap::dosya(akis_metni("bir"));
  c.mandal = mandal;
  sunucu_.rota(std::string(kYol), {c});
  std::vector<haberler::Haber> a, b;
  std::thread t1([&] { a = kabuk::akis(*kabuk_); });
  ASSERT_TRUE(mandal->bekleyen_olana_kadar(1, 10s));
  std::thread t2([&] { b = kabuk::akis(*kabuk_); });
  // Gives the second caller time to join the fetch. Should it come later, the clock has not moved
  // and memory answers it, so the count stays 1.
  std::this_thread::sleep_for(20ms);
  mandal->ac();
  t1.join();
  t2.join();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0].slug, "bir");
  EXPECT_EQ(sunucu_.istek_sayisi(kYol), 1u);

  yayinla(akis_metni("iki"));
  // At 59 s the old feed still comes from memory although the server has a new one; one second
  // later, at 60 s, it is fetched.
  simdi_ = simdi_.load() + 59s;
  EXPECT_EQ(kabuk::akis(*kabuk_)[0].slug, "bir");
  EXPECT_EQ(sunucu_.istek_sayisi(kYol), 1u);
  simdi_ = simdi_.load() + 1s;
  EXPECT_EQ(kabuk::akis(*kabuk_)[0].slug, "iki");
  EXPECT_EQ(sunucu_.istek_sayisi(kYol), 2u);
}

TEST_F(Akis, WithoutTheNetworkTheStoredFeedOrNothing) {
  sunucu_.rota(std::string(kYol), {destek::Cevap::durumlu(404)});
  EXPECT_TRUE(kabuk::akis(*kabuk_).empty());  // no stored feed: empty, and cached
  // Past the minute, so the cached empty list no longer answers and the stored file gets its turn.
  simdi_ = simdi_.load() + 61s;
  destek::dosya_yaz(klasor_ / "Tarvosen" / "launcher" / "akis.json", akis_metni("eski"));
  EXPECT_EQ(kabuk::akis(*kabuk_)[0].slug, "eski");
  simdi_ = simdi_.load() + 61s;
  // Trailing spaces leave the JSON valid, so it is the size that makes this fetch fail; the stored
  // feed answers again.
  yayinla(akis_metni("buyuk") + std::string(65'537, ' '));  // over the cap: a failed fetch
  EXPECT_EQ(kabuk::akis(*kabuk_)[0].slug, "eski");
}

// The waiting caller still gets what it asked for, but a feed fetched for the old root must not
// become the new root's cached one.
TEST_F(Akis, ARootSwitchDuringTheFetchAnswersTheCallerAndCachesNothing) {
  auto mandal = std::make_shared<destek::Mandal>();
  auto c = destek::Cevap::dosya(akis_metni("bir"));
  c.mandal = mandal;
  sunucu_.rota(std::string(kYol), {c});
  std::vector<haberler::Haber> a;
  std::thread t([&] { a = kabuk::akis(*kabuk_); });
  ASSERT_TRUE(mandal->bekleyen_olana_kadar(1, 10s));
  destek::GeciciKlasor yeni;
  {
    // Taking the data lock here also shows that the held fetch is not keeping it.
    auto v = kabuk::veri_kilitle(*kabuk_);
    kabuk::kok_degistir(*kabuk_, *v, yeni.yol(), {}, false);
  }
  mandal->ac();
  t.join();
  EXPECT_EQ(a.size(), 1u);
  EXPECT_FALSE(kabuk::veri_kilitle(*kabuk_)->haber_onbellegi);

  // No root at all: an empty list, nothing cached, nothing fetched.
  {
    auto v = kabuk::veri_kilitle(*kabuk_);
    v->on_baglam.reset();
    v->arka_baglam.reset();
  }
  // Counted just before the call, so the check does not depend on how many requests came earlier.
  const auto istek = sunucu_.istek_sayisi(kYol);
  EXPECT_TRUE(kabuk::akis(*kabuk_).empty());
  EXPECT_FALSE(kabuk::veri_kilitle(*kabuk_)->haber_onbellegi);
  EXPECT_EQ(sunucu_.istek_sayisi(kYol), istek);
}

}  // namespace
