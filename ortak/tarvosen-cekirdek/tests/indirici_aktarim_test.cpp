// Ranged transfers into part files and the part worker, against the HTTPS test server.

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/motor.hpp"
#include "destek/test_sunucusu.hpp"
#include "indirici_aktarim.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"

// Shows an outcome in test failures.
void PrintTo(const ParcaSonucu& sonuc, std::ostream* os) { *os << sonuc.metin(); }

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using destek::Cevap;
using destek::TestSunucusu;
using platform::Islem;
using A = indirici::ParcaAraligi;

constexpr std::uint64_t kKiB = 1024;

// Bytes that differ from their neighbours, so a misplaced range shows.
std::string desenli(std::size_t boyut) {
  std::string s(boyut, '\0');
  for (std::size_t i = 0; i < boyut; ++i) {
    // The factor moves neighbouring bytes apart and the second term breaks the repeat after 256
    // bytes: index 0 gives 0, index 1 gives 131, and index 256 gives 1 instead of 0 again.
    s[i] = static_cast<char>((i * 131 + (i >> 8)) & 0xff);
  }
  return s;
}

// A retry after the engine's back-off.
ParcaSonucu geri_cekilmeli(std::string neden) {
  // An empty wait leaves the delay to the engine. A wait of 0 ns, used by the hemen helpers below,
  // means retry at once, and the two compare as different.
  return ParcaSonucu::Tekrar{std::move(neden), std::nullopt};
}

url::Url adres(std::string_view metin) {
  auto u = url::ayristir(metin);
  EXPECT_TRUE(u.has_value()) << metin;
  return *u;
}

// Keeps a missing file apart from an empty one. The cases need this: a write that hits a lock
// leaves an empty output, while a failed open leaves none.
std::optional<std::string> oku_varsa(const fs::path& yol) {
  if (!fs::exists(yol)) {
    return std::nullopt;
  }
  return destek::dosya_oku(yol);
}

// The waits the engine was asked for; each returns at once (false when stopped).
struct Uykular {
  // Guards sureler, because transfers on several threads can ask the same engine for waits.
  std::mutex m;
  std::vector<std::chrono::nanoseconds> sureler;
  // Returns a copy made under the lock, so a test can compare it without holding the mutex.
  std::vector<std::chrono::nanoseconds> al() {
    std::lock_guard k{m};
    return sureler;
  }
};

// An engine for the server whose waits are recorded, not slept, and whose random source
// is fixed. "b.test" leads to a closed port.
std::shared_ptr<Indirici> motor_kur(const TestSunucusu& sunucu, IndiriciAyarlari taban,
                                    std::shared_ptr<Uykular> uykular = nullptr) {
  auto ortam = sunucu.indirici_ortami();
  // Placed ahead of the server's own entries. Connections to b.test are sent to port 1 of the
  // local machine, where nothing is expected to listen, so the connection error appears without a
  // real host.
  ortam.baglanti_yonlendirmeleri.insert(ortam.baglanti_yonlendirmeleri.begin(),
                                        "b.test:443:127.0.0.1:1");
  ortam.izinler = destek::test_adres_izinleri();
  // A fixed draw makes back-off times and spreads repeatable. Taken as a spread of 0 to 1000 ms,
  // it gives 15 ms, since the largest 64-bit value leaves 15 when divided by 1001. A Retry-After
  // of 5 s is thus expected back as 5.015 s.
  ortam.rastgele = [] { return std::numeric_limits<std::uint64_t>::max(); };
  // Without a recorder the environment's own wait stays in place, so such an engine really waits.
  if (uykular) {
    ortam.uyu = [uykular](std::chrono::nanoseconds sure, std::stop_token durdur) {
      std::lock_guard k{uykular->m};
      uykular->sureler.push_back(sure);
      // False tells the engine that the wait was cut short by a stop request, true that it ran its
      // full time.
      return !durdur.stop_requested();
    };
  }
  auto motor = indirici::istemci_kur(std::move(taban), std::move(ortam));
  EXPECT_TRUE(motor.has_value()) << motor.error().ileti();
  // A failed build has already been reported above. The null pointer lets the test stop at its own
  // ASSERT.
  return motor ? *motor : nullptr;
}

// Members are built in the order they are declared: the plan reads icerik and kok, and cikti reads
// the plan. A test that replaces icerik must also renew plan.ozet and plan.boyut, or the plan
// describes other bytes than the server sends.
class Aktarim : public ::testing::Test {
 protected:
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
  TestSunucusu sunucu;
  std::string icerik = desenli(2000);
  PlanDosyasi plan{OzetTuru::Sha256,
                   destek::ozet_metni(icerik),
                   {"https://mod.test/dosya"},
                   kok / "oyun" / "dosya.jar",
                   2000};
  // Built once from the first digest. Tests that change plan.ozet use the paths in Parcalar
  // instead, which are worked out from the plan as it stands then.
  fs::path cikti = klasorler::indirme_klasoru(kok) / (plan.ozet + ".parca");
};

