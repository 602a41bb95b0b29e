/*
 * Checks how a launcher flow reports progress and how a root is held to one flow at a time. A
 * context and a registry go into akis_baslat, which hands back a shared slot; the flow then writes
 * its phase into the progress object the context points to. Dropping the last holder of the slot
 * sets the phase back to idle and lets another flow start. A slot has to be dropped before its
 * registry is destroyed.
 */
#include "tarvosen/cekirdek/akis.hpp"

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "tarvosen/cekirdek/indirici.hpp"

namespace {

using akis::Asama;
using akis::Ilerleme;

akis::KokBaglami baglam_kur(const std::filesystem::path& kok) {
  akis::KokBaglami baglam{.kok = kok, .anahtarlik = dogrula::deneme::test_anahtarligi()};
  auto motor = indirici::istemci_kur(IndiriciAyarlari::varsayilan());
  EXPECT_TRUE(motor.has_value());
  baglam.indirici = *motor;
  return baglam;
}

TEST(AkisIlerlemesi, CountersAgainstTheBaselines) {
  akis::AkisIlerlemesi ilerleme;
  ilerleme.tamamlanan_taban = 100;
  ilerleme.toplam_taban = 1'000;
  struct Durum {
    const char* ad;
    std::uint64_t alinan, hazir, toplam;
    Ilerleme beklenen;
  };
  // Done is alinan + hazir - 100 and planned is toplam - 1000, both stopping at 0, and done never
  // exceeds planned. Half way gives 150 + 0 - 100 = 50 of 1100 - 1000 = 100; 400 received would
  // give 300 and is cut to 100.
  const Durum durumlar[] = {
      {"below both baselines", 10, 20, 500, {Asama::bos, 0, 0}},
      {"nothing yet", 60, 40, 1'000, {Asama::bos, 0, 0}},
      {"half way", 150, 0, 1'100, {Asama::bos, 50, 100}},
      {"resumed bytes count as done", 100, 50, 1'100, {Asama::bos, 50, 100}},
      {"done above planned is capped", 400, 0, 1'100, {Asama::bos, 100, 100}},
      {"done but nothing planned", 400, 0, 900, {Asama::bos, 0, 0}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(akis::ilerleme_hesapla(ilerleme, d.alinan, d.hazir, d.toplam), d.beklenen);
  }
}

TEST(AkisIlerlemesi, PhaseBytesOutsideTheListReadAsIdle) {
  akis::AkisIlerlemesi ilerleme;
  // The phase is stored as a raw byte, so reading it must cope with values that name no phase: 5
  // is still baslatma, 6 and 255 fall back to bos.
  for (auto [bayt, asama] : {std::pair<int, Asama>{0, Asama::bos},
                             {3, Asama::dosyalar},
                             {5, Asama::baslatma},
                             {6, Asama::bos},
                             {255, Asama::bos}}) {
    ilerleme.asama = static_cast<std::uint8_t>(bayt);
    EXPECT_EQ(akis::ilerleme_hesapla(ilerleme, 0, 0, 0).asama, asama) << bayt;
  }
  EXPECT_EQ(akis::asama_adi(Asama::launcherGuncellemesi), "launcherGuncellemesi");
  EXPECT_EQ(akis::asama_adi(Asama::bos), "bos");
}

TEST(AkisYuvasi, ASecondFlowOfTheSameRootIsRefusedAndChangesNothing) {
  destek::GeciciKlasor kok;
  kilit::IslemDefteri defter;
  auto baglam = baglam_kur(kok.yol());
  auto yuva = akis::akis_baslat(baglam, defter);
  ASSERT_TRUE(yuva.has_value());
  akis::asama_yaz(*baglam.ilerleme, Asama::dosyalar);
  baglam.ilerleme->tamamlanan_taban = 77;

  auto ikinci_baglam = baglam;  // a second context of the same root shares nothing but the key
  ikinci_baglam.ilerleme = std::make_shared<akis::AkisIlerlemesi>();
  // The same context and a copy with its own progress object are both refused, so the lock hangs
  // on the root and not on the context object.
  for (auto* b : {&baglam, &ikinci_baglam}) {
    auto ikinci = akis::akis_baslat(*b, defter);
    ASSERT_FALSE(ikinci.has_value());
    EXPECT_EQ(ikinci.error().ileti(), "açılış zaten sürüyor");
  }
  // A refused start must not record baselines or reset the phase, because the running flow still
  // uses them.
  EXPECT_EQ(baglam.ilerleme->asama.load(), static_cast<std::uint8_t>(Asama::dosyalar));
  EXPECT_EQ(baglam.ilerleme->tamamlanan_taban.load(), 77u);

  // Another root is not excluded.
  destek::GeciciKlasor diger;
  auto diger_baglam = baglam_kur(diger.yol());
  EXPECT_TRUE(akis::akis_baslat(diger_baglam, defter).has_value());

  yuva->reset();
  EXPECT_EQ(baglam.ilerleme->asama.load(), static_cast<std::uint8_t>(Asama::bos));
  EXPECT_TRUE(akis::akis_baslat(baglam, defter).has_value());
}

TEST(AkisYuvasi, TakingTheSlotRecordsTheEngineBaselines) {
  destek::GeciciKlasor kok;
  kilit::IslemDefteri defter;
  auto baglam = baglam_kur(kok.yol());
  // Non-zero values, so that the zeros below prove that akis_baslat overwrote them.
  baglam.ilerleme->tamamlanan_taban = 5;
  baglam.ilerleme->toplam_taban = 5;
  auto yuva = akis::akis_baslat(baglam, defter);
  ASSERT_TRUE(yuva.has_value());
  EXPECT_EQ(baglam.ilerleme->tamamlanan_taban.load(), 0u);  // a fresh engine has counted nothing
  EXPECT_EQ(baglam.ilerleme->toplam_taban.load(), 0u);
  EXPECT_EQ(akis::ilerleme_oku(*baglam.ilerleme, *baglam.indirici), (Ilerleme{Asama::bos, 0, 0}));
}

TEST(AkisYuvasi, ASlotDroppedAfterItsSuccessorTookItLeavesTheSuccessorsPhase) {
  destek::GeciciKlasor kok;
  akis::KokBaglami baglam = baglam_kur(kok.yol());
  // Declared before the registry and therefore destroyed after it, which is why the test resets it
  // by hand at the end.
  kilit::IslemYuvasi ardil;
  bool araya_girdi = false;
  kilit::IslemDefteri* defter_ptr = nullptr;
  kilit::IslemDefteri defter([&](const kilit::IslemKaydi&) {
    // The claim happens once; otherwise a later release, such as that of ardil, would take the
    // slot again.
    if (araya_girdi) return;
    araya_girdi = true;
    // Between the last holder letting go and the release, a new flow claims the slot.
    auto yeni = akis::akis_baslat(baglam, *defter_ptr);
    ASSERT_TRUE(yeni.has_value());
    ardil = *yeni;
    akis::asama_yaz(*baglam.ilerleme, Asama::yayin);
  });
  defter_ptr = &defter;
  auto yuva = akis::akis_baslat(baglam, defter);
  ASSERT_TRUE(yuva.has_value());
  akis::asama_yaz(*baglam.ilerleme, Asama::baslatma);
  // The old slot finishes its release after the successor wrote yayin, so its cleanup must not put
  // bos over it.
  yuva->reset();
  ASSERT_TRUE(ardil);
  EXPECT_EQ(baglam.ilerleme->asama.load(), static_cast<std::uint8_t>(Asama::yayin));
  ardil.reset();  // before its registry goes
  EXPECT_EQ(baglam.ilerleme->asama.load(), static_cast<std::uint8_t>(Asama::bos));
}

}  // namespace
