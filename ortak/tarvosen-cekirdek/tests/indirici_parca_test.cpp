// Part files, resume, merging and the blocking disk steps of the download engine, and the
// throughput watch.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/motor.hpp"
#include "indirici_parca.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Islem;

constexpr std::uint64_t kMiB = 1024 * 1024;

// The root sits one level inside klasor, so a test can place files beside it that count as outside
// the root. The fields are initialised in the order they are declared: kok needs klasor and
// indirme needs kok, so that order must stay.
class Parca : public ::testing::Test {
 protected:
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
  fs::path indirme = klasorler::indirme_klasoru(kok);

  // The digest and size are taken from icerik, so parts cut from the same text verify. Nothing is
  // written to hedef here; a test that wants a failed verification swaps p.ozet afterwards.
  PlanDosyasi plan(std::string_view icerik) const {
    PlanDosyasi p;
    p.tur = OzetTuru::Sha256;
    p.ozet = destek::ozet_metni(icerik);
    p.adresler = {"https://a.test/dosya"};
    p.hedef = kok / "oyun" / "dosya.jar";
    p.boyut = icerik.size();
    return p;
  }
};

// With the defaults the count rises at 16, 24 and 32 MiB, one byte less staying on the lower step,
// and 300 MiB still gives 4.
TEST(ParcaBolme, PartCountFollowsTheThresholdAndTheUnit) {
  const auto varsayilan = IndiriciAyarlari::varsayilan();
  auto kucuk_esik = varsayilan;
  // A threshold of 1 lets tiny files split, which brings out the other limit: never more parts
  // than bytes. Two bytes give 2 parts, one byte gives 1.
  kucuk_esik.bolme_esigi = 1;
  auto birimsiz = varsayilan;
  // A unit of 0 must neither divide by zero nor split the file: 64 MiB, far above the size that
  // splits by default, stays in one part.
  birimsiz.parca_birimi = 0;
  struct Durum {
    std::uint64_t boyut;
    const IndiriciAyarlari* ayarlar;
    std::uint32_t beklenen;
  };
  const Durum durumlar[] = {
      {16'777'215, &varsayilan, 1}, {16'777'216, &varsayilan, 2}, {25'165'823, &varsayilan, 2},
      {25'165'824, &varsayilan, 3}, {33'554'432, &varsayilan, 4}, {314'572'800, &varsayilan, 4},
      {1, &kucuk_esik, 1},  // two parts of one byte would leave one empty
      {2, &kucuk_esik, 2},          {64 * kMiB, &birimsiz, 1},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.boyut);
    EXPECT_EQ(indirici::parca_sayisi(d.boyut, *d.ayarlar), d.beklenen);
  }
}

// Both ends of a range are inclusive, and the part length is the size divided by n, rounded up.
// For 10 bytes in 4 parts that is 3, so the last part holds only byte 9. For 3 bytes in 4 parts it
// is 1, and the fourth part would start past the end, so it has no range.
TEST(ParcaBolme, RangesCoverTheFileWithoutGapsOrEmptyParts) {
  using A = indirici::ParcaAraligi;
  constexpr auto kEnBuyuk = std::numeric_limits<std::uint64_t>::max();
  struct Durum {
    std::uint64_t boyut;
    std::uint32_t n;
    // Needs an entry for each of the n parts, since the loop indexes it by part number. uzunluklar
    // lists only parts that have a range, so it can be shorter.
    std::vector<std::optional<A>> araliklar;
    std::vector<std::uint64_t> uzunluklar;
  };
  const Durum durumlar[] = {
      {10, 4, {A{0, 2}, A{3, 5}, A{6, 8}, A{9, 9}}, {3, 3, 3, 1}},
      {3, 4, {A{0, 0}, A{1, 1}, A{2, 2}, std::nullopt}, {1, 1, 1}},
      {1, 2, {A{0, 0}, std::nullopt}, {1}},
      {2000, 2, {A{0, 999}, A{1000, 1999}}, {1000, 1000}},
      {7, 1, {A{0, 6}}, {7}},
      {0, 2, {std::nullopt, std::nullopt}, {}},
      // c = 2^63: the end of the second part does not fit in 64 bits.
      {kEnBuyuk, 2, {A{0, kEnBuyuk / 2}, std::nullopt}, {kEnBuyuk / 2 + 1}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.boyut << " / " << d.n);
    for (std::uint32_t i = 0; i < d.n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(indirici::parca_araligi(d.boyut, d.n, i), d.araliklar[i]);
    }
    EXPECT_EQ(indirici::parca_uzunluklari(d.boyut, d.n), d.uzunluklar);
  }
}

