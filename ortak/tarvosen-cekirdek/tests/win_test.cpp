#include "tarvosen/cekirdek/win.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/sahte_sistem.hpp"
#include "platform/posix/posix_sistem.hpp"

namespace {

using testing::ElementsAre;
using testing::Pair;
using testing::UnorderedElementsAre;

constexpr std::string_view kAnahtar = "Software\\Tarvosen";

// One registry under test, with whatever it needs alive beside it.
struct DefterOrtami {
  virtual ~DefterOrtami() = default;
  [[nodiscard]] virtual const win::KayitDefteri& defter() const = 0;
};

struct SahteOrtam final : DefterOrtami {
  destek::SahteKayitDefteri sahte;
  [[nodiscard]] const win::KayitDefteri& defter() const override { return sahte; }
};

// The Linux store, in a folder of its own that does not exist yet.
struct DosyaOrtami final : DefterOrtami {
  destek::GeciciKlasor klasor;
  std::unique_ptr<win::KayitDefteri> dosya =
      platform::posix::dosya_kayit_defteri(klasor / "yapilandirma" / "tarvosen");
  [[nodiscard]] const win::KayitDefteri& defter() const override { return *dosya; }
};

struct DefterTuru {
  std::string ad;
  std::function<std::unique_ptr<DefterOrtami>()> olustur;
};

std::string hata_metni(const hata::GcHatasi& hata) { return hata.metin(); }

// A read as one text to compare: the value, "<yok>" for none, "<hata: ...>" for an error.
std::string okunan(const win::GcSonucu<std::optional<std::string>>& sonuc) {
  if (!sonuc) {
    return "<hata: " + sonuc.error().metin() + ">";
  }
  return sonuc->value_or("<yok>");
}

// The rules every registry keeps, whatever stands behind it.
class KayitDefteriSozlesmesi : public testing::TestWithParam<DefterTuru> {
 protected:
  void SetUp() override { ortam_ = GetParam().olustur(); }
  [[nodiscard]] const win::KayitDefteri& defter() const { return ortam_->defter(); }

 private:
  std::unique_ptr<DefterOrtami> ortam_;
};

TEST_P(KayitDefteriSozlesmesi, MissingKeyOrValueIsAbsenceNotAnError) {
  auto oku = defter().deger_oku(kAnahtar, "OyunKlasoru");
  ASSERT_TRUE(oku.has_value()) << hata_metni(oku.error());
  EXPECT_EQ(*oku, std::nullopt);
  auto liste = defter().degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value());
  EXPECT_TRUE(liste->empty());

  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Baska", "x").has_value());
  oku = defter().deger_oku(kAnahtar, "OyunKlasoru");
  ASSERT_TRUE(oku.has_value());
  EXPECT_EQ(*oku, std::nullopt);

  // Deleting what is not there succeeds, under a missing key too; the key stays.
  EXPECT_TRUE(defter().deger_sil(kAnahtar, "OyunKlasoru").has_value());
  EXPECT_TRUE(defter().deger_sil("Software\\Yok", "OyunKlasoru").has_value());
  EXPECT_TRUE(defter().deger_sil(kAnahtar, "Baska").has_value());
  oku = defter().deger_oku(kAnahtar, "Baska");
  ASSERT_TRUE(oku.has_value());
  EXPECT_EQ(*oku, std::nullopt);
}

TEST_P(KayitDefteriSozlesmesi, WrittenTextReadsBackAndAnEmptyValueIsEmptyText) {
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "OyunKlasoru", "D:\\Oyunlar\\Tarvosen").has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Bos", "").has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Türkçe", "çğıöşü İ 😀").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "OyunKlasoru")), "D:\\Oyunlar\\Tarvosen");
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Bos")), "");
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Türkçe")), "çğıöşü İ 😀");

  // A second write replaces the text.
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "OyunKlasoru", "E:\\Tarvosen").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "OyunKlasoru")), "E:\\Tarvosen");
  auto liste = defter().degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value());
  EXPECT_THAT(*liste, UnorderedElementsAre(Pair("OyunKlasoru", "E:\\Tarvosen"), Pair("Bos", ""),
                                           Pair("Türkçe", "çğıöşü İ 😀")));

  ASSERT_TRUE(defter().deger_sil(kAnahtar, "Bos").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Bos")), "<yok>");
}

