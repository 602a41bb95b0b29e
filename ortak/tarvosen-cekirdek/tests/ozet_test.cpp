/*
 * Checks the SHA-1 and SHA-256 digests and the file checks built on them. The first tests compare
 * the hasher and the reader loop with published values, with the system's own tools and with each
 * other. The OzetDosya tests then check single files, where any problem becomes a result and not
 * an error, using injected failures to reach the moments between attribute read, open and read.
 * The last tests cover the parallel check, whose workers take indices from a shared counter and
 * whose results must still follow the input order.
 */
#include "tarvosen/cekirdek/ozet.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;

// Digests the data in one piece and serves as the reference in later tests. Finishing takes the
// hasher by move, so each digest needs a new one.
std::string ozetle(OzetTuru tur, std::string_view veri) {
  auto h = ozet::hesaplayici_olustur(tur);
  ozet::ozet_guncelle(h, veri);
  return ozet::ozet_bitir(std::move(h));
}

// The digest the system's own tool prints for the file.
std::string arac_ozeti(std::string_view arac, const fs::path& yol) {
  const std::string komut = fmt::format("{} '{}'", arac, yol.string());
  std::FILE* boru = ::popen(komut.c_str(), "r");
  // An empty string is no digest, so the length check in the calling test turns a missing tool
  // into a failure.
  if (boru == nullptr) {
    return "";
  }
  char tampon[256] = {};
  const std::size_t n = std::fread(tampon, 1, sizeof(tampon) - 1, boru);
  ::pclose(boru);
  const std::string cikti(tampon, n);
  // The tools print the digest, then blanks and the file name. The digest comes first, so it fits
  // in the buffer even when a long path is cut off.
  return cikti.substr(0, cikti.find(' '));
}