// With the count in the name, part 1 of a split in two is never taken for part 1 of a split in
// three, whose bytes start elsewhere. The digest in front keeps different contents apart.
TEST_F(Parca, PartNamesPutTheCountBeforeTheIndex) {
  const auto p = plan("içerik");
  EXPECT_EQ(indirici::parca_yolu(kok, p, 2, 0),
            kok / "launcher" / "indirme" / (p.ozet + "-2-0.parca"));
  EXPECT_EQ(indirici::parca_yolu(kok, p, 2, 1), indirme / (p.ozet + "-2-1.parca"));
  EXPECT_EQ(indirici::parca_yolu(kok, p, 3, 2).filename(), p.ozet + "-3-2.parca");
}

// An answer of 0 means the download starts over, so anything doubtful counts as 0 instead of being
// an error. The limit passed below is 10 bytes: exactly 10 is still usable, 11 is not.
TEST_F(Parca, ResumableBytesComeOnlyFromASingleNamedPlainFileNotTooLong) {
  fs::create_directories(indirme / "klasor");
  destek::dosya_yaz(indirme / "tam", "0123456789");
  destek::dosya_yaz(indirme / "yarim", "0123");
  destek::dosya_yaz(indirme / "uzun", "0123456789A");
  destek::dosya_yaz(indirme / "bos", "");
  destek::dosya_yaz(klasor / "disarida", "0123456789");
  // The link points at a file of just the right length, so it can only be turned down for being a
  // link.
  fs::create_symlink(indirme / "tam", indirme / "bag");
  destek::dosya_yaz(indirme / "ikiz", "0123456789");
  // The second name lies outside the download folder. Writing to ikiz would change that file too,
  // so its 10 bytes must not be resumed.
  fs::create_hard_link(indirme / "ikiz", klasor / "ikizin-esi");
  ASSERT_EQ(::mkfifo((indirme / "fifo").c_str(), 0600), 0);
  struct Durum {
    const char* ad;
    std::uint64_t beklenen;
  };
  const Durum durumlar[] = {
      {"tam", 10},   {"yarim", 4}, {"bos", 0},  {"uzun", 0}, {"eksik", 0},
      {"klasor", 0}, {"bag", 0},   {"ikiz", 0}, {"fifo", 0},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(indirici::parca_boyutu(indirme / d.ad, 10), d.beklenen);
  }
  {
    // While seam lives, the file operations that consult it are denied. The same "tam" that gave
    // 10 above must now give 0.
    platform::EnjektorKurulumu seam([](Islem, const fs::path&) {
      return std::optional{platform::ornek_hata(hata::GcSinifi::ErisimEngellendi)};
    });
    EXPECT_EQ(indirici::parca_boyutu(indirme / "tam", 10), 0U);
  }
}

// The result has two layers. The outer one fails on a disk error; the inner one is empty when the
// file is not of the expected length, and then the file is left alone. An expected length of 0
// means starting over, which creates or empties the file.
TEST_F(Parca, OpeningToContinueAcceptsOnlyTheExpectedLength) {
  const auto yol = indirme / "p.parca";
  destek::dosya_yaz(yol, std::string(99, 'x'));

  // The file holds 99 bytes and 100 are expected, so there is no handle, yet the call succeeds.
  // Appending at the wrong offset would corrupt the part.
  auto uzun = indirici::tam_dosyayi_ac(yol, 100);
  ASSERT_TRUE(uzun);
  EXPECT_FALSE(uzun->has_value());
  EXPECT_EQ(fs::file_size(yol), 99U);

  // A missing file with a non-zero expected length must not be created, or an empty part would be
  // left behind.
  auto eksik = indirici::tam_dosyayi_ac(indirme / "yok.parca", 5);
  ASSERT_TRUE(eksik);
  EXPECT_FALSE(eksik->has_value());
  EXPECT_FALSE(fs::exists(indirme / "yok.parca"));

  {
    // The handle lives in its own block so that it is closed before the file is read back. The
    // write must land after the 99 bytes already there, not over them.
    auto devam = indirici::tam_dosyayi_ac(yol, 99);
    ASSERT_TRUE(devam && devam->has_value());
    ASSERT_TRUE((*devam)->yaz(std::as_bytes(std::span{"y", 1})));
  }
  EXPECT_EQ(destek::dosya_oku(yol), std::string(99, 'x') + "y");

  {
    auto bastan = indirici::tam_dosyayi_ac(yol, 0);
    ASSERT_TRUE(bastan && bastan->has_value());
    EXPECT_EQ(fs::file_size(yol), 0U);
  }
  auto yeni = indirici::tam_dosyayi_ac(indirme / "yeni.parca", 0);
  ASSERT_TRUE(yeni && yeni->has_value());
  EXPECT_TRUE(fs::is_regular_file(indirme / "yeni.parca"));

  // A lock held by another program differs from a wrong length: it has to come out as an error
  // with its class intact, because here the file may be fine and only busy.
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& p) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::Ac && p == yol) {
          return platform::ornek_hata(hata::GcSinifi::PaylasimIhlali);
        }
        return std::nullopt;
      });
  const auto kilitli = indirici::tam_dosyayi_ac(yol, 0);
  ASSERT_FALSE(kilitli);
  EXPECT_EQ(kilitli.error().sinif, hata::GcSinifi::PaylasimIhlali);
}

