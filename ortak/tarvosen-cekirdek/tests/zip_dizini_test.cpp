/*
 * Runs the zip directory reader over a corpus of files made by the build. A test loads a file into
 * memory, wraps it in a reader, has merkez_dizini_oku find and check the central directory, steps
 * through its headers with dizin_girdisi_coz and passes an entry to girdi_oku with a size cap.
 * Failures are compared by their exact text, which also fixes which check speaks first. The
 * program replaces the global allocation functions, and two atomics shared with them let one test
 * measure the largest allocation made during a read.
 */
#include "tarvosen/cekirdek/zip_dizini.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The largest single allocation of this program while `ayirma_izleniyor` is set: how
// much memory the entry reader holds, seen from outside.
std::atomic<bool> ayirma_izleniyor{false};
// Only grows while the flag above is set, so it has to be set back to zero before each
// measurement.
std::atomic<std::size_t> en_buyuk_ayirma{0};

}  // namespace

// This program replaces the global allocation functions to watch the largest
// allocation. Once they are inlined, g++ compares the replaced pair with its own idea
// of new and delete and warns of a mismatch that is not there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t boyut) {
  // Raises the recorded peak without a lock. When the exchange fails, onceki is reloaded with the
  // current value and the comparison runs again. With a peak of 100 and a request for 300, another
  // thread may store 200 first: the exchange fails, 200 is still below 300, and the next try
  // stores 300. Had the other thread stored 400, the loop would end and keep 400.
  if (ayirma_izleniyor.load()) {
    std::size_t onceki = en_buyuk_ayirma.load();
    while (onceki < boyut && !en_buyuk_ayirma.compare_exchange_weak(onceki, boyut)) {
    }
  }
  // malloc(0) may return null, while operator new must return a valid pointer even for size 0,
  // hence the minimum of one byte.
  if (void* yer = std::malloc(std::max<std::size_t>(boyut, 1))) {
    return yer;
  }
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete must give it
// back with free. The default array forms of new and delete call these functions and are covered
// too.
void operator delete(void* yer) noexcept { std::free(yer); }
void operator delete(void* yer, std::size_t) noexcept { std::free(yer); }