// The head of an answer, judged without a server: the outcome, whether the output goes,
// and which bytes of it the body follows.
TEST(YanitKarari, StatusAndHeadersOfARangedAnswer) {
  // Two kinds of retry: tekrar leaves the wait to the engine, and hemen asks for another attempt
  // without delay.
  const auto tekrar = [](std::string neden) {
    return ParcaSonucu{ParcaSonucu::Tekrar{std::move(neden), std::nullopt}};
  };
  const auto hemen = [](std::string neden) {
    return ParcaSonucu{ParcaSonucu::Tekrar{std::move(neden), 0ns}};
  };
  const auto yanit = [](int durum, std::vector<indirici::Baslik> basliklar = {},
                        std::optional<std::uint64_t> uzunluk = std::nullopt) {
    return indirici::Yanit{.durum = durum,
                           .basliklar = std::move(basliklar),
                           .icerik_uzunlugu = uzunluk,
                           .zincir = {}};
  };
  // Bytes 1000-1999 of a 5000-byte file, 400 of them already on disk; or the whole file.
  const indirici::AralikIstegi parca{A{1000, 1999}, 400, 5000};
  // Neither a part nor bytes on disk, so a plain 200 is the answer that fits and a 206 is
  // unexpected.
  const indirici::AralikIstegi bastan{std::nullopt, 0, 5000};
  // A single stream with 300 of 5000 bytes on disk. A 206 must carry on at 300 with 4700 bytes to
  // come. A 200 is accepted too, but starts over from 0 and so must announce all 5000.
  const indirici::AralikIstegi surdur{std::nullopt, 300, 5000};
  struct Durum {
    const char* ad;
    indirici::AralikIstegi istek;
    indirici::Yanit yanit;
    std::optional<ParcaSonucu> son;  // none: the body is read
    // True in the rows where the server's range does not fit the request, namely a wrong or
    // missing Content-Range and a 416. There the bytes on disk are given up, while busy answers,
    // refusals and wrong lengths leave them for the next attempt.
    bool sil;
    // How many bytes of the output are kept in front of the body. Rows that end without reading a
    // body carry a 0 here that is not compared.
    std::uint64_t yapilan;  // when the body is read
  };
  // For parca the body has to begin at 1000 + 400 = 1400 and run to 1999, which is 600 bytes. So
  // "bytes 1400-1999/5000" passes with a length of 600 or none, while a length of 601, a start at
  // 1000 or a total of 5001 does not. A 200 for a part cannot be used, as its body would start at
  // byte 0 of the file.
  const Durum durumlar[] = {
      {"parça 206", parca, yanit(206, {{"content-range", "bytes 1400-1999/5000"}}, 600),
       std::nullopt, false, 400},
      {"parça 206 uzunluksuz", parca, yanit(206, {{"Content-Range", "bytes 1400-1999/5000"}}),
       std::nullopt, false, 400},
      {"parça 206 başka aralık", parca, yanit(206, {{"Content-Range", "bytes 1000-1999/5000"}}),
       hemen("Content-Range beklenenle uyuşmuyor"), true, 0},
      {"parça 206 başka boyut", parca, yanit(206, {{"Content-Range", "bytes 1400-1999/5001"}}),
       hemen("Content-Range beklenenle uyuşmuyor"), true, 0},
      {"parça 206 aralıksız", parca, yanit(206), hemen("Content-Range beklenenle uyuşmuyor"), true,
       0},
      {"parça 206 görünmez karakter", parca,
       yanit(206, {{"Content-Range", "bytes 1400-1999/5000\x01"}}),
       hemen("Content-Range beklenenle uyuşmuyor"), true, 0},
      {"parça 206 uzunluk tutmaz", parca,
       yanit(206, {{"Content-Range", "bytes 1400-1999/5000"}}, 601),
       tekrar("Content-Length beklenen boyutla uyuşmuyor"), false, 0},
      {"parça 200", parca, yanit(200, {}, 5000), ParcaSonucu{ParcaSonucu::AralikVerilmedi{}}, false,
       0},
      {"sürdürme 200 baştan yazar", surdur, yanit(200, {}, 5000), std::nullopt, false, 0},
      {"sürdürme 200 uzunluk tutmaz", surdur, yanit(200, {}, 4700),
       tekrar("Content-Length beklenen boyutla uyuşmuyor"), false, 0},
      {"sürdürme 206", surdur, yanit(206, {{"Content-Range", "bytes 300-4999/5000"}}, 4700),
       std::nullopt, false, 300},
      {"baştan 206", bastan, yanit(206, {{"Content-Range", "bytes 0-4999/5000"}}),
       tekrar("beklenmeyen yanıt (206)"), false, 0},
      {"416", parca, yanit(416), hemen("sunucu aralığı kabul etmedi"), true, 0},
      {"503 süresiz", parca, yanit(503), tekrar("sunucu meşgul (503)"), false, 0},
      {"429 süreli", parca, yanit(429, {{"Retry-After", "7"}}),
       ParcaSonucu{ParcaSonucu::Tekrar{"sunucu meşgul (429)", 7s}}, false, 0},
      {"404", parca, yanit(404),
       ParcaSonucu{ParcaSonucu::KaynakReddetti{"mod.test dosyayı vermedi (404)"}}, false, 0},
      {"400", bastan, yanit(400),
       ParcaSonucu{ParcaSonucu::KaynakReddetti{"mod.test dosyayı vermedi (400)"}}, false, 0},
      {"408", parca, yanit(408), tekrar("beklenmeyen yanıt (408)"), false, 0},
      {"500", parca, yanit(500), tekrar("beklenmeyen yanıt (500)"), false, 0},
      {"304", parca, yanit(304), tekrar("beklenmeyen yanıt (304)"), false, 0},
      {"204", bastan, yanit(204), tekrar("beklenmeyen yanıt (204)"), false, 0},
  };
  // A draw of 0 adds no spread to a Retry-After delay.
  const indirici::RastgeleKaynak sifir = [] { return std::uint64_t{0}; };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto karar = indirici::yanit_karari(d.istek, d.yanit, "mod.test", 120s, sifir);
    EXPECT_EQ(karar.son, d.son);
    EXPECT_EQ(karar.ciktiyi_sil, d.sil);
    // The kept byte count has a meaning only when the transfer goes on to the body.
    if (!d.son) {
      EXPECT_EQ(karar.yapilan, d.yapilan);
    }
  }
}

// The attempt number modulo the mirror count gives the starting mirror, and the search moves on
// from there past refused ones, wrapping at the end. Attempt 4 of three mirrors starts at 4 % 3 =
// 1. With mirrors 1 and 2 refused, attempt 1 goes 1, 2 and wraps to 0. No mirrors, or none left,
// gives no choice.
TEST(AynaSecimi, FromTheAttemptsMirrorOnTheFirstThatHasNotRefused) {
  struct Durum {
    std::vector<bool> reddedilen;
    std::uint32_t deneme;
    std::optional<std::size_t> ayna;
  };
  const Durum durumlar[] = {
      {{false, false, false}, 0, 0}, {{false, false, false}, 4, 1},
      {{true, false, false}, 0, 1},  {{false, true, false}, 1, 2},
      {{false, true, true}, 1, 0},   {{true, true, true}, 2, std::nullopt},
      {{}, 0, std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::Message()
                 << "deneme " << d.deneme << ", " << d.reddedilen.size() << " ayna");
    EXPECT_EQ(indirici::ayna_sec(d.reddedilen, d.deneme), d.ayna);
  }
}

