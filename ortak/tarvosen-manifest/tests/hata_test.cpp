/*
 * Pins the number and the Turkish message of the verification errors. One table checks the kind
 * number, ileti() and the fmt formatter against the same expected text; two shorter tests cover
 * appending to an existing string and turning a JSON parser error into a reading error.
 */
#include "tarvosen/manifest/hata.hpp"

#include <gtest/gtest.h>

namespace dogrula {
namespace {

using H = DogrulamaHatasi;

// The numbers 0 to 11 are fixed here, so reordering the kinds breaks this test even when the
// messages stay right.
TEST(DogrulamaHatasi, EveryKindReadsAsItsTextForm) {
  struct Durum {
    DogrulamaHatasi hata;
    std::size_t tur;
    std::string_view metin;
  };
  // The largest 32-bit and 64-bit unsigned values are included because a signed conversion on the
  // way to the text would print -1 instead.
  const Durum durumlar[] = {
      {H::BoyutSinirDisi{"manifest"}, 0, "manifest boyutu izin verilen sınırın dışında"},
      {H::BoyutSinirDisi{"son.json"}, 0, "son.json boyutu izin verilen sınırın dışında"},
      {H::ImzaBicimiGecersiz{}, 1, "imza dosyasının biçimi geçersiz"},
      {H::BilinmeyenAnahtar{"k9"}, 2, "imza bilinmeyen bir anahtarla atılmış: k9"},
      {H::ImzaGecersiz{}, 3, "imza GEÇERSİZ: dosya Tarvosen tarafından yayınlanmamış"},
      {H::Okunamadi{"EOF"}, 4, "dosya okunamadı: EOF"},
      {H::SemaTaninmiyor{4294967295u}, 5, "şema sürümü 4294967295 tanınmıyor"},
      {H::KanalBeklenmedik{}, 6, "yayın kanalı beklenen kanal değil"},
      {H::EskiSurum{7, 12}, 7, "eski sürüm listesi sunuldu (build 7, bilinen 12)"},
      {H::EskiSurum{18446744073709551615u, 0}, 7,
       "eski sürüm listesi sunuldu (build 18446744073709551615, bilinen 0)"},
      {H::AyniBuildFarkliIcerik{}, 8, "aynı build numarasıyla farklı içerik sunuldu"},
      {H::ManifestOzetiTutmuyor{}, 9, "manifestin özeti ya da boyutu tutmuyor"},
      {H::ManifestKanaliTutmuyor{}, 10, "manifestin kanalı ya da build numarası tutmuyor"},
      {H::kural_disi("kanal", "canli"), 11, "kural dışı alan `kanal`: canli"},
      {H::kural_disi_bicimli("mods.id", fmt::format("1–{} arasında olmalı", 64)), 11,
       "kural dışı alan `mods.id`: 1–64 arasında olmalı"},
      // Braces in a payload are text, never a template.
      {H::kural_disi("{}", "{0} {:x}"), 11, "kural dışı alan `{}`: {0} {:x}"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    EXPECT_EQ(d.hata.tur_no(), d.tur);
    EXPECT_EQ(d.hata.ileti(), d.metin);
    // Formatting an error through fmt must give the very text ileti() gives.
    EXPECT_EQ(fmt::format("{}", d.hata), d.metin);
  }
}

TEST(DogrulamaHatasi, IletiAppendsToTheSink) {
  std::string hedef = "önce: ";
  // This overload adds to the string and must keep what is already there.
  H(H::ImzaGecersiz{}).ileti(hedef);
  EXPECT_EQ(hedef, "önce: imza GEÇERSİZ: dosya Tarvosen tarafından yayınlanmamış");
}

TEST(DogrulamaHatasi, JsonErrorCarriesItsPositionOnlyWhenItHasALine) {
  EXPECT_EQ(H::json_hatasi_cevir({"trailing characters", 3, 14}).ileti(),
            "dosya okunamadı: trailing characters at line 3 column 14");
  EXPECT_EQ(H::json_hatasi_cevir({"EOF while parsing a value", 0, 0}).ileti(),
            "dosya okunamadı: EOF while parsing a value");
  EXPECT_TRUE(H::json_hatasi_cevir({"x", 1, 1}).tur_mu<H::Okunamadi>());
}

}  // namespace
}  // namespace dogrula