namespace {

namespace fs = std::filesystem;
using zip_dizini::ZipDizini;
using zip_dizini::ZipGirdisi;

constexpr std::uint64_t kAzami = 1024 * 1024;  // bytes, the cap of every read below

// Repeated from the corpus generator (tests/data/zip_korpusu.py).
const std::string kModJson = "{\"schemaVersion\": 1, \"id\": \"ornek\", \"version\": \"1.0.0\"}\n";
const std::string kDuzMetin = "düz metin, sıkıştırılmadan\n";

// The corpus lies in the build folder, whose path the build passes in as a macro, so it has to be
// generated before the tests run.
fs::path korpus(std::string_view ad) {
  return fs::path(TARVOSEN_DERLEME_KLASORU) / "zip_korpusu" / ad;
}

// A missing file records a test failure but does not stop the test: the result is then an empty
// vector. Binary mode keeps line ends and other bytes unchanged on each platform.
std::vector<std::uint8_t> dosya_baytlari(const fs::path& yol) {
  std::ifstream giris(yol, std::ios::binary);
  EXPECT_TRUE(giris) << yol << " yok: derleme zip korpusunu üretmeli";
  return {std::istreambuf_iterator<char>(giris), std::istreambuf_iterator<char>()};
}

std::string metin(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Every entry of a directory that passed, walked the way callers walk it.
std::vector<ZipGirdisi> girdiler(const ZipDizini& dizin) {
  std::vector<ZipGirdisi> sonuc;
  std::size_t konum = 0;
  for (std::uint16_t i = 0; i < dizin.girdi_sayisi; ++i) {
    // Headers vary in length, so the position of one is known only from sonraki_konum of the one
    // before. The first starts at 0.
    auto girdi = zip_dizini::dizin_girdisi_coz(dizin.baytlar, konum);
    // EXPECT is used because ASSERT returns without a value and works only in void functions. The
    // check below then leaves the loop, since without a decoded header there is no next position.
    // Callers notice the loss by comparing the length of the list.
    EXPECT_TRUE(girdi.has_value());
    if (!girdi) {
      break;
    }
    konum = girdi->sonraki_konum;
    sonuc.push_back(std::move(*girdi));
  }
  return sonuc;
}

// A reader that fails (or cuts short) its n-th read.
class BozukOkuyucu final : public zip_dizini::Okuyucu {
 public:
  BozukOkuyucu(std::span<const std::uint8_t> baytlar, int bozuk_okuma, bool kisa)
      : ic_(baytlar), bozuk_okuma_(bozuk_okuma), kisa_(kisa) {}
  std::expected<std::size_t, hata::GcHatasi> oku(std::uint64_t konum,
                                                 std::span<std::uint8_t> hedef) override {
    // Reads are counted from 1 over the life of the object, across merkez_dizini_oku and girdi_oku
    // alike. A test that wants a given read to fail therefore needs a fresh reader for each case.
    if (++okuma_ == bozuk_okuma_) {
      if (kisa_) {
        // A short read is a success that reports fewer bytes than asked for: the last byte of the
        // target is left out. The target must hold at least one byte, or the subtraction would
        // wrap.
        return ic_.oku(konum, hedef.first(hedef.size() - 1));
      }
      // The expected text in the read failure test, "Input/output error (os error 5)", is made
      // from this message and code.
      return std::unexpected(
          hata::GcHatasi::sistem(5, hata::GcSinifi::Diger, "Input/output error"));
    }
    return ic_.oku(konum, hedef);
  }

 private:
  zip_dizini::BellekOkuyucu ic_;
  int bozuk_okuma_;
  bool kisa_;
  int okuma_ = 0;
};

// The optional decides which outcome is expected. An empty string in it means a successful read of
// an entry with no content, as for a folder, while nullopt means that the read must fail with the
// text in hata.
struct GirdiBeklentisi {
  std::string ad;
  std::optional<std::string> icerik;  // the bytes read, or
  std::string hata;                   // the refusal
};

// When dizin_hatasi is set, the entry list is not looked at. An empty error with an empty list
// stands for a directory that is read and holds no entries.
struct KorpusDurumu {
  std::string_view dosya;
  std::string_view dizin_hatasi;  // empty when the directory is read
  std::vector<GirdiBeklentisi> girdiler;
};

TEST(ZipDizini, EveryCorpusFileGivesItsResult) {
  const std::string bildirdigi = "giriş bildirdiği boyutta değil";
  const std::string yerel_dizinde = "giriş merkez dizinin içini gösteriyor";
  const std::string zip64_girdisi = "zip64 girişi taranmaz";
  // Some rows pin the order of checks where two refusals compete. For instance,
  // cok_diskli_zip64.zip must be reported as multi-part and not as zip64, and the first entry of
  // sifreli_zip64.zip as encrypted. Swapping checks in the reader changes these texts. Entry
  // numbers in the messages count from 1.
  const KorpusDurumu durumlar[] = {
      {"bos.zip", "", {}},
      {"saklanmis_ve_sikistirilmis.zip",
       "",
       {{"fabric.mod.json", kModJson, ""},
        {"saklanmis.txt", kDuzMetin, ""},
        {"klasor/", "", ""},
        {"klasor/bos.txt", "", ""}}},
      {"girdi_yorumlari.zip",
       "",
       {{"fabric.mod.json", kModJson, ""}, {"saklanmis.txt", kDuzMetin, ""}}},
      {"uzun_yorum.zip", "", {{"fabric.mod.json", kModJson, ""}}},
      {"yorumda_sahte_son.zip", "", {}},
      {"sfx.zip", "", {{"fabric.mod.json", kModJson, ""}, {"saklanmis.txt", kDuzMetin, ""}}},
      {"kisa.bin", "zip dosyası değil", {}},
      {"sifirlar.bin", "zip dosyası değil (dizin sonu kaydı yok)", {}},
      {"metin.txt", "zip dosyası değil (dizin sonu kaydı yok)", {}},
      {"yorum_boyu_yanlis.zip", "zip dosyası değil (dizin sonu kaydı yok)", {}},
      {"sonda_cop.zip", "zip dosyası değil (dizin sonu kaydı yok)", {}},
      {"cok_diskli_bu_disk.zip", "çok parçalı zip taranmaz", {}},
      {"cok_diskli_dizin_diski.zip", "çok parçalı zip taranmaz", {}},
      {"cok_diskli_sayilar.zip", "çok parçalı zip taranmaz", {}},
      {"zip64_sayi.zip", "zip64 biçimi taranmaz", {}},
      {"zip64_dizin_boyutu.zip", "zip64 biçimi taranmaz", {}},
      {"zip64_dizin_konumu.zip", "zip64 biçimi taranmaz", {}},
      {"zip64_kayitli.zip", "zip64 biçimi taranmaz", {}},
      {"zip64_girisleri.zip",
       "",
       {{"a.txt", std::nullopt, zip64_girdisi},
        {"b.txt", std::nullopt, zip64_girdisi},
        {"c.txt", std::nullopt, zip64_girdisi}}},
      {"dizin_16_mib_ustu.zip", "zip dizini 16 MiB'tan büyük", {}},
      {"dizin_16_mib.zip", "zip dizini dosyaya sığmıyor", {}},
      {"dizin_cakisiyor.zip", "zip dizini tutarsız (dizin sonu kaydıyla çakışıyor)", {}},
      {"sayi_fazla_kisa_adlar.zip", "zip dizini tutarsız (giriş sayısı dizine sığmıyor)", {}},
      {"sayi_fazla_uzun_adlar.zip", "zip dizini bozuk (3. giriş)", {}},
      {"sayi_fazla_sinirda.zip", "zip dizini bozuk (3. giriş)", {}},
      {"sayi_eksik.zip", "zip dizini tutarsız (giriş sayısı ile boyut uyuşmuyor)", {}},
      {"merkez_imzasi_bozuk.zip", "zip dizini bozuk (1. giriş)", {}},
      {"merkez_adi_tasiyor.zip", "zip dizini bozuk (2. giriş)", {}},
      {"cok_diskli_zip64.zip", "çok parçalı zip taranmaz", {}},
      {"dizin_cakisiyor_sayi_fazla.zip", "zip dizini tutarsız (dizin sonu kaydıyla çakışıyor)", {}},
      {"sifreli_zip64.zip",
       "",
       {{"fabric.mod.json", std::nullopt, "şifreli giriş"}, {"saklanmis.txt", kDuzMetin, ""}}},
      {"sifreli.zip",
       "",
       {{"fabric.mod.json", std::nullopt, "şifreli giriş"}, {"saklanmis.txt", kDuzMetin, ""}}},
      {"yontem_12.zip",
       "",
       {{"fabric.mod.json", std::nullopt, "desteklenmeyen sıkıştırma yöntemi (12)"}}},
      {"bozuk_crc.zip", "", {{"saklanmis.txt", std::nullopt, "giriş bozuk (CRC tutmuyor)"}}},
      {"boyut_yalan.zip",
       "",
       {{"saklanmis_yalan.txt", std::nullopt, bildirdigi},
        {"buyuyen.txt", std::nullopt, bildirdigi},
        {"kuculen.txt", std::nullopt, bildirdigi},
        {"bomba.bin", std::nullopt, bildirdigi}}},
      {"kesik_ve_bozuk_deflate.zip",
       "",
       {{"kesik.txt", std::nullopt, "açılamadı: sıkıştırılmış veri yarıda bitiyor"},
        {"bozuk.txt", std::nullopt, "açılamadı: invalid block type"}}},
      {"yerel_baslik_dizinde.zip",
       "",
       {{"a.txt", std::nullopt, yerel_dizinde},
        {"b.txt", std::nullopt, yerel_dizinde},
        {"c.txt", std::nullopt, "girişin yerel başlığı yok"}}},
      {"veri_dizinle_cakisiyor.zip",
       "",
       {{"a.txt", std::nullopt, "girişin yerel başlığı yok"},
        {"b.txt", std::nullopt, "giriş verisi merkez dizinle çakışıyor"}}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.dosya);
    const auto baytlar = dosya_baytlari(korpus(d.dosya));
    zip_dizini::BellekOkuyucu okuyucu(baytlar);
    auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size());
    // A refused directory leaves no value to walk, so such a case ends here after its text is
    // compared.
    if (!d.dizin_hatasi.empty()) {
      ASSERT_FALSE(dizin.has_value());
      EXPECT_EQ(dizin.error(), d.dizin_hatasi);
      continue;
    }
    ASSERT_TRUE(dizin.has_value()) << dizin.error();
    const auto liste = girdiler(*dizin);
    // Must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(liste.size(), d.girdiler.size());
    for (std::size_t i = 0; i < liste.size(); ++i) {
      const auto& b = d.girdiler[i];
      SCOPED_TRACE(b.ad);
      EXPECT_EQ(liste[i].ad, b.ad);
      // Entries are read independently of each other: in sifreli.zip the first is refused and the
      // second still gives its content.
      auto icerik = zip_dizini::girdi_oku(*dizin, okuyucu, liste[i], kAzami);
      if (b.icerik) {
        ASSERT_TRUE(icerik.has_value()) << icerik.error();
        EXPECT_EQ(metin(*icerik), *b.icerik);
      } else {
        ASSERT_FALSE(icerik.has_value());
        EXPECT_EQ(icerik.error(), b.hata);
      }
    }
  }
}

// The two files cover both ways to record offsets behind a 4096-byte stub. In the first, the
// recorded position is 0 and the difference 4096; in the second, the position is already 4096 and
// the difference 0. Both sums give 4096 as the place of the first local header.
TEST(ZipDizini, StubInFrontShiftsEveryOffsetByItsLength) {
  struct Durum {
    std::string_view dosya;
    std::uint64_t fark;
    std::uint32_t ilk_yerel_konum;
  };
  const Durum durumlar[] = {{"sfx.zip", 4096, 0}, {"sfx_duzeltilmis.zip", 0, 4096}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.dosya);
    const auto baytlar = dosya_baytlari(korpus(d.dosya));
    zip_dizini::BellekOkuyucu okuyucu(baytlar);
    auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size());
    ASSERT_TRUE(dizin.has_value()) << dizin.error();
    EXPECT_EQ(dizin->konum_farki, d.fark);
    // The directory position is a real position in the file, with the stub counted. The formula
    // holds here because the directory ends right where the end record starts and no comment
    // follows that record.
    EXPECT_EQ(dizin->dizin_konumu,
              baytlar.size() - zip_dizini::kDizinSonuBoyutu - dizin->baytlar.size());
    const auto liste = girdiler(*dizin);
    ASSERT_EQ(liste.size(), 2u);
    // The entry keeps the offset as recorded, without the difference. Reading the second entry
    // below shows that the reader adds it where needed.
    EXPECT_EQ(liste[0].yerel_baslik_konumu, d.ilk_yerel_konum);
    EXPECT_EQ(metin(*zip_dizini::girdi_oku(*dizin, okuyucu, liste[1], kAzami)), kDuzMetin);
  }
}