// Every status and header case of one transfer: the outcome and the output afterwards.
TEST_F(Aktarim, EveryAnswerIsClassifiedAndLeavesTheOutputAsExpected) {
  auto motor = motor_kur(sunucu, IndiriciAyarlari::varsayilan());
  ASSERT_TRUE(motor);
  auto sabirsiz = IndiriciAyarlari::varsayilan();
  // A second engine gives up on a silent server after 200 ms, so the stalled case ends quickly
  // without making the other cases sensitive to a slow machine.
  sabirsiz.okuma_zaman_asimi = 200ms;
  auto sabirsiz_motor = motor_kur(sunucu, sabirsiz);
  ASSERT_TRUE(sabirsiz_motor);
  const auto ilk = [&](std::size_t n) { return icerik.substr(0, n); };
  // Turns an edit into a function that takes an answer by value, changes that copy and returns it,
  // so the shared dosya below stays as it was for the other rows.
  const auto cevap = [](auto degistir) {
    return [degistir](Cevap c) {
      degistir(c);
      return c;
    };
  };
  const Cevap dosya = Cevap::dosya(icerik);
  const auto tekrar = [](std::string neden) {
    return ParcaSonucu{ParcaSonucu::Tekrar{std::move(neden), std::nullopt}};
  };
  const auto hemen = [](std::string neden) {
    return ParcaSonucu{ParcaSonucu::Tekrar{std::move(neden), 0ns}};
  };
  const auto mesgul = [](int durum, std::string deger) {
    Cevap c = Cevap::durumlu(durum);
    c.basliklar.emplace_back("Retry-After", std::move(deger));
    return c;
  };
  using Seam = std::function<std::optional<hata::GcHatasi>(Islem, const fs::path&)>;
  // Builds a hook that fails one kind of file operation, and that on the output path alone. Other
  // operations and paths get nullopt and run normally.
  const auto yol_icin = [&](Islem hangi, hata::GcSinifi sinif) -> Seam {
    // The parameters are captured by value because the hook is stored in a table row and called
    // long after this helper has returned.
    return [=, this](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
      if (islem == hangi && yol == cikti) {
        return platform::ornek_hata(sinif);
      }
      return std::nullopt;
    };
  };
  // A sharing violation is expected to pass, so it gives a retry whether it hits the open, the
  // write or the flush. The other error class ends the transfer for good with a file error.
  const std::string kilit_metni = platform::ornek_hata(hata::GcSinifi::PaylasimIhlali).metin();
  const auto diger = platform::ornek_hata(hata::GcSinifi::Diger);
  // The spread the fixed random source adds to a Retry-After wait: 0 to 1000 ms.
  const auto kSacilma = std::chrono::milliseconds{std::numeric_limits<std::uint64_t>::max() % 1001};

  // One transfer per row: the server's answer and the state of the output before it, then the
  // expected result, output and Range header.
  struct Durum {
    const char* ad;
    Cevap cevap;
    std::optional<A> aralik;
    std::optional<std::string> onceki;  // the output before; nullopt: none
    // What the caller claims is on disk, which may differ from onceki on purpose. One row has 500
    // bytes while 1000 are claimed, and the transfer must notice that, drop the file and retry at
    // once.
    std::uint64_t yapilan;
    ParcaSonucu beklenen;
    std::optional<std::string> sonra;      // the output after; nullopt: none
    // The three states are needed because an empty header and an unchecked one differ: the b.test
    // row sends the server no request at all, so there is no record to look at.
    const char* aralik_basligi = nullptr;  // the Range sent; "" for none; nullptr: unchecked
    bool ozetle = false;
    std::string adres = "https://mod.test/dosya";
    Seam seam = {};
    // The HTTP client adds its own wording after the prefix, so the exact text cannot be fixed
    // here.
    bool onek = false;              // the reason is a client text: compare its start only
    bool kisa_zaman_asimi = false;  // on an engine that waits 200 ms for data
  };
  // The Range header starts at the part's first byte plus the bytes on disk: part 1000-1999 with
  // 500 present asks for 1500-1999, and a single stream with 700 asks for "700-" with an open end.
  // Retry-After counts when it is a whole number, with blanks or a plus sign allowed, and 500 s is
  // cut to 119 s so that a spread of up to one second stays within 120. A date, -5 and 5.5 are
  // ignored.
  std::vector<Durum> durumlar = {
      {"whole file",
       dosya,
       {},
       {},
       0,
       ParcaSonucu::Tamam{destek::ozet_metni(icerik)},
       icerik,
       "",
       true},
      {"whole file over an old one", dosya, {}, "eski", 0, ParcaSonucu::Tamam{}, icerik, ""},
      {"first part resumed", dosya, A{0, 999}, ilk(100), 100, ParcaSonucu::Tamam{}, ilk(1000),
       "bytes=100-999"},
      {"second part resumed", dosya, A{1000, 1999}, icerik.substr(1000, 500), 500,
       ParcaSonucu::Tamam{}, icerik.substr(1000), "bytes=1500-1999"},
      {"fresh part",
       dosya,
       A{1000, 1999},
       {},
       0,
       ParcaSonucu::Tamam{},
       icerik.substr(1000),
       "bytes=1000-1999"},
      {"single stream resumed",
       dosya,
       {},
       ilk(700),
       700,
       ParcaSonucu::Tamam{},
       icerik,
       "bytes=700-"},
      {"single stream without Content-Length",
       cevap([](Cevap& c) { c.uzunluksuz = true; })(dosya),
       {},
       {},
       0,
       ParcaSonucu::Tamam{},
       icerik},
      {"200 for a part", cevap([](Cevap& c) { c.araligi_yok_say = true; })(dosya), A{0, 999},
       ilk(100), 100, ParcaSonucu::AralikVerilmedi{}, ilk(100), "bytes=100-999"},
      {"200 for a resumed single stream",
       cevap([](Cevap& c) { c.araligi_yok_say = true; })(dosya),
       {},
       std::string(700, 'z'),
       700,
       ParcaSonucu::Tamam{},
       icerik,
       "bytes=700-"},
      {"206 for a request without Range",
       Cevap::durumlu(206, icerik),
       {},
       "eski",
       0,
       tekrar("beklenmeyen yanıt (206)"),
       "eski",
       ""},
      {"Content-Range with an extra blank",
       cevap([](Cevap& c) { c.content_range = "bytes  100-999/2000"; })(dosya),
       A{0, 999},
       ilk(100),
       100,
       hemen("Content-Range beklenenle uyuşmuyor"),
       {}},
      {"Content-Range written bytes=",
       cevap([](Cevap& c) { c.content_range = "bytes=100-999/2000"; })(dosya),
       A{0, 999},
       ilk(100),
       100,
       hemen("Content-Range beklenenle uyuşmuyor"),
       {}},
      {"Content-Range of another size",
       cevap([](Cevap& c) { c.content_range = "bytes 100-999/2001"; })(dosya),
       A{0, 999},
       ilk(100),
       100,
       hemen("Content-Range beklenenle uyuşmuyor"),
       {}},
      {"Content-Range with a non-ASCII byte",
       cevap([](Cevap& c) { c.content_range = "bytes 100-999/2000\xc3\xa7"; })(dosya),
       A{0, 999},
       ilk(100),
       100,
       hemen("Content-Range beklenenle uyuşmuyor"),
       {}},
      {"206 without Content-Range",
       Cevap::durumlu(206, icerik.substr(100, 900)),
       A{0, 999},
       ilk(100),
       100,
       hemen("Content-Range beklenenle uyuşmuyor"),
       {}},
      {"416",
       Cevap::durumlu(416),
       A{0, 999},
       ilk(100),
       100,
       hemen("sunucu aralığı kabul etmedi"),
       {}},
      {"429 asking for 5 s",
       mesgul(429, "5"),
       {},
       "eski",
       0,
       ParcaSonucu::Tekrar{"sunucu meşgul (429)", 5s + kSacilma},
       "eski"},
      {"503 asking for 500 s, capped",
       mesgul(503, " +500 "),
       {},
       "eski",
       0,
       ParcaSonucu::Tekrar{"sunucu meşgul (503)", 119s + kSacilma},
       "eski"},
      {"503 without Retry-After",
       Cevap::durumlu(503),
       {},
       "eski",
       0,
       tekrar("sunucu meşgul (503)"),
       "eski"},
      {"429 with a date",
       mesgul(429, "Fri, 31 Dec 1999 23:59:59 GMT"),
       {},
       "eski",
       0,
       tekrar("sunucu meşgul (429)"),
       "eski"},
      {"429 with -5", mesgul(429, "-5"), {}, "eski", 0, tekrar("sunucu meşgul (429)"), "eski"},
      {"429 with 5.5", mesgul(429, "5.5"), {}, "eski", 0, tekrar("sunucu meşgul (429)"), "eski"},
      {"Content-Length one short",
       cevap([](Cevap& c) { c.uzunluk_farki = -1; })(dosya),
       {},
       "eski",
       0,
       tekrar("Content-Length beklenen boyutla uyuşmuyor"),
       "eski"},
      {"Content-Length of a resumed part", cevap([](Cevap& c) { c.uzunluk_farki = 1; })(dosya),
       A{0, 999}, ilk(100), 100, tekrar("Content-Length beklenen boyutla uyuşmuyor"), ilk(100)},
      {"closed one byte short",
       cevap([](Cevap& c) { c.kes_sonra = 1999; })(dosya),
       {},
       {},
       0,
       tekrar("bağlantı erken kapandı"),
       ilk(1999),
       ""},
      {"no data within the read time-out",
       cevap([](Cevap& c) { c.takil_sonra = 100; })(dosya),
       {},
       {},
       0,
       tekrar("aktarım kesildi: "),
       ilk(100),
       "",
       false,
       "https://mod.test/dosya",
       {},
       true,
       true},
      {"ended one byte short without a length",
       cevap([](Cevap& c) {
         // With no announced length, the missing last byte shows up only by comparing the 1999
         // received bytes with the 2000 that the plan calls for.
         c.uzunluksuz = true;
         c.kes_sonra = 1999;
       })(dosya),
       {},
       {},
       0,
       tekrar("bağlantı erken kapandı"),
       ilk(1999)},
      {"one byte too many",
       cevap([](Cevap& c) {
         // The header names the right 900 bytes and no length is sent, so the 901st byte of the
         // body is found only by counting. The output is removed, since its content can no longer
         // be relied on.
         c.content_range = "bytes 100-999/2000";
         c.uzunluksuz = true;
       })(Cevap::durumlu(206, icerik.substr(100, 901))),
       A{0, 999},
       ilk(100),
       100,
       tekrar("sunucu bildirilen boyuttan fazla veri gönderdi"),
       {}},
      {"output shorter than assumed",
       dosya,
       {},
       ilk(500),
       1000,
       hemen("parça istek sırasında değişti"),
       {},
       "bytes=1000-"},
      {"output gone though bytes assumed",
       dosya,
       A{1000, 1999},
       {},
       200,
       hemen("parça istek sırasında değişti"),
       {},
       "bytes=1200-1999"},
      {"a refused redirect",
       Cevap::yonlendir(302, "https://a.test/dosya"),
       {},
       "eski",
       0,
       ParcaSonucu::Hata{CekirdekHatasi::IzinsizAdres{"mod.test: yönlendirme reddedildi"}},
       "eski"},
      {"no connection",
       dosya,
       {},
       "eski",
       0,
       tekrar("bağlantı kurulamadı: sunucuya bağlanılamadı"),
       "eski",
       nullptr,
       false,
       "https://b.test/dosya"},
      {"output locked on open",
       dosya,
       {},
       {},
       0,
       tekrar("dosya geçici olarak kilitli: " + kilit_metni),
       {},
       "",
       false,
       "https://mod.test/dosya",
       yol_icin(Islem::Ac, hata::GcSinifi::PaylasimIhlali)},
      {"output cannot be opened",
       dosya,
       {},
       {},
       0,
       ParcaSonucu::Hata{hata::dosya_hatasi(cikti, diger)},
       {},
       "",
       false,
       "https://mod.test/dosya",
       yol_icin(Islem::Ac, hata::GcSinifi::Diger)},
      {"write locked",
       dosya,
       {},
       {},
       0,
       tekrar("dosya geçici olarak kilitli: " + kilit_metni),
       "",
       "",
       false,
       "https://mod.test/dosya",
       yol_icin(Islem::Yaz, hata::GcSinifi::PaylasimIhlali)},
      {"write fails", dosya, A{0, 999}, ilk(100), 100,
       ParcaSonucu::Hata{hata::dosya_hatasi(cikti, diger)}, ilk(100), "bytes=100-999", false,
       "https://mod.test/dosya", yol_icin(Islem::Yaz, hata::GcSinifi::Diger)},
      {"flush fails",
       dosya,
       {},
       {},
       0,
       ParcaSonucu::Hata{hata::dosya_hatasi(cikti, diger)},
       icerik,
       "",
       false,
       "https://mod.test/dosya",
       yol_icin(Islem::DiskeYaz, hata::GcSinifi::Diger)},
      {"flush locked",
       dosya,
       {},
       {},
       0,
       tekrar("dosya geçici olarak kilitli: " + kilit_metni),
       icerik,
       "",
       false,
       "https://mod.test/dosya",
       yol_icin(Islem::DiskeYaz, hata::GcSinifi::PaylasimIhlali)},
      {"length read after the flush fails",
       dosya,
       A{1000, 1999},
       {},
       0,
       ParcaSonucu::Hata{hata::dosya_hatasi(cikti, diger)},
       icerik.substr(1000),
       "bytes=1000-1999",
       false,
       "https://mod.test/dosya",
       yol_icin(Islem::OzellikOku, hata::GcSinifi::Diger)},
      {"changed while written",
       dosya,
       {},
       {},
       0,
       hemen("parça yazım sırasında değişti"),
       {},
       "",
       false,
       "https://mod.test/dosya",
       [this](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
         // The flush comes after the last write, so the extra byte makes the file longer than what
         // the transfer wrote. Returning nullopt lets the flush itself go ahead, and the length
         // check after it has to catch the difference.
         if (islem == Islem::DiskeYaz && yol == cikti) {
           std::ofstream(cikti, std::ios::app | std::ios::binary) << 'x';
         }
         return std::nullopt;
       }},
  };
  // These 4xx codes count as the mirror refusing the file. 408, 416 and 429 are left out because
  // they have outcomes of their own.
  for (int d : {400, 404, 407, 409, 410, 428, 430, 451, 499}) {
    durumlar.push_back(
        {"refused",
         Cevap::durumlu(d),
         {},
         "eski",
         0,
         ParcaSonucu::KaynakReddetti{fmt::format("mod.test dosyayı vermedi ({})", d)},
         "eski"});
  }
  // Codes that say nothing lasting about the file: a retry with the engine's back-off, and the
  // output stays as it was. The 302 here is a bare status, unlike the redirect row above, which
  // ends in an address error.
  for (int d : {201, 204, 302, 304, 408, 500, 502, 504, 599}) {
    durumlar.push_back({"unexpected",
                        Cevap::durumlu(d),
                        {},
                        "eski",
                        0,
                        tekrar(fmt::format("beklenmeyen yanıt ({})", d)),
                        "eski"});
  }

  std::atomic<std::uint64_t> en_yuksek{0};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.ad << " " << d.cevap.durum);
    sunucu.rota("/dosya", {d.cevap});
    // The folder is emptied for each row, so an output left by the row before cannot pass for this
    // row's result or starting state.
    fs::remove_all(klasorler::indirme_klasoru(kok));
    fs::create_directories(klasorler::indirme_klasoru(kok));
    if (d.onceki) {
      destek::dosya_yaz(cikti, *d.onceki);
    }
    // The engine and the server count across all rows, so each row compares differences from here.
    const auto alinan_once = motor->alinan.load();
    const auto istek_once = sunucu.kayitlar().size();
    const indirici::AktarimGirdisi g{.aralik = d.aralik,
                                     .en_yuksek_hiz = &en_yuksek,
                                     .izleme = HizIzleme::Yayinla,
                                     .indirici = d.kisa_zaman_asimi ? sabirsiz_motor : motor,
                                     .adres = adres(d.adres),
                                     .plan = &plan,
                                     .cikti = cikti,
                                     .yapilan = d.yapilan,
                                     .ozetle = d.ozetle};
    // The hook lives only inside this lambda. It is gone before the output is read back and before
    // the next row writes its files, so it affects nothing but the transfer.
    const auto sonuc = [&] {
      std::optional<platform::EnjektorKurulumu> seam;
      if (d.seam) {
        seam.emplace(d.seam);
      }
      return indirici::aralik_indir(g);
    }();
    if (d.onek) {
      ASSERT_TRUE(sonuc.tur_mu<ParcaSonucu::Tekrar>()) << sonuc.metin();
      const auto& t = *sonuc.al<ParcaSonucu::Tekrar>();
      const auto& b = *d.beklenen.al<ParcaSonucu::Tekrar>();
      EXPECT_TRUE(t.neden.starts_with(b.neden)) << t.neden;
      // The prefix alone is not enough: some client text must follow it.
      EXPECT_GT(t.neden.size(), b.neden.size());
      EXPECT_EQ(t.bekleme, b.bekleme);
    } else {
      EXPECT_EQ(sonuc, d.beklenen) << sonuc.metin();
    }
    EXPECT_EQ(oku_varsa(cikti), d.sonra);
    if (d.aralik_basligi != nullptr) {
      const auto kayitlar = sunucu.kayitlar();
      // Exactly one request: a single transfer reports a retry but does not carry it out. Trying
      // again is left to parca_indir.
      ASSERT_EQ(kayitlar.size(), istek_once + 1);
      const auto& k = kayitlar.back();
      EXPECT_EQ(k.aralik.value_or(""), d.aralik_basligi);
      // Ranges and lengths are counted in bytes of the file itself, so the answer must not be
      // compressed on the way.
      EXPECT_EQ(k.kabul_kodlama, "identity");
    }
    if (sonuc.tur_mu<ParcaSonucu::Tamam>()) {
      // On success the engine's counter of received bytes must have grown by what the server sent
      // for this request, including where a 200 made the stream start over.
      EXPECT_EQ(motor->alinan.load() - alinan_once, sunucu.kayitlar().back().gonderilen);
    }
  }
}

