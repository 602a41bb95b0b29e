/*
 * Checks the scan of the mods folder: which jars are read, how a reader's answers turn into
 * renames, notes and counts, and what the limits do. The ModTarama tests fill a temporary folder
 * and call mod_klasoru_tara, which calls the reader on its own thread, so what a reader touches is
 * held by shared pointers and guarded by a mutex. Another test runs the worker function directly
 * on the test's thread with a channel. The last fixture leaves the scan out and hands written
 * files straight to jar_kimlikleri_oku, comparing outcomes as text.
 */
#include "tarvosen/cekirdek/mod_tarama.hpp"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/zip_yazici.hpp"
#include "mod_tarama_is.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mod_tarama::DevreDisiMod;
using mod_tarama::JarKimlikleri;
using mod_tarama::JarNotu;
using mod_tarama::TaramaSonucu;

using Kimlikler = std::vector<std::string>;
// A jar that reports one of these ids, as its own or through provides, is in conflict and gets
// renamed. Other ids, such as "kendi-modu", leave the jar where it is.
const std::set<std::string> kYonetilen = {"sodium", "lithium", "fabric-api"};

// A reader has three outcomes: an error text, success with an empty optional (no description in
// the jar), and success with a list of ids. This builds the third, and neden below builds the
// first.
JarKimlikleri kimlikler(Kimlikler k) { return std::optional(std::move(k)); }
JarKimlikleri neden(std::string metin) { return std::unexpected(std::move(metin)); }

// The outcome as text, so that a failed comparison shows it.
std::string metin(const JarKimlikleri& sonuc) {
  if (!sonuc) {
    return "neden: " + sonuc.error();
  }
  // The first test was for an error, this one looks inside the value: an empty optional is a
  // success without a description, which must stay distinct from an empty list.
  if (!*sonuc) {
    return "tanım yok";
  }
  return fmt::format("kimlikler: {}", fmt::join(**sonuc, ", "));
}

// The doubled braces are the format library's escape for single ones, so the id a gives {"id":
// "a"}. The id is inserted without JSON escaping, so it must hold no quotes or backslashes.
std::string tanim(std::string_view id) { return fmt::format(R"({{"id": "{}"}})", id); }

// Long enough that only a broken scan ever waits for them.
constexpr auto kUzun = 30s;

// Gives a test its own root folder and a record of what the reader was asked for. The mods folder
// does not exist until a test writes into it, which the missing-folder test relies on.
class ModTarama : public ::testing::Test {
 protected:
  fs::path kok() const { return klasor_ / "Tarvosen"; }
  fs::path mods() const { return kok() / "oyun" / "mods"; }
  void jar(std::string_view ad, std::string_view icerik = "") {
    destek::dosya_yaz(mods() / ad, icerik);
  }

  // Scans with a reader that records the file names it is asked for (on the scan
  // thread) and answers from the table, or with no description.
  std::expected<TaramaSonucu, CekirdekHatasi> tara(
      std::map<std::string, JarKimlikleri> cevaplar = {}) {
    // The reader captures these shared pointers by value and not the fixture, because the scan
    // thread may still hold the reader after the call has returned, as the time limit test shows.
    auto okunan = okunan_;
    auto tablo = std::make_shared<std::map<std::string, JarKimlikleri>>(std::move(cevaplar));
    return mod_tarama::mod_klasoru_tara(
        kok(), kYonetilen, kUzun, kUzun, [okunan, tablo](const fs::path& yol) -> JarKimlikleri {
          const std::string ad = yol.filename().string();
          // Linux thread names take at most 16 bytes with the terminator, so 32 is enough. The
          // zero fill keeps the buffer a valid empty string if the call fails.
          std::array<char, 32> is_adi{};
          ::pthread_getname_np(::pthread_self(), is_adi.data(), is_adi.size());
          {
            std::lock_guard kilit(okunan->kilit);
            okunan->adlar.push_back(ad);
            okunan->is_parcaciklari.insert(is_adi.data());
          }
          if (const auto bulunan = tablo->find(ad); bulunan != tablo->end()) {
            return bulunan->second;
          }
          // A name missing from the table counts as a jar without a description, so a test lists
          // just the jars whose answer matters to it.
          return std::optional<Kimlikler>();
        });
  }
  std::vector<std::string> okunan_adlar() {
    // The lock is needed because the list is filled on the scan thread; the caller gets a copy and
    // can compare it without holding the lock.
    std::lock_guard kilit(okunan_->kilit);
    return okunan_->adlar;
  }

