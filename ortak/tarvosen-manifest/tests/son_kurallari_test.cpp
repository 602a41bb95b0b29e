/*
 * Checks the field rules that son_alanlari_dogrula applies to a SonJson pointer. The tests start
 * from the valid sample of gecerli_son, change one or more fields, and mostly read the outcome
 * through denetle, which turns the result into an optional error. The rows of bozmalar stand in
 * checking order, so the pairwise test can use their positions to tell which error must be
 * reported first. A second table probes the limits of single fields by field name only, and the
 * last test varies the expected channel.
 */
#include "tarvosen/manifest/son_kurallari.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace dogrula {
namespace {

using H = DogrulamaHatasi;

const std::string kOzet(64, 'a');

// Returns a fresh copy on each call, so a case can damage its own pointer. The values have to
// satisfy all rules together, because the tables count on one change producing one error.
SonJson gecerli_son() {
  SonJson son{};
  son.sema = 2;
  son.kanal = "canli";
  son.build = 42;
  son.uretildi = "2025-01-01T00:00:00Z";
  son.manifest.sha256 = std::string(63, '0') + "f";
  // Built from the digest assigned just above, since the manifest.ad rule ties the name to that
  // digest. Assigned earlier, it would read "manifest/.json" and fail.
  son.manifest.ad = "manifest/" + son.manifest.sha256 + ".json";
  son.manifest.boyut = 1024;
  son.launcher.surum = "1.0.4";
  son.launcher.enAz = "1.0.0";
  son.launcher.dosya = "Tarvosen-1.0.4.exe";
  son.launcher.sha256 = kOzet;
  son.launcher.boyut = 50'000'000;
  return son;
}

// The expected channel is fixed to "canli", so changing son.kanal is enough to break the channel
// rule. An empty optional means the pointer passed.
std::optional<H> denetle(const SonJson& son) {
  auto sonuc = son_alanlari_dogrula(son, "canli");
  if (sonuc) {
    return std::nullopt;
  }
  return sonuc.error();
}

// The baseline for the tables below: if the sample itself broke a rule, their cases could report
// that rule instead of their own.
TEST(SonKurallari, AValidPointerPassesUnchanged) {
  const SonJson son = gecerli_son();
  EXPECT_FALSE(denetle(son).has_value());
}

// One breaking change per rule, in the rules' order.
struct Bozma {
  std::string_view ad;
  std::function<void(SonJson&)> boz;
  // Expected when this is the earliest broken rule, whether alone or together with later ones.
  H hata;
};

// A row's position is its rule's place in the checking order, so a new rule's row must go where
// the check runs, or the pairwise test fails. The values sit just outside a rule where there is a
// limit: 2 MiB is 2 * 1024 * 1024 = 2'097'152 bytes, so 2'097'153 is one byte too many.
std::vector<Bozma> bozmalar() {
  return {
      {"sema", [](SonJson& s) { s.sema = 3; }, H::SemaTaninmiyor{3}},
      {"kanal", [](SonJson& s) { s.kanal = "test"; }, H::KanalBeklenmedik{}},
      {"build", [](SonJson& s) { s.build = 0; },
       H::kural_disi("build", "1 ya da daha büyük olmalı")},
      {"uretildi", [](SonJson& s) { s.uretildi = "2025-01-01T00:00:00.000Z"; },
       H::kural_disi("uretildi", "UTC zaman damgası olmalı")},
      {"manifest.sha256",
       [](SonJson& s) {
         // The length stays at 64, so the uppercase letters alone break the digest rule. The name
         // is rewritten from the same digest to keep the two in step.
         s.manifest.sha256 = std::string(64, 'A');
         s.manifest.ad = "manifest/" + s.manifest.sha256 + ".json";
       },
       H::kural_disi("manifest.sha256", "64 karakterlik özet olmalı")},
      {"manifest.ad", [](SonJson& s) { s.manifest.ad = "manifest/" + s.manifest.sha256 + ".JSON"; },
       H::kural_disi("manifest.ad", "`manifest/<sha256>.json` olmalı")},
      {"manifest.boyut", [](SonJson& s) { s.manifest.boyut = 2'097'153; },
       H::kural_disi("manifest.boyut", "1 bayt – 2 MiB arasında olmalı")},
      {"launcher.surum", [](SonJson& s) { s.launcher.surum = "1.0"; },
       H::kural_disi("launcher.surum", "`sayı.sayı.sayı` olmalı")},
      {"launcher.enAz", [](SonJson& s) { s.launcher.enAz = "9.9.9"; },
       H::kural_disi("launcher.enAz", "yayınlanan sürümden büyük olamaz")},
      {"launcher.dosya", [](SonJson& s) { s.launcher.dosya = "setup.EXE"; },
       H::kural_disi("launcher.dosya", "tek parça `….exe` adı olmalı (noktayla başlayamaz)")},
      {"launcher.sha256", [](SonJson& s) { s.launcher.sha256 = std::string(65, 'a'); },
       H::kural_disi("launcher.sha256", "64 karakterlik özet olmalı")},
      {"launcher.boyut", [](SonJson& s) { s.launcher.boyut = 0; },
       H::kural_disi("launcher.boyut", "boyut 1 bayt – 300 MiB arasında olmalı")},
  };
}

// Runs each row alone, then each pair with a later row. Twelve rows give 12 * 11 / 2 = 66 pairs,
// and in each the error of the lower index must come back.
TEST(SonKurallari, EachRuleFailsAloneAndTheEarlierRuleWins) {
  const auto b = bozmalar();
  for (std::size_t i = 0; i < b.size(); ++i) {
    SCOPED_TRACE(b[i].ad);
    SonJson son = gecerli_son();
    b[i].boz(son);
    EXPECT_EQ(denetle(son), b[i].hata);
    for (std::size_t j = i + 1; j < b.size(); ++j) {
      SCOPED_TRACE(testing::Message() << "and " << b[j].ad);
      SonJson iki = gecerli_son();
      // The later rule's change goes in first, so where both write one field the earlier rule's
      // value stands. With manifest.sha256 and manifest.ad, the name ends as the one the digest
      // row wrote.
      b[j].boz(iki);
      b[i].boz(iki);
      EXPECT_EQ(denetle(iki), b[i].hata);
    }
  }
  // Breaks all twelve rules in one pointer. The schema error still wins, and the 3 in its text is
  // the value the first row stored.
  SonJson hepsi = gecerli_son();
  for (const auto& bozma : b) {
    bozma.boz(hepsi);
  }
  ASSERT_TRUE(denetle(hepsi).has_value());
  EXPECT_EQ(denetle(hepsi)->ileti(), "şema sürümü 3 tanınmıyor");
}

TEST(SonKurallari, BoundsAndFieldEdges) {
  struct Durum {
    std::string_view ad;
    std::function<void(SonJson&)> degistir;
    std::optional<std::string_view> alan;  // none when the pointer passes
  };
  // Limits come in pairs: 300 * 1'048'576 = 314'572'800 passes and one byte more fails, and 96
  // letters plus ".exe" make the longest accepted name of 100 bytes. A malformed enAz is reported
  // under launcher.surum; launcher.enAz is named only when the two versions are in the wrong
  // order.
  const Durum durumlar[] = {
      {"build max", [](SonJson& s) { s.build = UINT64_MAX; }, std::nullopt},
      {"build 1", [](SonJson& s) { s.build = 1; }, std::nullopt},
      {"uretildi leap day", [](SonJson& s) { s.uretildi = "2024-02-29T12:00:00Z"; }, std::nullopt},
      {"uretildi lower z", [](SonJson& s) { s.uretildi = "2024-01-01T00:00:00z"; }, "uretildi"},
      {"manifest.sha256 63", [](SonJson& s) { s.manifest.sha256.pop_back(); }, "manifest.sha256"},
      {"manifest.ad other digest",
       [](SonJson& s) { s.manifest.ad = "manifest/" + std::string(64, 'b') + ".json"; },
       "manifest.ad"},
      {"manifest.ad with folder",
       [](SonJson& s) { s.manifest.ad = "x/manifest/" + s.manifest.sha256 + ".json"; },
       "manifest.ad"},
      {"manifest.boyut 2 MiB", [](SonJson& s) { s.manifest.boyut = 2'097'152; }, std::nullopt},
      {"manifest.boyut 1", [](SonJson& s) { s.manifest.boyut = 1; }, std::nullopt},
      {"manifest.boyut 0", [](SonJson& s) { s.manifest.boyut = 0; }, "manifest.boyut"},
      {"enAz malformed", [](SonJson& s) { s.launcher.enAz = "1.2"; }, "launcher.surum"},
      {"enAz leading zero", [](SonJson& s) { s.launcher.enAz = "01.0.0"; }, "launcher.surum"},
      {"enAz numeric order",
       [](SonJson& s) {
         // The parts compare as numbers: 10 is above 2, so the minimum exceeds the release and is
         // refused. Compared as text, "1.10.0" would sort before "1.2.0" and pass.
         s.launcher.surum = "1.2.0";
         s.launcher.enAz = "1.10.0";
       },
       "launcher.enAz"},
      {"enAz equal", [](SonJson& s) { s.launcher.enAz = s.launcher.surum; }, std::nullopt},
      {"enAz lower minor",
       [](SonJson& s) {
         // The major part decides first, 2 over 1, so the larger 99s behind it do not matter.
         s.launcher.surum = "2.0.0";
         s.launcher.enAz = "1.99.99";
       },
       std::nullopt},
      {"dosya .exe", [](SonJson& s) { s.launcher.dosya = ".exe"; }, "launcher.dosya"},
      {"dosya blank", [](SonJson& s) { s.launcher.dosya = "a b.exe"; }, "launcher.dosya"},
      {"dosya folder", [](SonJson& s) { s.launcher.dosya = "dir/x.exe"; }, "launcher.dosya"},
      {"dosya device", [](SonJson& s) { s.launcher.dosya = "con.exe"; }, "launcher.dosya"},
      {"dosya leading dot", [](SonJson& s) { s.launcher.dosya = ".x.exe"; }, "launcher.dosya"},
      {"dosya no suffix", [](SonJson& s) { s.launcher.dosya = "x.msi"; }, "launcher.dosya"},
      {"dosya empty", [](SonJson& s) { s.launcher.dosya = ""; }, "launcher.dosya"},
      {"dosya 100 bytes", [](SonJson& s) { s.launcher.dosya = std::string(96, 'a') + ".exe"; },
       std::nullopt},
      {"dosya 101 bytes", [](SonJson& s) { s.launcher.dosya = std::string(97, 'a') + ".exe"; },
       "launcher.dosya"},
      {"dosya non-ascii", [](SonJson& s) { s.launcher.dosya = "kur\xc4\xb1.exe"; },
       "launcher.dosya"},
      {"dosya mixed", [](SonJson& s) { s.launcher.dosya = "Tarvosen_Setup-x64.1.exe"; },
       std::nullopt},
      {"launcher.sha256 upper", [](SonJson& s) { s.launcher.sha256 = std::string(63, 'a') + "A"; },
       "launcher.sha256"},
      {"launcher.boyut 300 MiB", [](SonJson& s) { s.launcher.boyut = 314'572'800; }, std::nullopt},
      {"launcher.boyut over", [](SonJson& s) { s.launcher.boyut = 314'572'801; }, "launcher.boyut"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    SonJson son = gecerli_son();
    d.degistir(son);
    auto hata = denetle(son);
    if (!d.alan) {
      // The streamed message is evaluated only when the expectation fails, so the empty optional
      // is not dereferenced on a pass.
      EXPECT_FALSE(hata.has_value()) << hata->ileti();
      continue;
    }
    ASSERT_TRUE(hata.has_value());
    // Must hold before the next line reads the field name, because other kinds of error carry no
    // such field. A failed ASSERT leaves the whole test, so later rows do not run.
    ASSERT_TRUE(hata->tur_mu<H::KuralDisiAlan>()) << hata->ileti();
    EXPECT_EQ(hata->al<H::KuralDisiAlan>()->alan, *d.alan);
  }
}

TEST(SonKurallari, TheChannelIsComparedByteForByte) {
  SonJson son = gecerli_son();
  EXPECT_TRUE(son_alanlari_dogrula(son, "canli").has_value());
  EXPECT_FALSE(son_alanlari_dogrula(son, "Canli").has_value());
  // The trailing space counts as a difference; nothing is trimmed.
  EXPECT_FALSE(son_alanlari_dogrula(son, "canli ").has_value());
  son.kanal = "test";
  EXPECT_TRUE(son_alanlari_dogrula(son, "test").has_value());
  son.kanal = "";
  // An empty channel gives the same error as a wrong one, not an error about a malformed field.
  EXPECT_EQ(son_alanlari_dogrula(son, "canli").error(), H(H::KanalBeklenmedik{}));
}

}  // namespace
}  // namespace dogrula