// A test engine setting that judges throughput within a fraction of a second.
IndiriciAyarlari hizli_izleme() {
  // The window is cut to 250 ms and the limits to 64 KiB, small enough for the tests' files of up
  // to 1 MiB to come under the speed check.
  auto a = IndiriciAyarlari::varsayilan();
  a.hiz_penceresi = 250ms;
  a.en_az_kalan = 64 * kKiB;
  a.en_az_hiz = 64 * kKiB;
  return a;
}

// The parts of one file on the engine, with the signals a file job would make.
struct Parcalar {
  // The job points at en_yuksek, at the source in dosya and at the caller's plan, so this object
  // and the plan must outlive the run. The atomic member already prevents copying and moving,
  // which would leave those pointers aimed at the old object.
  std::vector<url::Url> adresler;
  std::vector<fs::path> yollar;
  std::atomic<std::uint64_t> en_yuksek{0};
  // The cancel source and its signal for this one file, apart from the signal of the whole job. A
  // part that fails fires it to stop its siblings, and tests read it afterwards to see whether
  // that happened.
  std::pair<IptalKaynagi, IptalIsareti> dosya = IptalIsareti::olustur();
  indirici::ParcaIsi is;

  Parcalar(const PlanDosyasi& plan, const std::shared_ptr<Indirici>& motor, const fs::path& kok,
           std::uint32_t n, IptalIsareti is_isareti = IptalIsareti::iptalsiz_olustur()) {
    for (const auto& a : plan.adresler) {
      adresler.push_back(adres(a));
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      // Both the part count and the index go into the path, so the same bytes split another way do
      // not pick up these files.
      yollar.push_back(indirici::parca_yolu(kok, plan, n, i));
    }
    // The transfers write into this folder and the tests that use Parcalar do not create it
    // themselves.
    fs::create_directories(klasorler::indirme_klasoru(kok));
    is = indirici::ParcaIsi{.plan = &plan,
                            .indirici = motor,
                            .kok = kok,
                            .adresler = adresler,
                            .parca_yollari = yollar,
                            .en_yuksek_hiz = &en_yuksek,
                            .is_isareti = std::move(is_isareti),
                            .dosya_isareti = dosya.second,
                            .dosya_iptali = &dosya.first,
                            .parca_sayisi = n};
  }
};

