/*
 * Tests how the launcher chooses, writes and takes back the Windows GPU preference of its Java
 * executable. The first half feeds win::ekran_karti_plani plain inputs made by girdi and compares
 * the plan it returns. The second half runs win::ekran_karti_tercihi_uygula on a fake system,
 * where an injector logs registry writes and deletions and can make chosen ones fail. Both halves
 * rest on one rule: a value is the launcher's own only when its data equals kGuclu and the marker
 * names its path; otherwise it is the player's setting.
 */
#include "tarvosen/cekirdek/win.hpp"

#include <functional>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/sahte_sistem.hpp"

namespace {

using testing::ElementsAre;
using testing::Pair;

}  // namespace

// --- GPU preference -----------------------------------------------------------------

namespace {

constexpr std::string_view kGuclu = "GpuPreference=2;";
constexpr std::string_view kYeniJava = "C:\\T\\runtime\\java-21.0.5\\bin\\javaw.exe";
constexpr std::string_view kEskiJava = "C:\\T\\runtime\\java-21.0.3\\bin\\javaw.exe";
constexpr std::string_view kDahaEskiJava = "C:\\T\\runtime\\java-21.0.1\\bin\\javaw.exe";
constexpr std::string_view kOnek = "C:\\T\\runtime\\";

// A kart of nullopt stands for an adapter list that could not be read: kartlarOkundu becomes false
// and the count 0. That differs from a list that was read and holds one adapter, since only the
// latter makes the plan remove an own value.
win::EkranKartiGirdisi girdi(std::vector<win::AdDeger> degerler, std::optional<std::string> isaret,
                             bool guclu = true, std::optional<std::size_t> kart = 2) {
  return win::EkranKartiGirdisi{.kartlarOkundu = kart.has_value(),
                                .donanimKartSayisi = kart.value_or(0),
                                .degerler = std::move(degerler),
                                .exeYolu = std::string(kYeniJava),
                                .runtimeOnEki = std::string(kOnek),
                                .isaret = std::move(isaret),
                                .gucluEkranKarti = guclu};
}

win::AdDeger deger(std::string_view ad, std::string_view veri) {
  return {std::string(ad), std::string(veri)};
}

struct PlanDurumu {
  std::string ad;
  win::EkranKartiGirdisi girdi;
  win::EkranKartiPlani beklenen;
  friend void PrintTo(const PlanDurumu& d, std::ostream* os) { *os << d.ad; }
};

const win::IsaretIslemi kSil = win::IsaretIslemi::Sil{};
const win::IsaretIslemi kDokunma = win::IsaretIslemi::Dokunma{};

std::vector<PlanDurumu> plan_durumlari() {
  const std::string yeni(kYeniJava);
  const std::string eski(kEskiJava);
  const auto kendi = deger(kYeniJava, kGuclu);
  return {
      // No value for the executable yet.
      {"YokIkiKartYazar",
       girdi({}, std::nullopt),
       {{}, deger(kYeniJava, kGuclu), std::nullopt, win::IsaretIslemi::Yaz{yeni}}},
      {"YokTekKartBayatIsaretiSiler", girdi({}, eski, true, 1), {{}, {}, {}, kSil}},
      {"YokKartListesiYokYazmaz",
       girdi({}, std::nullopt, true, std::nullopt),
       {{}, {}, {}, kDokunma}},
      {"YokTercihKapaliYazmaz", girdi({}, std::nullopt, false), {{}, {}, {}, kDokunma}},
      {"YokOyuncununEskiDegeriTasinir",
       girdi({deger(kEskiJava, "GpuPreference=1;")}, std::nullopt, false),
       {{eski}, deger(kYeniJava, "GpuPreference=1;"), eski, kDokunma}},
      {"YokTasinanIsaretiSiler",
       girdi({deger(kEskiJava, "GpuPreference=1;")}, "C:\\Baska\\java.exe"),
       {{eski}, deger(kYeniJava, "GpuPreference=1;"), eski, kSil}},
      // The launcher's own value (its data, and the marker naming it in any letter case).
      {"KendiTercihKapaliSiler",
       girdi({kendi}, "c:\\t\\RUNTIME\\java-21.0.5\\bin\\JAVAW.EXE", false),
       {{yeni}, {}, {}, kSil}},
      {"KendiTekKartSiler", girdi({kendi}, yeni, true, 1), {{yeni}, {}, {}, kSil}},
      {"KendiKartListesiYokKalir",
       girdi({kendi}, yeni, true, std::nullopt),
       {{}, {}, {}, kDokunma}},
      {"KendiIkiKartKalir", girdi({kendi}, yeni), {{}, {}, {}, kDokunma}},
      // The player's value: other data, or the launcher's data without a matching marker.
      {"OyuncununKalirIsaretSilinir",
       girdi({deger(kYeniJava, "GpuPreference=1;")}, yeni),
       {{}, {}, {}, kSil}},
      {"OyuncununIsaretsiz", girdi({kendi}, std::nullopt, false), {{}, {}, {}, kDokunma}},
      {"OyuncununBaskaIsaretle", girdi({kendi}, eski, false), {{}, {}, {}, kSil}},
      // The last value of a name counts.
      {"SonDegerGecerli",
       girdi({deger(kYeniJava, "GpuPreference=1;"), kendi}, yeni, false),
       {{yeni}, {}, {}, kSil}},
  };
}

class EkranKartiPlaniTablosu : public testing::TestWithParam<PlanDurumu> {};

TEST_P(EkranKartiPlaniTablosu, DecidesAsTheRowSays) {
  EXPECT_EQ(win::ekran_karti_plani(GetParam().girdi), GetParam().beklenen);
}

INSTANTIATE_TEST_SUITE_P(Satirlar, EkranKartiPlaniTablosu, testing::ValuesIn(plan_durumlari()),
                         [](const auto& bilgi) { return bilgi.param.ad; });

TEST(EkranKartiPlani, OlderValuesAreDeletedInOrderAndTheLastUsableOneIsCarried) {
  const std::string uzun(win::kAzamiTasinanVeri, 'x');
  auto g = girdi(
      {
          deger("C:\\T\\runtime\\z\\javaw.exe", std::string(win::kAzamiTasinanVeri + 1, 'x')),
          deger("C:\\T\\runtime\\y\\javaw.exe", "GpuPreference=\x01;"),
          deger("C:\\T\\runtime\\x\\javaw.exe", ""),
          deger("c:\\t\\runtime\\w\\javaw.exe", kGuclu),  // the launcher's, by its marker
          deger(kDahaEskiJava, "GpuPreference=1;"),
          deger("C:\\T\\runtime\\b\\javaw.exe", uzun),
          deger("C:\\Baska\\javaw.exe", "GpuPreference=1;"),  // outside the runtime folder
          deger("C:\\T\\runtimeX\\javaw.exe", "GpuPreference=1;"),
      },
      "C:\\T\\RUNTIME\\W\\javaw.exe");
  // The b entry, exactly at the length limit, is usable too but sorts before java-21.0.1, so it is
  // not the one carried. Entries whose data cannot be carried are deleted like the others.
  const auto plan = win::ekran_karti_plani(g);
  // Sorted by name byte for byte: capital "C:" before small "c:".
  EXPECT_THAT(plan.silinecekler,
              ElementsAre("C:\\T\\runtime\\b\\javaw.exe", std::string(kDahaEskiJava),
                          "C:\\T\\runtime\\x\\javaw.exe", "C:\\T\\runtime\\y\\javaw.exe",
                          "C:\\T\\runtime\\z\\javaw.exe", "c:\\t\\runtime\\w\\javaw.exe"));
  ASSERT_TRUE(plan.tasinan.has_value());
  EXPECT_EQ(*plan.tasinan, kDahaEskiJava);  // after it: too long, control byte, empty, own
  EXPECT_EQ(plan.yazilacak, deger(kYeniJava, "GpuPreference=1;"));
  EXPECT_EQ(plan.isaret, kSil);

  // Equal names sort by their data; a usable 256-byte setting is carried.
  g = girdi({deger(kEskiJava, uzun), deger(kEskiJava, "GpuPreference=0;")}, std::nullopt);
  // In input order the short setting comes last, but sorting by data puts 'G' (0x47) before 'x'
  // (0x78), so the long one ends up last and is carried. The name appears twice in silinecekler,
  // once for each entry.
  const auto ikinci = win::ekran_karti_plani(g);
  EXPECT_THAT(ikinci.silinecekler, ElementsAre(std::string(kEskiJava), std::string(kEskiJava)));
  EXPECT_EQ(ikinci.yazilacak, deger(kYeniJava, uzun));

  // An older value of the launcher's own is not carried: the launcher writes afresh.
  g = girdi({deger(kEskiJava, kGuclu)}, std::string(kEskiJava));
  // The marker moves from 21.0.3 to 21.0.5 along with the fresh value. Carrying the old value
  // instead would turn the launcher's choice into a player's setting, which it could no longer
  // take back.
  EXPECT_EQ(win::ekran_karti_plani(g),
            (win::EkranKartiPlani{{std::string(kEskiJava)},
                                  deger(kYeniJava, kGuclu),
                                  std::nullopt,
                                  win::IsaretIslemi::Yaz{std::string(kYeniJava)}}));

  // Without a runtime prefix no value counts as older.
  g = girdi({deger(kEskiJava, "GpuPreference=1;")}, std::nullopt);
  // Every string begins with an empty prefix, so a plain prefix test would take the whole list for
  // older runtimes and delete it.
  g.runtimeOnEki.clear();
  EXPECT_TRUE(win::ekran_karti_plani(g).silinecekler.empty());
}

TEST(EkranKartiPlani, PathComparisonIgnoresLetterCaseByTheSameMappingAsPathKeys) {
  EXPECT_TRUE(win::yol_esit_mi("C:\\Oyun\\JAVA.exe", "c:\\oyun\\java.EXE"));
  EXPECT_TRUE(win::yol_esit_mi("C:\\ÇĞÜ\\x", "c:\\çğü\\x"));
  // "İ" lowers to "i" and a combining dot, so it is not "i".
  EXPECT_FALSE(win::yol_esit_mi("C:\\İ", "C:\\i"));
  EXPECT_FALSE(win::yol_esit_mi("C:\\a\\b", "C:/a/b"));
  // The current value matches in any letter case and is not an older one.
  const auto g = girdi({deger("c:\\t\\RUNTIME\\java-21.0.5\\BIN\\javaw.exe", kGuclu)},
                       std::string(kYeniJava), false);
  // The deletion uses the spelling of exeYolu, not the one found in the list. Were the entry taken
  // for an older one, its own spelling would appear here.
  EXPECT_EQ(win::ekran_karti_plani(g).silinecekler,
            std::vector<std::string>{std::string(kYeniJava)});
}

// The registry and system a launch sees, with a log of every change in order.
class EkranKartiUygulama : public testing::Test {
 protected:
  EkranKartiUygulama() {
    sistem_.kartlar = std::vector<win::EkranKarti>{
        {"Tümleşik", 128, false}, {"Harici", 8192, false}, {"Yazılım", 0, true}};
    // Returning nullopt lets the operation go through, and returning an error makes it fail. Reads
    // and listings pass unlogged, so gunluk_ holds only attempted changes.
    sistem_.defter.enjektor_kur([this](destek::KayitIslemi islem, std::string_view,
                                       std::string_view ad) -> std::optional<hata::GcHatasi> {
      std::string satir;
      switch (islem) {
        case destek::KayitIslemi::Yaz:
          satir = "yaz ";
          break;
        case destek::KayitIslemi::Sil:
          satir = "sil ";
          break;
        default:
          return std::nullopt;
      }
      satir += std::string(ad);
      // A rule matches by operation and exact value name. The failed attempt is logged too, with a
      // suffix, so a test can tell a change that failed from one that was not tried.
      for (const auto& [bozuk_islem, bozuk_ad] : bozuklar_) {
        if (bozuk_islem == islem && bozuk_ad == ad) {
          gunluk_.push_back(satir + " (hata)");
          return kHata;
        }
      }
      gunluk_.push_back(std::move(satir));
      return std::nullopt;
    });
  }

