/*
 * Exercises the path from a manifest to installed files: building the plan, splitting off repeated
 * large contents and downloading the rest from a local test server. The plan tests work on a small
 * in-memory manifest and compare targets, digests and expected names for a chosen platform. The
 * download tests share a fixture in which one engine talks to one server and writes below a
 * temporary folder, and they judge the result by the files on the disk and by the requests the
 * server recorded. Gates that hold answers back make concurrency and cancellation visible without
 * relying on timing. The last test covers how a background task's result or exception becomes an
 * error.
 */
#include "tarvosen/cekirdek/kurulum.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/motor.hpp"
#include "destek/test_sunucusu.hpp"
#include "indirici_istemci.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

using namespace std::chrono_literals;
using destek::Cevap;
using destek::TestSunucusu;
namespace fs = std::filesystem;

// Repeats one character to the 64 digits of a SHA-256 digest in hex, so a digest in a failure
// message shows at once which entry it was made for.
std::string ozet_of(char c) { return std::string(64, c); }

// A manifest with a runtime for two platforms, game files for every platform and for
// one, and a voice-chat mod beside an ordinary one.
dogrula::Manifest ornek() {
  dogrula::Manifest m;
  dogrula::Java w;
  w.kok = "jre-21";
  w.dosyalar = {{.yol = "bin/java.exe", .sha256 = ozet_of('1'), .boyut = 10},
                {.yol = "lib/Modules", .sha256 = ozet_of('2'), .boyut = 20}};
  dogrula::Java l;
  l.kok = "jre-21-linux";
  l.dosyalar = {{.yol = "bin/java", .sha256 = ozet_of('9'), .boyut = 9}};
  m.java = {{"windows", w}, {"linux", l}};
  const auto dosya = [](std::string yol, char c, std::optional<std::string> platform) {
    dogrula::Dosya d;
    d.yol = std::move(yol);
    d.sha256 = ozet_of(c);
    d.boyut = 30;
    d.urls = {"https://mod.test/" + std::string(1, c)};
    d.platform = std::move(platform);
    return d;
  };
  m.dosyalar = {dosya("versions/Oyun.jar", '3', std::nullopt),
                dosya("natives/lwjgl.dll", '4', "windows"),
                dosya("natives/liblwjgl.so", '5', "linux")};
  const auto mod = [](std::string ad, char c, dogrula::ModKategorisi k) {
    dogrula::Mod md;
    md.dosya = std::move(ad);
    md.sha256 = ozet_of(c);
    md.boyut = 40;
    // Two mirrors in a fixed order; the plan test checks that this order survives.
    md.urls = {"https://mod.test/m" + std::string(1, c), "https://fabric.test/m"};
    md.kategori = k;
    return md;
  };
  m.mods = {mod("Sodium.jar", '6', dogrula::ModKategorisi::Fps),
            mod("ses.jar", '7', dogrula::ModKategorisi::Ses)};
  return m;
}