TEST_F(Aktarim, AThrottledPartIsRestartedAndNothingIsFetchedTwice) {
  icerik = desenli(1024 * kKiB);
  plan.ozet = destek::ozet_metni(icerik);
  plan.boyut = icerik.size();
  Cevap takilan = Cevap::dosya(icerik);
  // Each of the two parts is 512 KiB, so a stall here leaves 448 KiB to fetch. That is far more
  // than en_az_kalan, so the stalled part qualifies for a restart.
  takilan.takil_sonra = 64 * kKiB;  // then nothing more until the client lets go
  // The first request to arrive gets the stalled answer. Later ones get the complete file, as the
  // last answer goes on being used.
  sunucu.rota("/dosya", {takilan, Cevap::dosya(icerik)});
  auto motor = motor_kur(sunucu, hizli_izleme());
  ASSERT_TRUE(motor);
  Parcalar p(plan, motor, kok, 2);

  const auto sonuclar = indirici::parcalari_bekle(p.is);
  for (const auto& s : sonuclar) {
    EXPECT_EQ(s, ParcaSonucu{ParcaSonucu::Tamam{}}) << s.metin();
  }
  for (std::uint32_t i = 0; i < 2; ++i) {
    const auto a = *indirici::parca_araligi(icerik.size(), 2, i);
    EXPECT_TRUE(destek::dosya_oku(p.yollar[i]) == icerik.substr(a.ilk, a.uzunluk())) << i;
  }
  // The stalled part asked again from where it stood, on the same mirror.
  const auto kayitlar = sunucu.kayitlar();
  // One request for each part and one restart.
  ASSERT_EQ(kayitlar.size(), 3u);
  // The parts run at the same time, so either may have met the stall. The request is recognised by
  // the 65536 bytes it was sent.
  const auto takilan_istek = std::find_if(kayitlar.begin(), kayitlar.end(),
                                          [](const auto& k) { return k.gonderilen == 64 * kKiB; });
  ASSERT_NE(takilan_istek, kayitlar.end());
  const std::uint64_t ilk = takilan_istek->aralik == "bytes=0-524287" ? 0 : 524288;
  // If the first part stalled, the restart asks for 65536-524287. If the second did, it asks for
  // 589824-1048575. Starting over from the beginning of the part would not match.
  EXPECT_EQ(std::count_if(kayitlar.begin(), kayitlar.end(),
                          [&](const auto& k) {
                            return k.aralik ==
                                       fmt::format("bytes={}-{}", ilk + 64 * kKiB, ilk + 524287) &&
                                   k.host == takilan_istek->host;
                          }),
            1);
  // The bytes sent over all three requests add up to the file size once, so the restart did not
  // fetch again what had already arrived.
  EXPECT_EQ(sunucu.gonderilen_bayt("/dosya"), icerik.size());
  EXPECT_GT(p.en_yuksek.load(), 0u);
  // A slow restart is no failure, so the file's signal must not have fired.
  EXPECT_FALSE(p.dosya.second.iptal_edildi_mi());
}