TEST(ZipDizini, LargestCommentIsReadAndTheStraySignatureSkipped) {
  const auto baytlar = dosya_baytlari(korpus("uzun_yorum.zip"));
  // The end record stands at the lowest position the search looks at.
  ASSERT_GT(baytlar.size(), zip_dizini::kKuyrukBoyutu);
  // Only the last kKuyrukBoyutu bytes, so the positions passed below count from the start of this
  // tail and not from the start of the file.
  const std::span<const std::uint8_t> kuyruk(
      baytlar.data() + baytlar.size() - zip_dizini::kKuyrukBoyutu, zip_dizini::kKuyrukBoyutu);
  // The tail leaves room for a zip64 locator in front of the earliest possible end record, so that
  // record starts kZip64BulucuBoyutu bytes in. The second position lies 122 bytes further on. As
  // the fixed part of the record takes 22 bytes, that is 100 bytes into the comment, and it must
  // not pass as an end record.
  EXPECT_TRUE(zip_dizini::dizin_sonu_dogrula(kuyruk, zip_dizini::kZip64BulucuBoyutu));
  EXPECT_FALSE(zip_dizini::dizin_sonu_dogrula(kuyruk, zip_dizini::kZip64BulucuBoyutu + 122));
  // Positions too close to the end, or past it, never qualify.
  EXPECT_FALSE(zip_dizini::dizin_sonu_dogrula(kuyruk, kuyruk.size() - 21));
  EXPECT_FALSE(zip_dizini::dizin_sonu_dogrula(kuyruk, kuyruk.size() + 1));
}