// The plan keeps two lists of equal length: what to check and what to download. Each row gives the
// targets in the required order, which is runtime files, then game files, then mods, each group in
// manifest order.
TEST(KurulumPlani, OrdersRuntimeGameFilesAndModsForThePlatform) {
  const fs::path kok = "/kok";
  struct Durum {
    std::string platform;
    bool sesli;
    std::vector<fs::path> hedefler;  // in plan order
    // Number of leading entries that belong to the runtime. They are checked like the others but
    // carry no download of their own.
    std::size_t java_sayisi;
  };
  const std::vector<Durum> durumlar = {
      {"windows",
       false,
       {"runtime/jre-21/bin/java.exe", "runtime/jre-21/lib/Modules", "oyun/versions/Oyun.jar",
        "oyun/natives/lwjgl.dll", "oyun/yonetilen-modlar/Sodium.jar"},
       2},
      {"windows",
       true,
       {"runtime/jre-21/bin/java.exe", "runtime/jre-21/lib/Modules", "oyun/versions/Oyun.jar",
        "oyun/natives/lwjgl.dll", "oyun/yonetilen-modlar/Sodium.jar",
        "oyun/yonetilen-modlar/ses.jar"},
       2},
      {"linux",
       false,
       {"runtime/jre-21-linux/bin/java", "oyun/versions/Oyun.jar", "oyun/natives/liblwjgl.so",
        "oyun/yonetilen-modlar/Sodium.jar"},
       1},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.platform + (d.sesli ? " sesli" : ""));
    // Each row starts from a fresh manifest, as the voice-chat policy is changed in it.
    auto m = ornek();
    m.politika.sesliSohbet = d.sesli;
    const auto plan = kurulum::kurulum_plani_kur(kok, m, d.platform);
    ASSERT_TRUE(plan) << plan.error().ileti();
    // These sizes have to be asserted, not just expected, because the loop below indexes both
    // lists with i.
    ASSERT_EQ(plan->denetlenecekler.size(), d.hedefler.size());
    ASSERT_EQ(plan->indirmeler.size(), d.hedefler.size());
    for (std::size_t i = 0; i < d.hedefler.size(); ++i) {
      const auto& den = plan->denetlenecekler[i];
      const auto& ind = plan->indirmeler[i];
      EXPECT_EQ(den.yol, kok / d.hedefler[i]) << i;
      EXPECT_EQ(den.tur, OzetTuru::Sha256);
      // For Windows java_sayisi is 2, so entries 0 and 1 must have no download while entries 2 and
      // up must have one.
      EXPECT_EQ(ind.has_value(), i >= d.java_sayisi) << i;
      if (ind) {
        // Index by index the same file.
        EXPECT_EQ(ind->hedef, den.yol);
        EXPECT_EQ(ind->ozet, den.ozet);
        EXPECT_EQ(ind->boyut, den.boyut);
        EXPECT_EQ(ind->tur, OzetTuru::Sha256);
        EXPECT_FALSE(ind->adresler.empty());
      }
    }
    // The mod keeps its mirrors in manifest order.
    const auto& mod = plan->indirmeler[d.java_sayisi + 2];
    // Each platform gets two game files, the shared one and its own, so the first mod sits two
    // places after the runtime: index 2 + 2 = 4 for Windows and 1 + 2 = 3 for Linux. Both are
    // Sodium.jar.
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->adresler,
              (std::vector<std::string>{"https://mod.test/m6", "https://fabric.test/m"}));

    // The names the clean-up expects are exactly the planned files.
    const auto beklenen = java::java_tanimi_bul(m, d.platform);
    ASSERT_TRUE(beklenen);
    std::set<std::string> planli;
    for (const auto& den : plan->denetlenecekler) {
      // Targets are cut back to the part below the root, with forward slashes, and then turned
      // into keys by the same name rule. Without that, equal names could differ in separators or
      // letter case.
      const auto goreli = den.yol.lexically_relative(kok).generic_string();
      planli.insert(kurulum::ad_anahtari(goreli, beklenen->kural));
    }
    std::set<std::string> adlar;
    for (const auto& a : beklenen->runtime_adlari) {
      adlar.insert("runtime/" + a);
    }
    for (const auto& a : beklenen->oyun_adlari) {
      adlar.insert("oyun/" + a);
    }
    for (const auto& a : beklenen->mod_adlari) {
      // The names in mod_adlari are keys already and lack their folder, so only the prefix goes
      // through ad_anahtari here.
      adlar.insert(kurulum::ad_anahtari("oyun/yonetilen-modlar/", beklenen->kural) + a);
    }
    // Equality in both directions matters: a planned file missing from the expected names would
    // look foreign to a clean-up, and an extra name would let a stray file stay.
    EXPECT_EQ(adlar, planli);
    EXPECT_EQ(beklenen->kok_adi, m.java.at(d.platform).kok);
  }
}