TEST_F(Aktarim, OnceItsSlowRestartsAreUsedUpAPartRunsOnHoweverSlow) {
  icerik = desenli(256 * kKiB);
  plan.ozet = destek::ozet_metni(icerik);
  plan.boyut = icerik.size();
  Cevap takilan = Cevap::dosya(icerik);
  takilan.takil_sonra = 16 * kKiB;
  Cevap yavas = Cevap::dosya(icerik);
  // Half a second spans two of the 250 ms windows, so the check would have time to step in if it
  // were still active.
  yavas.hiz = 192 * kKiB;  // the last 96 KiB of the part take half a second
  // The two stalls use up the two restarts set below, and the slow third answer has to be allowed
  // to finish.
  sunucu.rota("/dosya", {takilan, takilan, yavas});
  auto ayarlar = hizli_izleme();
  ayarlar.en_az_kalan = 16 * kKiB;
  ayarlar.yavas_yeniden_baslatma = 2;
  auto motor = motor_kur(sunucu, ayarlar);
  ASSERT_TRUE(motor);
  Parcalar p(plan, motor, kok, 2);
  // Another part of the file is far faster than anything this one will do.
  p.en_yuksek = 1024 * 1024 * kKiB;

  // The part is run directly, without its sibling, so the order of the requests is fixed and can
  // be compared one by one.
  EXPECT_EQ(indirici::parca_indir(p.is, 0), ParcaSonucu{ParcaSonucu::Tamam{}});
  EXPECT_TRUE(destek::dosya_oku(p.yollar[0]) == icerik.substr(0, 128 * kKiB));
  const auto kayitlar = sunucu.kayitlar();
  ASSERT_EQ(kayitlar.size(), 3u);
  // The part is 131072 bytes long. Each stalled answer brings 16384 of them, so the following
  // requests start at 16384 and at 32768.
  EXPECT_EQ(kayitlar[0].aralik, "bytes=0-131071");
  EXPECT_EQ(kayitlar[1].aralik, "bytes=16384-131071");
  EXPECT_EQ(kayitlar[2].aralik, "bytes=32768-131071");
  // 16 + 16 + 96 KiB make exactly the part, with nothing sent twice.
  EXPECT_EQ(sunucu.gonderilen_bayt("/dosya"), 128 * kKiB);
  // The slower transfers must not lower the best speed seen for the file.
  EXPECT_EQ(p.en_yuksek.load(), 1024 * 1024 * kKiB);
}