TEST(ZipDizini, JarToolArchivesAreRead) {
  for (const auto* ad : {"mod.jar", "mod_saklanmis.jar"}) {
    SCOPED_TRACE(ad);
    const auto baytlar = dosya_baytlari(korpus(ad));
    zip_dizini::BellekOkuyucu okuyucu(baytlar);
    auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size());
    ASSERT_TRUE(dizin.has_value()) << dizin.error();
    std::vector<std::string> adlar;
    // Folder entries go through girdi_oku as well and must succeed. The names are gathered in
    // directory order, and the comparison at the end depends on that order.
    for (const auto& girdi : girdiler(*dizin)) {
      adlar.push_back(girdi.ad);
      auto icerik = zip_dizini::girdi_oku(*dizin, okuyucu, girdi, kAzami);
      ASSERT_TRUE(icerik.has_value()) << girdi.ad << ": " << icerik.error();
      if (girdi.ad == "fabric.mod.json") {
        EXPECT_EQ(metin(*icerik), kModJson);
      } else if (girdi.ad == "META-INF/MANIFEST.MF") {
        // Either line ending is accepted after the version line.
        EXPECT_TRUE(metin(*icerik).starts_with("Manifest-Version: 1.0\r\n") ||
                    metin(*icerik).starts_with("Manifest-Version: 1.0\n"));
      } else if (girdi.ad == "assets/ornek/lang/tr_tr.json") {
        EXPECT_EQ(icerik->size(), 5000u);
      }
    }
    EXPECT_EQ(adlar, (std::vector<std::string>{"META-INF/", "META-INF/MANIFEST.MF", "assets/",
                                               "assets/ornek/", "assets/ornek/lang/",
                                               "assets/ornek/lang/tr_tr.json", "fabric.mod.json",
                                               "ornek/", "ornek/Ana.class"}));
  }
}