  struct Okunan {
    std::mutex kilit;
    std::vector<std::string> adlar;
    std::set<std::string> is_parcaciklari;  // names of the threads that read
  };
  std::shared_ptr<Okunan> okunan_ = std::make_shared<Okunan>();
  destek::GeciciKlasor klasor_;
};

// Byte order puts A (0x41) before a (0x61), z (0x7a) and the two-byte UTF-8 form of Ä, which
// starts with 0xC3. B.JAR is left out because the extension is matched with its case, while a
// capital in the rest of the name does no harm.
TEST_F(ModTarama, OnlyPlainLowerCaseJarsWithUtf8NamesAreReadInByteOrder) {
  for (const auto* ad : {"z.jar", "a.jar", "A.jar", "Ä.jar", "B.JAR", ".gizli.jar", "notlar.txt"}) {
    jar(ad);
  }
  // The next entries end in .jar but are not plain files: a folder, a link to a jar that is itself
  // read, and further down a FIFO, whose opening for reading would block until a writer came.
  fs::create_directories(mods() / "d.jar");
  fs::create_symlink(mods() / "a.jar", mods() / "bag.jar");
  jar("\xff\xfe.jar");  // not UTF-8
  ASSERT_EQ(::mkfifo((mods() / "fifo.jar").c_str(), 0644), 0);

  const auto sonuc = tara();
  ASSERT_TRUE(sonuc) << sonuc.error().ileti();
  EXPECT_EQ(okunan_adlar(), (std::vector<std::string>{"A.jar", "a.jar", "z.jar", "Ä.jar"}));
  // An entirely empty result also says that taranan is 0: jars without a description are read but
  // not counted. The entries that were passed over leave no note either.
  EXPECT_EQ(*sonuc, TaramaSonucu{});
  std::lock_guard kilit(okunan_->kilit);
  EXPECT_EQ(okunan_->is_parcaciklari, (std::set<std::string>{"mod-tarama"}));
}

TEST_F(ModTarama, AMissingFolderIsEmptyAndAnUnlistableOneAnError) {
  auto bos = tara();
  ASSERT_TRUE(bos);
  EXPECT_EQ(*bos, TaramaSonucu{});

  // A plain file now stands where the mods folder should be. That is an error carrying the path,
  // unlike the missing folder above, which is an ordinary empty result.
  destek::dosya_yaz(mods(), "klasör değil");
  const auto dosya = tara();
  ASSERT_FALSE(dosya);
  ASSERT_TRUE(dosya.error().tur_mu<CekirdekHatasi::DosyaIslemi>());
  EXPECT_EQ(dosya.error().al<CekirdekHatasi::DosyaIslemi>()->yol, mods());
}

TEST_F(ModTarama, Above2000JarsTheRestIsLeftOutWithOneNote) {
  // The loop includes 2000, so it makes 2001 files. Four-digit padding makes byte order equal
  // number order, so j2000.jar is the one left out and j1999.jar is the last one read.
  for (int i = 0; i <= 2000; ++i) {
    jar(fmt::format("j{:04}.jar", i));
  }
  const auto sonuc = tara();
  ASSERT_TRUE(sonuc);
  ASSERT_FALSE(sonuc->atlanan.empty());
  // The note carries the number of files left out in place of a file name, so a large surplus does
  // not produce a note per file.
  EXPECT_EQ(sonuc->atlanan.front(),
            (JarNotu{"(1 dosya)", "klasörde 2000 taneden fazla jar var; fazlası taranmadı"}));
  EXPECT_EQ(sonuc->atlanan.size(), 1u);
  const auto adlar = okunan_adlar();
  ASSERT_EQ(adlar.size(), 2000u);
  EXPECT_EQ(adlar.back(), "j1999.jar");
}