TEST_F(Parca, AFifoInPlaceOfAPartIsReplacedNotWrittenInto) {
  const auto yol = indirme / "p.parca";
  fs::create_directories(indirme);
  ASSERT_EQ(::mkfifo(yol.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits until a writer appears, so a length check that did
  // so would hang on this line.
  EXPECT_EQ(indirici::parca_boyutu(yol, 10), 0U);
  {
    auto bastan = indirici::tam_dosyayi_ac(yol, 0);
    ASSERT_TRUE(bastan && bastan->has_value());
    // Checked before writing: more than a pipe holds would block here for good.
    const auto acilan = (*bastan)->ozellik();
    ASSERT_TRUE(acilan && acilan->duzenli);
    const std::string veri(256 * 1024, 'z');
    ASSERT_TRUE((*bastan)->yaz(std::as_bytes(std::span{veri.data(), veri.size()})));
  }
  EXPECT_TRUE(fs::is_regular_file(yol));
  EXPECT_EQ(fs::file_size(yol), 256U * 1024);
}

// The other name stands for a file that belongs to someone else. Emptying the part in place would
// empty that file as well, so starting over has to put a new file under the part's name.
TEST_F(Parca, AHardLinkedPartIsNeverWrittenThrough) {
  const auto yol = indirme / "p.parca";
  const auto baska = klasor / "oyuncunun-dosyasi";
  destek::dosya_yaz(baska, "kıymetli");
  fs::create_directories(indirme);
  fs::create_hard_link(baska, yol);

  // The length matches exactly, so only the second name can make this refuse to continue.
  auto devam = indirici::tam_dosyayi_ac(yol, fs::file_size(yol));
  ASSERT_TRUE(devam);
  EXPECT_FALSE(devam->has_value());

  {
    auto bastan = indirici::tam_dosyayi_ac(yol, 0);
    ASSERT_TRUE(bastan && bastan->has_value());
    ASSERT_TRUE((*bastan)->yaz(std::as_bytes(std::span{"yeni", 4})));
  }
  EXPECT_EQ(destek::dosya_oku(baska), "kıymetli");
  EXPECT_EQ(destek::dosya_oku(yol), "yeni");
  // One link left shows that the part is now a file of its own and was not rewritten through the
  // shared one.
  EXPECT_EQ(fs::hard_link_count(yol), 1U);
}

// A split of a file into part files on disk, for the merge tests.
struct Bolunmus {
  // The two lists run in parallel, in part order; the merge takes them as a pair and checks each
  // file against its length.
  std::vector<fs::path> yollar;
  std::vector<std::uint64_t> uzunluklar;
};

// The range is dereferenced without a check, so icerik must be long enough for all n parts to hold
// bytes. Three bytes in 4 parts, for example, would leave the last range empty.
Bolunmus parcalara_yaz(const fs::path& kok, const PlanDosyasi& p, std::string_view icerik,
                       std::uint32_t n) {
  Bolunmus b;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto a = *indirici::parca_araligi(icerik.size(), n, i);
    b.yollar.push_back(indirici::parca_yolu(kok, p, n, i));
    b.uzunluklar.push_back(a.uzunluk());
    destek::dosya_yaz(b.yollar.back(), icerik.substr(a.ilk, a.uzunluk()));
  }
  return b;
}

// Here too the result has two layers: an outer error for a disk fault, and an inner false for
// parts that cannot be used. The broken splits below must all end in false, not in an error.
TEST_F(Parca, MergeJoinsThePartsOnlyWhenEachIsWhatItShouldBe) {
  const std::string icerik = "Tarvosen indirme motoru parçaları sırayla birleştirir.";
  const auto p = plan(icerik);
  const auto cikti = indirme / (p.ozet + ".parca");
  auto b = parcalara_yaz(kok, p, icerik, 3);

  auto tamam = indirici::parcalari_birlestir(cikti, b.yollar, b.uzunluklar);
  ASSERT_TRUE(tamam);
  EXPECT_TRUE(*tamam);
  EXPECT_EQ(destek::dosya_oku(cikti), icerik);

  struct Durum {
    const char* ad;
    // Damages one fresh split, either in its lists or on disk, before the merge is tried.
    std::function<void(Bolunmus&)> boz;
  };
  const Durum durumlar[] = {
      {"too few lengths", [](Bolunmus& x) { x.uzunluklar.pop_back(); }},
      {"a part is missing", [](Bolunmus& x) { fs::remove(x.yollar[1]); }},
      {"a part is one byte short",
       [&](Bolunmus& x) { destek::dosya_yaz(x.yollar[1], std::string(x.uzunluklar[1] - 1, 'k')); }},
      {"a part is a link",
       [&](Bolunmus& x) {
         // The target has exactly the length the part should have, so a check of the length alone
         // would let the link through.
         destek::dosya_yaz(klasor / "hedef", std::string(x.uzunluklar[2], 'l'));
         fs::remove(x.yollar[2]);
         fs::create_symlink(klasor / "hedef", x.yollar[2]);
       }},
      {"a part is a folder",
       [](Bolunmus& x) {
         fs::remove(x.yollar[0]);
         fs::create_directory(x.yollar[0]);
       }},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Clears the output and the damaged parts of the previous case, so that a failure belongs to
    // the current one. "hedef" lies outside indirme and needs its own removal.
    fs::remove_all(indirme);
    fs::remove(klasor / "hedef");
    auto bozuk = parcalara_yaz(kok, p, icerik, 3);
    d.boz(bozuk);
    const auto sonuc = indirici::parcalari_birlestir(cikti, bozuk.yollar, bozuk.uzunluklar);
    ASSERT_TRUE(sonuc);
    EXPECT_FALSE(*sonuc);
  }
}

TEST_F(Parca, MergeAndVerifyDeletesEverythingWhenAPartIsShort) {
  const std::string icerik(3000, 'q');
  const auto p = plan(icerik);
  const auto cikti = indirme / (p.ozet + ".parca");
  auto b = parcalara_yaz(kok, p, icerik, 2);
  // The 3000 bytes split into 1500 and 1500; the second part now has 1499.
  destek::dosya_yaz(b.yollar[1], std::string(b.uzunluklar[1] - 1, 'q'));
  // A leftover at the output path has to go along with the parts, so that the next try starts from
  // nothing.
  destek::dosya_yaz(cikti, "eski bir akış");

  const auto sonuc =
      indirici::disk_gorevi(kok, cikti, b.yollar, b.uzunluklar, p.tur, p.ozet, p.boyut);
  ASSERT_TRUE(sonuc) << sonuc.error().ileti();
  EXPECT_FALSE(*sonuc);
  EXPECT_FALSE(fs::exists(b.yollar[0]));
  EXPECT_FALSE(fs::exists(b.yollar[1]));
  EXPECT_FALSE(fs::exists(cikti));
}

TEST_F(Parca, MergeAndVerifyDeletesTheMergedFileWhenTheDigestIsWrong) {
  const std::string icerik(3000, 'q');
  auto p = plan(icerik);
  // Set before the split, because the digest also names the files. The parts and the total size
  // are right, so only the digest check after the merge can fail.
  p.ozet = destek::ozet_metni("başka bir içerik");
  const auto cikti = indirme / (p.ozet + ".parca");
  auto b = parcalara_yaz(kok, p, icerik, 4);

  const auto sonuc =
      indirici::disk_gorevi(kok, cikti, b.yollar, b.uzunluklar, p.tur, p.ozet, p.boyut);
  ASSERT_TRUE(sonuc);
  EXPECT_FALSE(*sonuc);
  EXPECT_TRUE(fs::is_empty(indirme));
}

// The first two attempts to open the output meet a lock and the third succeeds, so there are
// exactly two waits between them. The parts are the only copy of the data until the output is
// complete, so they may be deleted only then.
TEST_F(Parca, MergeRetriesTransientLocksAndDeletesThePartsOnlyAfterIt) {
  const std::string icerik(5000, 'm');
  const auto p = plan(icerik);
  const auto cikti = indirme / (p.ozet + ".parca");
  auto b = parcalara_yaz(kok, p, icerik, 2);

  int kilitli = 0;
  std::vector<Islem> silinenler_once;
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::Ac && yol == cikti && kilitli < 2) {
          ++kilitli;
          return platform::ornek_hata(hata::GcSinifi::PaylasimIhlali);
        }
        if (islem == Islem::Sil && yol == b.yollar[0]) {
          EXPECT_EQ(destek::dosya_oku(cikti), icerik) << "a part deleted before the merge ended";
        }
        return std::nullopt;
      });
  std::vector<std::uint64_t> uykular_ms;
  // Stands in for the real sleep and records it. A wait comes as seconds plus nanoseconds: 0 s and
  // 250'000'000 ns are noted as 250 ms.
  const auto uyku = [&](std::uint64_t s, std::uint32_t ns) {
    uykular_ms.push_back(s * 1000 + ns / 1'000'000);
  };
  const auto sonuc =
      indirici::disk_gorevi(kok, cikti, b.yollar, b.uzunluklar, p.tur, p.ozet, p.boyut, uyku);
  ASSERT_TRUE(sonuc) << sonuc.error().ileti();
  EXPECT_TRUE(*sonuc);
  EXPECT_EQ(kilitli, 2);
  ASSERT_EQ(uykular_ms.size(), 2U);
  for (const auto ms : uykular_ms) {
    EXPECT_GE(ms, 50U);
    EXPECT_LE(ms, 500U);
  }
  EXPECT_EQ(destek::dosya_oku(cikti), icerik);
  EXPECT_FALSE(fs::exists(b.yollar[0]));
  EXPECT_FALSE(fs::exists(b.yollar[1]));
}

