#include "tarvosen/cekirdek/kilit.hpp"

#include <atomic>
#include <barrier>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kilit::IslemDefteri;
using kilit::IslemTuru;

TEST(Kilit, SlotIsExclusiveUntilItsLastHolderLetsGo) {
  IslemDefteri defter;
  int birakilan = 0;
  auto ilk = defter.kaydet(IslemTuru::Akis, "/k/Oyun", [&] { ++birakilan; });
  ASSERT_NE(ilk, nullptr);
  EXPECT_EQ(ilk->tur(), IslemTuru::Akis);

  // Another spelling of the same folder is the same key.
  int reddedilen = 0;
  EXPECT_EQ(defter.kaydet(IslemTuru::Akis, "/k/oyun", [&] { ++reddedilen; }), nullptr);
  EXPECT_EQ(defter.kaydet(IslemTuru::Akis, "/k//OYUN/"), nullptr);
  EXPECT_EQ(reddedilen, 0);  // a refused action is dropped unrun

  // A second holder keeps it registered; only the last one releases.
  auto ikinci = defter.bul("/K/oyun");
  ASSERT_EQ(ikinci.size(), 1u);
  EXPECT_EQ(ikinci[0], ilk);
  ilk.reset();
  EXPECT_EQ(birakilan, 0);
  EXPECT_EQ(defter.kaydet(IslemTuru::Akis, "/k/oyun"), nullptr);
  ikinci.clear();
  EXPECT_EQ(birakilan, 1);

  EXPECT_TRUE(defter.bul("/k/oyun").empty());
  auto yeni = defter.kaydet(IslemTuru::Akis, "/k/oyun");
  EXPECT_NE(yeni, nullptr);
  yeni.reset();
  EXPECT_EQ(birakilan, 1);  // the new record had no action of its own
}

TEST(Kilit, KindsCoexistAndAreAllFound) {
  IslemDefteri defter;
  auto akis = defter.kaydet(IslemTuru::Akis, "/k/oyun");
  auto kurulum = defter.kaydet(IslemTuru::Kurulum, "/K/Oyun");
  auto baska = defter.kaydet(IslemTuru::Akis, "/k/baska");
  ASSERT_NE(akis, nullptr);
  ASSERT_NE(kurulum, nullptr);
  ASSERT_NE(baska, nullptr);
  EXPECT_EQ(defter.kaydet(IslemTuru::Kurulum, "/k/oyun"), nullptr);
  // Lower-casing is Unicode's: the dotted capital İ is not a plain i.
  auto noktali = defter.kaydet(IslemTuru::Akis, "/k/İ");
  auto noktasiz = defter.kaydet(IslemTuru::Akis, "/k/i");
  EXPECT_NE(noktali, nullptr);
  EXPECT_NE(noktasiz, nullptr);

  auto bulunan = defter.bul("/k/oyun");
  ASSERT_EQ(bulunan.size(), 2u);
  EXPECT_EQ(bulunan[0], akis);  // list order
  EXPECT_EQ(bulunan[1], kurulum);
  EXPECT_TRUE(defter.bul("/k/yok").empty());

  akis.reset();
  EXPECT_EQ(bulunan[0]->tur(), IslemTuru::Akis);  // still held through the found reference
  EXPECT_EQ(defter.kaydet(IslemTuru::Akis, "/k/oyun"), nullptr);
  bulunan.clear();
  const auto kalan = defter.bul("/k/oyun");
  ASSERT_EQ(kalan.size(), 1u);
  EXPECT_EQ(kalan[0]->tur(), IslemTuru::Kurulum);
}

