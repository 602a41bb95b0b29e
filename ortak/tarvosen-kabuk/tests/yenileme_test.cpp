/*
 * Tests how the shell refreshes its release in the background and when it plans further checks. A
 * trigger starts a check on another thread, the check calls the release step, and its result or
 * error lands in the locked shared data. Most tests replace that step with one that blocks until
 * answered, and replace both clocks and the random draw, so overlaps and due times can be set
 * exactly. The usual order is trigger, wait for the start, answer, wait for the end, then look at
 * the data. The last two tests use the real step, once on a broken record and once against a local
 * server.
 */
#include "tarvosen/kabuk/yenileme.hpp"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/sahte_kopru.hpp"
#include "destek/sahte_sistem.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using namespace std::chrono_literals;
using kabuk::AcilisYenilemesi;

// A release step the test holds back and answers: the n-th answer given goes to the
// n-th call, whichever thread wakes first.
class SahteAdim {
 public:
  using Cevap = std::expected<yayin::YayinSonucu, CekirdekHatasi>;
  // The ticket is the number of calls that came before, and the wait ends once more answers than
  // that exist. With one answer queued, call 0 returns while call 1 keeps waiting. An answer may
  // also be queued before its call, which then passes straight through.
  Cevap operator()(const akis::KokBaglami&) {
    std::unique_lock k(m_);
    const std::size_t bilet = baslayan_++;
    ++suren_;
    // A call held in the wait still counts as running, so the peak shows any overlap between
    // checks.
    en_cok_ = std::max(en_cok_, suren_);
    cv_.notify_all();
    cv_.wait(k, [&] { return cevaplar_.size() > bilet; });
    --suren_;
    // Answers stay in the vector, so tickets keep matching their index. The copy is made while the
    // lock is held, because a later push may move the elements.
    return cevaplar_[bilet];
  }
  void cevapla(Cevap c) {
    std::lock_guard k(m_);
    cevaplar_.push_back(std::move(c));
    cv_.notify_all();
  }
  // Counts starts so far, finished calls included. The limit turns a check that does not start
  // into a failed assertion instead of a hang.
  bool baslayan_olana_kadar(std::size_t n) {
    std::unique_lock k(m_);
    return cv_.wait_for(k, 10s, [&] { return baslayan_ >= n; });
  }
  std::size_t baslayan() {
    std::lock_guard k(m_);
    return baslayan_;
  }
  int en_cok() {
    std::lock_guard k(m_);
    return en_cok_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Cevap> cevaplar_;
  std::size_t baslayan_ = 0;
  int suren_ = 0, en_cok_ = 0;
};

// The defaults describe a server that is already open: an address is present and no opening time
// is set. Passing nullopt as the address gives the case where the address is still awaited.
yayin::YayinSonucu hazir_sonuc(std::uint64_t build, std::optional<std::string> adres = "oyun.test",
                               std::optional<std::string> acilis = std::nullopt) {
  yayin::YayinSonucu::Hazir h;
  h.bilgi.son.build = build;
  h.bilgi.manifest = dn::ornek_manifest_kaydi(build);
  h.bilgi.manifest.server.adres = std::move(adres);
  h.bilgi.manifest.server.acilis = std::move(acilis);
  return yayin::YayinSonucu{std::move(h)};
}

class Yenileme : public ::testing::Test {
 protected:
  Yenileme() {
    sistem_->yerel_veri = klasor_.yol();
    auto y =
        kabuk::yapilandirma_olustur(dn::test_anahtarligi(), "1.0.4",
                                    {"https://tarvosen.test/", "https://resources.oyun.test/"});
    auto m = indirici::istemci_kur(IndiriciAyarlari::varsayilan());
    // The shell asks this function for the time, so a test moves time by assigning simdi_. It is
    // atomic because checks run on other threads.
    kabuk_ = kabuk::kabuk_olustur(sistem_, std::make_shared<destek::SahteKopru>(), std::move(y), *m,
                                  *m, [this] { return simdi_.load(); });
    kabuk_->unix_saat = [this] { return unix_.load(); };
    // Passed by reference because the step holds a mutex and cannot be copied; the tests also need
    // to see the counters of the very object being called.
    kabuk_->yayin_adimi = std::ref(adim_);
  }
  // Eight is more than the number of checks a test here leaves waiting. Spare answers do no harm,
  // as they belong to tickets no call takes.
  ~Yenileme() override {
    // Let every check still held end before the shell goes.
    for (int i = 0; i < 8; ++i) adim_.cevapla(std::unexpected(CekirdekHatasi::Ag{"son"}));
    bitene_kadar();
  }