// A denied access may pass, so it is tried five times; an error of class Diger is given up at
// once. In both cases the parts stay, and a later run can merge them without downloading again.
// The second round reuses the same split and so relies on the first having kept it.
TEST_F(Parca, AMergeThatKeepsFailingKeepsThePartsForLater) {
  const std::string icerik(5000, 'm');
  const auto p = plan(icerik);
  const auto cikti = indirme / (p.ozet + ".parca");
  auto b = parcalara_yaz(kok, p, icerik, 2);
  struct Durum {
    hata::GcSinifi sinif;
    int beklenen_deneme;
  };
  for (const auto d :
       {Durum{hata::GcSinifi::ErisimEngellendi, 5}, Durum{hata::GcSinifi::Diger, 1}}) {
    SCOPED_TRACE(static_cast<int>(d.sinif));
    int deneme = 0;
    platform::EnjektorKurulumu seam(
        [&](Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
          if (islem == Islem::Ac && yol == cikti) {
            ++deneme;
            return platform::ornek_hata(d.sinif);
          }
          return std::nullopt;
        });
    const auto sonuc = indirici::disk_gorevi(kok, cikti, b.yollar, b.uzunluklar, p.tur, p.ozet,
                                             p.boyut, [](std::uint64_t, std::uint32_t) {});
    ASSERT_FALSE(sonuc);
    // The error names the output file and carries the cause of the failure, not a general message
    // about retries.
    EXPECT_EQ(sonuc.error(), hata::dosya_hatasi(cikti, platform::ornek_hata(d.sinif)));
    EXPECT_EQ(deneme, d.beklenen_deneme);
    EXPECT_TRUE(fs::exists(b.yollar[0]));
    EXPECT_TRUE(fs::exists(b.yollar[1]));
  }
}