TEST(Kilit, SuccessorThatClaimedTheSlotFirstKeepsItsState) {
  // The seam acts between the old record losing its last holder and its release:
  // the slot is claimed again right there.
  std::shared_ptr<kilit::IslemKaydi> halef;
  bool halef_alindi = false;
  IslemDefteri* defter_ptr = nullptr;
  int eski_birakma = 0;
  int yeni_birakma = 0;
  IslemDefteri defter([&](const kilit::IslemKaydi& kayit) {
    if (!halef_alindi && kayit.tur() == IslemTuru::Akis) {
      halef_alindi = true;
      halef = defter_ptr->kaydet(IslemTuru::Akis, "/k/oyun", [&] { ++yeni_birakma; });
    }
  });
  defter_ptr = &defter;

  auto eski = defter.kaydet(IslemTuru::Akis, "/k/oyun", [&] { ++eski_birakma; });
  ASSERT_NE(eski, nullptr);
  eski.reset();
  ASSERT_NE(halef, nullptr);  // the dead record did not block the new claim
  EXPECT_EQ(eski_birakma, 0);
  EXPECT_EQ(yeni_birakma, 0);
  // The old release removed only its own item: the successor is still registered.
  ASSERT_EQ(defter.bul("/k/oyun").size(), 1u);
  EXPECT_EQ(defter.kaydet(IslemTuru::Akis, "/k/oyun"), nullptr);

  // Without a successor, the action runs.
  auto son = std::move(halef);
  son.reset();
  EXPECT_EQ(yeni_birakma, 1);
  EXPECT_TRUE(defter.bul("/k/oyun").empty());
}

