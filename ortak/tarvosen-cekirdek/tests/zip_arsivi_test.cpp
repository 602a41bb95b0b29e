/*
 * Writes archives and other files into a temporary folder, opens them through the platform layer
 * and checks what ZipArsivi reports about them. An open file is moved into ZipArsivi::ac. The
 * resulting archive is then asked for its entry count, for the details of an entry by index, and
 * for a reader that yields the content piece by piece. Two helpers turn failures from either layer
 * into plain strings, so a test can compare a whole result with an expected text.
 */
#include "tarvosen/cekirdek/zip_arsivi.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/zip_yazici.hpp"

namespace {

namespace fs = std::filesystem;
using zip_arsivi::ZipArsivi;

// A failure to open the file and a refusal by ZipArsivi come back in the same form, so callers
// need not know which layer spoke. Ownership of the open file passes to the archive.
std::expected<ZipArsivi, std::string> arsiv_ac(const fs::path& yol) {
  auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
  if (!dosya) {
    return std::unexpected(dosya.error().metin());
  }
  return ZipArsivi::ac(std::move(*dosya));
}

// The whole entry, read through a small buffer so that reads are cut.
std::expected<std::string, std::string> girdi_oku(ZipArsivi& arsiv, std::uint64_t sira) {
  auto okuyucu = arsiv.girdi_ac(sira);
  if (!okuyucu) {
    return std::unexpected(okuyucu.error());
  }
  std::string icerik;
  // Seven bytes are fewer than most contents used here: "bin/java" has 8 bytes and so needs at
  // least two reads before the one that returns 0.
  std::array<std::byte, 7> tampon{};
  for (;;) {
    auto n = okuyucu->oku(tampon);
    // An error after some pieces drops what was gathered, so a caller gets either the complete
    // content or an error.
    if (!n) {
      return std::unexpected(n.error().metin());
    }
    if (*n == 0) {
      return icerik;
    }
    icerik.append(reinterpret_cast<const char*>(tampon.data()), *n);
  }
}

TEST(ZipArsivi, ListsEntriesWithTheirRawNamesSizesAndRecordedModes) {
  destek::GeciciKlasor klasor;
  const std::string uzun(100'000, 'j');
  const std::vector<destek::ZipKaydi> girdiler = {
      {.ad = "jdk/bin/java", .icerik = uzun, .unix_kipi = destek::kCalistirilabilirKip},
      {.ad = "jdk/lib/düz", .icerik = "saklı", .unix_kipi = std::nullopt, .sikistir = false},
      {.ad = "jdk/bin/", .icerik = "", .unix_kipi = destek::kKlasorKip},
      {.ad = "jdk/bag", .icerik = "bin/java", .unix_kipi = destek::kBaglantiKip},
      {.ad = "jdk/bos", .icerik = "", .unix_kipi = 0},  // a Unix writer that kept no mode
  };
  destek::zip_yaz(klasor / "a.zip", girdiler);

  auto arsiv = arsiv_ac(klasor / "a.zip");
  ASSERT_TRUE(arsiv) << arsiv.error();
  ASSERT_EQ(arsiv->girdi_sayisi(), girdiler.size());
  // Expected modes, in the order of the entries above. The last entry records 0 and must come back
  // as nullopt, just like the entry written without a mode.
  const std::optional<std::uint32_t> kipler[] = {destek::kCalistirilabilirKip, std::nullopt,
                                                 destek::kKlasorKip, destek::kBaglantiKip,
                                                 std::nullopt};
  for (std::uint64_t i = 0; i < girdiler.size(); ++i) {
    SCOPED_TRACE(girdiler[i].ad);
    auto bilgi = arsiv->bilgi(i);
    ASSERT_TRUE(bilgi) << bilgi.error();
    EXPECT_EQ(bilgi->ad, girdiler[i].ad);
    EXPECT_EQ(bilgi->boyut, girdiler[i].icerik.size());
    EXPECT_EQ(bilgi->unix_kipi, kipler[i]);
    EXPECT_EQ(girdi_oku(*arsiv, i), girdiler[i].icerik);
  }
}

TEST(ZipArsivi, ReadsTheFileThatWasOpenedNotWhatTheNameNamesLater) {
  destek::GeciciKlasor klasor;
  destek::zip_yaz(klasor / "a.zip", {destek::zip_dosyasi("asil", "doğru içerik")});
  destek::zip_yaz(klasor / "b.zip", {destek::zip_dosyasi("sahte", "başka")});
  auto dosya = platform::ac(klasor / "a.zip", platform::AcmaKipi::Okuma);
  ASSERT_TRUE(dosya);
  // The rename comes after the open and before ZipArsivi::ac. An implementation that reopened the
  // file by name would list "sahte" instead of "asil".
  fs::rename(klasor / "b.zip", klasor / "a.zip");

  auto arsiv = ZipArsivi::ac(std::move(*dosya));
  ASSERT_TRUE(arsiv) << arsiv.error();
  ASSERT_EQ(arsiv->girdi_sayisi(), 1u);
  EXPECT_EQ(arsiv->bilgi(0)->ad, "asil");
  EXPECT_EQ(girdi_oku(*arsiv, 0), "doğru içerik");
}

TEST(ZipArsivi, RefusesWhatIsNoReadableZip) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "metin", "bu bir zip değil, yalnızca biraz metin");
  destek::dosya_yaz(klasor / "bos", "");
  destek::zip_yaz(klasor / "a.zip", {destek::zip_dosyasi("a", "b")});
  fs::create_directory(klasor / "klasor");