  void bozuk(destek::KayitIslemi islem, std::string ad) {
    bozuklar_.emplace_back(islem, std::move(ad));
  }
  // Setup writes pass through the same injector, hence the cleared log. Call this before bozuk
  // names the same value for writing. ASSERT_TRUE needs a void function, and on failure it leaves
  // only koy, not the test.
  void koy(std::string_view anahtar, std::string_view ad, std::string_view metin) {
    ASSERT_TRUE(sistem_.defter.deger_yaz(anahtar, ad, metin).has_value());
    gunluk_.clear();
  }
  std::vector<std::string> uygula(bool guclu = true) {
    return win::ekran_karti_tercihi_uygula(sistem_, kok_, java_, guclu);
  }
  std::vector<win::AdDeger> tercihler() const {
    return sistem_.defter.hepsi()[std::string(win::kGpuTercihleri)];
  }
  // A failed read comes back as "<hata>" so that it cannot pass for an absent marker, which is
  // nullopt.
  std::optional<std::string> isaret() const {
    auto oku = sistem_.defter.deger_oku(win::kIsaretAnahtari, win::kIsaretDegeri);
    return oku ? *oku : std::optional<std::string>("<hata>");
  }

  // The notices end with this error's message and code, so kHataMetni has to be kept in step with
  // both.
  static inline const hata::GcHatasi kHata =
      hata::GcHatasi::sistem(5, hata::GcSinifi::ErisimEngellendi, "Erişim engellendi");
  static inline const std::string kHataMetni = "Erişim engellendi (os error 5)";

