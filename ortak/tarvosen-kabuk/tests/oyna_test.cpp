// The notices of a started game: their order, their texts, the six-notice cap and the
// cleaning of each.

#include "tarvosen/kabuk/oyna.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Liste = std::vector<std::string>;

// Builds a scan result with the given number of disabled mods, named m0.jar, m1.jar and so on, and
// of unreadable files. The conflicting mod is sodium for each disabled entry.
mod_tarama::TaramaSonucu tarama(std::size_t devre_disi, std::size_t atlanan) {
  mod_tarama::TaramaSonucu t;
  for (std::size_t i = 0; i < devre_disi; ++i) {
    t.devreDisi.push_back({"m" + std::to_string(i) + ".jar", "m.jar.devre-disi", "sodium"});
  }
  // The entries stay default-made, since the notice under test gives their count and not their
  // names.
  t.atlanan.resize(atlanan);
  return t;
}

TEST(OynaUyarilari, ModNoticesThenTheServerListThenTheGeneralOnes) {
  // Five inputs become four notices. The disabled mod gets its own line, the two skipped files
  // share one, and the raw text about the server list gives way to the fixed sentence because a
  // backup name is passed. The general notice comes last with its first letter raised.
  const auto u = kabuk::oyna_uyarilari(
      tarama(1, 2), "servers.dat.yedek-1",
      {"sunucu listesi okunamadı: servers.dat.yedek-1", "ekran kartı tercihi yazılamadı"});
  EXPECT_EQ(u, (Liste{
                   "“m0.jar” Tarvosen'un kendi modlarıyla çakıştığı için devre dışı bırakıldı "
                   "(çakışan mod: sodium).",
                   "Modlar klasöründeki 2 dosya okunamadı; o dosyalara dokunulmadı.",
                   "Sunucu listen okunamadığı için yedeği alındı ve yenisi yazıldı.",
                   "Ekran kartı tercihi yazılamadı",
               }));
}

TEST(OynaUyarilari, WithoutAScanOrAReplacedListOnlyTheGeneralNoticesRemain) {
  // A scan that found nothing, or no scan at all (without mods), gives no mod notice.
  for (const auto& t : {std::optional<mod_tarama::TaramaSonucu>{}, std::optional{tarama(0, 0)}}) {
    // An absent scan and an empty one must be treated alike; the single "a" comes out as "A" in
    // both rounds.
    EXPECT_EQ(kabuk::oyna_uyarilari(t, std::nullopt, {"a"}), Liste{"A"});
  }
}

TEST(OynaUyarilari, FirstLetterUpperCaseWithTheTurkishI) {
  struct Durum {
    std::string girdi, beklenen;
  };
  // The dotted i becomes İ and the dotless ı becomes I, which a plain ASCII or locale-free
  // conversion gets wrong. One letter may grow into two, as ß does, so the result can be longer
  // than the input. A digit stays as it is, and an empty text still yields one empty notice.
  for (const auto& d : std::vector<Durum>{{"ilk", "İlk"},
                                          {"ılık", "Ilık"},
                                          {"ğ", "Ğ"},
                                          {"ßa", "SSa"},
                                          {"", ""},
                                          {"1 dosya", "1 dosya"}}) {
    SCOPED_TRACE(d.girdi);
    EXPECT_EQ(kabuk::oyna_uyarilari(std::nullopt, std::nullopt, {d.girdi}), Liste{d.beklenen});
  }
}