// Six jars cover the reader's outcomes: an error, a throw, no description, an id without conflict,
// and two conflicts. A jar that fails must not stop the ones after it.
TEST_F(ModTarama, EachOutcomeOfTheReaderLandsWhereItBelongs) {
  for (const auto* ad : {"1.jar", "2.jar", "3.jar", "4.jar", "5.jar", "6.jar"}) {
    jar(ad);
  }
  // The thrown type does not derive from std::exception, so the scan passes only if it catches
  // everything. An exception that left the thread function would end the whole process.
  struct Patlayan {};
  const auto sonuc = mod_tarama::mod_klasoru_tara(
      kok(), kYonetilen, kUzun, kUzun, [](const fs::path& yol) -> JarKimlikleri {
        const std::string ad = yol.filename().string();
        if (ad == "1.jar") return neden("bozuk zip");
        if (ad == "2.jar") throw Patlayan{};
        if (ad == "3.jar") return std::optional<Kimlikler>();
        if (ad == "4.jar") return kimlikler({"kendi-modu"});
        // Two of these ids are managed, yet the jar gets a single entry, naming lithium.
        if (ad == "5.jar") return kimlikler({"kendi", "lithium", "sodium"});
        return kimlikler({"fabric-api"});
      });
  ASSERT_TRUE(sonuc);
  // The count of 3 stands for jars 4, 5 and 6, which gave ids. Jars 1 and 2 are in the notes
  // instead, and jar 3 had no description, so it appears nowhere.
  const TaramaSonucu beklenen{
      .devreDisi = {{"5.jar", "5.jar.devre-disi", "lithium"},
                    {"6.jar", "6.jar.devre-disi", "fabric-api"}},
      .basarisiz = {},
      .atlanan = {{"1.jar", "bozuk zip"}, {"2.jar", "tarayıcı çöktü"}},
      .taranan = 3,
      .sureDoldu = false,
  };
  EXPECT_EQ(*sonuc, beklenen);
  EXPECT_TRUE(fs::exists(mods() / "4.jar"));
  EXPECT_FALSE(fs::exists(mods() / "5.jar"));
  EXPECT_TRUE(fs::exists(mods() / "5.jar.devre-disi"));
}

// Joins the real reader to the scan. The jar's own id, catal, is not managed, so the conflict can
// come only from the provides list, and the entry names sodium and not the jar's id.
TEST_F(ModTarama, ARealJarConflictingOnlyThroughProvidesIsDisabled) {
  destek::zip_yaz(
      mods() / "sodyum-catal.jar",
      {destek::zip_dosyasi("fabric.mod.json", R"({"id": "catal", "provides": ["sodium"]})")});
  const auto sonuc = mod_tarama::mod_klasoru_tara(kok(), kYonetilen, kUzun, kUzun,
                                                  &mod_tarama::jar_kimlikleri_oku);
  ASSERT_TRUE(sonuc);
  EXPECT_EQ(
      sonuc->devreDisi,
      (std::vector<DevreDisiMod>{{"sodyum-catal.jar", "sodyum-catal.jar.devre-disi", "sodium"}}));
  EXPECT_EQ(sonuc->taranan, 1u);
}

// Opens once, for every reader held on it.
class Mandal {
 public:
  void bekle() {
    std::unique_lock kilit(kilit_);
    // The predicate guards against spurious wakeups and lets a reader that arrives after the
    // opening pass at once.
    degisti_.wait(kilit, [&] { return acik_; });
  }
  void ac() {
    {
      // The flag changes under the mutex, so a waiter cannot check it, miss the notification and
      // then sleep for good.
      std::lock_guard kilit(kilit_);
      acik_ = true;
    }
    degisti_.notify_all();
  }