TEST_P(KayitDefteriSozlesmesi, NamesAndKeyPathsIgnoreLetterCase) {
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "OyunKlasoru", "a").has_value());
  EXPECT_EQ(okunan(defter().deger_oku("SOFTWARE\\tarvosen", "oyunklasoru")), "a");

  // Writing under another spelling replaces the one value rather than adding one.
  ASSERT_TRUE(defter().deger_yaz("software\\TARVOSEN", "OYUNKLASORU", "b").has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "ĞÜŞ", "c").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "ğüş")), "c");
  auto liste = defter().degerleri_listele("Software\\TarVosen");
  ASSERT_TRUE(liste.has_value());
  ASSERT_EQ(liste->size(), 2u);
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "OyunKlasoru")), "b");

  ASSERT_TRUE(defter().deger_sil(kAnahtar, "oYUNkLASORU").has_value());
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "OyunKlasoru")), "<yok>");
}

TEST_P(KayitDefteriSozlesmesi, NulIsRefusedInEveryTextBeforeAnythingChanges) {
  using namespace std::string_literals;
  const std::string nullu = "a\0b"s;
  const std::string nul_metni(win::kNulVar);
  auto metni = [](const auto& sonuc) {
    return sonuc ? std::string("başarı") : sonuc.error().metin();
  };

  EXPECT_EQ(metni(defter().deger_yaz(nullu, "ad", "x")), nul_metni);
  EXPECT_EQ(metni(defter().deger_yaz(kAnahtar, nullu, "x")), nul_metni);
  EXPECT_EQ(metni(defter().deger_yaz(kAnahtar, "ad", nullu)), nul_metni);
  EXPECT_EQ(metni(defter().deger_oku(nullu, "ad")), nul_metni);
  EXPECT_EQ(metni(defter().deger_oku(kAnahtar, nullu)), nul_metni);
  EXPECT_EQ(metni(defter().deger_sil(nullu, "ad")), nul_metni);
  EXPECT_EQ(metni(defter().deger_sil(kAnahtar, nullu)), nul_metni);
  EXPECT_EQ(metni(defter().degerleri_listele(nullu)), nul_metni);

  auto liste = defter().degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value());
  EXPECT_TRUE(liste->empty());
}

TEST_P(KayitDefteriSozlesmesi, DataOfFourKibibytesWithItsTerminatorReadsAndTwoBytesMoreDoNot) {
  // 2047 units and the terminator are 4096 bytes; a character above U+FFFF counts two.
  const std::string tam(2047, 'a');
  const std::string uzun(2048, 'a');
  std::string cift;
  for (int i = 0; i < 1023; ++i) {
    cift += "😀";
  }
  cift += "b";
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Tam", tam).has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Uzun", uzun).has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "Cift", cift).has_value());
  ASSERT_TRUE(defter().deger_yaz(kAnahtar, "CiftUzun", cift + "c").has_value());

  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Tam")), tam);
  EXPECT_EQ(okunan(defter().deger_oku(kAnahtar, "Cift")), cift);
  for (const char* ad : {"Uzun", "CiftUzun"}) {
    auto oku = defter().deger_oku(kAnahtar, ad);
    ASSERT_FALSE(oku.has_value()) << ad;
    EXPECT_EQ(oku.error().metin(), win::kDegerBeklenendenUzun);
  }
  auto liste = defter().degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value());
  EXPECT_THAT(*liste, UnorderedElementsAre(Pair("Tam", tam), Pair("Cift", cift)));
}

TEST_P(KayitDefteriSozlesmesi, KeysAreSeparate) {
  ASSERT_TRUE(defter().deger_yaz("Software\\A", "ad", "1").has_value());
  ASSERT_TRUE(defter().deger_yaz("Software\\B", "ad", "2").has_value());
  EXPECT_EQ(okunan(defter().deger_oku("Software\\A", "ad")), "1");
  EXPECT_EQ(okunan(defter().deger_oku("Software\\B", "ad")), "2");
  ASSERT_TRUE(defter().deger_sil("Software\\A", "ad").has_value());
  auto b = defter().degerleri_listele("Software\\B");
  ASSERT_TRUE(b.has_value());
  EXPECT_THAT(*b, ElementsAre(Pair("ad", "2")));
}