TEST_F(Aktarim, CancellingEndsEveryRunningTransferAtOnceAndReturnsThePermits) {
  icerik = desenli(400 * kKiB);
  plan.ozet = destek::ozet_metni(icerik);
  plan.boyut = icerik.size();
  // The server's stalled answers wait on this latch, which lets the test find out when all four
  // have reached that point.
  auto mandal = std::make_shared<destek::Mandal>();
  Cevap takilan = Cevap::dosya(icerik);
  takilan.takil_sonra = 16 * kKiB;
  takilan.takilma_mandali = mandal;
  sunucu.rota("/dosya", {takilan});
  auto motor = motor_kur(sunucu, IndiriciAyarlari::varsayilan());
  ASSERT_TRUE(motor);
  auto [is_iptali, is_isareti] = IptalIsareti::olustur();
  Parcalar p(plan, motor, kok, 4, is_isareti);

  // Filled by the worker thread and read only after join(), so it needs no lock. The call gets a
  // thread of its own because it blocks until all parts have ended.
  std::optional<std::array<ParcaSonucu, indirici::kParcaYuvasi>> sonuclar;
  std::thread is([&] { sonuclar.emplace(indirici::parcalari_bekle(p.is)); });
  ASSERT_TRUE(mandal->bekleyen_olana_kadar(4, 10s));
  // Every part is in its body: what the server sent has reached the part files.
  const auto son = std::chrono::steady_clock::now() + 10s;
  while (std::any_of(p.yollar.begin(), p.yollar.end(),
                     [](const fs::path& y) {
                       // A part file may not exist yet. The error-code form then returns a value
                       // that cannot equal 16 KiB, so the loop waits on instead of throwing, up to
                       // the ten-second limit.
                       std::error_code e;
                       return fs::file_size(y, e) != 16 * kKiB;
                     }) &&
         std::chrono::steady_clock::now() < son) {
    std::this_thread::sleep_for(5ms);
  }
  const auto once = std::chrono::steady_clock::now();
  is_iptali.iptal_et();
  is.join();
  const auto gecen = std::chrono::steady_clock::now() - once;
  // No more data is coming at this point, so the parts can end this soon only if the signal
  // interrupts a transfer that is waiting on the server.
  EXPECT_LE(gecen, 300ms);
  for (const auto& s : *sonuclar) {
    EXPECT_EQ(s, ParcaSonucu{ParcaSonucu::Iptal{}}) << s.metin();
  }
  // A permit kept by a cancelled part would lower the number of later transfers on this engine, so
  // both the shared count and the count for this host must be full again.
  EXPECT_EQ(indirici::genel_izinler(*motor)->bos(), indirici::kGenelIzin);
  const auto host = indirici::sunucu_izni_al(*motor, "mod.test");
  EXPECT_EQ(host->bos(), host->kapasite());
  EXPECT_TRUE(sunucu.bosalana_kadar(5s));
  // The parts keep what they received, for the next run.
  for (const auto& y : p.yollar) {
    EXPECT_EQ(fs::file_size(y), 16 * kKiB) << y;
  }
}

// The mirrors take turns, so the part meets 500, 408, 503, 500, 500 and 504 in that order. All six
// are passing failures, and the result carries the reason of the last one.
TEST_F(Aktarim, TransientFailuresCountAttemptsAndRotateTheMirrors) {
  plan.adresler = {"https://mod.test/x", "https://veri.test/x"};
  sunucu.rota("mod.test", "/x", {Cevap::durumlu(500), Cevap::durumlu(503), Cevap::durumlu(500)});
  sunucu.rota("veri.test", "/x", {Cevap::durumlu(408), Cevap::durumlu(500), Cevap::durumlu(504)});
  auto uykular = std::make_shared<Uykular>();
  const auto ayarlar = indirici::on_plan_ayarlari();
  auto motor = motor_kur(sunucu, ayarlar, uykular);
  ASSERT_TRUE(motor);
  Parcalar p(plan, motor, kok, 2);

  const auto sonuc = indirici::parca_indir(p.is, 0);
  EXPECT_EQ(sonuc, geri_cekilmeli("beklenmeyen yanıt (504)")) << sonuc.metin();
  std::vector<std::string> hostlar;
  for (const auto& k : sunucu.kayitlar()) {
    hostlar.push_back(k.host.value_or(""));
    // No failed answer delivered any bytes of the part, so each attempt asks for the whole first
    // half again.
    EXPECT_EQ(k.aralik, "bytes=0-999");
  }
  EXPECT_EQ(hostlar, (std::vector<std::string>{"mod.test", "veri.test", "mod.test", "veri.test",
                                               "mod.test", "veri.test"}));
  // A back-off after each of the first five failures, none after the sixth.
  std::vector<std::chrono::nanoseconds> beklenen;
  for (std::uint32_t k = 0; k < 5; ++k) {
    // Computed with the engine's own function and the same fixed random source, so the recorded
    // waits can be compared exactly.
    beklenen.emplace_back(indirici::bekleme_suresi(motor->ayarlar(), k, motor->ortam().rastgele));
    EXPECT_GT(beklenen.back(), 0ns);
  }
  EXPECT_EQ(uykular->al(), beklenen);
  // A part that gives up after its last attempt also cancels its file, since the file cannot be
  // completed without it.
  EXPECT_TRUE(p.dosya.second.iptal_edildi_mi());
}

