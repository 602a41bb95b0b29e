/*
 * Sends requests through the command dispatcher and compares the reply envelopes. The fixture
 * joins a test shell to a fake system and a fake bridge, and cagir sends one request and waits for
 * its answer. Two kinds of error must stay apart: arguments that cannot be read give a plain
 * "invalid args" string, while a refusal by the command's body or a failed start-up gives an
 * object with "tur" and "ileti". The tests also fix the order: name first, then arguments, then
 * the start-up result, then the body.
 */
#include "tarvosen/uygulama/komutlar.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "destek/deneme_kabugu.hpp"
#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"

namespace {

using namespace std::chrono_literals;
using tarvosen::main::Durak;
using tarvosen::main::KomutIstegi;
using tarvosen::main::Yanitla;

// Collects the one answer of a request.
struct Yanit {
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::string> zarf;
  Yanitla yanitla() {
    return Yanitla([this](std::string z) {
      std::lock_guard k(m);
      zarf = std::move(z);
      // Notifying while the lock is held keeps the waiter from returning from bekle, and from
      // destroying this object, before the call on cv has finished.
      cv.notify_all();
    });
  }
  std::string bekle() {
    std::unique_lock k(m);
    // The predicate covers an answer that came before the wait began. After ten seconds without
    // one the placeholder text is returned, so a lost reply fails a comparison instead of hanging
    // the run.
    cv.wait_for(k, 10s, [&] { return zarf.has_value(); });
    return zarf.value_or("(yanıt yok)");
  }
};

class Komutlar : public ::testing::Test {
 protected:
  Komutlar() {
    // The data folder is set before the shell is built, so that the shell finds it from the start.
    sistem_->yerel_veri = klasor_.yol();
    kabuk_ = destek::deneme_kabugu(sistem_, kopru_);
    durak_.sonuc = kabuk_;
  }

  // The envelope of one request, or "(işlenmedi)" for a name the dispatcher does not know.
  std::string cagir(const Durak& durak, std::string ad, std::string argumanlar = "{}") {
    Yanit y;
    if (!tarvosen::main::komut_dagit(durak, KomutIstegi{std::move(ad), std::move(argumanlar)},
                                     y.yanitla())) {
      return "(işlenmedi)";
    }
    return y.bekle();
  }
  std::string cagir(std::string ad, std::string argumanlar = "{}") {
    return cagir(durak_, std::move(ad), std::move(argumanlar));
  }