INSTANTIATE_TEST_SUITE_P(Sahte, KayitDefteriSozlesmesi,
                         testing::Values(DefterTuru{"Sahte",
                                                    [] { return std::make_unique<SahteOrtam>(); }}),
                         [](const auto& bilgi) { return bilgi.param.ad; });

TEST(SahteKayitDefteri, ValuesOfAnotherTypeOrBadDataAreRefusedOnReadAndSkippedInTheList) {
  destek::SahteKayitDefteri defter;
  defter.metin_disi_koy(kAnahtar, "Genis");
  defter.bozuk_koy(kAnahtar, "Bozuk");
  ASSERT_TRUE(defter.deger_yaz(kAnahtar, "Iyi", "x").has_value());
  auto genis = defter.deger_oku(kAnahtar, "genis");
  ASSERT_FALSE(genis.has_value());
  EXPECT_EQ(genis.error().metin(), win::kDegerMetinDegil);
  auto bozuk = defter.deger_oku(kAnahtar, "Bozuk");
  ASSERT_FALSE(bozuk.has_value());
  EXPECT_EQ(bozuk.error().metin(), win::kDegerUtf16Degil);
  EXPECT_THAT(*defter.degerleri_listele(kAnahtar), ElementsAre(Pair("Iyi", "x")));
}

TEST(SahteKayitDefteri, AnInjectedErrorIsTheResultAndChangesNothing) {
  destek::SahteKayitDefteri defter;
  const auto kod = hata::GcHatasi::sistem(5, hata::GcSinifi::ErisimEngellendi, "Erişim engellendi");
  defter.enjektor_kur([&](destek::KayitIslemi islem, std::string_view,
                          std::string_view ad) -> std::optional<hata::GcHatasi> {
    if (islem == destek::KayitIslemi::Yaz && ad == "Kilitli") {
      return kod;
    }
    return std::nullopt;
  });
  auto yaz = defter.deger_yaz(kAnahtar, "Kilitli", "x");
  ASSERT_FALSE(yaz.has_value());
  EXPECT_EQ(yaz.error(), kod);
  EXPECT_EQ(okunan(defter.deger_oku(kAnahtar, "Kilitli")), "<yok>");
  EXPECT_TRUE(defter.deger_yaz(kAnahtar, "Acik", "x").has_value());
  EXPECT_EQ(defter.degisiklik_sayisi(), 1u);
}

TEST(KayitDefteriDenetimi, DataBytesCountUtf16UnitsAndTheTerminator) {
  EXPECT_EQ(win::reg_sz_baytlari(""), 2u);
  EXPECT_EQ(win::reg_sz_baytlari("a😀ç"), 10u);
}

}  // namespace

// --- The Linux implementation -------------------------------------------------------

namespace {

// Sets (or, with nullptr, removes) an environment variable for the guard's lifetime.
class OrtamAyari {
 public:
  OrtamAyari(const char* ad, const char* deger) : ad_(ad) {
    if (const char* eski = std::getenv(ad)) {
      eski_ = eski;
    }
    deger ? ::setenv(ad, deger, 1) : ::unsetenv(ad);
  }
  ~OrtamAyari() { eski_ ? ::setenv(ad_, eski_->c_str(), 1) : ::unsetenv(ad_); }
  OrtamAyari(const OrtamAyari&) = delete;
  OrtamAyari& operator=(const OrtamAyari&) = delete;