TEST_F(Parca, MergeAndVerifyRefusesUnsafePathsAndDeletesNothing) {
  const std::string icerik(100, 'u');
  const auto p = plan(icerik);
  auto b = parcalara_yaz(kok, p, icerik, 2);
  const auto cikti = indirme / (p.ozet + ".parca");

  // Parts and digest are valid; only the output lies outside the root, and that alone must stop
  // the job before it touches anything.
  const auto disarida =
      indirici::disk_gorevi(kok, klasor / "cikti", b.yollar, b.uzunluklar, p.tur, p.ozet, p.boyut);
  ASSERT_FALSE(disarida);
  EXPECT_TRUE(disarida.error().tur_mu<CekirdekHatasi::GecersizYol>());

  // The download folder replaced by a link: every part path crosses it.
  fs::rename(indirme, klasor / "baska");
  fs::create_symlink(klasor / "baska", indirme);
  const auto bagli =
      indirici::disk_gorevi(kok, cikti, b.yollar, b.uzunluklar, p.tur, p.ozet, p.boyut);
  ASSERT_FALSE(bagli);
  EXPECT_EQ(bagli.error(), CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{indirme}));
  // The parts moved along with the renamed folder, so they are looked up at its new place. Had the
  // job deleted through the link, they would be missing here.
  EXPECT_TRUE(fs::exists(klasor / "baska" / b.yollar[0].filename()));
  EXPECT_TRUE(fs::exists(klasor / "baska" / b.yollar[1].filename()));
}

