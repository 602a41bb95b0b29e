/*
 * Checks the record of running games: a JSON list in launcher/oyunlar.json, next to an older
 * single record in oyun.json that is only read. An entry counts while its process number is alive
 * with the same start value, which tells a game from a later process that got its number. The
 * queries and gates build on that rule, and oyun_ekle uses it to drop ended games when it writes.
 * The tests set processes in a fake system; the last one uses real child processes.
 */
#include "tarvosen/cekirdek/oyunlar.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/sahte_sistem.hpp"

namespace {

using testing::ElementsAre;

// Each test gets an empty root folder and a fake process table. A process number that a test has
// not set there counts as not running.
class Oyunlar : public testing::Test {
 protected:
  [[nodiscard]] std::filesystem::path liste_dosyasi() const {
    return klasor_ / "launcher" / "oyunlar.json";
  }
  [[nodiscard]] std::filesystem::path eski_dosya() const {
    return klasor_ / "launcher" / "oyun.json";
  }
  void liste_yaz(std::string_view metin) const { destek::dosya_yaz(liste_dosyasi(), metin); }
  void eski_yaz(std::string_view metin) const { destek::dosya_yaz(eski_dosya(), metin); }

  [[nodiscard]] std::vector<AcikOyun> acik() const {
    auto sonuc = oyunlar::acik_oyunlar(kok(), sistem_);
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // success. The line after it then returns an empty list, and the test goes on.
    EXPECT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
    return sonuc.value_or(std::vector<AcikOyun>{});
  }
  [[nodiscard]] const std::filesystem::path& kok() const { return klasor_.yol(); }