 private:
  const char* ad_;
  std::optional<std::string> eski_;
};

TEST(LinuxKayitDeposu, TwoProcessesWritingAtOnceLoseNoValue) {
  destek::GeciciKlasor klasor;
  const auto depo = klasor / "tarvosen";
  constexpr int kYazma = 40;
  pid_t cocuklar[2] = {};
  for (int c = 0; c < 2; ++c) {
    cocuklar[c] = ::fork();
    ASSERT_GE(cocuklar[c], 0);
    if (cocuklar[c] == 0) {
      const auto defter = platform::posix::dosya_kayit_defteri(depo);
      int hata = 0;
      for (int i = 0; i < kYazma; ++i) {
        hata += defter->deger_yaz(kAnahtar, fmt::format("s{}-{}", c, i), "x") ? 0 : 1;
      }
      ::_exit(hata == 0 ? 0 : 1);
    }
  }
  for (const pid_t cocuk : cocuklar) {
    int durum = 0;
    ASSERT_EQ(::waitpid(cocuk, &durum, 0), cocuk);
    EXPECT_TRUE(WIFEXITED(durum) && WEXITSTATUS(durum) == 0);
  }
  auto liste = platform::posix::dosya_kayit_defteri(depo)->degerleri_listele(kAnahtar);
  ASSERT_TRUE(liste.has_value()) << liste.error().metin();
  EXPECT_EQ(liste->size(), 2u * kYazma);
}

TEST(LinuxKayitDeposu, ACorruptStoreIsReportedAndKeptNeverReset) {
  destek::GeciciKlasor klasor;
  const auto depo = klasor / "tarvosen";
  const auto dosya = depo / "kayit-defteri.json";
  const std::string bozuklar[] = {
      R"({"anahtarlar":[{"ad":"Software\\Tarvosen","degerler":[{"ad":"OyunKlasoru","metin":"D:\\T)",
      R"({"anahtarlar":[{"ad":"k","degerler":[{"ad":"a","metin":7}]}]})",
      R"({"anahtarlar":[],"fazla":1})",
      std::string(1'048'577, ' '),
  };
  for (const auto& bozuk : bozuklar) {
    SCOPED_TRACE(bozuk.substr(0, 60));
    destek::dosya_yaz(dosya, bozuk);
    const auto defter = platform::posix::dosya_kayit_defteri(depo);
    auto oku = defter->deger_oku(kAnahtar, "OyunKlasoru");
    ASSERT_FALSE(oku.has_value());
    EXPECT_THAT(oku.error().metin(), testing::HasSubstr("kayıt defteri deposu bozuk"));
    EXPECT_THAT(oku.error().metin(), testing::HasSubstr("kayit-defteri.json"));
    EXPECT_FALSE(defter->deger_yaz(kAnahtar, "Yeni", "x").has_value());
    EXPECT_FALSE(defter->deger_sil(kAnahtar, "OyunKlasoru").has_value());
    EXPECT_FALSE(defter->degerleri_listele(kAnahtar).has_value());
    EXPECT_EQ(destek::dosya_oku(dosya), bozuk);
  }
}