// The name rule comes from the system the test runs on, not from the platform asked for, so asking
// for "windows" on a case-sensitive system still gives unfolded names. The expected spellings
// therefore depend on the rule that was returned.
TEST(KurulumPlani, ExpectedNamesFollowThePlatformsNameRule) {
  const auto beklenen = java::java_tanimi_bul(ornek(), "windows");
  ASSERT_TRUE(beklenen);
  EXPECT_EQ(beklenen->kural, kurulum::platform_ad_kurali());
  const bool katlar = beklenen->kural == kurulum::AdKurali::AsciiKatlamali;
  EXPECT_TRUE(beklenen->mod_adlari.contains(katlar ? "sodium.jar" : "Sodium.jar"));
  EXPECT_TRUE(
      beklenen->runtime_adlari.contains(katlar ? "jre-21/lib/modules" : "jre-21/lib/Modules"));
  EXPECT_TRUE(
      beklenen->oyun_adlari.contains(kurulum::ad_anahtari("versions/Oyun.jar", beklenen->kural)));
  // The other platform's file and the voice mod are not expected.
  EXPECT_EQ(beklenen->oyun_adlari.size(), 2u);
  EXPECT_FALSE(beklenen->oyun_adlari.contains("natives/liblwjgl.so"));
  // One name only, because ornek() leaves sesliSohbet at its default and ses.jar counts only when
  // voice chat is on.
  EXPECT_EQ(beklenen->mod_adlari.size(), 1u);
}

// Each row damages one entry of a good manifest. An entry that would be installed must make the
// whole plan fail, whereas one that is left out for its platform or for the voice-chat policy is
// not held against the plan.
TEST(KurulumPlani, RefusesAnUnsafePathAndAMissingRuntime) {
  struct Durum {
    std::string ad;
    std::function<void(dogrula::Manifest&)> boz;
    // Empty when the plan has to succeed despite the damage.
    std::string ileti;
  };
  const std::vector<Durum> durumlar = {
      {"runtime folder", [](auto& m) { m.java["windows"].kok = ".."; },
       "geçersiz yol: `..` güvenli yol değil"},
      {"runtime file", [](auto& m) { m.java["windows"].dosyalar[1].yol = "lib/../../x"; },
       "geçersiz yol: `lib/../../x` güvenli yol değil"},
      {"game file", [](auto& m) { m.dosyalar[0].yol = "C:\\oyun"; },
       "geçersiz yol: `C:\\oyun` güvenli yol değil"},
      {"mod", [](auto& m) { m.mods[0].dosya = "a//b.jar"; },
       "geçersiz yol: `a//b.jar` güvenli yol değil"},
      {"unsafe but other platform's file", [](auto& m) { m.dosyalar[2].yol = "../x"; }, ""},
      {"unsafe but uninstalled voice mod", [](auto& m) { m.mods[1].dosya = "../x"; }, ""},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A fresh copy for each row, so the damage of one row does not reach the next.
    auto m = ornek();
    d.boz(m);
    const auto plan = kurulum::kurulum_plani_kur("/kok", m, "windows");
    if (d.ileti.empty()) {
      EXPECT_TRUE(plan);
    } else {
      ASSERT_FALSE(plan);
      EXPECT_TRUE(plan.error().tur_mu<CekirdekHatasi::GecersizYol>());
      EXPECT_EQ(plan.error().ileti(), d.ileti);
    }
  }
  // The platform key matches exactly.
  for (const std::string p : {"macos", "Windows"}) {
    // "macos" has no runtime in the manifest at all, while "Windows" differs from an existing key
    // only in its first letter. Both must be refused, and both functions must report the same
    // error.
    SCOPED_TRACE(p);
    const auto plan = kurulum::kurulum_plani_kur("/kok", ornek(), p);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().ileti(), fmt::format("manifest: `{}` için Java tanımı yok", p));
    const auto beklenen = java::java_tanimi_bul(ornek(), p);
    ASSERT_FALSE(beklenen);
    EXPECT_EQ(beklenen.error(), plan.error());
  }
}