TEST_F(Aktarim, TwoRefusingMirrorsEndThePartOnTheAttemptLimitFirst) {
  plan.adresler = {"https://mod.test/y", "https://veri.test/y"};
  // Given without a host, so both mirrors answer 404 from this one route.
  sunucu.rota("/y", {Cevap::durumlu(404)});
  struct Durum {
    const char* ad;
    IndiriciAyarlari ayarlar;
    ParcaSonucu beklenen;
  };
  // Both rows send two requests and end with the second mirror's text, but the type differs. In
  // the foreground, attempts are left while no mirror is, so the refusal is final. In the
  // background those two requests use up the attempts, and that is looked at first, which leaves a
  // retry.
  const Durum durumlar[] = {
      {"foreground", indirici::on_plan_ayarlari(),
       ParcaSonucu::KaynakReddetti{"veri.test dosyayı vermedi (404)"}},
      {"background", indirici::arka_plan_ayarlari(),
       ParcaSonucu::Tekrar{"veri.test dosyayı vermedi (404)", std::nullopt}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // The request count runs on over both rows, so each one compares against its own start.
    const auto istek_once = sunucu.istek_sayisi("/y");
    auto uykular = std::make_shared<Uykular>();
    auto motor = motor_kur(sunucu, d.ayarlar, uykular);
    ASSERT_TRUE(motor);
    Parcalar p(plan, motor, kok, 2);
    const auto sonuc = indirici::parca_indir(p.is, 1);
    EXPECT_EQ(sonuc, d.beklenen) << sonuc.metin();
    EXPECT_EQ(sunucu.istek_sayisi("/y") - istek_once, 2u);
    // Moving on from a mirror that refused costs no wait, as the next one is a different source.
    EXPECT_TRUE(uykular->al().empty());
  }
}

TEST_F(Aktarim, PartsThatNeedNoRequestEndAtOnce) {
  sunucu.rota("/dosya", {Cevap::dosya(icerik)});
  auto ayarlar = IndiriciAyarlari::varsayilan();
  // With no attempts allowed, a part that needs a request ends with an empty reason, as the last
  // check in the second block shows. A part that succeeds here must therefore have done so without
  // asking.
  ayarlar.deneme_sayisi = 0;
  auto motor = motor_kur(sunucu, ayarlar);
  ASSERT_TRUE(motor);

  // An already cancelled job: every part stops before asking; slot 3 of three is empty.
  {
    auto [iptal, isaret] = IptalIsareti::olustur();
    iptal.iptal_et();
    Parcalar p(plan, motor, kok, 3, isaret);
    const auto sonuclar = indirici::parcalari_bekle(p.is);
    EXPECT_EQ(sonuclar[0], ParcaSonucu{ParcaSonucu::Iptal{}});
    EXPECT_EQ(sonuclar[1], ParcaSonucu{ParcaSonucu::Iptal{}});
    EXPECT_EQ(sonuclar[2], ParcaSonucu{ParcaSonucu::Iptal{}});
    // The result array has a fixed number of slots, and one without a part counts as done, so it
    // does not spoil an otherwise complete file.
    EXPECT_EQ(sonuclar[3], ParcaSonucu{ParcaSonucu::Tamam{}});
  }
  // A complete part file ends its part whatever the attempt budget.
  {
    Parcalar p(plan, motor, kok, 2);
    // The second of two parts covers bytes 1000 to 1999, so this file already has its full length.
    destek::dosya_yaz(p.yollar[1], icerik.substr(1000));
    EXPECT_EQ(indirici::parca_indir(p.is, 1), ParcaSonucu{ParcaSonucu::Tamam{}});
    EXPECT_EQ(indirici::parca_indir(p.is, 0), geri_cekilmeli(""));
  }
  EXPECT_EQ(sunucu.istek_sayisi("/dosya"), 0u);
}

TEST_F(Aktarim, AFailingPartStopsTheOthers) {
  icerik = desenli(100 * kKiB);
  plan.ozet = destek::ozet_metni(icerik);
  plan.boyut = icerik.size();
  Cevap takilan = Cevap::dosya(icerik);
  takilan.takil_sonra = 10;
  // One part gets a redirect that is refused, which is final. The other hangs after 10 bytes and
  // has to be ended by the first one's failure.
  sunucu.rota("/dosya", {Cevap::yonlendir(302, "https://a.test/baska"), takilan});
  auto motor = motor_kur(sunucu, IndiriciAyarlari::varsayilan());
  ASSERT_TRUE(motor);
  Parcalar p(plan, motor, kok, 2);

  const auto sonuclar = indirici::parcalari_bekle(p.is);
  const ParcaSonucu hata =
      ParcaSonucu::Hata{CekirdekHatasi::IzinsizAdres{"mod.test: yönlendirme reddedildi"}};
  const ParcaSonucu iptal = ParcaSonucu::Iptal{};
  // Either part may draw the refused redirect, as both ask at the same time. What must hold is
  // that one reports the error and the other the cancellation.
  EXPECT_TRUE((sonuclar[0] == hata && sonuclar[1] == iptal) ||
              (sonuclar[0] == iptal && sonuclar[1] == hata))
      << sonuclar[0].metin() << " / " << sonuclar[1].metin();
  EXPECT_TRUE(p.dosya.second.iptal_edildi_mi());
}

// The loop head looks at the signals before the part file: a transfer that completes
// just after another part cancelled the file still ends its part cancelled, and the
// complete file is found so by the next run, without a request.
TEST_F(Aktarim, APartCompletedAfterTheFileWasCancelledEndsCancelledAndIsKept) {
  sunucu.rota("/dosya", {Cevap::dosya(icerik)});
  auto motor = motor_kur(sunucu, IndiriciAyarlari::varsayilan());
  ASSERT_TRUE(motor);
  Parcalar p(plan, motor, kok, 2);
  {
    platform::EnjektorKurulumu seam(
        [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
          // The flush comes once all bytes of the part have been written, so the signal fires when
          // the data is complete but the transfer has not yet returned.
          if (islem == Islem::DiskeYaz && yol == p.yollar[1]) {
            p.dosya.first.iptal_et();  // another part has just failed
          }
          return std::nullopt;
        });
    EXPECT_EQ(indirici::parca_indir(p.is, 1), ParcaSonucu{ParcaSonucu::Iptal{}});
  }
  EXPECT_TRUE(destek::dosya_oku(p.yollar[1]) == icerik.substr(1000));
  EXPECT_EQ(sunucu.istek_sayisi("/dosya"), 1u);

  // A new job on the same paths with signals that have not fired. It must find the complete part
  // file and end without adding to the request count.
  Parcalar sonraki(plan, motor, kok, 2);
  EXPECT_EQ(indirici::parca_indir(sonraki.is, 1), ParcaSonucu{ParcaSonucu::Tamam{}});
  EXPECT_EQ(sunucu.istek_sayisi("/dosya"), 1u);
}

TEST_F(Aktarim, ASingleStreamDigestsWhatItWritesAndYieldsToTheSignal) {
  sunucu.rota("/dosya", {Cevap::dosya(icerik)});
  auto motor = motor_kur(sunucu, IndiriciAyarlari::varsayilan());
  ASSERT_TRUE(motor);
  // This test uses no Parcalar, so it has to create the folder itself.
  fs::create_directories(cikti.parent_path());
  const auto a = adres("https://mod.test/dosya");

  // With digesting on, the result carries the SHA-256 of the written bytes, which must equal the
  // plan's digest.
  const auto tamam =
      indirici::tek_akis_indir(cikti, motor, a, plan, 0, true, IptalIsareti::iptalsiz_olustur());
  EXPECT_EQ(tamam, ParcaSonucu{ParcaSonucu::Tamam{plan.ozet}}) << tamam.metin();
  EXPECT_TRUE(destek::dosya_oku(cikti) == icerik);

  auto [iptal, isaret] = IptalIsareti::olustur();
  iptal.iptal_et();
  // The signal has fired before the call, so the stream must stop without a request. The count
  // below stays at the one from the first download.
  EXPECT_EQ(indirici::tek_akis_indir(cikti, motor, a, plan, 0, false, isaret),
            ParcaSonucu{ParcaSonucu::Iptal{}});
  EXPECT_EQ(sunucu.istek_sayisi("/dosya"), 1u);

  // A wait with cancellation ends at once on a fired signal, and runs out otherwise.
  EXPECT_EQ(indirici::iptalle_bekle(*motor, 60s, isaret), indirici::Bekleme::IptalEdildi);
  // This engine was built without a recorder, so the millisecond is really waited and must be
  // reported as having run out.
  EXPECT_EQ(indirici::iptalle_bekle(*motor, 1ms, IptalIsareti::iptalsiz_olustur()),
            indirici::Bekleme::SureDoldu);
}

}  // namespace