  destek::GeciciKlasor klasor_;
  destek::SahteSistem sistem_;
};

TEST_F(Oyunlar, AReadableListComesBackInFileOrder) {
  // Keys may come in a different order and blanks may surround the text. The second entry holds
  // the largest 32-bit and 64-bit values, so a reader that went through a signed or floating type
  // would lose them.
  liste_yaz(R"( {"oyunlar":[{"pid":7,"basladi":70,"ad":"Ali"},)"
            R"({"ad":"Veli","basladi":18446744073709551615,"pid":4294967295}]} )"
            "\n");
  auto liste = oyunlar::liste_oku(kok());
  ASSERT_TRUE(liste.has_value());
  EXPECT_THAT(*liste,
              ElementsAre(oyunlar::ListeKaydi{7, 70, "Ali"},
                          oyunlar::ListeKaydi{4294967295U, 18446744073709551615ULL, "Veli"}));
}

// One bad entry makes the whole list count as empty, and the read still succeeds. A damaged file
// therefore does not block starting a game.
TEST_F(Oyunlar, AnUnreadableListCountsAsNoGames) {
  const std::string kayit = R"({"pid":7,"basladi":70,"ad":"Ali"})";
  // The rows add, drop or repeat a key, leave the number range (4294967296 is one above the 32-bit
  // maximum), use wrong types, or put text after the end. In the last row 14 is the length of the
  // wrapper, 12 characters before the entry and 2 after, so the file is exactly 262,145 bytes.
  const std::string durumlar[] = {
      R"({"oyunlar":[{"pid":7,"basladi":70,"ad":"Ali","fazla":1}]})",
      R"({"oyunlar":[{"pid":7,"basladi":70}]})",
      R"({"oyunlar":[{"pid":7,"pid":8,"basladi":70,"ad":"Ali"}]})",
      R"({"oyunlar":[{"pid":-7,"basladi":70,"ad":"Ali"}]})",
      R"({"oyunlar":[{"pid":4294967296,"basladi":70,"ad":"Ali"}]})",
      R"({"oyunlar":[{"pid":7,"basladi":70,"ad":null}]})",
      R"({"oyunlar":[{"pid":"7","basladi":70,"ad":"Ali"}]})",
      R"({"oyunlar":[)" + kayit + R"(]} x)",
      R"({"oyunlar":[)" + kayit + R"(],"oyunlar":[]})",
      R"({"oyunlar":[)" + kayit + R"(],"baska":1})",
      R"({"oyunlar":{}})",
      "",
      // Valid, but one byte over the cap.
      R"({"oyunlar":[)" + kayit + "]}" + std::string(262'145 - 14 - kayit.size(), ' '),
  };
  for (const auto& metin : durumlar) {
    // Only the start of the text goes into the trace, since the padded row is over 256 KiB long.
    SCOPED_TRACE(metin.substr(0, 80));
    liste_yaz(metin);
    auto liste = oyunlar::liste_oku(kok());
    ASSERT_TRUE(liste.has_value()) << liste.error().ileti();
    EXPECT_TRUE(liste->empty());
  }
  // The same text within the cap does read.
  liste_yaz(R"({"oyunlar":[)" + kayit + "]}" + std::string(262'144 - 14 - kayit.size(), ' '));
  EXPECT_EQ(oyunlar::liste_oku(kok())->size(), 1u);

  // A missing file and, below, a folder at the file's path count as no games too. The file has to
  // go first so that the folder can take its place.
  std::filesystem::remove(liste_dosyasi());
  EXPECT_TRUE(oyunlar::liste_oku(kok())->empty());
  std::filesystem::create_directories(liste_dosyasi());
  EXPECT_TRUE(oyunlar::liste_oku(kok())->empty());
}

// The linked folder holds a valid empty list. Following the link would report no games and open
// the gates, so this case is an error, unlike an unreadable file.
TEST_F(Oyunlar, ALinkOnTheWayFailsTheQueriesInsteadOfHidingTheGames) {
  destek::GeciciKlasor baska;
  destek::dosya_yaz(baska / "oyunlar.json", R"({"oyunlar":[]})");
  std::filesystem::create_directory_symlink(baska.yol(), klasor_ / "launcher");
  auto liste = oyunlar::liste_oku(kok());
  ASSERT_FALSE(liste.has_value());
  EXPECT_TRUE(liste.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>());
  EXPECT_FALSE(oyunlar::acik_oyunlar(kok(), sistem_).has_value());
  EXPECT_FALSE(oyunlar::acik_oyun_denetle(kok(), sistem_).has_value());
  EXPECT_FALSE(oyunlar::oyun_ekle(kok(), sistem_, 1, 1, "Ali").has_value());
}

TEST_F(Oyunlar, OnlyGamesWhoseProcessStillHasItsStartValueCount) {
  // Of five entries two count. Process 1 has ended, number 2 has start value 21 and not 20, and
  // number 3 is listed twice, where the first entry gives the name.
  liste_yaz(R"({"oyunlar":[)"
            R"({"pid":1,"basladi":10,"ad":"Bitti"},)"
            R"({"pid":2,"basladi":20,"ad":"Baskasi"},)"
            R"({"pid":3,"basladi":30,"ad":"Ilk"},)"
            R"({"pid":3,"basladi":30,"ad":"Ikinci"},)"
            R"({"pid":4,"basladi":40,"ad":"Eski"}]})");
  sistem_.surec_bitir(1);
  sistem_.surec_koy(2, 21);  // the number now belongs to another process
  sistem_.surec_koy(3, 30);
  sistem_.surec_koy(4, 40);
  // The older record names a game of the list: it counts once, with the list's name.
  eski_yaz(R"({"pid":4,"basladi":40})");
  EXPECT_THAT(acik(), ElementsAre(AcikOyun{"Ilk", 3}, AcikOyun{"Eski", 4}));

  // The first running game in list order is number 3; the dead entries before it are passed over.
  auto pid = oyunlar::ilk_oyun_pid(kok(), sistem_);
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(*pid, std::optional<std::uint32_t>(3));
}

// The older record stores no name, so its game blocks the general gate but can never match in the
// same-name gate, not even when the name asked for is empty.
TEST_F(Oyunlar, AGameKnownOnlyFromTheOlderRecordCountsButHasNoName) {
  sistem_.surec_koy(9, 90);
  eski_yaz(R"({"pid":9,"basladi":90})");
  EXPECT_THAT(acik(), ElementsAre(AcikOyun{std::nullopt, 9}));
  auto oyun = oyunlar::acik_oyun_denetle(kok(), sistem_);
  ASSERT_FALSE(oyun.has_value());
  EXPECT_EQ(oyun.error(), CekirdekHatasi(CekirdekHatasi::ZatenSuruyor{"oyun"}));
  EXPECT_TRUE(oyunlar::ayni_ad_denetle(kok(), sistem_, "").has_value());

  // Dead, reused, unreadable or extra-keyed: the older record adds nothing.
  for (const std::string_view metin :
       {R"({"pid":9,"basladi":91})", R"({"pid":9})", R"({"pid":9,"basladi":90,"ad":"x"})",
        R"({"pid":9,"basladi":90} x)"}) {
    SCOPED_TRACE(metin);
    // Process 9 is still alive with start value 90, so each of these texts is turned down for its
    // own content and not because the game ended.
    eski_yaz(metin);
    EXPECT_TRUE(acik().empty());
    EXPECT_TRUE(oyunlar::acik_oyun_denetle(kok(), sistem_).has_value());
  }
  eski_yaz(std::string(4097, ' '));
  EXPECT_TRUE(acik().empty());
  // The module never writes, moves or deletes the older record.
  sistem_.surec_koy(5, 50);
  // A write to the new list is the moment when the older record might be cleaned up. The
  // comparison after it shows that even an unreadable one keeps its bytes.
  ASSERT_TRUE(oyunlar::oyun_ekle(kok(), sistem_, 5, 50, "Ali").has_value());
  EXPECT_EQ(destek::dosya_oku(eski_dosya()), std::string(4097, ' '));
}

TEST_F(Oyunlar, TheSameNameGateIgnoresAsciiCaseAndOnlyLooksAtRunningGames) {
  sistem_.surec_koy(1, 10);
  // Number 2 is not in the fake system, so the name Bitmis is free again although its entry is
  // still in the file.
  liste_yaz(R"({"oyunlar":[{"pid":1,"basladi":10,"ad":"Oyuncu_1"},)"
            R"({"pid":2,"basladi":20,"ad":"Bitmis"}]})");
  for (const std::string_view ad : {"Oyuncu_1", "oyuncu_1", "OYUNCU_1"}) {
    auto sonuc = oyunlar::ayni_ad_denetle(kok(), sistem_, ad);
    ASSERT_FALSE(sonuc.has_value()) << ad;
    // The error carries ayni-ad here and oyun in the general gate, so a caller can tell the two
    // refusals apart.
    EXPECT_EQ(sonuc.error(), CekirdekHatasi(CekirdekHatasi::ZatenSuruyor{"ayni-ad"}));
  }
  EXPECT_TRUE(oyunlar::ayni_ad_denetle(kok(), sistem_, "Oyuncu_2").has_value());
  EXPECT_TRUE(oyunlar::ayni_ad_denetle(kok(), sistem_, "Bitmis").has_value());
}

TEST_F(Oyunlar, RecordingWritesCompactJsonAndDropsEndedAndSameNumberedEntries) {
  // An unreadable file is replaced by a valid one holding the new game.
  liste_yaz("bozuk");
  sistem_.surec_koy(5, 50);
  ASSERT_TRUE(oyunlar::oyun_ekle(kok(), sistem_, 5, 50, "Ali").has_value());
  EXPECT_EQ(destek::dosya_oku(liste_dosyasi()),
            R"({"oyunlar":[{"pid":5,"basladi":50,"ad":"Ali"}]})");

  liste_yaz(R"({"oyunlar":[{"pid":1,"basladi":10,"ad":"Bitti"},)"
            R"({"pid":2,"basladi":20,"ad":"Suruyor"},)"
            R"({"pid":3,"basladi":30,"ad":"AyniNumara"}]})");
  sistem_.surec_bitir(1);
  sistem_.surec_koy(2, 20);
  sistem_.surec_koy(3, 30);  // alive, but the new game now has its number
  // The fake system reports start value 30 for number 3, yet 31 is written: the value comes from
  // the caller and is not checked. The old entry would pass as alive, so it has to be dropped by
  // its number.
  ASSERT_TRUE(oyunlar::oyun_ekle(kok(), sistem_, 3, 31, "Yeni").has_value());
  EXPECT_EQ(destek::dosya_oku(liste_dosyasi()),
            R"({"oyunlar":[{"pid":2,"basladi":20,"ad":"Suruyor"},)"
            R"({"pid":3,"basladi":31,"ad":"Yeni"}]})");
}

TEST_F(Oyunlar, RecordingWhileTheRecordIsFullDropsTheOldest) {
  oyunlar::Liste dolu;
  // All 1024 processes are alive, so none can be dropped as ended and the limit itself has to make
  // room. Process 1 goes, being first in the list, and the new game is put last.
  for (std::uint32_t pid = 1; pid <= 1024; ++pid) {
    dolu.oyunlar.push_back({pid, pid * 10ULL, fmt::format("o{}", pid)});
    sistem_.surec_koy(pid, pid * 10ULL);
  }
  liste_yaz(oyunlar::liste_metni(dolu));
  ASSERT_TRUE(oyunlar::oyun_ekle(kok(), sistem_, 5000, 1, "Son").has_value());
  auto liste = oyunlar::liste_oku(kok());
  ASSERT_TRUE(liste.has_value());
  ASSERT_EQ(liste->size(), 1024u);
  EXPECT_EQ(liste->front().pid, 2u);
  EXPECT_EQ(liste->back(), (oyunlar::ListeKaydi{5000, 1, "Son"}));
}

// The child waits on a pipe, so the test decides when it ends and can look at it running, as a
// zombie and after it was reaped.
TEST_F(Oyunlar, RealChildProcessesCountUntilTheyEnd) {
  const auto& sistem = win::yerel_sistem();
  int boru[2];
  ASSERT_EQ(::pipe(boru), 0);
  const pid_t cocuk = ::fork();
  ASSERT_GE(cocuk, 0);
  // The child closes its own copy of the write end, as otherwise its read would never see the end
  // of the pipe. It leaves through _exit so that it does not run the test program's exit handlers.
  if (cocuk == 0) {
    char bayt = 0;
    ::close(boru[1]);
    (void)!::read(boru[0], &bayt, 1);
    ::_exit(0);
  }
  ::close(boru[0]);
  const auto pid = static_cast<std::uint32_t>(cocuk);
  // The start value is read while the pipe still holds the child, so the process certainly exists
  // at this point.
  const auto basladi = sistem.surec_baslangici(pid);
  ASSERT_TRUE(basladi.has_value());
  ASSERT_TRUE(oyunlar::oyun_ekle(kok(), sistem, pid, *basladi, "Cocuk").has_value());
  auto acik = oyunlar::acik_oyunlar(kok(), sistem);
  ASSERT_TRUE(acik.has_value());
  EXPECT_THAT(*acik, ElementsAre(AcikOyun{"Cocuk", pid}));

  // Ended but not yet reaped by us: a zombie is no running game.
  ::close(boru[1]);
  siginfo_t bilgi{};
  // Waits until the child has ended but leaves it unreaped, so its number still exists when the
  // next line asks. The waitpid further down removes it.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(cocuk), &bilgi, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(oyunlar::acik_oyunlar(kok(), sistem)->empty());
  ASSERT_EQ(::waitpid(cocuk, nullptr, 0), cocuk);
  EXPECT_TRUE(oyunlar::acik_oyunlar(kok(), sistem)->empty());
  EXPECT_TRUE(oyunlar::ayni_ad_denetle(kok(), sistem, "Cocuk").has_value());
}

}  // namespace