TEST(ZipDizini, CapsOnUncompressedAndCompressedSize) {
  const auto baytlar = dosya_baytlari(korpus("saklanmis_ve_sikistirilmis.zip"));
  zip_dizini::BellekOkuyucu okuyucu(baytlar);
  auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size());
  ASSERT_TRUE(dizin.has_value()) << dizin.error();
  const auto liste = girdiler(*dizin);
  const ZipGirdisi& json = liste[0];  // deflated, 56 bytes
  // Both limits below are computed from this size, so it is checked first.
  ASSERT_EQ(json.acik_boyut, kModJson.size());
  const std::string buyuk = "giriş izin verilen boyuttan büyük";

  // The cap is inclusive: a 56-byte entry passes with a cap of 56 and is refused with 55.
  EXPECT_TRUE(zip_dizini::girdi_oku(*dizin, okuyucu, json, json.acik_boyut).has_value());
  EXPECT_EQ(zip_dizini::girdi_oku(*dizin, okuyucu, json, json.acik_boyut - 1).error(), buyuk);
  // The compressed size may exceed the cap by an eighth of it plus 64 bytes.
  ZipGirdisi sismis = json;
  // With a cap of 56 this is 56 + 7 + 64 = 127, so a compressed size of 128 is refused and 127
  // gets past the check. Only the copied entry is altered; the archive bytes stay as they are.
  const std::uint64_t pay = json.acik_boyut + json.acik_boyut / 8 + 64;
  sismis.sikistirilmis_boyut = static_cast<std::uint32_t>(pay + 1);
  EXPECT_EQ(zip_dizini::girdi_oku(*dizin, okuyucu, sismis, json.acik_boyut).error(), buyuk);
  sismis.sikistirilmis_boyut = static_cast<std::uint32_t>(pay);
  {
    // At the margin the size check passes; what follows may succeed or fail otherwise.
    const auto sinirda = zip_dizini::girdi_oku(*dizin, okuyucu, sismis, json.acik_boyut);
    EXPECT_TRUE(sinirda.has_value() || sinirda.error() != buyuk);
  }
  // The size checks come before the local header's position is looked at.
  ZipGirdisi icerde = json;
  // Gives the copy a second fault by pointing its local header at the start of the directory. With
  // a cap of 55 the size text must win; with 56 the size passes and the position is refused.
  icerde.yerel_baslik_konumu = static_cast<std::uint32_t>(dizin->dizin_konumu);
  EXPECT_EQ(zip_dizini::girdi_oku(*dizin, okuyucu, icerde, json.acik_boyut - 1).error(), buyuk);
  EXPECT_EQ(zip_dizini::girdi_oku(*dizin, okuyucu, icerde, json.acik_boyut).error(),
            "giriş merkez dizinin içini gösteriyor");
  // The largest cap does not wrap around.
  EXPECT_EQ(metin(*zip_dizini::girdi_oku(*dizin, okuyucu, json, UINT64_MAX)), kModJson);
}