// Builds a plan entry for the splitting tests, which look at kind, digest and size but download
// nothing, so the addresses stay empty. The digest length follows the kind: 64 digits for SHA-256,
// 40 for SHA-1.
PlanDosyasi girdi(std::string ad, std::uint64_t boyut, char ozet, OzetTuru tur = OzetTuru::Sha256) {
  return PlanDosyasi{.tur = tur,
                     .ozet = std::string(tur == OzetTuru::Sha256 ? 64 : 40, ozet),
                     .adresler = {},
                     .hedef = ad,
                     .boyut = boyut};
}

TEST(BuyukDosyalariAyir, DefersRepeatedLargeContentsOnly) {
  // The limit itself still counts as small: entries of size S are never held back for repeating a
  // content, and S + 1 is the smallest size that is.
  constexpr std::uint64_t S = kurulum::kBuyukDosyaSiniri;
  struct Durum {
    std::string ad;
    std::vector<PlanDosyasi> girdi;
    std::vector<std::string> simdi, sonra;  // targets
  };
  // In the second row "a" is the first large 'a' and goes now, "x" is small, "b" repeats 'a' and
  // waits, "c" is a new content and "d" repeats 'a' again. That gives a, x, c now and b, d later,
  // each list in input order.
  const std::vector<Durum> durumlar = {
      {"small duplicates stay together",
       {girdi("a", S, 'a'), girdi("b", S, 'a'), girdi("c", 1, 'a')},
       {"a", "b", "c"},
       {}},
      {"second large of a content waits, order kept",
       {girdi("a", S + 1, 'a'), girdi("x", 5, 'x'), girdi("b", S + 1, 'a'), girdi("c", S + 1, 'c'),
        girdi("d", S + 1, 'a')},
       {"a", "x", "c"},
       {"b", "d"}},
      {"the digest kind is part of the content",
       {girdi("a", S + 1, 'a'), girdi("b", S + 1, 'a', OzetTuru::Sha1)},
       {"a", "b"},
       {}},
  };
  const auto adlar = [](const std::vector<PlanDosyasi>& l) {
    std::vector<std::string> s;
    for (const auto& p : l) {
      s.push_back(p.hedef.string());
    }
    return s;
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A new set for each row, so no content counts as seen because of an earlier row.
    std::set<kurulum::IcerikAnahtari> gorulen;
    const auto ayrim = kurulum::buyuk_dosyalari_ayir(d.girdi, gorulen);
    EXPECT_EQ(adlar(ayrim.simdi), d.simdi);
    EXPECT_EQ(adlar(ayrim.sonra), d.sonra);
  }
  // A content already seen waits whatever its place.
  std::set<kurulum::IcerikAnahtari> gorulen{{OzetTuru::Sha256, std::string(64, 'a')}};
  // On its own this entry would go at once, as the first of its content; only the key already in
  // the set moves it to the later list.
  const auto ayrim = kurulum::buyuk_dosyalari_ayir({girdi("a", S + 1, 'a')}, gorulen);
  EXPECT_TRUE(ayrim.simdi.empty());
  EXPECT_EQ(ayrim.sonra.size(), 1u);
}

// Deterministic content of the given length.
std::string icerik(std::size_t boyut, unsigned tohum) {
  return destek::belirli_icerik(boyut, tohum * 7919u);
}

// The declaration order matters: motor is built from sunucu, so the server has to come first.
// Destruction runs in reverse and takes the engine down before the folder and the server it uses.
class DosyalariIndir : public ::testing::Test {
 protected:
  TestSunucusu sunucu;
  destek::GeciciKlasor kok;
  destek::Motor motor{sunucu};