TEST(OynaUyarilari, SixAreKeptAndEachIsCleaned) {
  // Nine notices compete for six places: three mods, the server list and five general ones. The
  // cap cuts from the end, so "bir" and "iki" get in at positions 4 and 5, and "üç", "dört" and
  // "beş" are dropped.
  const auto u = kabuk::oyna_uyarilari(tarama(3, 0), "yedek", {"bir", "iki", "üç", "dört", "beş"});
  ASSERT_EQ(u.size(), 6u);
  EXPECT_EQ(u[3], "Sunucu listen okunamadığı için yedeği alındı ve yenisi yazıldı.");
  EXPECT_EQ(u[5], "İki");

  // The first text is over the length limit; the second holds a line break and ends with a
  // zero-width space.
  const auto uzun = kabuk::oyna_uyarilari(std::nullopt, std::nullopt,
                                          {std::string(400, 'a'), "satır\nsonu\u200b"});
  ASSERT_EQ(uzun.size(), 2u);
  // Of 400 letters 300 are kept, the raised first one included, and the ellipsis is added on top,
  // giving 301 characters.
  EXPECT_EQ(uzun[0], "A" + std::string(299, 'a') + "…");
  // The line break turns into a space and the invisible character disappears, so a notice stays on
  // one line.
  EXPECT_EQ(uzun[1], "Satır sonu");
}

}  // namespace

// The play command itself: its order, its answers and its failures, on a test shell
// with scripted steps, and once on the install fixture's server with a real process.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/kurulum_fiksturu.hpp"
#include "destek/test_sunucusu.hpp"
#include "destek/yedek_java.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/kabuk/onar.hpp"
#include "tarvosen/kabuk/set_komutu.hpp"

namespace {

namespace fs = std::filesystem;
using kabuk::Hata;
using kabuk::HataTuru;
using testing::HasSubstr;

// What the scripted steps saw.
struct Gozlem {
  // The steps append their names here in the order they are called, so a missing or extra call
  // shows up as a different list.
  std::vector<std::string> cagrilar;
  std::vector<int> asamalar;  // the phase at the start of each step
  std::vector<bool> girdiler_var;
  // Stays at -1 when the launch step was never reached, which sets that case apart from a launch
  // with no exit requests so far.
  int kapatma_baslatmada = -1;
  std::optional<akis::OynaIstegi> istek;
  // Empty until the prepare step has run, so a comparison with a plain bool also proves that the
  // step was called.
  std::optional<bool> hazirlik_modsuz, hazirlik_fps;
};

// Makes a prepare report. A value in the second argument means the server list was replaced, which
// changes how the notices are worded.
akis::HazirlikRaporu rapor(std::vector<std::string> uyarilar,
                           std::optional<std::string> sunucu_yedegi = std::nullopt) {
  akis::HazirlikRaporu r;
  r.uyarilar = std::move(uyarilar);
  r.sunucu_yedegi = std::move(sunucu_yedegi);
  return r;
}

// Holds a shell with one selected player and hands out scripted steps that write what they see
// into one shared record. The members are public because the failure table changes them through
// free-standing lambdas that receive the fixture.
class OynaKomutu : public ::testing::Test {
 public:
  OynaKomutu() {
    sistem_->yerel_veri = klasor_.yol();
    kabuk_ = destek::deneme_kabugu(sistem_, kopru_);
    // The data lock is held to the end of the constructor, covering both the settings and the read
    // of the root context. The preferences are given distinct, recognisable values so that the
    // launch request can be compared field by field.
    auto v = kabuk::veri_kilitle(*kabuk_);
    v->ayarlar.profiller = {"Ali"};
    v->ayarlar.secili = "Ali";
    v->ayarlar.tercihler.bellekMb = 3'000;
    v->ayarlar.tercihler.dogrudanBaglan = true;
    v->ayarlar.tercihler.fpsGostergesi = true;
    v->ayarlar.tercihler.gucluEkranKarti = false;
    // Sharing the context lets the tests read the phase and try the slot of the same root that the
    // play command works on.
    baglam_ = v->on_baglam;
  }

  int asama() const { return baglam_->ilerleme->asama.load(); }