  struct Durum {
    fs::path yol;
    std::string hata;
  };
  const Durum durumlar[] = {
      {klasor / "metin", "zip arşivi değil"},
      {klasor / "bos", "zip arşivi değil"},
      {klasor / "klasor", "düz bir dosya değil"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.yol);
    auto arsiv = arsiv_ac(d.yol);
    ASSERT_FALSE(arsiv);
    EXPECT_EQ(arsiv.error(), d.hata);
  }

  // A failed read of the open file names the system's error.
  platform::EnjektorKurulumu seam([](platform::Islem islem, const fs::path&) {
    return islem == platform::Islem::Oku
               ? std::optional(platform::ornek_hata(hata::GcSinifi::Diger))
               : std::nullopt;
  });
  auto arsiv = arsiv_ac(klasor / "a.zip");
  ASSERT_FALSE(arsiv);
  EXPECT_EQ(arsiv.error(),
            "dosya okunamadı: " + platform::ornek_hata(hata::GcSinifi::Diger).metin());
}

TEST(ZipArsivi, RefusesEncryptedEntriesAndReportsACrcMismatchAtTheEnd) {
  destek::GeciciKlasor klasor;
  destek::zip_yaz(klasor / "a.zip",
                  {{.ad = "gizli", .icerik = "şifreli içerik", .sifre = "parola"},
                   {.ad = "duz", .icerik = "saklanan baytlar", .sikistir = false}});
  // One byte of the stored entry changed: sizes agree, the CRC does not.
  std::string baytlar = destek::dosya_oku(klasor / "a.zip");
  // The text can be found in the raw archive because this entry is stored without compression.
  // Replacing one letter by another keeps every length and offset valid.
  const auto konum = baytlar.find("saklanan");
  ASSERT_NE(konum, std::string::npos);
  baytlar[konum] = 'S';
  destek::dosya_yaz(klasor / "a.zip", baytlar);

  auto arsiv = arsiv_ac(klasor / "a.zip");
  ASSERT_TRUE(arsiv) << arsiv.error();
  // Opening the archive succeeds although it holds an encrypted entry. The refusal comes when that
  // entry is opened, and entry 1 can still be tried afterwards.
  auto sifreli = arsiv->girdi_ac(0);
  ASSERT_FALSE(sifreli);
  EXPECT_EQ(sifreli.error(), "şifreli giriş desteklenmiyor");
  EXPECT_EQ(girdi_oku(*arsiv, 1), std::unexpected(std::string("CRC tutmadı")));
}

}  // namespace