 private:
  std::mutex kilit_;
  std::condition_variable degisti_;
  bool acik_ = false;
};

// The reader hangs on jar 3. The scan must return without it, still rename jars 1 and 2, whose
// answers had arrived, and leave 3 and 4 alone.
TEST_F(ModTarama, ATimeLimitEndsReadingButConflictsFoundSoFarAreStillDisabled) {
  struct Durum {
    std::string_view ad;
    std::chrono::milliseconds dosya_suresi;
    std::chrono::milliseconds toplam_sure;
  };
  // Each row makes one limit short and leaves the other at 30 s, so it is clear which of them
  // ended the scan.
  const Durum durumlar[] = {
      {"the per-file limit", 400ms, 30s},
      {"the overall limit", 30s, 800ms},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    for (const auto* ad : {"1.jar", "2.jar", "3.jar", "4.jar"}) {
      jar(ad);
    }
    // The latch and the record are new for each row, so a thread left from the first row cannot
    // touch the second.
    auto mandal = std::make_shared<Mandal>();
    auto okunan = std::make_shared<Okunan>();
    // Held by the reader alone: it expires once the thread has let go of the reader.
    auto iz = std::make_shared<int>(0);
    std::weak_ptr<int> iz_gozcu = iz;
    // The marker is moved into the reader, leaving the local pointer empty. Copies of the reader
    // share it, so the weak pointer expires only when the last copy is gone.
    mod_tarama::JarOkuyucu okuyucu = [mandal, okunan, iz = std::move(iz)](const fs::path& yol) {
      const std::string ad = yol.filename().string();
      {
        std::lock_guard kilit(okunan->kilit);
        okunan->adlar.push_back(ad);
      }
      if (ad == "3.jar") {
        mandal->bekle();
      }
      // Jars 3 and 4 would answer lithium, which is a conflict. If a late answer were still used,
      // 3.jar would be renamed, and the checks at the end would show it.
      return kimlikler({ad == "1.jar" ? "sodium" : "lithium"});
    };

    const auto sonuc =
        mod_tarama::mod_klasoru_tara(kok(), kYonetilen, d.dosya_suresi, d.toplam_sure, okuyucu);
    // Drops the test's own copy of the reader. Without this the marker would stay alive and the
    // wait below would run to its deadline.
    okuyucu = nullptr;
    ASSERT_TRUE(sonuc);
    // The single note names 3.jar, where reading stopped, and speaks for 4.jar as well. Only the
    // two finished jars are counted.
    const TaramaSonucu beklenen{
        .devreDisi = {{"1.jar", "1.jar.devre-disi", "sodium"},
                      {"2.jar", "2.jar.devre-disi", "lithium"}},
        .basarisiz = {},
        .atlanan = {{"3.jar", "süre doldu; bu ve sonraki dosyalar taranmadı"}},
        .taranan = 2,
        .sureDoldu = true,
    };
    EXPECT_EQ(*sonuc, beklenen);

    // Released, the reader finishes jar 3 on its own; the thread stops there,
    // renames nothing and lets go of what it held.
    mandal->ac();
    // The test has no handle to join the scan thread, so it polls the marker, with a deadline that
    // turns a thread that never ends into a failure and not a hang.
    const auto son = std::chrono::steady_clock::now() + 10s;
    while (!iz_gozcu.expired() && std::chrono::steady_clock::now() < son) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(iz_gozcu.expired());
    {
      std::lock_guard kilit(okunan->kilit);
      EXPECT_EQ(okunan->adlar, (std::vector<std::string>{"1.jar", "2.jar", "3.jar"}));
    }
    EXPECT_TRUE(fs::exists(mods() / "3.jar"));
    EXPECT_TRUE(fs::exists(mods() / "4.jar"));
    // The next row needs free names: a leftover 1.jar.devre-disi would push the new one to another
    // suffix.
    fs::remove_all(mods());
  }
}