  // A pipeline that answers the ready sample release (writing its last phase as the
  // real one does) and phases that answer the given reports.
  kabuk::OynaAdimlari betik(std::optional<std::string> cevrimdisi = std::nullopt,
                            bool oyun_acik = false, akis::HazirlikRaporu hazirlik = {},
                            std::vector<std::string> baslatma_uyarilari = {}) {
    // The lambdas copy the reports and flags but keep a pointer to the fixture, so the steps must
    // not outlive the test.
    kabuk::OynaAdimlari a;
    a.hazirla =
        [this, cevrimdisi, oyun_acik](
            const akis::KokBaglami& b) -> std::expected<kurulum::HazirlikSonucu, CekirdekHatasi> {
      gozlem_.cagrilar.emplace_back("hazirla");
      gozlem_.asamalar.push_back(b.ilerleme->asama.load());
      // The next step is expected to see a different phase, which shows that the play command
      // writes the later phases itself and does not rely on the pipeline for them.
      akis::asama_yaz(*b.ilerleme, akis::Asama::dosyalar);
      kurulum::HazirlikSonucu::Hazir hazir;
      hazir.bilgi.manifest = dogrula::deneme::ornek_manifest_kaydi();
      hazir.bilgi.cevrimdisi_nedeni = cevrimdisi;
      hazir.oyun_acik = oyun_acik;
      return kurulum::HazirlikSonucu{std::move(hazir)};
    };
    a.hazirlik = [this, hazirlik](const fs::path& kok, const win::Sistem&, const dogrula::Manifest&,
                                  bool modsuz, bool fps, std::chrono::system_clock::time_point)
        -> std::expected<akis::HazirlikRaporu, CekirdekHatasi> {
      gozlem_.cagrilar.emplace_back("hazirlik");
      gozlem_.asamalar.push_back(asama());
      // Looks for operation entries under the root while the step is running; finding none would
      // mean the work is not announced during this step.
      gozlem_.girdiler_var.push_back(!kilit::islemleri_bul(kok).empty());
      gozlem_.hazirlik_modsuz = modsuz;
      gozlem_.hazirlik_fps = fps;
      return hazirlik;
    };
    a.baslatma =
        [this, baslatma_uyarilari](
            const fs::path& kok, const win::Sistem&, const dogrula::Manifest&, std::string_view,
            std::string_view,
            const akis::OynaIstegi& istek) -> std::expected<akis::BaslatmaRaporu, CekirdekHatasi> {
      gozlem_.cagrilar.emplace_back("baslatma");
      gozlem_.asamalar.push_back(asama());
      gozlem_.girdiler_var.push_back(!kilit::islemleri_bul(kok).empty());
      // Taken at the moment of launch, so the test can tell an exit requested too early from one
      // requested afterwards.
      gozlem_.kapatma_baslatmada = kopru_->kapatma_sayisi();
      gozlem_.istek = istek;
      akis::BaslatmaRaporu r;
      r.uyarilar = baslatma_uyarilari;
      return r;
    };
    return a;
  }