  // Declared first and so destroyed last, after the fixture has let go of the shell and the fake
  // system that use this folder.
  destek::GeciciKlasor klasor_;
  std::shared_ptr<destek::SahteSistem> sistem_ = std::make_shared<destek::SahteSistem>();
  std::shared_ptr<destek::SahteKopru> kopru_ = std::make_shared<destek::SahteKopru>();
  std::shared_ptr<kabuk::Kabuk> kabuk_;
  Durak durak_;
};

constexpr std::string_view kTercih =
    R"("pencere":"kapat","dogrudanBaglan":true,"fpsGostergesi":false,"gucluEkranKarti":true)";

// The bellek piece goes straight in front of kTercih, so it must be empty or end with a comma.
// Doubled braces are literal ones in fmt: ayarlar("") gives {"ayarlar":{"pencere":...}}.
std::string ayarlar(std::string_view bellek) {
  return fmt::format(R"({{"ayarlar":{{{}{}}}}})", bellek, kTercih);
}

TEST_F(Komutlar, ArgumentsAreReadStrictlyBeforeAnythingRuns) {
  struct Durum {
    std::string ad, argumanlar, beklenen;  // beklenen: the whole envelope, or a prefix with "…"
  };
  // The memory rows surround what a u32 can hold: -1 is below it, 1.5 is not whole, and 4294967296
  // is one above the largest value, 4294967295.
  const std::vector<Durum> durumlar{
      {"ac", R"({"hedef":"wiki"})",
       R"({"ok":false,"hata":"invalid args `hedef` for command `ac`: unknown variant `wiki`, expected one of `kayit`, `site`, `indir`, `discord`, `wiki_ses`, `wiki_ekran_karti`, `ekran_goruntuleri`, `kayitlar`, `modlar`"})"},
      {"ac", R"({})",
       R"({"ok":false,"hata":"invalid args `hedef` for command `ac`: missing field `hedef`"})"},
      {"ayar_kaydet", ayarlar(R"("tema":"koyu",)"),
       R"({"ok":false,"hata":"invalid args `ayarlar` for command `ayar_kaydet`: unknown field `tema`, expected one of `bellekMb`, `pencere`, `dogrudanBaglan`, `fpsGostergesi`, `gucluEkranKarti`"})"},
      {"ayar_kaydet", ayarlar(R"("bellekMb":-1,)"),
       "invalid args `ayarlar` for command `ayar_kaydet`: "},
      {"ayar_kaydet", ayarlar(R"("bellekMb":1.5,)"),
       "invalid args `ayarlar` for command `ayar_kaydet`: "},
      {"ayar_kaydet", ayarlar(R"("bellekMb":4294967296,)"),
       "invalid args `ayarlar` for command `ayar_kaydet`: "},
      {"set_sec", R"({"set":"orta","maks":"true"})", "invalid args `maks` for command `set_sec`: "},
      {"set_sec", R"({"set":"Orta","maks":true})",
       R"({"ok":false,"hata":"invalid args `set` for command `set_sec`: unknown variant `Orta`, expected one of `dusuk`, `orta`, `yuksek`"})"},
      {"profil_ekle", R"({"ad":7})", "invalid args `ad` for command `profil_ekle`: "},
      {"oyna", R"({"kip":"Normal"})",
       R"({"ok":false,"hata":"invalid args `kip` for command `oyna`: unknown variant `Normal`, expected `normal` or `modsuz`"})"},
      {"oyna", R"({})",
       R"({"ok":false,"hata":"invalid args `kip` for command `oyna`: missing field `kip`"})"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad + " " + d.argumanlar);
    const auto zarf = cagir(d.ad, d.argumanlar);
    // An expected text that starts with a brace is the whole envelope. Otherwise it is only the
    // start of the error string, and the rest of the wording is left open.
    if (d.beklenen.starts_with("{")) {
      EXPECT_EQ(zarf, d.beklenen);
    } else {
      EXPECT_TRUE(zarf.starts_with(R"({"ok":false,"hata":")" + d.beklenen)) << zarf;
    }
  }
  // The "ac" rows would have opened something had their bodies run; an empty list shows that they
  // were refused earlier.
  EXPECT_TRUE(kopru_->acilan_hedefler().empty());
}

TEST_F(Komutlar, AcceptedArgumentsReachTheirBodies) {
  // No bellekMb at all is automatic memory; 4294967295 is a u32 (the body then judges it).
  for (const auto& a :
       {ayarlar(""), ayarlar(R"("bellekMb":null,)"), ayarlar(R"("bellekMb":4294967295,)")}) {
    const auto zarf = cagir("ayar_kaydet", a);
    // Only the reading is judged here. The body may still refuse the value, so success is not
    // required.
    EXPECT_FALSE(zarf.find("invalid args") != std::string::npos) << zarf;
  }
  // An unknown member beside the arguments is ignored, unlike one inside "ayarlar", which the
  // strict test above sees refused.
  EXPECT_EQ(cagir("ac", R"({"hedef":"site","baska":1})"), R"({"ok":true,"deger":null})");
  EXPECT_EQ(kopru_->acilan_hedefler(), std::vector<std::string>{"https://tarvosen.test/"});
  const auto durum = cagir("durum");
  EXPECT_TRUE(durum.starts_with(R"({"ok":true,"deger":{"surum":"1.0.4","profiller":[)")) << durum;
  EXPECT_EQ(cagir("akis"), R"({"ok":true,"deger":[]})");
  // The slug is readable text, so it passes the argument stage; the object with "tur" shows that
  // the refusal came from the command itself.
  const auto haber = cagir("haber_ac", R"({"slug":"Yeni"})");
  EXPECT_EQ(haber, R"({"ok":false,"hata":{"tur":"gecersiz","ileti":"Bu haber açılamıyor."}})");
  // The test shell has no player name: play is refused before anything starts.
  EXPECT_EQ(cagir("oyna", R"({"kip":"modsuz"})"),
            R"({"ok":false,"hata":{"tur":"gecersiz","ileti":"Önce bir oyuncu adı ekle."}})");
  EXPECT_EQ(kopru_->kapatma_sayisi(), 0);
}

// Calls the reader directly. Its errors are the bare reason; the dispatcher puts "invalid args
// `kip` for command `oyna`: " in front, as the strict test shows.
TEST(Argumanlar, ThePlayModeReadsOnlyItsTwoTexts) {
  EXPECT_EQ(tarvosen::main::kip_argumani(R"({"kip":"modsuz"})", "kip"),
            tarvosen::main::OynaKipi::modsuz);
  EXPECT_EQ(tarvosen::main::kip_argumani(R"({"kip":"Normal"})", "kip").error(),
            "unknown variant `Normal`, expected `normal` or `modsuz`");
  EXPECT_EQ(tarvosen::main::kip_argumani(R"({})", "kip").error(), "missing field `kip`");
}

// For these names komut_dagit returns false, which cagir reports as "(işlenmedi)"; no error
// envelope is expected. Matching is exact, including case and spaces.
TEST_F(Komutlar, UnknownNamesAreNotHandled) {
  for (std::string ad : {"Durum", "durum ", "", "plugin:window|maximize"}) {
    EXPECT_EQ(cagir(ad), "(işlenmedi)") << ad;
  }
}

TEST_F(Komutlar, AFailedStartUpRejectsEveryCommandButArgumentsAreReadFirst) {
  Durak bozuk;
  bozuk.sonuc = std::unexpected(std::string("Gömülü imza anahtarları geçersiz: x"));
  const std::string red =
      R"({"ok":false,"hata":{"tur":"diger","ileti":"Gömülü imza anahtarları geçersiz: x"}})";
  // Each command comes with readable arguments, because a reading error would be reported in place
  // of the start-up failure.
  const std::vector<std::pair<std::string, std::string>> komutlar{
      {"baslangic", "{}"},
      {"durum", "{}"},
      {"akis", "{}"},
      {"profil_ekle", R"({"ad":"Ali"})"},
      {"profil_sec", R"({"ad":"Ali"})"},
      {"profil_sil", R"({"ad":"Ali"})"},
      {"ayar_kaydet", ayarlar("")},
      {"set_sec", R"({"set":"orta","maks":false})"},
      {"klasor_sec", "{}"},
      {"oyna", R"({"kip":"normal"})"},
      {"onar", "{}"},
      {"launcher_guncelle", "{}"},
      {"ac", R"({"hedef":"site"})"},
      {"haber_ac", R"({"slug":"a"})"},
  };
  for (const auto& [ad, argumanlar] : komutlar) EXPECT_EQ(cagir(bozuk, ad, argumanlar), red) << ad;
  // The prefix {"ok":false,"hata":" is 20 characters long, so position 20 means that the error is
  // a plain string beginning with these words. The start-up text would have put an object there.
  EXPECT_EQ(cagir(bozuk, "ac", R"({"hedef":"wiki"})").find("invalid args `hedef`"), 20u);
  EXPECT_EQ(cagir(bozuk, "oyna", R"({"kip":1})").find("invalid args `kip`"), 20u);
  EXPECT_TRUE(kopru_->acilan_hedefler().empty());
}

}  // namespace