// Calls the worker on the test's own thread, so the plain vector needs no lock. No file is opened:
// the reader just sees the paths as they were listed.
TEST(ModTaramaIsParcacigi, StopsOnTheCancelFlagAndWhenTheReceiverIsGone) {
  mod_tarama::TarayiciGirdisi girdi;
  girdi.jarlar = {"a.jar", "b.jar", "c.jar"};
  girdi.iptal = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> okunan;
  girdi.okuyucu = std::make_shared<const mod_tarama::JarOkuyucu>([&](const fs::path& yol) {
    okunan.push_back(yol.string());
    // The flag is raised while b.jar is being read. That result is still sent, so the queue holds
    // two, and the flag stops the worker before c.jar.
    if (yol == "b.jar") {
      girdi.iptal->store(true);
    }
    // A default-made value is success with an empty optional, so the worker has something to send
    // for the jar.
    return JarKimlikleri();
  });
  {
    auto kanal = std::make_shared<mod_tarama::Kanal>();
    mod_tarama::Gonderici gonderici(kanal);
    mod_tarama::tarayici_calistir(girdi, gonderici);
    EXPECT_EQ(okunan, (std::vector<std::string>{"a.jar", "b.jar"}));
    EXPECT_EQ(kanal->kuyruk.size(), 2u);
  }

  okunan.clear();
  girdi.iptal->store(false);
  auto kanal = std::make_shared<mod_tarama::Kanal>();
  mod_tarama::Gonderici gonderici(kanal);
  // The optional lets the receiver be destroyed before the worker starts. The first half made no
  // receiver at all and its sends still went through, so it is the destruction that closes the
  // channel.
  std::optional<mod_tarama::Alici> alici(std::in_place, kanal);
  alici.reset();
  mod_tarama::tarayici_calistir(girdi, gonderici);
  // The worker learns that the receiver is gone when it sends, so a.jar is read first and nothing
  // after it.
  EXPECT_EQ(okunan, (std::vector<std::string>{"a.jar"}));
}