  // Digest and size are computed from veri, so a download succeeds only if the route serves
  // exactly these bytes. The target lies below oyun/ in the temporary folder.
  PlanDosyasi plan(const std::string& veri, const std::string& adres, const std::string& ad) {
    return PlanDosyasi{.tur = OzetTuru::Sha256,
                       .ozet = destek::ozet_metni(veri),
                       .adresler = {adres},
                       .hedef = kok / "oyun" / ad,
                       .boyut = veri.size()};
  }
  // A missing file reads as an empty string, so comparing with non-empty content also fails when
  // the file was never written.
  [[nodiscard]] std::string oku(const std::string& ad) const {
    std::ifstream f(kok / "oyun" / ad, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
};

// Three targets with the same 5 MiB content have to be fetched one after another. Each copy still
// makes its own request, hence three requests but never two answers running together.
TEST_F(DosyalariIndir, RepeatedLargeContentTakesOnePassPerCopy) {
  const auto veri = icerik(5 * 1024 * 1024, 1);
  std::atomic<int> ust_uste{0};  // requests that found another answer of it running
  sunucu.rota("mod.test", "/buyuk", [&](const destek::IstekKaydi&) {
    // The answer being prepared is itself in the count, so a lone request sees 1 and anything
    // above that means an overlap.
    if (sunucu.suren_cevap() > 1) {
      ++ust_uste;
    }
    return Cevap::dosya(veri);
  });
  const auto b = plan(veri, "https://mod.test/buyuk", "a.bin");
  // The three entries differ only in their targets; digest, size and address stay the same, which
  // makes them one content for the split.
  std::vector<PlanDosyasi> liste{b, b, b};
  liste[1].hedef = kok / "oyun" / "alt" / "b.bin";
  liste[2].hedef = kok / "oyun" / "c.bin";
  const auto s = kurulum::dosyalari_indir(kok.yol(), motor.indirici, liste);
  ASSERT_TRUE(s) << s.error().ileti();
  EXPECT_EQ(sunucu.istek_sayisi("/buyuk"), 3u);
  EXPECT_EQ(ust_uste.load(), 0);
  for (const auto* ad : {"a.bin", "alt/b.bin", "c.bin"}) {
    EXPECT_EQ(oku(ad), veri) << ad;
  }
}

// The counterpart for small files: two entries with the same content must not wait for each other.
// The gate holds both answers, so if the second request came only after the first had finished, it
// would never arrive and the wait would run out after 10 s.
TEST_F(DosyalariIndir, EqualSmallFilesShareOnePass) {
  const auto veri = icerik(1024 * 1024, 2);
  auto mandal = std::make_shared<destek::Mandal>();
  auto c = Cevap::dosya(veri);
  c.mandal = mandal;
  sunucu.rota("mod.test", "/kucuk", {c});
  const auto p = plan(veri, "https://mod.test/kucuk", "a.bin");
  auto q = p;
  q.hedef = kok / "oyun" / "b.bin";
  // Declared before the thread that writes to it, so the thread is joined before the result is
  // destroyed. It may be read only after the join.
  std::expected<void, CekirdekHatasi> s;
  std::jthread is{[&] { s = kurulum::dosyalari_indir(kok.yol(), motor.indirici, {p, q}); }};
  // Both wait at the gate at once: they are in one pass.
  const bool ikisi = mandal->bekleyen_olana_kadar(2, 10s);
  // The gate is opened and the thread joined before anything is asserted; a failed assertion that
  // left the test earlier would have the thread's destructor wait for answers that are still held.
  mandal->ac();
  is.join();
  EXPECT_TRUE(ikisi);
  ASSERT_TRUE(s) << s.error().ileti();
  EXPECT_EQ(oku("a.bin"), veri);
  EXPECT_EQ(oku("b.bin"), veri);
}

// One failing entry must end the transfers already under way and keep the second pass from
// starting. Both good answers stay behind a closed gate, so the call can return only by cancelling
// them.
TEST_F(DosyalariIndir, FirstFailureStopsTheCallAndTheLaterPass) {
  const auto buyuk = icerik(3 * 1024 * 1024, 3);
  const auto kucuk = icerik(1000, 4);
  auto mandal = std::make_shared<destek::Mandal>();
  auto tutulan = Cevap::dosya(buyuk);
  tutulan.mandal = mandal;
  auto tutulan_kucuk = Cevap::dosya(kucuk);
  tutulan_kucuk.mandal = mandal;
  sunucu.rota("mod.test", "/buyuk", {tutulan});
  sunucu.rota("meta.test", "/kucuk", {tutulan_kucuk});
  sunucu.rota("fabric.test", "/yok", {Cevap::durumlu(404)});

  struct Durum {
    std::string ad;
    bool ozet_bozuk;  // the failing entry fails its preparation rather than its transfer
    std::string ileti_basi;
  };
  const std::vector<Durum> durumlar = {
      {"a refused file", false, "ağ hatası: yok.bin: indirilemedi ("},
      {"a failing preparation", true, "manifest: özet biçimi geçersiz"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // The server keeps counting across rows, so each row compares with the counts it started from.
    const auto once_buyuk = sunucu.istek_sayisi("/buyuk");
    const auto once_kucuk = sunucu.istek_sayisi("/kucuk");
    const auto b = plan(buyuk, "https://mod.test/buyuk", "b1.bin");
    // Same large content as b1.bin, so the split puts it into the later pass.
    auto ertelenen = b;
    ertelenen.hedef = kok / "oyun" / "b2.bin";
    auto bozuk = plan("x", "https://fabric.test/yok", "yok.bin");
    if (d.ozet_bozuk) {
      // Three characters cannot be a SHA-256 digest, so this entry fails while it is being
      // prepared, before its address matters.
      bozuk.ozet = "ABC";
    }
    const std::vector<PlanDosyasi> liste{b, plan(kucuk, "https://meta.test/kucuk", "k.bin"), bozuk,
                                         ertelenen};
    // The held transfers never get their answers: the failure has to end them.
    const auto s = kurulum::dosyalari_indir(kok.yol(), motor.indirici, liste);
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().ileti().starts_with(d.ileti_basi)) << s.error().ileti();
    // The deferred copy was never asked for; a failed preparation lets nothing start.
    const std::size_t aktarim = d.ozet_bozuk ? 0 : 1;
    // An upper bound and not an exact number: the failure may cancel a transfer before its request
    // reaches the server.
    EXPECT_LE(sunucu.istek_sayisi("/buyuk") - once_buyuk, aktarim);
    EXPECT_LE(sunucu.istek_sayisi("/kucuk") - once_kucuk, aktarim);
    EXPECT_FALSE(fs::exists(kok / "oyun" / "b2.bin"));
    EXPECT_FALSE(fs::exists(kok / "oyun" / "b1.bin"));
  }
  // Opened only after both rows, so that answers still held on the server side can end.
  mandal->ac();
}

// Stops the call from outside while three transfers are held at the gate. The gate opens only
// after the join, so the call has to return through the stop request and not through finished
// downloads.
TEST_F(DosyalariIndir, CallersStopEndsTheTransfers) {
  auto mandal = std::make_shared<destek::Mandal>();
  const auto veri = icerik(5000, 5);
  auto c = Cevap::dosya(veri);
  c.mandal = mandal;
  sunucu.rota("mod.test", "/tutulan", {c});
  std::vector<PlanDosyasi> liste;
  for (int i = 0; i < 3; ++i) {
    liste.push_back(plan(veri, "https://mod.test/tutulan", fmt::format("{}.bin", i)));
  }
  std::stop_source durdur;
  std::expected<void, CekirdekHatasi> s;
  std::jthread is{
      [&] { s = kurulum::dosyalari_indir(kok.yol(), motor.indirici, liste, durdur.get_token()); }};
  ASSERT_TRUE(mandal->bekleyen_olana_kadar(3, 10s));
  durdur.request_stop();
  is.join();
  mandal->ac();
  ASSERT_FALSE(s);
  // Only the end of the message is compared, as it is left open which of the three files the error
  // names.
  EXPECT_TRUE(s.error().ileti().ends_with(": indirme durduruldu (başka bir dosya indirilemedi)"))
      << s.error().ileti();
  EXPECT_FALSE(fs::exists(kok / "oyun" / "0.bin"));
}

// The folder is walked once per call, yet every target of it is still looked at: a
// link in place of the second file of a folder fails the preparation, and nothing is
// requested.
TEST_F(DosyalariIndir, ALinkAsATargetInAWalkedFolderIsRefused) {
  const auto veri = icerik(100, 7);
  sunucu.rota("mod.test", "/k", {Cevap::dosya(veri)});
  fs::create_directories(kok / "oyun" / "ortak");
  fs::create_directories(kok / "baska");
  std::vector<PlanDosyasi> liste;
  for (int i = 0; i < 20; ++i) {
    liste.push_back(plan(veri, "https://mod.test/k", fmt::format("ortak/{}.bin", i)));
  }
  // Entries 0 to 12 come before the link and are fine. That nothing was requested even for them
  // shows that every target is looked at before the first transfer starts.
  fs::create_symlink(kok / "baska", kok / "oyun" / "ortak" / "13.bin");
  const auto s = kurulum::dosyalari_indir(kok.yol(), motor.indirici, liste);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>()) << s.error().ileti();
  EXPECT_EQ(sunucu.istek_sayisi("/k"), 0u);
}

// A small file is renamed onto its target only once the flush stage has put it on the
// disk: a failed flush leaves the target untouched and is the call's error.
TEST_F(DosyalariIndir, AFileThatIsNotOnTheDiskIsNeverRenamed) {
  const auto veri = icerik(3000, 6);
  sunucu.rota("mod.test", "/k", {Cevap::dosya(veri)});
  const auto p = plan(veri, "https://mod.test/k", "k.bin");
  const platform::EnjektorKurulumu enjektor{
      [](platform::Islem islem, const fs::path&) -> std::optional<hata::GcHatasi> {
        // Only the flush gets an error; for every other operation nullopt lets the real call go
        // ahead, so the failure falls between writing and renaming.
        if (islem == platform::Islem::DiskeYaz) {
          return hata::GcHatasi::aciklamali("disk dolu");
        }
        return std::nullopt;
      }};
  const auto s = kurulum::dosyalari_indir(kok.yol(), motor.indirici, {p});
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().tur_mu<CekirdekHatasi::DosyaIslemi>()) << s.error().ileti();
  EXPECT_FALSE(fs::exists(p.hedef));
  // Nor is its temporary file left behind.
  EXPECT_TRUE(fs::is_empty(p.hedef.parent_path()));
}