  bool kontrol_istendi() { return destek::yayin_kontrolu_istendi(*kabuk_); }
  bool kontrol_yok() { return destek::yayin_kontrolu_yok(*kabuk_); }
  // Tries to take the slot and lets it go again when the temporary result dies at the end of the
  // expression, so asking does not block a later play.
  bool yuva_bos() const { return akis::akis_baslat(*baglam_).has_value(); }

  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
  std::shared_ptr<kabuk::Kabuk> kabuk_;
  std::shared_ptr<const akis::KokBaglami> baglam_;
  Gozlem gozlem_;
};

TEST_F(OynaKomutu, RunsThePhasesInOrderThenAsksToExitAndAnswersTheNotices) {
  // Both rounds use the same shell, so the second also proves that the first left the slot and the
  // phase as it found them.
  for (const bool modsuz : {false, true}) {
    SCOPED_TRACE(modsuz);
    gozlem_ = {};
    // The fake bridge keeps counting across rounds, hence the comparison with a starting value
    // instead of with 0 and 1.
    const int once = kopru_->kapatma_sayisi();
    // The raw server list text does not contain the backup's name, yet it must still give way to
    // the fixed sentence. The other prepare notice follows, then the one from the launch report.
    const auto hazirlik =
        rapor({"sunucu listesi okunamadı: yedek alındı", "ilk"}, "servers.dat.yedek");
    auto sonuc = kabuk::oyna(*kabuk_, modsuz,
                             betik(std::nullopt, false, hazirlik, {"ekran kartı tercihi yok"}));
    ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti;
    EXPECT_EQ(kabuk::json_yaz(kabuk::sonuc_json(*sonuc)),
              R"({"sonuc":"baslatildi","uyarilar":["Sunucu listen okunamadığı için yedeği alındı )"
              R"(ve yenisi yazıldı.","İlk","Ekran kartı tercihi yok"]})");
    EXPECT_EQ(gozlem_.cagrilar, (std::vector<std::string>{"hazirla", "hazirlik", "baslatma"}));
    const auto A = [](akis::Asama a) { return static_cast<int>(a); };
    // The pipeline starts in the idle phase 0; the phase is then set before each of the two later
    // steps is entered, not after.
    EXPECT_EQ(gozlem_.asamalar,
              (std::vector<int>{0, A(akis::Asama::ayarlar), A(akis::Asama::baslatma)}));
    EXPECT_EQ(gozlem_.girdiler_var, (std::vector<bool>{true, true}));
    // The exit is asked for once, after the launch and before the answer.
    EXPECT_EQ(gozlem_.kapatma_baslatmada, once);
    EXPECT_EQ(kopru_->kapatma_sayisi(), once + 1);
    EXPECT_EQ(kopru_->gecikmeli_kapatma_sayisi(), 0);
    // The no-mods flag comes from the call; the name, memory and other switches come from the
    // stored settings.
    EXPECT_EQ(gozlem_.istek, (akis::OynaIstegi{.ad = "Ali",
                                               .bellek_mb = 3'000,
                                               .modsuz = modsuz,
                                               .dogrudan_baglan = true,
                                               .guclu_ekran_karti = false,
                                               .fps_gostergesi = true}));
    EXPECT_EQ(gozlem_.hazirlik_modsuz, modsuz);
    EXPECT_EQ(gozlem_.hazirlik_fps, true);
    EXPECT_EQ(asama(), 0);
    EXPECT_TRUE(yuva_bos());
    // A successful start asks for no release check, unlike most of the failures tested further
    // down.
    EXPECT_TRUE(kontrol_yok());
  }
}

TEST_F(OynaKomutu, TheCachedReleaseNoticeComesLastAndOnlyWithoutARunningGame) {
  struct Durum {
    bool oyun_acik;
    std::vector<std::string> once;  // notices of the prepare phase
    std::vector<std::string> beklenen;
  };
  const std::string cevrimdisi = "Sürüm bilgisi alınamadı; son doğrulanan sürümle açıldı (ağ yok)";
  const std::vector<std::string> alti = {"a", "b", "c", "d", "e", "f"};
  // The first row puts the cached release notice behind the prepare notice. In the second a
  // running game suppresses it. In the third six notices already fill the cap, so the last one
  // falls off.
  for (const auto& d : std::vector<Durum>{
           {false, {"bir"}, {"Bir", cevrimdisi}},
           {true, {"bir"}, {"Bir"}},
           {false, alti, {"A", "B", "C", "D", "E", "F"}},
       }) {
    SCOPED_TRACE(d.once.size());
    // The reason "ağ yok" goes in through the pipeline's answer and comes back in brackets at the
    // end of the notice.
    auto sonuc = kabuk::oyna(*kabuk_, false, betik("ağ yok", d.oyun_acik, rapor(d.once)));
    ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti;
    EXPECT_EQ(std::get<kabuk::Sonuc::Baslatildi>(sonuc->deger).uyarilar, d.beklenen);
  }
}