TEST(ZipDizini, ABombNeverGrowsPastItsDeclaredSize) {
  const auto baytlar = dosya_baytlari(korpus("boyut_yalan.zip"));
  zip_dizini::BellekOkuyucu okuyucu(baytlar);
  auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size());
  ASSERT_TRUE(dizin.has_value()) << dizin.error();
  const auto liste = girdiler(*dizin);
  const ZipGirdisi& bomba = liste[3];  // 16 MiB of zeros that declare 10 bytes
  ASSERT_EQ(bomba.ad, "bomba.bin");
  ASSERT_EQ(bomba.acik_boyut, 10u);
  constexpr std::uint64_t kSinir = 64 * 1024;  // bytes
  // If the compressed data were over the cap, the entry would be turned away by its size before
  // anything was inflated, and the measurement would prove nothing.
  ASSERT_LE(bomba.sikistirilmis_boyut, kSinir);

  // The peak is cleared before the flag is raised, and the flag is lowered straight after the
  // read, so allocations made by the assertions are not counted.
  en_buyuk_ayirma = 0;
  ayirma_izleniyor = true;
  const auto icerik = zip_dizini::girdi_oku(*dizin, okuyucu, bomba, kSinir);
  ayirma_izleniyor = false;
  ASSERT_FALSE(icerik.has_value());
  EXPECT_EQ(icerik.error(), "giriş bildirdiği boyutta değil");
  // Nothing larger than the compressed bytes the cap allows was ever held.
  EXPECT_LE(en_buyuk_ayirma.load(), kSinir + kSinir / 8 + 64);
}