// 2,000 small files on the asset host and 1,000 over three other hosts: the engine's
// limits hold by what the server saw, and the whole plan is counted before any byte.
TEST_F(DosyalariIndir, ManyFilesStayWithinTheLimits) {
  struct Host {
    std::string ad;
    int sayi;
  };
  // 3,000 files in total: 2,000 + 334 + 333 + 333.
  const std::vector<Host> hostlar = {
      {"nesne.test", 2000}, {"mod.test", 334}, {"meta.test", 333}, {"kutuphane.test", 333}};
  std::map<std::string, std::string> govdeler;  // by request target
  std::vector<PlanDosyasi> liste;
  std::uint64_t toplam = 0;
  unsigned tohum = 100;
  for (const auto& h : hostlar) {
    for (int i = 0; i < h.sayi; ++i) {
      // The host is the first path segment, which keeps the paths of different hosts apart and
      // lets the route loop recover it. File 300 of nesne.test gets 300 % 256 = 44, thus
      // /nesne.test/2c/300.
      const auto yol = fmt::format("/{}/{:02x}/{}", h.ad, i % 256, i);
      // Sizes run from 1 to 4096 bytes and are never zero: seed 100 gives 1 + 3700 % 4096 = 3701
      // and seed 101 gives 3738. A new seed for each file keeps the contents apart.
      auto veri = icerik(1 + (tohum * 37) % 4096, tohum);
      ++tohum;
      liste.push_back(plan(veri, fmt::format("https://{}{}", h.ad, yol),
                           fmt::format("{}/{:02x}/{}.bin", h.ad, i % 256, i)));
      // The plan and the total need veri, so both come before it is moved into the map.
      toplam += veri.size();
      govdeler.emplace(yol, std::move(veri));
    }
  }
  // The engine's counter is compared as a difference from this starting value.
  const auto baslangic_toplami = motor.indirici->toplam.load();
  std::atomic<int> en_cok_suren{0};
  std::atomic<bool> ilk{true};
  std::atomic<std::uint64_t> ilk_bayttaki_toplam{0};
  const auto secici = [&](const destek::IstekKaydi& istek) {
    // The exchange returns true for one request only, whichever comes first. No body has been sent
    // by then, so the counter can equal the full sum only if all sizes were added up front.
    if (ilk.exchange(false)) {
      ilk_bayttaki_toplam = motor.indirici->toplam.load() - baslangic_toplami;
    }
    const int suren = sunucu.suren_cevap();
    int eski = en_cok_suren.load();
    // Raises the shared maximum. When the exchange fails, eski is reloaded with the current value,
    // so the loop either tries again or ends once another handler has stored something at least as
    // large. A plain store could replace a larger value with a smaller one.
    while (suren > eski && !en_cok_suren.compare_exchange_weak(eski, suren)) {
    }
    return Cevap::dosya(govdeler.at(istek.hedef));
  };
  for (const auto& [yol, veri] : govdeler) {
    // For "/mod.test/0a/10" the second slash is at index 9, so substr(1, 8) yields "mod.test".
    const auto host = yol.substr(1, yol.find('/', 1) - 1);
    sunucu.rota(host, yol, secici);
  }

  const auto s = kurulum::dosyalari_indir(kok.yol(), motor.indirici, liste);
  ASSERT_TRUE(s) << s.error().ileti();
  EXPECT_EQ(ilk_bayttaki_toplam.load(), toplam);
  EXPECT_LE(en_cok_suren.load(), 12);
  std::map<std::string, std::set<std::uint64_t>> baglantilar;
  for (const auto& k : sunucu.kayitlar()) {
    // Collects the distinct connections per host over the whole run, not only those open together.
    // Holding this to the host's limit means connections are reused: the 2,000 files of nesne.test
    // must share the few it is allowed.
    baglantilar[k.sni].insert(k.baglanti_no);
  }
  const auto izinler = destek::test_adres_izinleri();
  for (const auto& h : hostlar) {
    SCOPED_TRACE(h.ad);
    const auto izin = static_cast<int>(indirici::sunucu_izin_sayisi(h.ad, izinler));
    EXPECT_LE(sunucu.en_cok_canli(h.ad), izin);
    EXPECT_LE(static_cast<int>(baglantilar[h.ad].size()), izin);
  }
  // A sample is enough after the call reported success: every 97th of the 3,000 files, which makes
  // 31.
  for (std::size_t i = 0; i < liste.size(); i += 97) {
    EXPECT_TRUE(fs::exists(liste[i].hedef)) << liste[i].hedef;
  }
}

}  // namespace

namespace {

// Three outcomes of a task: success passes through, an error the task returns stays as it is, and
// an exception is caught and turned into a network error that carries the exception's text.
TEST(GorevHatasi, KeepsTheTasksResultAndNamesACrash) {
  destek::GeciciKlasor kok;
  EXPECT_TRUE(
      kurulum::gorev_hatasi(kok.yol(), [] { return std::expected<void, CekirdekHatasi>{}; }));
  const auto kendi = kurulum::gorev_hatasi(kok.yol(), []() -> std::expected<void, CekirdekHatasi> {
    return std::unexpected(CekirdekHatasi::Manifest{"x"});
  });
  ASSERT_FALSE(kendi);
  EXPECT_EQ(kendi.error().ileti(), "manifest: x");
  const auto coken = kurulum::gorev_hatasi(kok.yol(), []() -> std::expected<void, CekirdekHatasi> {
    throw std::runtime_error("patladı");
  });
  ASSERT_FALSE(coken);
  EXPECT_EQ(coken.error().ileti(), "ağ hatası: arka plan görevi çöktü: patladı");
}

}  // namespace