TEST(LinuxKayitDeposu, ReadingAndDeletingCreateNothingAndAStoreAboveTheCapIsNotWritten) {
  destek::GeciciKlasor klasor;
  const auto depo = klasor / "tarvosen";
  const auto defter = platform::posix::dosya_kayit_defteri(depo);
  ASSERT_TRUE(defter->deger_oku(kAnahtar, "a").has_value());
  ASSERT_TRUE(defter->deger_sil(kAnahtar, "a").has_value());
  ASSERT_TRUE(defter->degerleri_listele(kAnahtar).has_value());
  EXPECT_FALSE(std::filesystem::exists(depo));

  ASSERT_TRUE(defter->deger_yaz(kAnahtar, "a", std::string(600'000, 'x')).has_value());
  auto ikinci = defter->deger_yaz(kAnahtar, "b", std::string(600'000, 'y'));
  ASSERT_FALSE(ikinci.has_value());
  EXPECT_THAT(ikinci.error().metin(), testing::HasSubstr("1 MiB"));
  EXPECT_EQ(okunan(defter->deger_oku(kAnahtar, "b")), "<yok>");
  // The first value is still there, though too long for a read.
  EXPECT_EQ(okunan(defter->deger_oku(kAnahtar, "a")),
            "<hata: " + std::string(win::kDegerBeklenendenUzun) + ">");
}

TEST(LinuxKayitDeposu, TheStoreLivesInTheUserConfigurationFolder) {
  {
    OrtamAyari xdg("XDG_CONFIG_HOME", "/ayar");
    OrtamAyari ev("HOME", "/ev/ali");
    EXPECT_EQ(platform::posix::kayit_deposu_klasoru(), std::filesystem::path("/ayar/tarvosen"));
  }
  {
    OrtamAyari xdg("XDG_CONFIG_HOME", "goreli/ayar");  // only an absolute one counts
    OrtamAyari ev("HOME", "/ev/ali");
    EXPECT_EQ(platform::posix::kayit_deposu_klasoru(),
              std::filesystem::path("/ev/ali/.config/tarvosen"));
  }
  {
    OrtamAyari xdg("XDG_CONFIG_HOME", nullptr);
    OrtamAyari ev("HOME", nullptr);
    EXPECT_EQ(platform::posix::kayit_deposu_klasoru(), std::nullopt);
  }
}

TEST(LinuxSistemi, FoldersComeFromTheEnvironmentOnlyWhenAbsolute) {
  const auto& sistem = win::yerel_sistem();
  {
    OrtamAyari veri("XDG_DATA_HOME", "/veri");
    OrtamAyari ev("HOME", "/ev/ali");
    EXPECT_EQ(sistem.yerel_uygulama_verisi(), std::filesystem::path("/veri"));
    EXPECT_EQ(sistem.kullanici_klasoru(), std::filesystem::path("/ev/ali"));
  }
  {
    OrtamAyari veri("XDG_DATA_HOME", "veri");
    OrtamAyari ev("HOME", "/ev/ali");
    EXPECT_EQ(sistem.yerel_uygulama_verisi(), std::filesystem::path("/ev/ali/.local/share"));
  }
  {
    OrtamAyari veri("XDG_DATA_HOME", nullptr);
    OrtamAyari ev("HOME", "ev");
    EXPECT_EQ(sistem.yerel_uygulama_verisi(), std::nullopt);
    EXPECT_EQ(sistem.kullanici_klasoru(), std::nullopt);
  }
  EXPECT_EQ(sistem.kisa_yol("/ev/ali"), std::nullopt);
  EXPECT_EQ(sistem.sistem_klasoru(), std::optional<std::string>("/usr/bin"));
  const auto bellek = sistem.toplam_bellek_mb();
  ASSERT_TRUE(bellek.has_value());
  EXPECT_GT(*bellek, 0u);
}

TEST(LinuxSistemi, JavaReadsUtf8NamesOnlyUnderAUtf8Locale) {
  using namespace std::string_literals;
  struct Durum {
    std::string yol;
    bool utf8_yerelde;
    bool baska_yerelde;
  };
  const Durum durumlar[] = {
      {"", true, true},
      {"/home/ali/.local/share/Tarvosen", true, true},
      {"/home/çağrı/Tarvosen", true, false},
      {"/home/a\xff/Tarvosen", false, false},  // not UTF-8
      {"/home/a\0b"s, false, false},
      {"/" + std::string(32'766, 'a'), true, true},  // 32767 units
      {"/" + std::string(32'767, 'a'), false, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol.substr(0, 40));
    EXPECT_EQ(platform::posix::java_okuyabilir_mi(d.yol, true), d.utf8_yerelde);
    EXPECT_EQ(platform::posix::java_okuyabilir_mi(d.yol, false), d.baska_yerelde);
  }
}

TEST(LinuxSistemi, TheEnvironmentKeepsItsOrderAndLeavesOutWhatIsNoPair) {
  const char* ortam[] = {"PATH=/usr/bin", "BOS=",     "ESIT=a=b", "ADSIZ", "=GIZLI",
                         "KOT=\xff",      "AD\xfe=x", "Ç=ğ",      nullptr};
  EXPECT_THAT(
      platform::posix::ortam_cevir(ortam),
      ElementsAre(Pair("PATH", "/usr/bin"), Pair("BOS", ""), Pair("ESIT", "a=b"), Pair("Ç", "ğ")));
  ::setenv("TARVOSEN_WIN_TEST", "var", 1);
  EXPECT_THAT(win::yerel_sistem().ortam_degiskenleri(),
              testing::Contains(Pair("TARVOSEN_WIN_TEST", "var")));
  ::unsetenv("TARVOSEN_WIN_TEST");
}

TEST(LinuxSistemi, GraphicsAdaptersAreTheNumberedCardsOfTheDrmFolder) {
  destek::GeciciKlasor klasor;
  const auto drm = klasor / "drm";
  EXPECT_EQ(platform::posix::drm_kartlari(drm), std::nullopt);
  std::filesystem::create_directories(drm);
  EXPECT_EQ(platform::posix::drm_kartlari(drm), std::vector<win::EkranKarti>{});

  destek::dosya_yaz(drm / "card10" / "device" / "uevent", "DRIVER=i915\nPCI_ID=8086:46A6\n");
  destek::dosya_yaz(drm / "card2" / "device" / "uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n");
  destek::dosya_yaz(drm / "card2" / "device" / "mem_info_vram_total", "17163091968\n");
  destek::dosya_yaz(drm / "card0" / "device" / "uevent", "DRIVER=simpledrm\n");
  destek::dosya_yaz(drm / "card0-HDMI-A-1" / "device" / "uevent", "DRIVER=amdgpu\n");
  destek::dosya_yaz(drm / "renderD128" / "device" / "uevent", "DRIVER=amdgpu\n");
  std::filesystem::create_directories(drm / "card3");  // no device: skipped
  EXPECT_EQ(platform::posix::drm_kartlari(drm),
            (std::vector<win::EkranKarti>{{"simpledrm", 0, true},
                                          {"amdgpu (1002:73BF)", 16368, false},
                                          {"i915 (8086:46A6)", 0, false}}));
}

TEST(LinuxSistemi, GraphicsAdaptersStopAtSixteen) {
  destek::GeciciKlasor klasor;
  for (int i = 0; i < 20; ++i) {
    destek::dosya_yaz(klasor / "drm" / fmt::format("card{}", i) / "device" / "uevent",
                      fmt::format("DRIVER=d{}\n", i));
  }
  const auto kartlar = platform::posix::drm_kartlari(klasor / "drm");
  ASSERT_TRUE(kartlar.has_value());
  ASSERT_EQ(kartlar->size(), win::kAzamiEkranKarti);
  EXPECT_EQ(kartlar->back().ad, "d15");
}

TEST(LinuxSistemi, StartValueParsesAfterTheLastParenthesisAndRefusesTheDead) {
  const std::string_view boot = "5f1c2b0e-8d63-4c3e-9b7a-2f4d6e8a1c3b";
  auto satir = [](std::string_view ad, char durum, std::uint64_t tik) {
    return fmt::format(
        "4242 ({}) {} 1 4242 4242 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 {} "
        "1000 200 18446744073709551615\n",
        ad, durum, tik);
  };
  const auto calisan = platform::posix::baslangic_degeri(satir("java", 'S', 123456), boot);
  ASSERT_TRUE(calisan.has_value());
  EXPECT_EQ(platform::posix::baslangic_degeri(satir("ja) R 1 (va", 'R', 123456), boot), calisan);
  EXPECT_NE(platform::posix::baslangic_degeri(satir("java", 'S', 123457), boot), calisan);
  EXPECT_NE(platform::posix::baslangic_degeri(satir("java", 'S', 123456),
                                              "0b5e7d2a-1111-4c3e-9b7a-2f4d6e8a1c3b"),
            calisan);
  for (const char olu : {'Z', 'X', 'x'}) {
    EXPECT_EQ(platform::posix::baslangic_degeri(satir("java", olu, 123456), boot), std::nullopt);
  }
  EXPECT_EQ(platform::posix::baslangic_degeri("4242 (java) S 1 2", boot), std::nullopt);
  EXPECT_EQ(platform::posix::baslangic_degeri("bozuk", boot), std::nullopt);
}

TEST(LinuxSistemi, AChildCountsAsRunningUntilItEndsEvenBeforeItIsReaped) {
  const auto& sistem = win::yerel_sistem();
  EXPECT_EQ(sistem.surec_baslangici(0), std::nullopt);
  const auto kendi = sistem.surec_baslangici(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(kendi.has_value());
  EXPECT_EQ(sistem.surec_baslangici(static_cast<std::uint32_t>(::getpid())), kendi);

  int boru[2];
  ASSERT_EQ(::pipe(boru), 0);
  // Start values count clock ticks (10 ms): a child forked within the parent's own
  // first tick would share its value, so let a few ticks pass first.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const pid_t cocuk = ::fork();
  ASSERT_GE(cocuk, 0);
  if (cocuk == 0) {
    char bayt = 0;
    ::close(boru[1]);
    (void)!::read(boru[0], &bayt, 1);  // runs until the parent closes its end
    ::_exit(0);
  }
  ::close(boru[0]);
  const auto pid = static_cast<std::uint32_t>(cocuk);
  const auto baslangic = sistem.surec_baslangici(pid);
  ASSERT_TRUE(baslangic.has_value());
  EXPECT_NE(baslangic, kendi);
  EXPECT_EQ(sistem.surec_baslangici(pid), baslangic);

  ::close(boru[1]);
  // Ended but not reaped: wait until the kernel shows it as a zombie.
  siginfo_t bilgi{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(cocuk), &bilgi, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(sistem.surec_baslangici(pid), std::nullopt);
  ASSERT_EQ(::waitpid(cocuk, nullptr, 0), cocuk);
  EXPECT_EQ(sistem.surec_baslangici(pid), std::nullopt);
}

// An opener that writes its argument count and arguments, one per line, and exits
// with the given status.
std::filesystem::path kaydeden_acici(const destek::GeciciKlasor& klasor, int cikis) {
  const auto yol = klasor / fmt::format("acici-{}", cikis);
  destek::dosya_yaz(yol, fmt::format("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '{}'\nexit {}\n",
                                     (klasor / "kayit").string(), cikis));
  ::chmod(yol.c_str(), 0755);
  return yol;
}

TEST(LinuxKabuk, TheOpenerGetsTheExactTargetAsItsOneArgument) {
  destek::GeciciKlasor klasor;
  const auto acici = kaydeden_acici(klasor, 0);
  for (const std::string hedef : {"https://tarvosen.invalid/kayit?a=1&b=2",
                                  "/home/ali/Oyun Klasörü/logs", "$(touch x); `y` 'z' \"q\" *"}) {
    SCOPED_TRACE(hedef);
    auto sonuc = platform::posix::acici_ile_ac(acici, hedef);
    ASSERT_TRUE(sonuc.has_value()) << sonuc.error().metin();
    EXPECT_EQ(destek::dosya_oku(klasor / "kayit"), "1\n" + hedef + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(klasor / "x"));
}

TEST(LinuxKabuk, FailuresOfTheOpenerAndRefusedTargets) {
  destek::GeciciKlasor klasor;
  auto hata = platform::posix::acici_ile_ac(kaydeden_acici(klasor, 3), "https://a.invalid");
  ASSERT_FALSE(hata.has_value());
  EXPECT_EQ(hata.error().metin(), "Windows hedefi açamadı (kod 3)");
  std::filesystem::remove(klasor / "kayit");

  auto eksi = platform::posix::acici_ile_ac(kaydeden_acici(klasor, 0), "--help");
  ASSERT_FALSE(eksi.has_value());
  EXPECT_EQ(eksi.error().metin(), "hedef `-` ile başlayamaz");
  EXPECT_FALSE(std::filesystem::exists(klasor / "kayit"));

  auto yok = platform::posix::acici_ile_ac(klasor / "yok", "https://a.invalid");
  ASSERT_FALSE(yok.has_value());
  EXPECT_EQ(yok.error().sinif, hata::GcSinifi::Bulunamadi);

  using namespace std::string_literals;
  auto nul = win::kabukla_ac("a\0b"s);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().metin(), win::kNulVar);
}

}  // namespace

// --- GPU preference -----------------------------------------------------------------

namespace {

constexpr std::string_view kGuclu = "GpuPreference=2;";
constexpr std::string_view kYeniJava = "C:\\T\\runtime\\java-21.0.5\\bin\\javaw.exe";
constexpr std::string_view kEskiJava = "C:\\T\\runtime\\java-21.0.3\\bin\\javaw.exe";
constexpr std::string_view kDahaEskiJava = "C:\\T\\runtime\\java-21.0.1\\bin\\javaw.exe";
constexpr std::string_view kOnek = "C:\\T\\runtime\\";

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
  const auto ikinci = win::ekran_karti_plani(g);
  EXPECT_THAT(ikinci.silinecekler, ElementsAre(std::string(kEskiJava), std::string(kEskiJava)));
  EXPECT_EQ(ikinci.yazilacak, deger(kYeniJava, uzun));

  // An older value of the launcher's own is not carried: the launcher writes afresh.
  g = girdi({deger(kEskiJava, kGuclu)}, std::string(kEskiJava));
  EXPECT_EQ(win::ekran_karti_plani(g),
            (win::EkranKartiPlani{{std::string(kEskiJava)},
                                  deger(kYeniJava, kGuclu),
                                  std::nullopt,
                                  win::IsaretIslemi::Yaz{std::string(kYeniJava)}}));

  // Without a runtime prefix no value counts as older.
  g = girdi({deger(kEskiJava, "GpuPreference=1;")}, std::nullopt);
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
  EXPECT_EQ(win::ekran_karti_plani(g).silinecekler,
            std::vector<std::string>{std::string(kYeniJava)});
}

// The registry and system a launch sees, with a log of every change in order.
class EkranKartiUygulama : public testing::Test {
 protected:
  EkranKartiUygulama() {
    sistem_.kartlar = std::vector<win::EkranKarti>{
        {"Tümleşik", 128, false}, {"Harici", 8192, false}, {"Yazılım", 0, true}};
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
  std::optional<std::string> isaret() const {
    auto oku = sistem_.defter.deger_oku(win::kIsaretAnahtari, win::kIsaretDegeri);
    return oku ? *oku : std::optional<std::string>("<hata>");
  }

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
  EXPECT_THAT(gunluk_, ElementsAre("yaz EkranKartiKaydi", "yaz " + java_metni_));
  EXPECT_THAT(tercihler(), ElementsAre(Pair(java_metni_, std::string(kGuclu))));
  EXPECT_EQ(isaret(), java_metni_);

  // A second launch changes nothing.
  gunluk_.clear();
  EXPECT_TRUE(uygula().empty());
  EXPECT_TRUE(gunluk_.empty());

  // Turned off: the value goes, then the marker.
  EXPECT_TRUE(uygula(false).empty());
  EXPECT_THAT(gunluk_, ElementsAre("sil " + java_metni_, "sil EkranKartiKaydi"));
  EXPECT_TRUE(tercihler().empty());
  EXPECT_EQ(isaret(), std::nullopt);
}

TEST_F(EkranKartiUygulama, OneHardwareAdapterOrNoAdapterListWritesNothing) {
  sistem_.kartlar = std::vector<win::EkranKarti>{{"Tek", 4096, false}, {"Yazılım", 0, true}};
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
  koy(win::kGpuTercihleri, eski_java_, "GpuPreference=1;");
  koy(win::kGpuTercihleri, "/oyunlar/Tarvosen/runtime/java-17/bin/java", kGuclu);
  koy(win::kIsaretAnahtari, win::kIsaretDegeri, "/oyunlar/tarvosen/RUNTIME/java-17/bin/java");

  // The copy fails: the player's old value stays, the launcher's old one goes, and the
  // marker stays because not every deletion ran.
  bozuk(destek::KayitIslemi::Yaz, java_metni_);
  EXPECT_THAT(uygula(), ElementsAre("ekran kartı tercihi yazılamadı: " + kHataMetni));
  EXPECT_THAT(gunluk_,
              ElementsAre("yaz " + java_metni_ + " (hata)",
                          "sil /oyunlar/Tarvosen/runtime/java-17/bin/java", "sil EkranKartiKaydi"));
  EXPECT_THAT(tercihler(), ElementsAre(Pair(eski_java_, "GpuPreference=1;")));

  // Next launch: the copy succeeds and the old value goes.
  bozuklar_.clear();
  gunluk_.clear();
  EXPECT_TRUE(uygula().empty());
  EXPECT_THAT(gunluk_, ElementsAre("yaz " + java_metni_, "sil " + eski_java_));
  EXPECT_THAT(tercihler(), ElementsAre(Pair(java_metni_, "GpuPreference=1;")));
  EXPECT_EQ(isaret(), std::nullopt);
}

TEST_F(EkranKartiUygulama, TheMarkerIsDeletedOnlyWhenEveryDeletionSucceeded) {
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
    if (islem == destek::KayitIslemi::Oku && ad == win::kIsaretDegeri) return kod;
    return std::nullopt;
  });
  EXPECT_THAT(uygula(), ElementsAre("ekran kartı tercihi okunamadı: " + kHataMetni));
  EXPECT_EQ(sistem_.defter.degisiklik_sayisi(), 0u);

  // A byte that is no UTF-8, in the Java path or in the root.
  const std::filesystem::path bozuk_ad = "java\xff";
  EXPECT_THAT(win::ekran_karti_tercihi_uygula(sistem_, kok_, kok_ / "runtime" / bozuk_ad, true),
              ElementsAre("ekran kartı tercihi: Java yolu Unicode değil"));
  EXPECT_THAT(win::ekran_karti_tercihi_uygula(sistem_, "/oyunlar\xff/Tarvosen", java_, true),
              ElementsAre("ekran kartı tercihi: Java yolu Unicode değil"));
  EXPECT_EQ(sistem_.defter.degisiklik_sayisi(), 0u);
}

}  // namespace
