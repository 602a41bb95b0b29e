// The generated release is one the launcher accepts as it stands, and a seed always
// gives the same release.

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/kurulum_fiksturu.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/java.hpp"
#include "tarvosen/cekirdek/yayin.hpp"

namespace {

TEST(KurulumFiksturu, ReleaseIsFetchedAndVerifiedUnderTheTestAllowList) {
  const auto f = destek::kurulum_fiksturu_kur();
  destek::TestSunucusu sunucu;
  f.sun(sunucu);
  destek::GeciciKlasor kok;
  const auto baglam = f.baglam(kok.yol(), destek::test_motoru(sunucu));
  const auto sonuc = yayin::yayin_getir(baglam);
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
  const auto* hazir = std::get_if<yayin::YayinSonucu::Hazir>(&sonuc->deger);
  ASSERT_NE(hazir, nullptr);
  EXPECT_EQ(hazir->bilgi.manifest_sha256, f.manifest_sha256);
  const auto& m = hazir->bilgi.manifest;
  // The manifest lists three mods but only two are planned: the remaining one has a path that is
  // missing from the expected files.
  EXPECT_EQ(m.mods.size(), 3u);
  EXPECT_EQ(f.mod_yollari.size(), 2u);
  EXPECT_EQ(f.beklenen.count(f.ses_modu_yolu), 0u);
  EXPECT_EQ(f.beklenen.count(f.diger_platform_yolu), 0u);
  // This is exactly 5 MiB. The install tests cut this library at two fifths of its size, which
  // divides evenly.
  EXPECT_EQ(f.beklenen.at(f.buyuk_kitaplik_yolu).size(), 5'242'880u);
  // Two names share a hash; the empty object is on disk but never served.
  EXPECT_EQ(f.nesne_ozet_sayisi, f.ayarlar.nesne_sayisi - 1);
}

TEST(KurulumFiksturu, ArchiveInstallsExactlyTheListedRuntime) {
  const auto f = destek::kurulum_fiksturu_kur();
  const auto manifest = dogrula::manifest_json_oku(f.yayin.manifest);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().aciklama;
  destek::GeciciKlasor kok;
  // The archive sits beside the runtime folder, not in it, so the walk below doesn't count it.
  destek::dosya_yaz(kok / "arsiv.zip", f.java_arsivi);
  const auto& tanim = manifest->java.at("windows-x64");
  const auto kuruldu = java::java_kur(kok.yol(), tanim, kok / "arsiv.zip");
  ASSERT_TRUE(kuruldu.has_value()) << kuruldu.error().ileti();
  std::size_t sayi = 0;
  for (const auto& g : std::filesystem::recursive_directory_iterator(kok / "runtime")) {
    if (!g.is_regular_file()) continue;
    ++sayi;
    const auto goreli = std::filesystem::relative(g.path(), kok.yol()).generic_string();
    // A file that isn't expected makes `at` throw, which fails the test. The count after the loop
    // catches the opposite case, a listed file that was not unpacked.
    EXPECT_EQ(destek::dosya_oku(g.path()), f.beklenen.at(goreli)) << goreli;
  }
  EXPECT_EQ(sayi, f.runtime_yollari.size());
}

TEST(KurulumFiksturu, GivenRuntimeFilesAndManifestEditsAreInTheSignedRelease) {
  const std::string betik = "#!/bin/sh\nexit 0\n";
  // Only the named settings change. The platform picks which Java definition the manifest carries,
  // hence the `linux-x64` lookup further down.
  const auto f = destek::kurulum_fiksturu_kur(
      {.platform = "linux-x64",
       .runtime_icerikleri = {{"bin/java", betik}, {"lib/ek.txt", "ek"}},
       .manifest_duzelt = [](nlohmann::json& m) { m["bellek"]["enAz"] = 1536; }});
  const auto manifest = dogrula::manifest_json_oku(f.yayin.manifest);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().aciklama;
  // The value is read back from the finished manifest bytes, so the edit was applied before they
  // were produced and hashed, not patched in afterwards.
  EXPECT_EQ(manifest->bellek.enAz, 1536u);
  destek::GeciciKlasor kok;
  destek::dosya_yaz(kok / "arsiv.zip", f.java_arsivi);
  const auto kuruldu = java::java_kur(kok.yol(), manifest->java.at("linux-x64"), kok / "arsiv.zip");
  ASSERT_TRUE(kuruldu.has_value()) << kuruldu.error().ileti();
  // A given file replaces the generated one of its path; a new path is added.
  const auto koku = kok / "runtime" / "jdk-21.0.5+11";
  EXPECT_EQ(destek::dosya_oku(koku / "bin" / "java"), betik);
  EXPECT_EQ(destek::dosya_oku(koku / "lib" / "ek.txt"), "ek");
  // Two files were given, but only `lib/ek.txt` is new, as `bin/java` takes the place of a
  // generated one: three generated plus one added makes four.
  EXPECT_EQ(f.runtime_yollari.size(), 4u);
}

TEST(KurulumFiksturu, SameSeedSameBytesOtherSeedOtherBytes) {
  const auto a = destek::kurulum_fiksturu_kur({.tohum = 7});
  const auto b = destek::kurulum_fiksturu_kur({.tohum = 7});
  const auto c = destek::kurulum_fiksturu_kur({.tohum = 8});
  // Equality is byte for byte, so a clock time or an unseeded random value reaching the manifest
  // or the archive would break it. Tests can then rely on sizes and hashes from run to run.
  EXPECT_EQ(a.yayin.manifest, b.yayin.manifest);
  EXPECT_EQ(a.java_arsivi, b.java_arsivi);
  // Shows that the seed really shapes the content. A generator that ignored it would still pass
  // the two checks above.
  EXPECT_NE(a.yayin.manifest, c.yayin.manifest);
}

}  // namespace