// The three steps run in the order a download needs: merge, check the digest, move to the target.
// Each borrows the guard for its duration and must hand it back, or the caller could no longer
// clean up its temporary file.
TEST_F(Parca, BlockingStepsRunOnThePoolAndGiveTheGuardBack) {
  const std::string icerik(4096, 'v');
  const auto p = plan(icerik);
  const auto cikti = indirme / (p.ozet + ".parca");
  auto b = parcalara_yaz(kok, p, icerik, 2);
  // The guard watches a path other than the output and no file is made for it; only its return is
  // tested.
  atomik::GeciciDosya koruyucu{kok / "oyun" / "koruma.tmp"};

  const auto birlesti = indirici::birlestir_ve_dogrula(kok, cikti, b.yollar, b.uzunluklar, p.tur,
                                                       p.ozet, p.boyut, koruyucu);
  ASSERT_TRUE(birlesti) << birlesti.error().ileti();
  EXPECT_TRUE(*birlesti);
  EXPECT_EQ(koruyucu.yol(), kok / "oyun" / "koruma.tmp");

  const auto denetim = indirici::dogrulama_adimi(kok, cikti, p.tur, p.ozet, p.boyut, koruyucu);
  ASSERT_TRUE(denetim);
  EXPECT_EQ(*denetim, DenetimSonucu::Tutuyor);

  fs::create_directories(p.hedef.parent_path());
  const auto tasindi = indirici::disk_adimi(kok, cikti, p.hedef, koruyucu);
  ASSERT_TRUE(tasindi) << tasindi.error().ileti();
  EXPECT_EQ(destek::dosya_oku(p.hedef), icerik);
  EXPECT_FALSE(fs::exists(cikti));
  EXPECT_TRUE(koruyucu.yol().has_value());
}

TEST_F(Parca, AFailedFinalMoveKeepsTheVerifiedFile) {
  const std::string icerik = "doğrulanmış içerik";
  const auto p = plan(icerik);
  fs::create_directories(p.hedef.parent_path());
  const auto gecici = *atomik::gecici_ad_olustur(p.hedef);
  destek::dosya_yaz(gecici, icerik);
  destek::dosya_yaz(p.hedef, "eski");
  atomik::GeciciDosya koruyucu{gecici};

  // Atomic because the step runs on a pool thread while this thread reads the count.
  std::atomic<int> deneme = 0;
  platform::EnjektorKurulumu seam(
      [&](Islem islem, const fs::path&) -> std::optional<hata::GcHatasi> {
        if (islem == Islem::YenidenAdlandir) {
          ++deneme;
          return platform::ornek_hata(hata::GcSinifi::PaylasimIhlali);
        }
        return std::nullopt;
      });
  // Replaces the wait between attempts with nothing, so the five failing renames finish at once.
  atomik::ZamanlamaKurulumu hizli{[](std::uint64_t, std::uint32_t) {}, {}};
  const auto sonuc = indirici::disk_adimi(kok, gecici, p.hedef, koruyucu);
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error(),
            hata::dosya_hatasi(p.hedef, platform::ornek_hata(hata::GcSinifi::PaylasimIhlali)));
  EXPECT_EQ(deneme, 5);
  // After the last failed rename both files are as before: the checked content is still under its
  // temporary name and the target keeps its old bytes.
  EXPECT_EQ(destek::dosya_oku(gecici), icerik);
  EXPECT_EQ(destek::dosya_oku(p.hedef), "eski");
  // The job has its guard back: the temporary file goes when the job ends.
  EXPECT_EQ(koruyucu.yol(), gecici);
  atomik::gecici_dosya_temizle(koruyucu);
  EXPECT_FALSE(fs::exists(gecici));
}