TEST(ZipDizini, HeaderParseRefusesIncompleteHeaders) {
  const auto baytlar = dosya_baytlari(korpus("saklanmis_ve_sikistirilmis.zip"));
  zip_dizini::BellekOkuyucu okuyucu(baytlar);
  auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size());
  ASSERT_TRUE(dizin.has_value()) << dizin.error();
  const std::span<const std::uint8_t> tam(dizin->baytlar);
  const auto ilk = zip_dizini::dizin_girdisi_coz(tam, 0);
  ASSERT_TRUE(ilk.has_value());
  EXPECT_EQ(ilk->ad, "fabric.mod.json");
  // Method 8 is deflate.
  EXPECT_EQ(ilk->yontem, 8);
  // The fixed part of a central header is 46 bytes and "fabric.mod.json" has 15, so the next
  // header starts at 61. This entry therefore has neither an extra field nor a comment.
  EXPECT_EQ(ilk->sonraki_konum, 46u + 15u);
  // Cut one byte short of its name, or of its fixed part, or past the end.
  EXPECT_FALSE(zip_dizini::dizin_girdisi_coz(tam.first(ilk->sonraki_konum - 1), 0));
  EXPECT_FALSE(zip_dizini::dizin_girdisi_coz(tam.first(45), 0));
  EXPECT_TRUE(zip_dizini::dizin_girdisi_coz(tam.first(ilk->sonraki_konum), 0));
  // The end of the directory is no valid start for a header, and a position beyond it must be
  // refused without reading outside the span.
  EXPECT_FALSE(zip_dizini::dizin_girdisi_coz(tam, tam.size()));
  EXPECT_FALSE(zip_dizini::dizin_girdisi_coz(tam, tam.size() + 5));
  EXPECT_FALSE(zip_dizini::dizin_girdisi_coz(tam, 1));  // no signature there
}

TEST(ZipDizini, ReadFailuresGiveTheIoErrorText) {
  const auto baytlar = dosya_baytlari(korpus("saklanmis_ve_sikistirilmis.zip"));
  const std::string gc = "Input/output error (os error 5)";
  const std::string kisa = "dosya beklenenden kısa";
  // Reads: 1 the tail, 2 the directory, 3 the local header, 4 the data.
  struct Durum {
    int bozuk_okuma;
    bool kisa;
    std::string hata;
  };
  // Each of the four reads is tried once with a system error and once with one byte missing. The
  // first must pass on the system's text, the second must give the message about a short file.
  const Durum durumlar[] = {{1, false, gc}, {1, true, kisa}, {2, false, gc}, {2, true, kisa},
                            {3, false, gc}, {3, true, kisa}, {4, false, gc}, {4, true, kisa}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::Message() << d.bozuk_okuma << (d.kisa ? " kısa" : " hata"));
    // A new reader for each case starts its count at zero again.
    BozukOkuyucu okuyucu(baytlar, d.bozuk_okuma, d.kisa);
    auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size());
    // Reads 1 and 2 happen inside merkez_dizini_oku, so the failure shows there and no directory
    // exists to go on with. Reads 3 and 4 belong to girdi_oku.
    if (d.bozuk_okuma <= 2) {
      ASSERT_FALSE(dizin.has_value());
      EXPECT_EQ(dizin.error(), d.hata);
      continue;
    }
    ASSERT_TRUE(dizin.has_value()) << dizin.error();
    // Walking the entries uses only the directory bytes already held and makes no call to the
    // reader, so the next read is still number 3. The temporary list lives until the whole call
    // has returned.
    auto icerik = zip_dizini::girdi_oku(*dizin, okuyucu, girdiler(*dizin)[0], kAzami);
    ASSERT_FALSE(icerik.has_value());
    EXPECT_EQ(icerik.error(), d.hata);
  }
  // A file size larger than what the reader holds is a short read.
  zip_dizini::BellekOkuyucu okuyucu(baytlar);
  EXPECT_EQ(zip_dizini::merkez_dizini_oku(okuyucu, baytlar.size() + 1).error(), kisa);
}

}  // namespace