TEST_F(OynaKomutu, AnInstallerStartedInsteadEndsLaterAndStartsNoGame) {
  auto adimlar = betik();
  // The other two scripted steps stay in place, so if either ran after this answer it would show
  // in the call list.
  adimlar.hazirla =
      [this](const akis::KokBaglami& b) -> std::expected<kurulum::HazirlikSonucu, CekirdekHatasi> {
    akis::asama_yaz(*b.ilerleme, akis::Asama::launcherGuncellemesi);
    gozlem_.cagrilar.emplace_back("hazirla");
    return kurulum::HazirlikSonucu{kurulum::HazirlikSonucu::LauncherGuncelleniyor{"1.1.0"}};
  };
  auto sonuc = kabuk::oyna(*kabuk_, false, adimlar);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti;
  EXPECT_EQ(kabuk::json_yaz(kabuk::sonuc_json(*sonuc)),
            R"({"sonuc":"launcherGuncelleniyor","surum":"1.1.0"})");
  EXPECT_EQ(gozlem_.cagrilar, std::vector<std::string>{"hazirla"});
  // This path uses the delayed exit request, whereas a started game uses the immediate one; the
  // two counters must not be mixed up.
  EXPECT_EQ(kopru_->gecikmeli_kapatma_sayisi(), 1);
  EXPECT_EQ(kopru_->kapatma_sayisi(), 0);
  EXPECT_EQ(asama(), 0);
  EXPECT_TRUE(yuva_bos());
  EXPECT_TRUE(kontrol_yok());
}