TEST_F(Parca, AStepHoldsTheRootsEntriesAndTheGuardUntilItEnds) {
  fs::create_directories(kok / "oyun");
  destek::dosya_yaz(kok / "oyun" / "a.tmp", "a");
  std::atomic<bool> birakildi = false;
  // The callback runs when the last holder lets go of the slot, so birakildi tells whether the
  // running step still holds it.
  auto yuva = kilit::islem_yuvasi_al(kok, [&] { birakildi = true; });
  ASSERT_TRUE(yuva);

  // basladi reports that the step is running and devam lets it finish. Between the two the test
  // can look at a step that is surely under way, without sleeping.
  std::promise<void> basladi;
  std::promise<void> devam;
  auto devam_edildi = devam.get_future().share();
  atomik::GeciciDosya koruyucu{kok / "oyun" / "a.tmp"};
  // engelleyici_adim returns only once the step is done, so it needs a thread of its own while the
  // test goes on.
  std::thread is([&] {
    const auto s =
        indirici::engelleyici_adim<int>(kok, koruyucu, [&]() -> std::expected<int, CekirdekHatasi> {
          basladi.set_value();
          devam_edildi.wait();
          return 7;
        });
    EXPECT_EQ(s, 7);
  });
  basladi.get_future().wait();
  // The command that started the download lets go of its slot while the step runs.
  yuva->reset();
  // These checks are EXPECT and not ASSERT for a reason: leaving the test early would destroy is
  // while it can still be joined, which ends the whole process.
  EXPECT_FALSE(birakildi);
  EXPECT_EQ(kilit::islemleri_bul(kok).size(), 1U);
  EXPECT_TRUE(fs::exists(kok / "oyun" / "a.tmp"));
  devam.set_value();
  is.join();
  EXPECT_TRUE(birakildi);
  EXPECT_TRUE(kilit::islemleri_bul(kok).empty());
  EXPECT_EQ(koruyucu.yol(), kok / "oyun" / "a.tmp");
}

// The exception becomes an ordinary error that carries its text. Unlike after a normal step, the
// guard does not come back: it ends with the step and its file is deleted.
TEST_F(Parca, AStepThatThrowsReportsItAndItsGuardEnds) {
  fs::create_directories(kok / "oyun");
  destek::dosya_yaz(kok / "oyun" / "b.tmp", "b");
  atomik::GeciciDosya koruyucu{kok / "oyun" / "b.tmp"};
  const auto s = indirici::engelleyici_adim<void>(
      kok, koruyucu,
      []() -> std::expected<void, CekirdekHatasi> { throw std::runtime_error("disk kayboldu"); });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), CekirdekHatasi(CekirdekHatasi::Ag{"disk görevi çöktü: disk kayboldu"}));
  EXPECT_FALSE(fs::exists(kok / "oyun" / "b.tmp"));
}

TEST_F(Parca, APoolThreadOutlivesATaskThatThrows) {
  // A single thread is the point: if the throwing task killed it, nothing would be left to run the
  // next step and the call below would wait for good.
  indirici::EngelleyiciHavuz havuz{1};
  ASSERT_TRUE(havuz.gonder([] { throw std::runtime_error("kendi başına"); }));
  // A plain int serves as the guard, since the step only has to carry it along and return it.
  int koruyucu = 3;
  const auto s = indirici::engelleyici_adim<int>(
      kok, koruyucu, []() -> std::expected<int, CekirdekHatasi> { return 4; }, havuz);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(koruyucu, 3);
}

