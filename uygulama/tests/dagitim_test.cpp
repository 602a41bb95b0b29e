/*
 * Checks the JSON envelopes that carry a command's result or error, and the reply object that
 * delivers such an envelope at most once, even when its copies are called from several threads.
 */
#include "tarvosen/uygulama/dagitim.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tarvosen::main {
namespace {

TEST(Dagitim, EnvelopesKeepTheirOrderAndSurviveOddBytes) {
  // ordered_json keeps insertion order; the plain json type would sort "asama" before "surum" and
  // the exact comparison would fail.
  nlohmann::ordered_json durum;
  durum["surum"] = "1.0.4";
  durum["asama"] = "bos";
  EXPECT_EQ(basari_zarfi(durum), R"({"ok":true,"deger":{"surum":"1.0.4","asama":"bos"}})");
  EXPECT_EQ(basari_zarfi(nullptr), R"({"ok":true,"deger":null})");
  nlohmann::ordered_json hata;
  hata["tur"] = "diger";
  // The byte 0xFF is never valid in UTF-8. The envelope must carry U+FFFD (EF BF BD) in its place
  // instead of failing to serialise.
  hata["ileti"] = "C:\\oyun\xff";
  EXPECT_EQ(hata_zarfi(hata),
            "{\"ok\":false,\"hata\":{\"tur\":\"diger\",\"ileti\":\"C:\\\\oyun\xEF\xBF\xBD\"}}");
  EXPECT_EQ(hata_zarfi("command `x` is not allowed"),
            R"({"ok":false,"hata":"command `x` is not allowed"})");
}

TEST(Dagitim, ReplyAnswersOnceAcrossCopiesAndThreads) {
  std::atomic<int> cagri{0};
  std::string gelen;
  Yanitla yanit([&](std::string z) {
    ++cagri;
    gelen = std::move(z);
  });
  std::vector<std::jthread> isler;
  std::atomic<int> kazanan{0};
  for (int i = 0; i < 8; ++i) {
    isler.emplace_back([kopya = yanit, i, &kazanan] {
      if (kopya(basari_zarfi(i))) ++kazanan;
    });
  }
  // Destroying a jthread joins it, so all eight calls have finished before the counters are read.
  isler.clear();
  EXPECT_EQ(cagri.load(), 1);
  EXPECT_EQ(kazanan.load(), 1);
  EXPECT_TRUE(yanit.yanitlandi_mi());
  EXPECT_FALSE(yanit(basari_zarfi(9)));
  EXPECT_EQ(cagri.load(), 1);
}

}  // namespace
}  // namespace tarvosen::main