  bool bitene_kadar() { return destek::yayin_kontrolu_bitene_kadar(*kabuk_); }

  // Puts a release in place without running a check, so the count of started steps stays as it
  // was.
  void yayin_koy(const yayin::YayinSonucu& s) {
    kabuk::veri_kilitle(*kabuk_)->yayin =
        std::make_shared<const kabuk::GecerliYayin>(kabuk::GecerliYayin::sonuctan(s));
  }

  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  // Starts at one hour; tests work with offsets from this value, not with the value itself.
  std::atomic<std::chrono::steady_clock::time_point> simdi_{
      std::chrono::steady_clock::time_point(1h)};
  // This second lies in 2033, so an opening in 2030 has passed and one in 2099 is still ahead.
  std::atomic<std::uint64_t> unix_{2'000'000'000};
  SahteAdim adim_;
  std::shared_ptr<kabuk::Kabuk> kabuk_;
};

TEST_F(Yenileme, SuccessFailureAndTheLauncherUpdateShape) {
  kabuk::yayin_yenilemesi_tetikle(*kabuk_);
  adim_.cevapla(hazir_sonuc(12));
  ASSERT_TRUE(bitene_kadar());
  {
    // The block gives the lock back before the next trigger, since a check needs the same data to
    // store its result.
    auto v = kabuk::veri_kilitle(*kabuk_);
    ASSERT_TRUE(v->yayin);
    EXPECT_EQ(std::get<kabuk::GecerliYayin::Hazir>(v->yayin->deger).bilgi.son.build, 12u);
  }
  // A failure keeps the release and stores the mapped message.
  kabuk::yayin_yenilemesi_tetikle(*kabuk_);
  adim_.cevapla(std::unexpected(CekirdekHatasi::Ag{"yok"}));
  ASSERT_TRUE(bitene_kadar());
  {
    auto v = kabuk::veri_kilitle(*kabuk_);
    ASSERT_TRUE(v->yayin);
    EXPECT_EQ(
        v->yayin_hatasi,
        "İnternete ulaşılamadı. Bağlantını kontrol edip yeniden dene. (Ayrıntı: ağ hatası: yok)");
  }
  // The launcher must update: only the published version is kept; the error clears.
  yayin::YayinSonucu zorunlu{yayin::YayinSonucu::LauncherGuncellenmeli{}};
  std::get<yayin::YayinSonucu::LauncherGuncellenmeli>(zorunlu.deger).son.son.launcher.surum =
      "2.0.0";
  kabuk::yayin_yenilemesi_tetikle(*kabuk_);
  adim_.cevapla(zorunlu);
  ASSERT_TRUE(bitene_kadar());
  auto v = kabuk::veri_kilitle(*kabuk_);
  EXPECT_FALSE(v->yayin_hatasi);
  ASSERT_TRUE(v->yayin);
  EXPECT_EQ(std::get<kabuk::GecerliYayin::Zorunlu>(v->yayin->deger).surum, "2.0.0");
}

TEST_F(Yenileme, NeverTwoChecksAtOnceAndAThrowingStepClearsTheFlag) {
  // The first trigger starts a check that stays held, so the other four find it running and add
  // nothing.
  for (int i = 0; i < 5; ++i) kabuk::yayin_yenilemesi_tetikle(*kabuk_);
  ASSERT_TRUE(adim_.baslayan_olana_kadar(1));
  // Gives a wrongly started second call time to show up before the count is read.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(adim_.baslayan(), 1);
  adim_.cevapla(hazir_sonuc(1));
  ASSERT_TRUE(bitene_kadar());
  EXPECT_EQ(adim_.en_cok(), 1);

  // The step is swapped while no check runs, so no other thread is reading it.
  kabuk_->yayin_adimi =
      [](const akis::KokBaglami&) -> std::expected<yayin::YayinSonucu, CekirdekHatasi> {
    throw std::runtime_error("patladı");
  };
  kabuk::yayin_yenilemesi_tetikle(*kabuk_);
  // If the exception left the running flag set, this wait would fail and later triggers would be
  // ignored.
  ASSERT_TRUE(bitene_kadar());
  EXPECT_TRUE(
      kabuk::veri_kilitle(*kabuk_)->yayin_hatasi->starts_with("Beklenmeyen bir hata oluştu."));
}

TEST_F(Yenileme, ACheckOfASwitchedRootStoresNothing) {
  kabuk::yayin_yenilemesi_tetikle(*kabuk_);
  // Makes sure the old root's check holds ticket 0 before the new one starts; the answers below
  // rely on that order.
  ASSERT_TRUE(adim_.baslayan_olana_kadar(1));
  destek::GeciciKlasor yeni;
  {
    // The switch and the new check happen under one lock, so no other thread sees the new root
    // without its check. The old check is still held, yet it does not block the new one.
    auto v = kabuk::veri_kilitle(*kabuk_);
    kabuk::kok_degistir(*kabuk_, *v, yeni.yol(), {}, false);
    kabuk::yayin_yenilemesi_baslat(*kabuk_, *v);  // the new root's own check
    EXPECT_TRUE(v->yayin_suruyor);
  }
  ASSERT_TRUE(adim_.baslayan_olana_kadar(2));
  adim_.cevapla(hazir_sonuc(7));  // the old root's check ends first
  // Leaves the old check time to end. Its build 7 must not be stored, and the running flag must
  // stay set because it now belongs to the new root's check.
  std::this_thread::sleep_for(30ms);
  {
    auto v = kabuk::veri_kilitle(*kabuk_);
    EXPECT_TRUE(v->yayin_suruyor);
    EXPECT_FALSE(v->yayin);
    EXPECT_FALSE(v->yayin_hatasi);
  }
  adim_.cevapla(hazir_sonuc(8));
  ASSERT_TRUE(bitene_kadar());
  auto v = kabuk::veri_kilitle(*kabuk_);
  ASSERT_TRUE(v->yayin);
  EXPECT_EQ(std::get<kabuk::GecerliYayin::Hazir>(v->yayin->deger).bilgi.son.build, 8u);
}

TEST_F(Yenileme, AddressWaitSchedule) {
  // Opening time passed, no address published.
  yayin_koy(hazir_sonuc(3, std::nullopt, "2030-01-01T00:00:00Z"));
  unix_ = 1'893'456'000 + 10;  // 2030-01-01 + 10 s
  std::uint64_t zar = 0;
  // The draw is read through a reference, so each assignment to zar sets the next one. It counts
  // milliseconds: 90'000 moves the due time 90 s ahead.
  atomik::ZamanlamaKurulumu zamanlama(atomik::sistem_uykusu, [&] { return zar; });
  auto planla = [&](bool gorunur) {
    auto v = kabuk::veri_kilitle(*kabuk_);
    kabuk::adres_yenilemesi_planla(*kabuk_, *v, gorunur, kabuk_->unix_saat());
    return v->adres_zamani;
  };
  EXPECT_EQ(planla(false), std::nullopt);  // minimised: nothing set, nothing started
  EXPECT_EQ(adim_.baslayan(), 0);
  const auto t0 = simdi_.load();
  zar = 90'000;
  EXPECT_EQ(planla(true), t0 + 90'000ms);
  // Clearing the due time makes the next call plan from the beginning again.
  kabuk::veri_kilitle(*kabuk_)->adres_zamani.reset();
  zar = 0;
  EXPECT_EQ(planla(true), t0);  // due at once with a draw of 0, but no check yet
  EXPECT_EQ(adim_.baslayan(), 0);
  zar = 30'000;
  EXPECT_EQ(planla(true), t0 + 150'000ms);  // due: a check starts, next 120 + 30 s ahead
  ASSERT_TRUE(adim_.baslayan_olana_kadar(1));
  // Time is now past the due time of t0 + 150 s, so the running check is what keeps the schedule
  // still.
  simdi_ = t0 + 200s;
  EXPECT_EQ(planla(true), t0 + 150'000ms);  // a check runs: nothing changes
  adim_.cevapla(std::unexpected(CekirdekHatasi::Ag{"x"}));
  ASSERT_TRUE(bitene_kadar());
  zar = 0;
  // Due since t0 + 150 s, so a check starts now and the next is set for t0 + 320 s.
  EXPECT_EQ(planla(true), t0 + 200s + 120s);  // 120 s after the start, no extra
  ASSERT_TRUE(adim_.baslayan_olana_kadar(2));
  adim_.cevapla(std::unexpected(CekirdekHatasi::Ag{"x"}));
  ASSERT_TRUE(bitene_kadar());

  // No background context: the due time moves on, no check starts.
  kabuk::veri_kilitle(*kabuk_)->arka_baglam.reset();
  // 400 s is past the 320 s planned above, so the call is due and moves the time to t0 + 520 s.
  simdi_ = t0 + 400s;
  EXPECT_EQ(planla(true), t0 + 400s + 120s);
  EXPECT_EQ(adim_.baslayan(), 2);

  // The address appears: the schedule is dropped.
  yayin_koy(hazir_sonuc(4, "oyun.test", "2030-01-01T00:00:00Z"));
  EXPECT_EQ(planla(true), std::nullopt);
  // An opening time that does not parse counts as none.
  yayin::YayinSonucu bozuk = hazir_sonuc(5, std::nullopt, "2030-13-01T00:00:00Z");
  yayin_koy(bozuk);
  EXPECT_EQ(planla(true), std::nullopt);
}

TEST_F(Yenileme, OpeningSchedule) {
  atomik::ZamanlamaKurulumu zamanlama(atomik::sistem_uykusu, [] { return 60'000; });
  auto planla = [&](bool gorunur = true) {
    // Braces evaluate a pair's values from left to right, so the state is read after the planning
    // call has changed it. Both are read under the same lock.
    auto v = kabuk::veri_kilitle(*kabuk_);
    return std::pair{kabuk::acilis_yenilemesi_planla(*kabuk_, *v, gorunur, unix_),
                     v->acilis_durumu};
  };
  // No release: nothing changes; the answer follows Bitti.
  EXPECT_EQ(planla(), std::pair(false, AcilisYenilemesi::Ilk));
  // Open at the first look: shown at once, no check.
  yayin_koy(hazir_sonuc(1));
  EXPECT_EQ(planla(), std::pair(true, AcilisYenilemesi::Bitti));
  EXPECT_EQ(adim_.baslayan(), 0);
  // A server that closes again goes back to waiting; an unparsable opening is closed.
  yayin_koy(hazir_sonuc(2, "oyun.test", "2099-01-01T00:00:00Z"));
  EXPECT_EQ(planla(), std::pair(false, AcilisYenilemesi::Bekliyor));
  yayin_koy(hazir_sonuc(2, "oyun.test", "bozuk"));
  EXPECT_EQ(planla(), std::pair(false, AcilisYenilemesi::Bekliyor));
  // It opens: a check 0 to 60 s later (the draw gives 60 s).
  yayin_koy(hazir_sonuc(3, "oyun.test", "2030-01-01T00:00:00Z"));
  const auto t0 = simdi_.load();
  // Due at t0 + 60 s: at 59 s the state stays, at 60 s a visible window starts the check.
  EXPECT_EQ(planla(), std::pair(false, AcilisYenilemesi::Zamanli));
  simdi_ = t0 + 59s;
  EXPECT_EQ(planla(), std::pair(false, AcilisYenilemesi::Zamanli));
  simdi_ = t0 + 60s;
  // The due time is kept while hidden, so the check starts at the next visible call instead of
  // being lost.
  EXPECT_EQ(planla(false), std::pair(false, AcilisYenilemesi::Zamanli));  // hidden: waits
  EXPECT_EQ(planla(), std::pair(false, AcilisYenilemesi::Basladi));
  ASSERT_TRUE(adim_.baslayan_olana_kadar(1));
  EXPECT_EQ(planla(), std::pair(false, AcilisYenilemesi::Basladi));
  adim_.cevapla(hazir_sonuc(3, "oyun.test", "2030-01-01T00:00:00Z"));
  ASSERT_TRUE(bitene_kadar());
  // Turns true once the check has ended with a release whose opening has passed; while it ran, the
  // answer was false.
  EXPECT_EQ(planla(), std::pair(true, AcilisYenilemesi::Bitti));
  EXPECT_EQ(adim_.baslayan(), 1);
}

TEST_F(Yenileme, ARunningCheckCountsForTheOpeningAndASwitchResetsBothSchedules) {
  // A draw of 0 makes the check due at once, but the call that notices the opening still just
  // plans it.
  atomik::ZamanlamaKurulumu zamanlama(atomik::sistem_uykusu, [] { return 0; });
  yayin_koy(hazir_sonuc(1, "oyun.test", "2099-01-01T00:00:00Z"));
  auto planla = [&] {
    auto v = kabuk::veri_kilitle(*kabuk_);
    return std::pair{kabuk::acilis_yenilemesi_planla(*kabuk_, *v, true, unix_), v->acilis_durumu};
  };
  EXPECT_EQ(planla().second, AcilisYenilemesi::Bekliyor);
  yayin_koy(hazir_sonuc(1, "oyun.test", "2030-01-01T00:00:00Z"));
  EXPECT_EQ(planla().second, AcilisYenilemesi::Zamanli);
  kabuk::yayin_yenilemesi_tetikle(*kabuk_);  // some other check runs already
  ASSERT_TRUE(adim_.baslayan_olana_kadar(1));
  // The opening's check is due, but one already runs, so the state moves to Basladi without
  // starting another.
  EXPECT_EQ(planla(), std::pair(false, AcilisYenilemesi::Basladi));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(adim_.baslayan(), 1);  // no second check
  adim_.cevapla(hazir_sonuc(1, "oyun.test", "2030-01-01T00:00:00Z"));
  ASSERT_TRUE(bitene_kadar());
  EXPECT_EQ(planla(), std::pair(true, AcilisYenilemesi::Bitti));

  destek::GeciciKlasor yeni;
  // The lock is held to the end of the test, and the switch works on the data handed to it.
  auto v = kabuk::veri_kilitle(*kabuk_);
  // A due time is set by hand so that the switch has something to clear.
  v->adres_zamani = simdi_.load();
  kabuk::kok_degistir(*kabuk_, *v, yeni.yol(), {}, false);
  EXPECT_EQ(v->acilis_durumu, AcilisYenilemesi::Ilk);
  EXPECT_FALSE(v->adres_zamani || v->yayin);
}

TEST(YayinYenile, AnUnreadableRunningGamesRecordEndsTheStep) {
  destek::GeciciKlasor kok;
  auto sistem = std::make_shared<destek::SahteSistem>();
  // Broken JSON where the record of running games is kept. The step must give an error here, and
  // the last check shows that it is not reported as a network failure.
  destek::dosya_yaz(kok / "launcher" / "oyunlar.json", "{bozuk");
  akis::KokBaglami b{.kok = kok.yol(), .anahtarlik = dn::test_anahtarligi(), .sistem = sistem};
  auto sonuc = akis::yayin_yenile(b);
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_FALSE(sonuc.error().tur_mu<CekirdekHatasi::Ag>());
}

// Runs the whole path with the step the shell comes with: the signed pointer is fetched from the
// local server, then the manifest it names, and the ready release is stored.
TEST(YayinYenile, ACheckAgainstTheServerStoresTheReadyRelease) {
  destek::TestSunucusu sunucu({"tarvosen.test"});
  const auto y = dn::yayin_olustur(dn::ornek_manifest(12));
  const std::string taban = "/dosyalar/launcher/";
  sunucu.rota(taban + "son.json", {destek::Cevap::dosya(y.son)});
  sunucu.rota(taban + "son.json.sig", {destek::Cevap::dosya(y.son_imzasi)});
  // The manifest's path holds the SHA-256 of its bytes, so the route must be built from the same
  // bytes it serves.
  const std::string m = taban + "manifest/" + dn::sha256_hex(y.manifest) + ".json";
  sunucu.rota(m, {destek::Cevap::dosya(y.manifest)});
  sunucu.rota(m + ".sig", {destek::Cevap::dosya(y.manifest_imzasi)});
  auto motor =
      destek::test_motoru(sunucu, indirici::arka_plan_ayarlari(), dn::test_adres_izinleri());
  ASSERT_TRUE(motor);

  destek::GeciciKlasor klasor;
  auto sistem = std::make_shared<destek::SahteSistem>();
  sistem->yerel_veri = klasor.yol();
  auto yap = kabuk::yapilandirma_olustur(
      dn::test_anahtarligi(), "1.0.4", {"https://tarvosen.test/", "https://resources.oyun.test/"});
  auto kabuk = kabuk::kabuk_olustur(sistem, std::make_shared<destek::SahteKopru>(), std::move(yap),
                                    motor, motor);
  kabuk::yayin_yenilemesi_tetikle(*kabuk);
  // The wait's result is dropped because the assertions below tell more: a check still running
  // fails the first, and a failed one prints its stored error.
  static_cast<void>(destek::yayin_kontrolu_bitene_kadar(*kabuk));
  auto v = kabuk::veri_kilitle(*kabuk);
  ASSERT_FALSE(v->yayin_suruyor);
  ASSERT_TRUE(v->yayin) << v->yayin_hatasi.value_or("");
  const auto& h = std::get<kabuk::GecerliYayin::Hazir>(v->yayin->deger);
  EXPECT_EQ(h.bilgi.son.build, 12u);
  EXPECT_FALSE(h.bilgi.cevrimdisi_nedeni);
}

}  // namespace