TEST_F(OynaKomutu, FailuresReleaseTheSlotAndSayWhetherAReleaseCheckFollows) {
  using Adim = std::function<void(OynaKomutu&, kabuk::OynaAdimlari&)>;
  // A row changes the shell or the steps, then names the expected error, whether a release check
  // follows, and the steps that got as far as recording themselves.
  struct Durum {
    std::string ad;
    Adim hazirla;
    Hata beklenen;
    bool kontrol;
    std::vector<std::string> cagrilar;
  };
  const auto boru_hatasi = [](CekirdekHatasi h) -> Adim {
    // The error is copied into both lambdas because the parameter is gone by the time the step
    // runs. The fixture may be held by reference, since it outlives the loop.
    return [h](OynaKomutu& t, kabuk::OynaAdimlari& a) {
      a.hazirla =
          [h,
           &t](const akis::KokBaglami&) -> std::expected<kurulum::HazirlikSonucu, CekirdekHatasi> {
        t.gozlem_.cagrilar.emplace_back("hazirla");
        return std::unexpected(h);
      };
    };
  };
  const CekirdekHatasi ag = CekirdekHatasi::Ag{"bağlantı koptu"};
  const CekirdekHatasi dosya = CekirdekHatasi::GecersizYol{"options.txt yazılamadı"};
  const std::vector<Durum> durumlar = {
      {"no name selected",
       [](OynaKomutu& t, kabuk::OynaAdimlari&) {
         // With no name there is nothing to start, and this is the one row without a release
         // check. The malformed name in the next row is refused before the steps too, but does
         // lead to a check.
         kabuk::veri_kilitle(*t.kabuk_)->ayarlar.secili.reset();
       },
       Hata{"Önce bir oyuncu adı ekle.", HataTuru::gecersiz},
       false,
       {}},
      {"a name that breaks the rule",
       [](OynaKomutu& t, kabuk::OynaAdimlari&) {
         kabuk::veri_kilitle(*t.kabuk_)->ayarlar.secili = "a b";
       },
       kabuk::hata_cevir(CekirdekHatasi::Manifest{std::string(ayarlar::kAdKurali)}),
       true,
       {}},
      {"the same name runs in another letter case",
       [](OynaKomutu& t, kabuk::OynaAdimlari&) {
         t.sistem_->surec_koy(4242, 7);
         // The selected name is "Ali" and the running game's is "aLI", so the match must ignore
         // letter case. Without that, one player could be in two games at once.
         ASSERT_TRUE(oyunlar::oyun_ekle(t.baglam_->kok, *t.sistem_, 4242, 7, "aLI").has_value());
       },
       Hata{"Bu oyuncu adıyla zaten bir oyun açık. Başka bir ad seç ya da o oyunu kapat.",
            HataTuru::mesgul},
       true,
       {}},
      {"pipeline error", boru_hatasi(ag), kabuk::hata_cevir(ag), true, {"hazirla"}},
      {"prepare phase error",
       [dosya](OynaKomutu&, kabuk::OynaAdimlari& a) {
         // The replacement does not record itself, so the expected list stops at the pipeline even
         // though this step was entered. The same holds for the throwing launch below.
         a.hazirlik = [dosya](auto&&...) -> std::expected<akis::HazirlikRaporu, CekirdekHatasi> {
           return std::unexpected(dosya);
         };
       },
       kabuk::hata_cevir(dosya),
       true,
       {"hazirla"}},
      {"a launch phase that throws",
       [](OynaKomutu&, kabuk::OynaAdimlari& a) {
         // An exception must not escape the play command: it comes back as an ordinary error
         // carrying the exception's text, and the slot is released as usual.
         a.baslatma = [](auto&&...) -> std::expected<akis::BaslatmaRaporu, CekirdekHatasi> {
           throw std::runtime_error("patladı");
         };
       },
       kabuk::hata_cevir(CekirdekHatasi::Ag{"arka plan görevi çöktü: patladı"}),
       true,
       {"hazirla", "hazirlik"}},
      {"a folder error is kept",
       boru_hatasi(CekirdekHatasi::KlasorSecilmeli{"Oyun klasörünü yeniden seç."}),
       Hata{"Oyun klasörünü yeniden seç.", HataTuru::klasorSecilmeli},
       true,
       {"hazirla"}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    gozlem_ = {};
    auto adimlar = betik();
    // Runs after the scripted steps are built, so a row can replace one of them and leave the rest
    // alone.
    d.hazirla(*this, adimlar);
    auto sonuc = kabuk::oyna(*kabuk_, false, adimlar);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), d.beklenen);
    EXPECT_EQ(gozlem_.cagrilar, d.cagrilar);
    // Each row calls just the helper that fits its expectation, and that helper must answer true.
    EXPECT_EQ(d.kontrol ? kontrol_istendi() : kontrol_yok(), true);
    EXPECT_EQ(kopru_->kapatma_sayisi() + kopru_->gecikmeli_kapatma_sayisi(), 0);
    EXPECT_EQ(asama(), 0);
    EXPECT_TRUE(yuva_bos());
    // A folder error is also kept in the shell's data. The loop does not clear it, so a row added
    // after this one would start with the message already set.
    if (d.beklenen.tur == HataTuru::klasorSecilmeli) {
      EXPECT_EQ(kabuk::veri_kilitle(*kabuk_)->klasor_iletisi, d.beklenen.ileti);
    }
    // Undoes what a row may have done to the selected name and the process; otherwise the next row
    // would fail for the previous row's reason.
    kabuk::veri_kilitle(*kabuk_)->ayarlar.secili = "Ali";
    sistem_->surec_bitir(4242);
  }
}

TEST_F(OynaKomutu, ABusyRootIsLeftAloneAndAnotherPlayersGameDoesNotStopIt) {
  {
    // The inner block limits how long the slot is held, so the second half of the test finds the
    // root free.
    auto yuva = akis::akis_baslat(*baglam_);
    ASSERT_TRUE(yuva.has_value());
    // A phase other than idle is written on purpose: a refused command that tidied up after itself
    // would reset the progress of the flow that owns the root.
    akis::asama_yaz(*baglam_->ilerleme, akis::Asama::dosyalar);
    auto sonuc = kabuk::oyna(*kabuk_, false, betik());
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), (Hata{"Başka bir işlem sürüyor; bitmesini bekle.", HataTuru::mesgul}));
    EXPECT_EQ(asama(), static_cast<int>(akis::Asama::dosyalar));
    EXPECT_TRUE(gozlem_.cagrilar.empty());
    EXPECT_TRUE(kontrol_istendi());
  }
  sistem_->surec_koy(4242, 7);
  // "Veli" is playing and "Ali" is selected, so the running game is no obstacle.
  ASSERT_TRUE(oyunlar::oyun_ekle(baglam_->kok, *sistem_, 4242, 7, "Veli").has_value());
  auto sonuc = kabuk::oyna(*kabuk_, false, betik());
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti;
  // The refused attempt recorded nothing, so these three entries all belong to the second one.
  EXPECT_EQ(gozlem_.cagrilar.size(), 3u);
}

