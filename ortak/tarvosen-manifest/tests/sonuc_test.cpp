/*
 * Checks that TRY hands on the value of a std::expected, or returns its error from the enclosing
 * function, using a chain of two steps whose flags choose which one fails.
 */
#include "tarvosen/manifest/sonuc.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tarvosen/manifest/hata.hpp"

namespace {

using dogrula::DogrulamaHatasi;

std::expected<std::unique_ptr<int>, DogrulamaHatasi> uret(bool basarili) {
  if (!basarili) {
    return std::unexpected(DogrulamaHatasi(DogrulamaHatasi::ImzaGecersiz{}));
  }
  return std::make_unique<int>(41);
}

std::expected<void, DogrulamaHatasi> bos(bool basarili) {
  if (!basarili) {
    return std::unexpected(DogrulamaHatasi(DogrulamaHatasi::KanalBeklenmedik{}));
  }
  return {};
}

// A different error type on the outside: the error converts on the way out.
struct DisHata {
  std::string metin;
  // Left implicit because TRY returns a DogrulamaHatasi from a function whose error type is
  // DisHata.
  DisHata(DogrulamaHatasi h) : metin(h.ileti()) {}  // NOLINT
};

std::expected<int, DisHata> zincir(bool ilk, bool ikinci) {
  auto deger = TRY(uret(ilk));  // move-only values pass through
  TRY(bos(ikinci));
  // Reached only when both steps succeed; 41 + 1 gives the 42 the test expects.
  return *deger + 1;
}

TEST(Try, PassesValuesOnAndReturnsTheFirstError) {
  EXPECT_EQ(zincir(true, true).value(), 42);
  EXPECT_EQ(zincir(false, true).error().metin,
            "imza GEÇERSİZ: dosya Tarvosen tarafından yayınlanmamış");
  EXPECT_EQ(zincir(true, false).error().metin, "yayın kanalı beklenen kanal değil");
}

}  // namespace
