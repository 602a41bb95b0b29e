#pragma once

// The engine the download tests run: on a test server, with the test allow-list, its
// waits recorded instead of slept, and a fixed random source, so that no back-off draw
// happens to be 0 ms (a wait the engine rightly skips) and a count of waits is exact.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/indirici.hpp"

namespace destek {

// A random source that always gives `deger`: each back-off draw is `deger` modulo the
// ceiling plus one, so the default 1 draws 1 ms from every ceiling of at least 1 ms.
[[nodiscard]] indirici::RastgeleKaynak sabit_rastgele(std::uint64_t deger = 1);

// The lower-case hexadecimal digest of a text, computed apart from the code under test.
[[nodiscard]] std::string ozet_metni(std::string_view veri, OzetTuru tur = OzetTuru::Sha256);

class Motor {
 public:
  // The host whose permits `izinle_beklenen` watches besides the engine's own.
  static constexpr std::string_view kIzleneneHost = "mod.test";

  // Fails the calling test (and leaves `indirici` empty) when the engine cannot be built.
  explicit Motor(const TestSunucusu& sunucu,
                 IndiriciAyarlari ayarlar = IndiriciAyarlari::varsayilan(),
                 indirici::RastgeleKaynak rastgele = sabit_rastgele());

  std::shared_ptr<Indirici> indirici;

  // The waits the engine asked for, in order; each returned at once (false when its
  // stop request had come).
  [[nodiscard]] std::vector<std::chrono::nanoseconds> beklemeler() const;
  [[nodiscard]] std::size_t bekleme_sayisi() const;
  // How many of them began while a permit of the engine or of `kIzleneneHost` was out.
  [[nodiscard]] int izinle_beklenen() const;

 private:
  struct Kayit;
  std::shared_ptr<Kayit> kayit_;
};

}  // namespace destek