  const std::filesystem::path kok_ = "/oyunlar/Tarvosen";
  const std::filesystem::path java_ = kok_ / "runtime" / "java-21.0.5" / "bin" / "java";
  const std::string java_metni_ = "/oyunlar/Tarvosen/runtime/java-21.0.5/bin/java";
  const std::string eski_java_ = "/oyunlar/Tarvosen/runtime/java-21.0.3/bin/java";
  destek::SahteSistem sistem_;
  std::vector<std::string> gunluk_;
  std::vector<std::pair<destek::KayitIslemi, std::string>> bozuklar_;
};

TEST_F(EkranKartiUygulama, WritesTheMarkerFirstThenTheValueAndTakesThemBackWhenTurnedOff) {
  EXPECT_TRUE(uygula().empty());
  // If the value came first and the marker write then failed, the value would look like the
  // player's and the launcher would not remove it again.
  EXPECT_THAT(gunluk_, ElementsAre("yaz EkranKartiKaydi", "yaz " + java_metni_));
  EXPECT_THAT(tercihler(), ElementsAre(Pair(java_metni_, std::string(kGuclu))));
  EXPECT_EQ(isaret(), java_metni_);

  // A second launch changes nothing.
  gunluk_.clear();
  EXPECT_TRUE(uygula().empty());
  EXPECT_TRUE(gunluk_.empty());

  // Turned off: the value goes, then the marker.
  EXPECT_TRUE(uygula(false).empty());
  // In the reverse order, a failure between the two steps would leave an own value that nothing
  // identifies any more.
  EXPECT_THAT(gunluk_, ElementsAre("sil " + java_metni_, "sil EkranKartiKaydi"));
  EXPECT_TRUE(tercihler().empty());
  EXPECT_EQ(isaret(), std::nullopt);
}

TEST_F(EkranKartiUygulama, OneHardwareAdapterOrNoAdapterListWritesNothing) {
  sistem_.kartlar = std::vector<win::EkranKarti>{{"Tek", 4096, false}, {"Yazılım", 0, true}};
  // No value exists, so the marker names nothing and goes. The software adapter does not raise the
  // hardware count to two.
  koy(win::kIsaretAnahtari, win::kIsaretDegeri, "/eski/java");  // stale
  EXPECT_TRUE(uygula().empty());
  EXPECT_THAT(gunluk_, ElementsAre("sil EkranKartiKaydi"));

  // Without an adapter list no new value is written, and an own value stays.
  sistem_.kartlar = std::nullopt;
  EXPECT_TRUE(uygula().empty());
  EXPECT_TRUE(tercihler().empty());
  koy(win::kGpuTercihleri, java_metni_, kGuclu);
  koy(win::kIsaretAnahtari, win::kIsaretDegeri, java_metni_);
  EXPECT_TRUE(uygula().empty());
  EXPECT_TRUE(gunluk_.empty());
}

TEST_F(EkranKartiUygulama, AFailedMarkerWriteLeavesTheValueUnwritten) {
  bozuk(destek::KayitIslemi::Yaz, std::string(win::kIsaretDegeri));
  EXPECT_THAT(uygula(), ElementsAre("ekran kartı tercihi işareti yazılamadı: " + kHataMetni));
  EXPECT_THAT(gunluk_, ElementsAre("yaz EkranKartiKaydi (hata)"));
  EXPECT_TRUE(tercihler().empty());
}

TEST_F(EkranKartiUygulama, ARuntimeUpdateCarriesThePlayersSettingAndKeepsItWhenTheCopyFails) {
  // The java-17 entry is the launcher's own, by kGuclu and a marker that differs only in letter
  // case. The java-21.0.3 entry is the player's and thus the one to carry.
  koy(win::kGpuTercihleri, eski_java_, "GpuPreference=1;");
  koy(win::kGpuTercihleri, "/oyunlar/Tarvosen/runtime/java-17/bin/java", kGuclu);
  koy(win::kIsaretAnahtari, win::kIsaretDegeri, "/oyunlar/tarvosen/RUNTIME/java-17/bin/java");

  // The copy fails: the player's old value stays, the launcher's old one goes, and the
  // marker stays because not every deletion ran.
  bozuk(destek::KayitIslemi::Yaz, java_metni_);
  EXPECT_THAT(uygula(), ElementsAre("ekran kartı tercihi yazılamadı: " + kHataMetni));
  // Deleting eski_java_ is skipped because its data has no new home yet. The marker is deleted in
  // this same run, since the java-17 value it named is gone.
  EXPECT_THAT(gunluk_,
              ElementsAre("yaz " + java_metni_ + " (hata)",
                          "sil /oyunlar/Tarvosen/runtime/java-17/bin/java", "sil EkranKartiKaydi"));
  EXPECT_THAT(tercihler(), ElementsAre(Pair(eski_java_, "GpuPreference=1;")));

  // Next launch: the copy succeeds and the old value goes.
  bozuklar_.clear();
  gunluk_.clear();
  EXPECT_TRUE(uygula().empty());
  // Writing precedes deleting, so a failure between the two leaves the setting stored at least
  // once. No marker step appears because the earlier run already removed the marker.
  EXPECT_THAT(gunluk_, ElementsAre("yaz " + java_metni_, "sil " + eski_java_));
  EXPECT_THAT(tercihler(), ElementsAre(Pair(java_metni_, "GpuPreference=1;")));
  EXPECT_EQ(isaret(), std::nullopt);
}

TEST_F(EkranKartiUygulama, TheMarkerIsDeletedOnlyWhenEveryDeletionSucceeded) {
  // This current own value keeps the older setting from being carried: both are only due for
  // deletion in the first run.
  koy(win::kGpuTercihleri, java_metni_, kGuclu);
  koy(win::kGpuTercihleri, eski_java_, "GpuPreference=1;");
  koy(win::kIsaretAnahtari, win::kIsaretDegeri, java_metni_);
  bozuk(destek::KayitIslemi::Sil, eski_java_);
  EXPECT_THAT(uygula(false), ElementsAre("ekran kartı tercihi silinemedi: " + kHataMetni));
  // The other deletion is still tried; the marker stays so the next run finds its value.
  EXPECT_THAT(gunluk_, ElementsAre("sil " + eski_java_ + " (hata)", "sil " + java_metni_));
  EXPECT_EQ(isaret(), java_metni_);

  bozuklar_.clear();
  bozuk(destek::KayitIslemi::Sil, std::string(win::kIsaretDegeri));
  gunluk_.clear();
  EXPECT_THAT(uygula(false), ElementsAre("ekran kartı tercihi işareti silinemedi: " + kHataMetni));
  // The player's old setting is carried now, since no own value is left.
  EXPECT_THAT(gunluk_,
              ElementsAre("yaz " + java_metni_, "sil " + eski_java_, "sil EkranKartiKaydi (hata)"));
}

TEST_F(EkranKartiUygulama, UnreadableRegistryOrAPathThatIsNoUnicodeGivesOneNotice) {
  const auto kod = kHata;
  sistem_.defter.enjektor_kur([&](destek::KayitIslemi islem, std::string_view,
                                  std::string_view) -> std::optional<hata::GcHatasi> {
    if (islem == destek::KayitIslemi::Listele) return kod;
    return std::nullopt;
  });
  EXPECT_THAT(uygula(), ElementsAre("ekran kartı tercihi okunamadı: " + kHataMetni));

  sistem_.defter.enjektor_kur([&](destek::KayitIslemi islem, std::string_view,
                                  std::string_view ad) -> std::optional<hata::GcHatasi> {
    // The values can be listed here and only the marker cannot be read. Without it own and
    // player's values cannot be told apart, so the run stops with no change.
    if (islem == destek::KayitIslemi::Oku && ad == win::kIsaretDegeri) return kod;
    return std::nullopt;
  });
  EXPECT_THAT(uygula(), ElementsAre("ekran kartı tercihi okunamadı: " + kHataMetni));
  EXPECT_EQ(sistem_.defter.degisiklik_sayisi(), 0u);

  // A byte that is no UTF-8, in the Java path or in the root.
  const std::filesystem::path bozuk_ad = "java\xff";
  // The marker read is still set to fail here, yet the only notice is about the path: an unusable
  // path ends the run before a registry error is reported.
  EXPECT_THAT(win::ekran_karti_tercihi_uygula(sistem_, kok_, kok_ / "runtime" / bozuk_ad, true),
              ElementsAre("ekran kartı tercihi: Java yolu Unicode değil"));
  EXPECT_THAT(win::ekran_karti_tercihi_uygula(sistem_, "/oyunlar\xff/Tarvosen", java_, true),
              ElementsAre("ekran kartı tercihi: Java yolu Unicode değil"));
  EXPECT_EQ(sistem_.defter.degisiklik_sayisi(), 0u);
}

}  // namespace