TEST_F(OynaKomutu, WhilePlayRunsTheOtherFlowCommandsAreRefused) {
  kabuk::veri_kilitle(*kabuk_)->yayin = destek::hazir_yayin();
  auto adimlar = betik();
  std::vector<std::expected<void, Hata>> sirada;
  // The original step is copied out first. Calling it through the steps object would reach the
  // wrapper again and recurse without end.
  const auto hazirlik = adimlar.hazirlik;
  adimlar.hazirlik = [&](auto&&... a) {
    // The commands answer with different success types; keeping just the error lets one list hold
    // them all.
    const auto durum = [](const auto& s) -> std::expected<void, Hata> {
      if (!s) return std::unexpected(s.error());
      return {};
    };
    // These calls are made while the outer play holds the slot. It cannot finish before this step
    // returns, so a command that waited for the slot instead of refusing would hang the test.
    sirada.push_back(durum(kabuk::set_sec(*kabuk_, setler::Set::Orta, false)));
    sirada.push_back(durum(kabuk::onar(*kabuk_)));
    sirada.push_back(durum(kabuk::oyna(*kabuk_, false, betik())));
    return hazirlik(a...);
  };
  ASSERT_TRUE(kabuk::oyna(*kabuk_, false, adimlar).has_value());
  const Hata mesgul{"Başka bir işlem sürüyor; bitmesini bekle.", HataTuru::mesgul};
  ASSERT_EQ(sirada.size(), 3u);
  for (const auto& s : sirada) EXPECT_EQ(s, std::unexpected(mesgul));
}