TEST(Kilit, OnlyALiveRecordOfTheSameKindAndKeyHoldsBackTheAction) {
  struct Durum {
    std::string_view ad;
    IslemTuru tur;
    const char* yol;
  };
  const Durum durumlar[] = {
      {"aynı kökte kurulum", IslemTuru::Kurulum, "/k/oyun"},
      {"başka kökün akışı", IslemTuru::Akis, "/k/baska"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    IslemDefteri defter;
    auto komsu = defter.kaydet(d.tur, d.yol);
    ASSERT_NE(komsu, nullptr);
    int birakilan = 0;
    auto kayit = defter.kaydet(IslemTuru::Akis, "/k/Oyun", [&] { ++birakilan; });
    ASSERT_NE(kayit, nullptr);
    kayit.reset();
    EXPECT_EQ(birakilan, 1);
  }
}

TEST(Kilit, FailingReleaseActionStillEndsTheRegistration) {
  IslemDefteri defter;
  auto kayit = defter.kaydet(IslemTuru::Akis, "/k/oyun", [] { throw std::runtime_error("x"); });
  ASSERT_NE(kayit, nullptr);
  kayit.reset();
  EXPECT_TRUE(defter.bul("/k/oyun").empty());
  EXPECT_NE(defter.kaydet(IslemTuru::Akis, "/k/oyun"), nullptr);
}

TEST(Kilit, FlowSlotRefusalIsTheBusyError) {
  auto yuva = kilit::islem_yuvasi_al("/kilit-testi/Oyun");
  ASSERT_TRUE(yuva.has_value());
  auto ikinci = kilit::islem_yuvasi_al("/kilit-testi/oyun");
  ASSERT_FALSE(ikinci.has_value());
  EXPECT_EQ(ikinci.error(), CekirdekHatasi(CekirdekHatasi::ZatenSuruyor{"açılış"}));
  EXPECT_EQ(ikinci.error().ileti(), "açılış zaten sürüyor");
  // The process-wide registry sees it, and an install run on the same root coexists.
  EXPECT_EQ(kilit::islemleri_bul("/KILIT-TESTI/OYUN").size(), 1u);
  auto kurulum = kilit::islem_kaydet(IslemTuru::Kurulum, "/kilit-testi/oyun");
  EXPECT_NE(kurulum, nullptr);
  yuva->reset();
  EXPECT_TRUE(kilit::islem_yuvasi_al("/kilit-testi/oyun").has_value());
}

TEST(Kilit, SixtyFourThreadsRaceForOneSlotAndExactlyOneWins) {
  constexpr int kIsParcacigi = 64;
  IslemDefteri defter;
  std::atomic<int> birakilan{0};
  std::vector<std::shared_ptr<kilit::IslemKaydi>> sonuclar(kIsParcacigi);
  std::barrier baslangic(kIsParcacigi);
  {
    std::vector<std::jthread> iplikler;
    for (int i = 0; i < kIsParcacigi; ++i) {
      iplikler.emplace_back([&, i] {
        baslangic.arrive_and_wait();
        // Spelled differently by half of them: the key is the same.
        sonuclar[i] = defter.kaydet(IslemTuru::Akis, i % 2 == 0 ? "/k/oyun" : "/K/OYUN",
                                    [&] { birakilan.fetch_add(1); });
      });
    }
  }
  int kazanan = 0;
  for (const auto& s : sonuclar) {
    kazanan += s != nullptr ? 1 : 0;
  }
  EXPECT_EQ(kazanan, 1);
  EXPECT_EQ(birakilan.load(), 0);  // the refused actions were dropped unrun
  sonuclar.clear();
  EXPECT_EQ(birakilan.load(), 1);
}

TEST(Kilit, StressOfClaimsFindsAndReleasesEndsWithoutDeadlock) {
  constexpr int kIsParcacigi = 16;
  constexpr int kTur = 2000;  // operations per thread
  const char* const yollar[] = {"/k/a", "/k/A", "/k/b", "/k/c"};
  IslemDefteri defter;
  // The last slot record of each key: it must be dead whenever a new one is granted.
  std::mutex son_kilidi;
  std::weak_ptr<kilit::IslemKaydi> son_yuva[3];
  std::atomic<int> ust_uste{0};
  std::atomic<int> kaydedilen{0};
  std::atomic<int> birakilan{0};
  {
    std::vector<std::jthread> iplikler;
    for (int t = 0; t < kIsParcacigi; ++t) {
      iplikler.emplace_back([&, t] {
        std::mt19937 rastgele(static_cast<unsigned>(t));
        std::vector<std::shared_ptr<kilit::IslemKaydi>> tutulan;
        for (int i = 0; i < kTur; ++i) {
          const auto secim = rastgele() % 4;
          const auto anahtar_no = secim <= 1 ? 0 : secim - 1;
          const auto* yol = yollar[secim];
          switch (rastgele() % 4) {
            case 0:
              if (auto k = defter.kaydet(IslemTuru::Akis, yol, [&] { birakilan.fetch_add(1); })) {
                kaydedilen.fetch_add(1);
                {
                  std::lock_guard kilit(son_kilidi);
                  if (!son_yuva[anahtar_no].expired()) {
                    ust_uste.fetch_add(1);
                  }
                  son_yuva[anahtar_no] = k;
                }
                tutulan.push_back(std::move(k));
              }
              break;
            case 1:
              if (auto k = defter.kaydet(IslemTuru::Kurulum, yol)) {
                tutulan.push_back(std::move(k));
              }
              break;
            case 2:
              for (auto& k : defter.bul(yol)) {
                tutulan.push_back(std::move(k));
              }
              break;
            default:
              if (!tutulan.empty()) {
                tutulan.erase(tutulan.begin() + rastgele() % tutulan.size());
              }
              break;
          }
          if (tutulan.size() > 4) {
            tutulan.erase(tutulan.begin());
          }
        }
      });
    }
  }
  EXPECT_EQ(ust_uste.load(), 0);
  EXPECT_GT(kaydedilen.load(), 0);
  // A release may be skipped only for a successor, so no key is left counted.
  EXPECT_LE(birakilan.load(), kaydedilen.load());
  for (const auto* yol : yollar) {
    EXPECT_TRUE(defter.bul(yol).empty());
    EXPECT_NE(defter.kaydet(IslemTuru::Akis, yol), nullptr);
  }
}

}  // namespace