TEST(Ozet, KnownVectorsInAnyPieces) {
  struct Durum {
    OzetTuru tur;
    std::string_view veri;
    std::string_view ozet;
  };
  // The 56-byte message needs a second 64-byte block, because the padding adds at least 9 bytes:
  // 56 + 9 = 65.
  const Durum durumlar[] = {
      {OzetTuru::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {OzetTuru::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {OzetTuru::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {OzetTuru::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {OzetTuru::Sha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.veri);
    EXPECT_EQ(ozetle(d.tur, d.veri), d.ozet);
    auto h = ozet::hesaplayici_olustur(d.tur);
    EXPECT_EQ(h.tur(), d.tur);
    // Feeding single bytes makes the hasher collect partial blocks itself. For the empty text no
    // update happens at all, and the digest must still be right.
    for (const char c : d.veri) {
      ozet::ozet_guncelle(h, std::string_view(&c, 1));
    }
    EXPECT_EQ(ozet::ozet_bitir(std::move(h)), d.ozet);
  }
}

// Reading one byte past the limit is enough for a caller to see that a source is too long without
// reading the rest of it.
TEST(Ozet, ReaderDigestReadsAtMostOneByteBeyondTheLimit) {
  const std::string kaynak(20, 'x');
  std::size_t konum = 0;
  const ozet::Okuyucu okuyucu =
      [&](std::span<std::byte> t) -> std::expected<std::size_t, hata::GcHatasi> {
    // Once the source is used up this gives 0, which is how a reader reports the end.
    const std::size_t n = std::min(t.size(), kaynak.size() - konum);
    std::memcpy(t.data(), kaynak.data() + konum, n);
    konum += n;
    return n;
  };
  const auto on_bir = ozet::okuyucu_ozetle(okuyucu, ozet::hesaplayici_olustur(OzetTuru::Sha1), 10);
  ASSERT_TRUE(on_bir);
  // With a limit of 10 and 20 bytes to read, the count is 11 and the digest covers those 11 bytes.
  EXPECT_EQ(*on_bir, (ozet::OkunanOzet{ozetle(OzetTuru::Sha1, kaynak.substr(0, 11)), 11}));

  // The reader holds the position by reference, so it has to be set back before the second run.
  // That run uses the largest 64-bit limit, where adding one for the extra byte would wrap to 0.
  konum = 0;
  const auto tam =
      ozet::okuyucu_ozetle(okuyucu, ozet::hesaplayici_olustur(OzetTuru::Sha256), ~std::uint64_t{0});
  EXPECT_EQ(tam.value(), (ozet::OkunanOzet{ozetle(OzetTuru::Sha256, kaynak), 20}));

  int cagri = 0;
  const auto hata = hata::GcHatasi::aciklamali("okunamadı");
  const auto hatali = ozet::okuyucu_ozetle(
      [&](std::span<std::byte> t) -> std::expected<std::size_t, hata::GcHatasi> {
        // The first call fills the buffer and the second fails. The error must come back
        // unchanged, and a third call would show up in the count.
        if (++cagri == 2) {
          return std::unexpected(hata);
        }
        return t.size();
      },
      ozet::hesaplayici_olustur(OzetTuru::Sha256), 1 << 20);
  EXPECT_EQ(hatali.error(), hata);
  EXPECT_EQ(cagri, 2);  // no retry
}

// Each outer read runs a complete inner digest before it returns. If both used the same buffer,
// the inner bytes would overwrite the outer ones and the outer digest would be wrong.
TEST(Ozet, AReaderMayDigestSomethingElseWhileItReads) {
  const std::string dis(600'000, 'd');
  const std::string ic(300'000, 'i');
  const auto kaynak = [](const std::string& veri, std::size_t& konum) {
    // Text and position are captured by reference, so both must outlive the reader. The inner
    // position is a new variable for each outer call, so every inner digest starts at 0.
    return [&veri, &konum](std::span<std::byte> t) -> std::expected<std::size_t, hata::GcHatasi> {
      const std::size_t n = std::min(t.size(), veri.size() - konum);
      std::memcpy(t.data(), veri.data() + konum, n);
      konum += n;
      return n;
    };
  };
  std::size_t dis_konum = 0;
  std::vector<std::string> ic_ozetler;
  const auto dis_okuyucu = kaynak(dis, dis_konum);
  const auto sonuc = ozet::okuyucu_ozetle(
      [&](std::span<std::byte> t) {
        // The outer bytes are in the buffer before the inner digest runs.
        const auto n = dis_okuyucu(t);
        std::size_t ic_konum = 0;
        ic_ozetler.push_back(ozet::okuyucu_ozetle(kaynak(ic, ic_konum),
                                                  ozet::hesaplayici_olustur(OzetTuru::Sha1),
                                                  ic.size())
                                 .value()
                                 .ozet);
        return n;
      },
      ozet::hesaplayici_olustur(OzetTuru::Sha256), dis.size());
  EXPECT_EQ(sonuc.value().ozet, ozetle(OzetTuru::Sha256, dis));
  // Without this the loop below would pass even if no inner digest had run.
  ASSERT_FALSE(ic_ozetler.empty());
  for (const auto& o : ic_ozetler) {
    EXPECT_EQ(o, ozetle(OzetTuru::Sha1, ic));
  }
}

TEST(Ozet, FileDigestsEqualTheSystemTools) {
  destek::GeciciKlasor klasor;
  std::mt19937_64 uretec(std::random_device{}());
  // The sizes are empty, a single byte, one below, at and one above 256 KiB, and four times that
  // plus 7, so data ends before, on and just after a 256 KiB boundary.
  for (const std::size_t boyut :
       {std::size_t{0}, std::size_t{1}, std::size_t{262'143}, std::size_t{262'144},
        std::size_t{262'145}, std::size_t{1'048'583}}) {
    SCOPED_TRACE(boyut);
    std::string veri(boyut, '\0');
    for (auto& c : veri) {
      c = static_cast<char>(uretec());
    }
    const auto yol = klasor / fmt::format("rastgele-{}.bin", boyut);
    destek::dosya_yaz(yol, veri);
    for (const auto& [tur, arac] :
         {std::pair{OzetTuru::Sha256, "sha256sum"}, std::pair{OzetTuru::Sha1, "sha1sum"}}) {
      // The expected value comes from outside the program, so the in-memory digest and the file
      // check are both measured against an independent implementation.
      const auto beklenen = arac_ozeti(arac, yol);
      ASSERT_EQ(beklenen.size(), tur == OzetTuru::Sha256 ? 64u : 40u);
      EXPECT_EQ(ozetle(tur, veri), beklenen) << arac;
      EXPECT_EQ(ozet::dosya_dogrula(yol, tur, beklenen, boyut), DenetimSonucu::Tutuyor) << arac;
    }
  }
}

// Provides one good file and the awkward kinds beside it: an empty file, a folder, a link to the
// good file and a FIFO.
class OzetDosya : public ::testing::Test {
 protected:
  void SetUp() override {
    destek::dosya_yaz(klasor / "a.jar", veri);
    destek::dosya_yaz(klasor / "bos", "");
    fs::create_directory(klasor / "klasor");
    fs::create_symlink(klasor / "a.jar", klasor / "bag.jar");
    ASSERT_EQ(::mkfifo((klasor / "boru").c_str(), 0600), 0);
  }
  destek::GeciciKlasor klasor;
  // Members are initialized in the order of their declaration, so the text must stay above the
  // digest computed from it.
  const std::string veri = "bir mod dosyası";
  const std::string ozet = ozetle(OzetTuru::Sha256, veri);
};

TEST_F(OzetDosya, EveryProblemIsAResult) {
  std::string bir_bayt_farkli = veri;
  // Flipping the lowest bit of the last byte keeps the size, so only the digest can reveal the
  // change.
  bir_bayt_farkli.back() ^= 1;
  destek::dosya_yaz(klasor / "farkli.jar", bir_bayt_farkli);
  std::string buyuk_harf = ozet;
  for (auto& c : buyuk_harf) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  struct Durum {
    std::string ad;
    std::string beklenen;
    std::uint64_t boyut;
    DenetimSonucu sonuc;
  };
  // Eksik is for paths where nothing exists, including one that passes through a file. Everything
  // else that fails is Bozuk. The expected digest is compared exactly, so capitals or a cut to 40
  // characters fail. The FIFO row gives the size and digest of empty data, so only the kind of the
  // entry can turn it down.
  const Durum durumlar[] = {
      {"a.jar", ozet, veri.size(), DenetimSonucu::Tutuyor},
      {"yok.jar", ozet, veri.size(), DenetimSonucu::Eksik},
      {"yok/a.jar", ozet, veri.size(), DenetimSonucu::Eksik},
      {"a.jar/a.jar", ozet, veri.size(), DenetimSonucu::Eksik},  // a file where a folder was
      {"farkli.jar", ozet, veri.size(), DenetimSonucu::Bozuk},
      {"a.jar", ozet, veri.size() + 1, DenetimSonucu::Bozuk},
      {"a.jar", buyuk_harf, veri.size(), DenetimSonucu::Bozuk},
      {"a.jar", ozet.substr(0, 40), veri.size(), DenetimSonucu::Bozuk},
      {"bag.jar", ozet, veri.size(), DenetimSonucu::Bozuk},
      {"klasor", ozet, 0, DenetimSonucu::Bozuk},
      {"boru", ozetle(OzetTuru::Sha256, ""), 0, DenetimSonucu::Bozuk},
      {"bos", ozetle(OzetTuru::Sha256, ""), 0, DenetimSonucu::Tutuyor},
      {"bos", ozetle(OzetTuru::Sha1, ""), 0, DenetimSonucu::Bozuk},  // kind must match
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(ozet::dosya_dogrula(klasor / d.ad, OzetTuru::Sha256, d.beklenen, d.boyut), d.sonuc);
  }
}

TEST_F(OzetDosya, AWrongSizeOrALinkIsJudgedWithoutOpeningTheFile) {
  int acilan = 0;
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    // Adds 1 for an open and 0 for other operations, and returns no error so that the check runs
    // as usual.
    acilan += islem == platform::Islem::Ac;
    return std::optional<hata::GcHatasi>();
  });
  // The text has 16 bytes, so the expected size of 3 already decides. The link below is given the
  // right size of its target and is judged as a link.
  EXPECT_EQ(ozet::dosya_dogrula(klasor / "a.jar", OzetTuru::Sha256, ozet, 3), DenetimSonucu::Bozuk);
  EXPECT_EQ(ozet::dosya_dogrula(klasor / "bag.jar", OzetTuru::Sha256, ozet, veri.size()),
            DenetimSonucu::Bozuk);
  EXPECT_EQ(ozet::dosya_dogrula(klasor / "klasor", OzetTuru::Sha256, ozet, 0),
            DenetimSonucu::Bozuk);
  EXPECT_EQ(acilan, 0);
}

TEST_F(OzetDosya, FailuresAfterTheSizeCheckAreBozuk) {
  struct Durum {
    platform::Islem islem;
    hata::GcSinifi sinif;
  };
  // Even a not-found error that comes after the attribute read (the file vanished)
  // is Bozuk, and so is an access-denied attribute read.
  for (const auto& d : {Durum{platform::Islem::OzellikOku, hata::GcSinifi::ErisimEngellendi},
                        Durum{platform::Islem::Ac, hata::GcSinifi::Bulunamadi},
                        Durum{platform::Islem::Oku, hata::GcSinifi::PaylasimIhlali}}) {
    SCOPED_TRACE(static_cast<int>(d.islem));
    platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
      // Fails just the operation of this row, so the steps before it succeed and the check really
      // gets that far.
      return islem == d.islem ? std::optional(platform::ornek_hata(d.sinif)) : std::nullopt;
    });
    EXPECT_EQ(ozet::dosya_dogrula(klasor / "a.jar", OzetTuru::Sha256, ozet, veri.size()),
              DenetimSonucu::Bozuk);
  }
}

TEST_F(OzetDosya, AFileThatGrowsOrShrinksWhileCheckedIsBozuk) {
  // One version is a byte longer and the other a byte shorter than the 16 bytes that the size
  // check saw, so the change has to be noticed during the reading itself.
  for (const std::string& yeni : {veri + "!", veri.substr(1)}) {
    SCOPED_TRACE(yeni);
    // Puts the original back, since the pass before this one has overwritten the file.
    destek::dosya_yaz(klasor / "a.jar", veri);
    // The file changes between the size check and the open.
    platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path& yol) {
      if (islem == platform::Islem::Ac) {
        std::ofstream(yol, std::ios::binary | std::ios::trunc) << yeni;
      }
      return std::optional<hata::GcHatasi>();
    });
    EXPECT_EQ(ozet::dosya_dogrula(klasor / "a.jar", OzetTuru::Sha256, ozet, veri.size()),
              DenetimSonucu::Bozuk);
  }
}

TEST(OzetParalel, WorkerCountFollowsProcessorsAndEntries) {
  struct Durum {
    std::optional<unsigned> islemci;
    std::size_t girdi;
    unsigned isci;
  };
  // The rows fit the smallest of processors, entries and 4, with 2 for an unknown processor count
  // and never less than 1. So 8 processors and 10 entries give 4, 16 and 3 give 3, and 8 and 0
  // give 1.
  const Durum durumlar[] = {
      {8, 10, 4}, {std::nullopt, 10, 2}, {8, 0, 1}, {1, 10, 1}, {16, 3, 3}, {3, 100, 3},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.islemci.value_or(0) << " " << d.girdi);
    EXPECT_EQ(ozet::isci_sayisi(d.islemci, d.girdi), d.isci);
  }
}

TEST(OzetParalel, ResultsFollowTheOrderOfTheEntries) {
  destek::GeciciKlasor klasor;
  std::vector<DenetlenecekDosya> girdiler;
  std::vector<DenetimSonucu> beklenen;
  // The remainder by 3 picks the outcome (intact, missing, one byte too long) and the remainder by
  // 2 the digest, so each pairing occurs. Neighbours differ in outcome, so results put in the
  // wrong place would show.
  for (int i = 0; i < 60; ++i) {
    const std::string veri(static_cast<std::size_t>(i * 997), static_cast<char>('a' + i % 26));
    const auto yol = klasor / fmt::format("{}.bin", i);
    const auto tur = i % 2 == 0 ? OzetTuru::Sha256 : OzetTuru::Sha1;
    DenetimSonucu sonuc = DenetimSonucu::Tutuyor;
    if (i % 3 == 1) {
      sonuc = DenetimSonucu::Eksik;
    } else {
      destek::dosya_yaz(yol, i % 3 == 2 ? veri + "x" : veri);
      if (i % 3 == 2) {
        sonuc = DenetimSonucu::Bozuk;
      }
    }
    // Digest and size describe the text before the extra x, so the longer files no longer match
    // them.
    girdiler.push_back({tur, ozetle(tur, veri), yol, veri.size()});
    beklenen.push_back(sonuc);
  }
  EXPECT_EQ(ozet::dosyalari_dogrula(girdiler), beklenen);
  EXPECT_EQ(ozet::dosyalari_dogrula({}), std::vector<DenetimSonucu>{});
}

TEST(OzetParalel, AWorkerTakesIndicesFromTheSharedCounter) {
  destek::GeciciKlasor klasor;
  destek::dosya_yaz(klasor / "a", "a");
  const std::vector<DenetlenecekDosya> girdiler = {
      {OzetTuru::Sha1, ozetle(OzetTuru::Sha1, "a"), klasor / "a", 1},
      {OzetTuru::Sha1, ozetle(OzetTuru::Sha1, "a"), klasor / "yok", 1},
      {OzetTuru::Sha1, ozetle(OzetTuru::Sha1, "b"), klasor / "a", 1},
  };
  // Starting at 1 acts as if another worker had already taken entry 0, so this worker must leave
  // it out and return its results with their indices.
  std::atomic<std::size_t> sonraki{1};
  const auto ciftler = ozet::denetim_iscisi(sonraki, girdiler);
  using Cift = std::pair<std::size_t, DenetimSonucu>;
  EXPECT_EQ(ciftler, (std::vector<Cift>{{1, DenetimSonucu::Eksik}, {2, DenetimSonucu::Bozuk}}));
  // A worker finds the end by taking an index past the last entry, so the counter may go beyond 3.
  // A later worker then gets nothing.
  EXPECT_GE(sonraki.load(), 3u);
  EXPECT_EQ(ozet::denetim_iscisi(sonraki, girdiler), std::vector<Cift>{});
}

}  // namespace