// On the install fixture's server, with the stand-in Java put where the release
// installs it: the real pipeline and phases, watched by a poller of the phase.
TEST(OynaKurulumla, InstallsStartsTheGameAndEndsInTheIdlePhase) {
  destek::GeciciKlasor klasor;
  destek::GeciciKlasor kok;
  auto sistem = std::make_shared<destek::SahteSistem>();
  sistem->yerel_veri = klasor.yol();
  sistem->gercek_surecler = true;
  auto kopru = std::make_shared<destek::SahteKopru>();
  auto kabuk_ = destek::deneme_kabugu(sistem, kopru);
  destek::FiksturAyarlari ayar;
  // The same platform key is used further down to find the release's Java entry; the two must
  // agree.
  ayar.platform = "linux-x64";
  auto f = destek::kurulum_fiksturu_kur(ayar);
  destek::TestSunucusu sunucu;
  const auto b = destek::fiksture_bagla(*kabuk_, f, sunucu, kok.yol());
  {
    // The block gives the data lock back before the play command needs the settings.
    auto v = kabuk::veri_kilitle(*kabuk_);
    v->ayarlar.profiller = {"Ali_01"};
    v->ayarlar.secili = "Ali_01";
  }

  std::atomic<bool> bitti{false};
  // Starts with the idle phase so that back() is valid from the first round. The poller thread
  // alone writes this list until it is joined, which is why it needs no lock.
  std::vector<int> gorulen{0};
  std::thread gozcu([&] {
    while (!bitti.load()) {
      const int a = b->ilerleme->asama.load();
      // Stores changes, not samples. A short phase can pass between two reads, so the list may
      // have gaps.
      if (a != gorulen.back()) gorulen.push_back(a);
      std::this_thread::yield();
    }
  });
  kabuk::OynaAdimlari adimlar;
  std::vector<int> girerken;
  adimlar.hazirla = [&](const akis::KokBaglami& bb) {
    auto s = kurulum::oyun_hazirla(bb, false);
    girerken.push_back(bb.ilerleme->asama.load());
    if (s) {
      // An answer that is not ready carries no release to look up a Java path in, so it is passed
      // on untouched.
      if (const auto* h = std::get_if<kurulum::HazirlikSonucu::Hazir>(&s->deger)) {
        const auto& j = h->bilgi.manifest.java.at("linux-x64");
        destek::calistirilabilir_yaz(bb.kok / "runtime" / j.kok / j.exe, destek::kYedekJava);
      }
    }
    return s;
  };
  // Default-made steps carry the real phases; the two wrappers below add their observations and
  // forward to them.
  const auto varsayilan = kabuk::OynaAdimlari{};
  adimlar.hazirlik = [&](auto&&... a) {
    girerken.push_back(b->ilerleme->asama.load());
    return varsayilan.hazirlik(a...);
  };
  adimlar.baslatma = [&](auto&&... a) {
    girerken.push_back(b->ilerleme->asama.load());
    EXPECT_EQ(kopru->kapatma_sayisi(), 0);
    return varsayilan.baslatma(a...);
  };
  auto sonuc = kabuk::oyna(*kabuk_, false, adimlar);
  // The poller is stopped and joined before the first assertion that can leave the test, because
  // destroying a joinable thread ends the whole process.
  bitti = true;
  gozcu.join();
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti;
  const auto& uyarilar = std::get<kabuk::Sonuc::Baslatildi>(sonuc->deger).uyarilar;
  // The real phases decide which notices appear here, so the test holds them to the cap and not to
  // fixed texts.
  EXPECT_LE(uyarilar.size(), kabuk::kAzamiOynaUyarisi);
  EXPECT_EQ(kopru->kapatma_sayisi(), 1);

  using akis::Asama;
  const auto A = [](Asama a) { return static_cast<int>(a); };
  EXPECT_EQ(girerken,
            (std::vector<int>{A(Asama::dosyalar), A(Asama::ayarlar), A(Asama::baslatma)}));
  // What the poller saw comes in the flow's order and ends idle.
  const std::vector<int> sira = {
      0, A(Asama::yayin), A(Asama::dosyalar), A(Asama::ayarlar), A(Asama::baslatma), 0};
  auto it = sira.begin();
  for (int a : gorulen) {
    // The search goes on from the last match, so gaps are allowed but steps back are not. Seen
    // phases 0, dosyalar, baslatma, 0 match positions 0, 2, 4 and 5; yayin after dosyalar would
    // run to the end and fail.
    it = std::find(it, sira.end(), a);
    ASSERT_NE(it, sira.end()) << ::testing::PrintToString(gorulen);
  }
  EXPECT_EQ(gorulen.back(), 0);

  // The stand-in ran under the player's name from the game folder and wrote its log.
  const auto kayitlar = klasorler::launcher_klasoru(kok.yol()) / klasorler::kKayitlar;
  std::string gunluk;
  // The game runs on its own after the play command has answered, so its log may come late. The
  // loop waits at least a millisecond a round, for up to 5000 rounds, until the marker text turns
  // up.
  for (int i = 0; i < 5'000 && gunluk.find("hata-akisi") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!fs::is_directory(kayitlar)) continue;
    for (const auto& g : fs::directory_iterator(kayitlar)) gunluk = destek::dosya_oku(g.path());
  }
  EXPECT_THAT(gunluk, HasSubstr("arguman=Ali_01"));
  EXPECT_THAT(gunluk, HasSubstr("klasor=" + (kok.yol() / "oyun").string()));
  // The slot belongs to the play command and not to the game: it must be free again once the
  // command has answered.
  EXPECT_TRUE(akis::akis_baslat(*b).has_value());
}

}  // namespace