TEST(HizOlceri, GivesNoRateBeforeAWholeWindow) {
  const HizOlcer::An t0{};
  auto olcer = HizOlcer::olustur(t0);
  EXPECT_EQ(olcer.hiz_hesapla(t0, 4s), std::nullopt);
  for (int ms = 10; ms < 4000; ms += 10) {
    olcer.ekle(t0 + std::chrono::milliseconds(ms), 1000, 4s);
    ASSERT_EQ(olcer.hiz_hesapla(t0 + std::chrono::milliseconds(ms), 4s), std::nullopt) << ms;
  }
  // 399 chunks of 1000 bytes; at 4 s the first whole window is seen.
  olcer.ekle(t0 + 4000ms, 1000, 4s);
  // 400 chunks of 1000 bytes over 4 s give 100'000 bytes a second.
  EXPECT_EQ(olcer.hiz_hesapla(t0 + 4000ms, 4s), 100'000U);
  EXPECT_EQ(olcer.toplam(), 400'000U);
}

TEST(HizOlceri, KeepsSamplesApartAndOnlyOneWindowBack) {
  const HizOlcer::An t0{};
  auto olcer = HizOlcer::olustur(t0);
  // A chunk every 10 ms for 20 s: samples at most every 100 ms, one window deep.
  for (int ms = 10; ms <= 20'000; ms += 10) {
    olcer.ekle(t0 + std::chrono::milliseconds(ms), 500, 4s);
    // One window of 4 s holds 40 gaps of 100 ms, which takes 41 samples; the bound allows one
    // more. Keeping every chunk would give 2000 by the end.
    ASSERT_LE(olcer.ornek_sayisi(), 42U) << ms;
  }
  // 500 bytes every 10 ms are 50'000 bytes a second, so thinning out the samples must not lose any
  // bytes.
  EXPECT_EQ(olcer.hiz_hesapla(t0 + 20s, 4s), 50'000U);
}

TEST(HizOlceri, AStalledTransferFallsToZeroAfterAWindowOfChecks) {
  const HizOlcer::An t0{};
  auto olcer = HizOlcer::olustur(t0);
  auto t = t0;
  for (int i = 0; i < 100; ++i) {  // 10 s at 1 MiB every 100 ms
    t += 100ms;
    olcer.ekle(t, kMiB, 4s);
  }
  ASSERT_EQ(olcer.hiz_hesapla(t, 4s), 10 * kMiB);
  const auto durdu = t;
  std::optional<std::uint64_t> hiz;
  while (t < durdu + 4s + 250ms) {  // the transfer's 250 ms checks without data
    t += 250ms;
    // Adding 0 bytes matters: it records the unchanged total at a new time, so the window moves on
    // although nothing arrives.
    olcer.ekle(t, 0, 4s);
    hiz = olcer.hiz_hesapla(t, 4s);
    if (t < durdu + 4s) {
      // Less than 4 s after the stop the window still reaches back to received data. value_or(0)
      // makes a missing rate fail here as well.
      ASSERT_GT(hiz.value_or(0), 0U);
    }
  }
  // The last check is at 4.25 s, when the whole window lies after the stop. The rate must be a
  // real 0, not an absent value.
  EXPECT_EQ(hiz, 0U);
}

// A part is slow when its speed times the factor is below the fastest speed, with at least 2 MiB
// left and the fastest at 1 MiB/s or more. The default factor is 8: 200 KiB/s gives 1600, below
// 2048, so it is slow; 300 gives 2400 and is not.
TEST(Yavaslik, StragglerTestOnTheDefaults) {
  const auto v = IndiriciAyarlari::varsayilan();
  auto kat_sifir = v;
  kat_sifir.yavaslik_kati = 0;
  constexpr std::uint64_t kKiB = 1024;
  struct Durum {
    const char* ad;
    std::uint64_t hiz, en_yuksek, kalan;
    const IndiriciAyarlari* ayarlar;
    bool yavas;
  };
  // The rows sit on or next to each limit. In the last one, a quarter of the 64-bit maximum times
  // 8 would wrap to 7 below the maximum and look slow, so an overflow has to be caught and not
  // compared.
  const Durum durumlar[] = {
      {"200 KiB/s against 2 MiB/s", 200 * kKiB, 2 * kMiB, 3 * kMiB, &v, true},
      {"300 KiB/s against 2 MiB/s", 300 * kKiB, 2 * kMiB, 3 * kMiB, &v, false},
      {"only 1 MiB left", 200 * kKiB, 2 * kMiB, 1 * kMiB, &v, false},
      {"exactly 2 MiB left", 200 * kKiB, 2 * kMiB, 2 * kMiB, &v, true},
      {"the fastest below 1 MiB/s", 0, kMiB - 1, 3 * kMiB, &v, false},
      {"stalled, the fastest exactly 1 MiB/s", 0, kMiB, 3 * kMiB, &v, true},
      {"an eighth exactly is not slow", 256 * kKiB, 2 * kMiB, 3 * kMiB, &v, false},
      {"factor 0 counts as 1", 2 * kMiB - 1, 2 * kMiB, 3 * kMiB, &kat_sifir, true},
      {"an overflowing product is never slow", std::numeric_limits<std::uint64_t>::max() / 4,
       std::numeric_limits<std::uint64_t>::max(), 3 * kMiB, &v, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(indirici::yavas_mi(d.hiz, d.en_yuksek, d.kalan, *d.ayarlar), d.yavas);
  }
}

}  // namespace