// Each row sets up names around c.jar, which always conflicts through sodium, and states where it
// ends up. An existing entry must keep its contents, even one that appears after the name was
// chosen.
TEST_F(ModTarama, NewNamesNeverReplaceAnything) {
  const auto baska = platform::ornek_hata(hata::GcSinifi::Diger);
  struct Durum {
    std::string_view ad;
    std::function<void()> hazirla;
    // Asked before the rename of c.jar; may create an entry or fail it.
    std::function<std::optional<hata::GcHatasi>()> adlandirmadan_once;
    std::vector<DevreDisiMod> devre_disi;
    std::vector<JarNotu> basarisiz;
  };
  const Durum durumlar[] = {
      {"the first name is taken",
       [&] { jar("c.jar.devre-disi", "önceki"); },
       {},
       {{"c.jar", "c.jar.devre-disi-2", "sodium"}},
       {}},
      {"all 99 names are taken",
       [&] {
         jar("c.jar.devre-disi", "önceki");
         // The unnumbered name and the suffixes 2 to 99 make 1 + 98 = 99 taken names, after which
         // the jar stays in place and is reported as failed.
         for (int i = 2; i <= 99; ++i) {
           jar(fmt::format("c.jar.devre-disi-{}", i), "önceki");
         }
       },
       {},
       {},
       {{"c.jar", "boş bir `.devre-disi` adı bulunamadı"}}},
      {"a file appears at the chosen name just before the rename",
       [] {},
       [&]() -> std::optional<hata::GcHatasi> {
         // An existing entry is left as it is, so another call of this hook for the next name
         // changes nothing. Returning no error lets the real rename run into the entry.
         if (!fs::exists(mods() / "c.jar.devre-disi")) {
           std::ofstream(mods() / "c.jar.devre-disi") << "önceki";
         }
         return std::nullopt;
       },
       {{"c.jar", "c.jar.devre-disi-2", "sodium"}},
       {}},
      {"the rename fails",
       [] {},
       [&]() -> std::optional<hata::GcHatasi> { return baska; },
       {},
       {{"c.jar", baska.metin()}}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    jar("c.jar", "jar");
    d.hazirla();
    platform::EnjektorKurulumu seam(
        [&](platform::Islem islem, const fs::path& yol) -> std::optional<hata::GcHatasi> {
          // Reacts only to the non-replacing rename of c.jar; other operations go on normally. The
          // last check is needed because rows without a hook hold an empty function, and calling
          // that would throw.
          if (islem == platform::Islem::EzmedenAdlandir && yol == mods() / "c.jar" &&
              d.adlandirmadan_once) {
            return d.adlandirmadan_once();
          }
          return std::nullopt;
        });
    const auto sonuc = tara({{"c.jar", kimlikler({"sodium"})}});
    ASSERT_TRUE(sonuc);
    EXPECT_EQ(sonuc->devreDisi, d.devre_disi);
    EXPECT_EQ(sonuc->basarisiz, d.basarisiz);
    // The jar is still there exactly when the row expects no rename.
    EXPECT_EQ(fs::exists(mods() / "c.jar"), d.devre_disi.empty());
    if (fs::exists(mods() / "c.jar.devre-disi")) {
      EXPECT_EQ(destek::dosya_oku(mods() / "c.jar.devre-disi"), "önceki");
    }
    fs::remove_all(mods());
  }
}

// The folder oyun is a link, so the jar is found and read through it, but the rename refuses to go
// that way. The failure note belongs to c.jar while its text names the link.
TEST_F(ModTarama, AConflictingJarBehindALinkIsNotRenamed) {
  destek::dosya_yaz(klasor_ / "baska/mods/c.jar", "jar");
  fs::create_directories(kok());
  fs::create_symlink(klasor_ / "baska", kok() / "oyun");
  const auto sonuc = tara({{"c.jar", kimlikler({"sodium"})}});
  ASSERT_TRUE(sonuc);
  EXPECT_TRUE(sonuc->devreDisi.empty());
  ASSERT_EQ(sonuc->basarisiz.size(), 1u);
  EXPECT_EQ(
      sonuc->basarisiz[0],
      (JarNotu{"c.jar", CekirdekHatasi(CekirdekHatasi::KlasorBaglantisi{kok() / "oyun"}).ileti()}));
  EXPECT_TRUE(fs::exists(klasor_ / "baska/mods/c.jar"));
}

// Writes the given entries to a single jar and reads it back. Each call writes the same path
// again, so a loop over many cases needs no cleanup.
class JarKimlikleriOku : public ::testing::Test {
 protected:
  JarKimlikleri oku(const std::vector<destek::ZipKaydi>& girdiler) {
    destek::zip_yaz(klasor_ / "m.jar", girdiler);
    return mod_tarama::jar_kimlikleri_oku(klasor_ / "m.jar");
  }
  destek::GeciciKlasor klasor_;
};

TEST_F(JarKimlikleriOku, ReadsTopLevelDescriptionsAndRefusesHostileOnes) {
  const auto dosya = [](std::string icerik) {
    return destek::zip_dosyasi("fabric.mod.json", std::move(icerik));
  };
  // The number and the null are skipped and do not use up the limit of 256: of p0 to p256 the
  // first 256 are kept, so p256 is dropped. The jar's own id comes on top, giving 257 ids.
  std::string saglanan = R"({"id": "cok", "provides": [1, null)";
  for (int i = 0; i < 257; ++i) {
    saglanan += fmt::format(R"(, "p{}")", i);
  }
  saglanan += "]}";
  Kimlikler ilk_256 = {"cok"};
  for (int i = 0; i < 256; ++i) {
    ilk_256.push_back(fmt::format("p{}", i));
  }
  // Exactly at the cap: a description padded with spaces to 256 KiB.
  std::string tam = tanim("tam");
  // Spaces after the closing brace are still valid JSON, so the size alone separates this text
  // from the one that is a byte longer.
  tam.resize(mod_tarama::kAzamiTanimBoyutu, ' ');
  std::string fazla = tam + " ";

  struct Durum {
    std::string_view ad;
    std::vector<destek::ZipKaydi> girdiler;
    JarKimlikleri beklenen;
  };
  // Names match with their case and only at the top level. Repeated entries are joined in order up
  // to four; a fifth, or one broken description, fails the whole jar. In the nesting row the text
  // before the brackets is 17 characters and the object is level 1, so bracket 127, at column 144,
  // opens level 128, where the parser stops. Its 100,000 brackets stay under 256 KiB, so the size
  // limit does not answer first.
  const Durum durumlar[] = {
      {"id and provides",
       {dosya(R"({"id": "catal", "provides": ["sodium", 7, "iris"]})")},
       kimlikler({"catal", "sodium", "iris"})},
      {"only in a subfolder",
       {destek::zip_dosyasi("META-INF/jars/fabric.mod.json", tanim("ic")),
        destek::zip_dosyasi("Fabric.mod.json", tanim("buyuk"))},
       std::optional<Kimlikler>()},
      {"four descriptions",
       {dosya(tanim("a")), destek::zip_dosyasi("x.class", "..."), dosya(tanim("b")),
        dosya(tanim("c")), dosya(tanim("d"))},
       kimlikler({"a", "b", "c", "d"})},
      {"five descriptions",
       {dosya(tanim("a")), dosya(tanim("b")), dosya(tanim("c")), dosya(tanim("d")),
        dosya(tanim("e"))},
       neden("4 taneden fazla fabric.mod.json girişi var")},
      {"256 KiB", {dosya(tam)}, kimlikler({"tam"})},
      {"256 KiB + 1", {dosya(fazla)}, neden("fabric.mod.json 256 KiB'tan büyük")},
      {"broken JSON",
       {dosya(R"({"id": "a",})")},
       neden("fabric.mod.json ayrıştırılamadı: trailing comma at line 1 column 12")},
      {"no id", {dosya(R"({"name": "a"})")}, neden("fabric.mod.json içinde `id` yok")},
      {"an id that is no text", {dosya(R"({"id": 5})")}, neden("fabric.mod.json içinde `id` yok")},
      {"not an object", {dosya(R"(["id"])")}, neden("fabric.mod.json içinde `id` yok")},
      {"257 provides", {dosya(saglanan)}, kimlikler(ilk_256)},
      {"deep nesting",
       {dosya(R"({"id": "a", "x": )" + std::string(100'000, '['))},
       neden("fabric.mod.json ayrıştırılamadı: recursion limit exceeded at line 1 column 144")},
      {"a later description fails the jar",
       {dosya(tanim("a")), dosya("{")},
       neden("fabric.mod.json ayrıştırılamadı: EOF while parsing an object at line 1 column 1")},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(metin(oku(d.girdiler)), metin(d.beklenen));
  }
}

TEST_F(JarKimlikleriOku, RefusesFilesThatAreNoJarOrTooLarge) {
  // A zip's end record takes at least 22 bytes. This text is longer, so it is refused for the
  // missing record and not for being short.
  destek::dosya_yaz(klasor_ / "metin.jar", "bu bir zip değil ama 21 bayttan uzun");
  {
    std::ofstream(klasor_ / "buyuk.jar").close();
    // Resizing needs an existing file, hence the empty one made first. The file holds only zeros
    // and is no zip either, yet the expected text speaks of its size, so size is judged first.
    fs::resize_file(klasor_ / "buyuk.jar", mod_tarama::kAzamiJarBoyutu + 1);  // sparse
  }
  EXPECT_EQ(metin(mod_tarama::jar_kimlikleri_oku(klasor_ / "metin.jar")),
            metin(neden("zip dosyası değil (dizin sonu kaydı yok)")));
  EXPECT_EQ(metin(mod_tarama::jar_kimlikleri_oku(klasor_ / "buyuk.jar")),
            metin(neden("256 MB'tan büyük")));
  EXPECT_EQ(metin(mod_tarama::jar_kimlikleri_oku(klasor_ / "yok.jar")),
            metin(neden(platform::sistem_hatasi(ENOENT).metin())));
}

}  // namespace
