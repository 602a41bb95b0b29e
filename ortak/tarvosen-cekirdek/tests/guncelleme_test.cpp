#include "tarvosen/cekirdek/guncelleme.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using namespace std::chrono_literals;

constexpr std::string_view kTaban = "https://tarvosen.test/dosyalar/launcher/";

// A file that cannot be opened reads as an empty string, which lets kayit_bekle poll for a file
// that does not exist yet.
std::string dosya_icerigi(const fs::path& yol) {
  std::ifstream g(yol, std::ios::binary);
  return {std::istreambuf_iterator<char>(g), std::istreambuf_iterator<char>()};
}

// Read once and shared, so the served body and the expected digest and size come from the same
// bytes.
const std::string& taklit() {
  static const std::string icerik =
      dosya_icerigi(fs::path(TARVOSEN_DERLEME_KLASORU) / "tarvosen_kurulum_taklidi");
  return icerik;
}

dogrula::DogrulanmisSon son_kaydi(std::string surum, std::string en_az, std::string dosya,
                                  std::string sha256, std::uint64_t boyut) {
  dogrula::DogrulanmisSon d;
  d.son.build = 12;
  d.son.launcher = {std::move(surum), std::move(en_az), std::move(dosya), std::move(sha256), boyut};
  return d;
}

// An update that kur accepts: newer than its default running version 1.0.4, and described by the
// true digest and size of the served file.
dogrula::DogrulanmisSon taklit_son() {
  return son_kaydi("1.0.5", "1.0.0", "Tarvosen-1.0.5.exe", dn::sha256_hex(taklit()),
                   taklit().size());
}

akis::SurecBaslatici gercek_baslatici() {
  return std::make_shared<const akis::SurecBaslaticiIslevi>(guncelleme::ayrik_surec_baslat);
}

// Waits for the stand-in's record in its folder.
std::string kayit_bekle(const fs::path& klasor) {
  const auto yol = klasor / "kayit.txt";
  // 500 tries with 10 ms between them wait about five seconds; after that the result is empty and
  // the caller's check fails.
  for (int i = 0; i < 500; ++i) {
    auto metin = dosya_icerigi(yol);
    // The digest is the last line of the record, so its presence together with a final line break
    // shows that the record is complete.
    if (metin.find("ozet ") != std::string::npos && metin.ends_with('\n')) return metin;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

class Guncelleme : public ::testing::Test {
 protected:
  // The server's certificate names only tarvosen.test. The short waits keep a download that fails
  // from holding the test up for the engine's default times.
  Guncelleme() : sunucu_({"tarvosen.test"}) {
    auto ayar = IndiriciAyarlari::varsayilan();
    ayar.bekleme_tabani = 1ms;
    ayar.bekleme_tavani = 5ms;
    // The default allow-list of test_motoru does not contain tarvosen.test, so another one is
    // passed here.
    motor_ = destek::test_motoru(sunucu_, ayar, dn::test_adres_izinleri());
    sunucu_.rota("/dosyalar/launcher/Tarvosen-1.0.5.exe", {destek::Cevap::dosya(taklit())});
  }

  // Uses the real starter unless a test passes its own, so an accepted update really starts a
  // process.
  auto kur(const dogrula::DogrulanmisSon& son, std::string calisan = "1.0.4",
           akis::SurecBaslatici baslatici = gercek_baslatici()) {
    return guncelleme::guncelleme_kur(kok_.yol(), motor_, calisan, kTaban, baslatici, son);
  }

  fs::path klasor() const { return klasorler::launcher_klasoru(kok_.yol()) / "guncelleme"; }

  // The engine is built from this server's routes, so the server is declared first. Members are
  // destroyed in reverse, which releases the fixture's engine before the server stops.
  destek::TestSunucusu sunucu_;
  std::shared_ptr<Indirici> motor_;
  destek::GeciciKlasor kok_;
};

// Equal versions are a success without a value. The empty request log and the absent folder show
// that the call ends before it touches the network or the disk.
TEST_F(Guncelleme, UpToDateDoesNothing) {
  auto sonuc = kur(son_kaydi("1.0.4", "1.0.0", "Tarvosen-1.0.4.exe", std::string(64, 'a'), 1));
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
  EXPECT_EQ(*sonuc, std::nullopt);
  EXPECT_TRUE(sunucu_.kayitlar().empty());
  EXPECT_FALSE(fs::exists(klasor()));
}

TEST_F(Guncelleme, TheInstallerEntryRules) {
  const std::string ozet(64, 'a');
  struct Durum {
    const char* ad;
    dogrula::DogrulanmisSon son;
  };
  // Each row offers 1.0.5 to a running 1.0.4, so the version comparison lets it through and the
  // refusal comes from the file entry. The size limit is 300 × 1024 × 1024 = 314,572,800 bytes.
  const std::vector<Durum> durumlar{
      {"upper-case .EXE", son_kaydi("1.0.5", "1.0.0", "Tarvosen.EXE", ozet, 10)},
      {".exe alone", son_kaydi("1.0.5", "1.0.0", ".exe", ozet, 10)},
      {"a leading dot", son_kaydi("1.0.5", "1.0.0", ".kur.exe", ozet, 10)},
      {"not a safe name", son_kaydi("1.0.5", "1.0.0", "a/b.exe", ozet, 10)},
      {"size 0", son_kaydi("1.0.5", "1.0.0", "Kur.exe", ozet, 0)},
      {"size 300 MiB + 1", son_kaydi("1.0.5", "1.0.0", "Kur.exe", ozet, 314'572'801)},
      {"upper-case digest", son_kaydi("1.0.5", "1.0.0", "Kur.exe", std::string(64, 'A'), 10)},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto sonuc = kur(d.son);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error().ileti(),
              "manifest: son.json içindeki launcher kurulum dosyası tanımı kural dışı");
  }
  // The entry is checked before the download, so none of the rows caused a request.
  EXPECT_TRUE(sunucu_.kayitlar().empty());
  // 300 MiB itself passes the rule (and then fails only for want of a download).
  auto sinirda = kur(son_kaydi("1.0.5", "1.0.0", "Kur.exe", ozet, 314'572'800));
  ASSERT_FALSE(sinirda.has_value());
  EXPECT_FALSE(sinirda.error().tur_mu<CekirdekHatasi::Manifest>());
}

TEST_F(Guncelleme, DownloadsVerifiesAndStartsTheInstallerDetached) {
  auto sonuc = kur(taklit_son());
  ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
  EXPECT_EQ(*sonuc, "1.0.5");
  EXPECT_EQ(sunucu_.istek_sayisi("/dosyalar/launcher/Tarvosen-1.0.5.exe"), 1u);
  const auto kayit = kayit_bekle(klasor());
  // The record shows how the process was started: three arguments, the update folder as working
  // folder, all three standard streams on /dev/null and a session of its own.
  EXPECT_EQ(kayit, "arguman /S\narguman /R\narguman /UPDATE\nklasor " + klasor().string() +
                       "\nakis0 /dev/null\nakis1 /dev/null\nakis2 /dev/null\noturum kendi\nozet " +
                       dn::sha256_hex(taklit()) + "\n");

  // A matching installer already there is started without a download.
  fs::remove(klasor() / "kayit.txt");
  // The old record was removed first, so a new one can only come from this second start, while the
  // request count stays at one.
  ASSERT_TRUE(kur(taklit_son()).has_value());
  EXPECT_EQ(sunucu_.istek_sayisi("/dosyalar/launcher/Tarvosen-1.0.5.exe"), 1u);
  EXPECT_FALSE(kayit_bekle(klasor()).empty());
}

TEST_F(Guncelleme, TheFileThatRunsIsTheFileThatWasVerified) {
  // Puts a verified installer in place without running it, so that the record found later belongs
  // to the second call.
  ASSERT_TRUE(kur(taklit_son(), "1.0.4",
                  std::make_shared<const akis::SurecBaslaticiIslevi>(
                      [](const fs::path&, const std::vector<std::string>&,
                         const platform::Dosya&) -> std::expected<std::uint32_t, hata::GcHatasi> {
                        return 1u;  // downloads it, starts nothing
                      }))
                  .has_value());
  const auto yol = klasor() / "Tarvosen-1.0.5.exe";
  const auto baska = kok_ / "baska";
  fs::copy_file("/bin/true", baska);
  // Between the last check and the start, another file is renamed over the path.
  auto araya_giren = std::make_shared<const akis::SurecBaslaticiIslevi>(
      [&](const fs::path& program, const std::vector<std::string>& argumanlar,
          const platform::Dosya& acik) {
        // The rename changes what the path names, but the open file still refers to the checked
        // bytes. A start by path would run the copy of /bin/true, which writes no record.
        fs::rename(baska, program);
        return guncelleme::ayrik_surec_baslat(program, argumanlar, acik);
      });
  auto pid = guncelleme::kurulum_dosyasi_calistir(kok_.yol(), yol, dn::sha256_hex(taklit()),
                                                  taklit().size(), araya_giren);
  ASSERT_TRUE(pid.has_value()) << pid.error().ileti();
  const auto kayit = kayit_bekle(klasor());
  EXPECT_NE(kayit.find("ozet " + dn::sha256_hex(taklit())), std::string::npos) << kayit;
  // Confirms that the swap took place; without it the digest in the record would prove nothing.
  EXPECT_EQ(dosya_icerigi(yol), dosya_icerigi("/bin/true"));
}

TEST_F(Guncelleme, ChecksAtStartTime) {
  const auto yol = klasor() / "Tarvosen-1.0.5.exe";
  destek::dosya_yaz(yol, taklit());
  const auto ozet = dn::sha256_hex(taklit());
  const auto boyut = taklit().size();
  auto calistir = [&](const fs::path& p, std::string_view o, std::uint64_t b) {
    return guncelleme::kurulum_dosyasi_calistir(kok_.yol(), p, o, b, gercek_baslatici());
  };
  // The digest is right and the size is one too large, so only the size can be the reason for the
  // refusal.
  auto yanlis_boyut = calistir(yol, ozet, boyut + 1);
  ASSERT_FALSE(yanlis_boyut.has_value());
  EXPECT_EQ(yanlis_boyut.error().ileti(),
            "özet/boyut tutmadı: " + yol.string() + ": boyut tutmuyor; çalıştırılmadı");
  auto yanlis_ozet = calistir(yol, std::string(64, 'a'), boyut);
  ASSERT_FALSE(yanlis_ozet.has_value());
  EXPECT_EQ(yanlis_ozet.error().ileti(),
            "özet/boyut tutmadı: " + yol.string() + ": özet tutmuyor; çalıştırılmadı");
  // A folder in place of the installer counts as a failed check, not as a file operation error.
  auto klasor_yolu = calistir(klasor(), ozet, boyut);
  ASSERT_FALSE(klasor_yolu.has_value());
  EXPECT_TRUE(klasor_yolu.error().tur_mu<CekirdekHatasi::OzetTutmadi>());

  // A start that fails (security software holding the file, say) names the installer.
  auto basarisiz = std::make_shared<const akis::SurecBaslaticiIslevi>(
      [](const fs::path&, const std::vector<std::string>&,
         const platform::Dosya&) -> std::expected<std::uint32_t, hata::GcHatasi> {
        return std::unexpected(platform::ornek_hata(hata::GcSinifi::ErisimEngellendi));
      });
  // Digest and size match here, so the call gets as far as the starter, and its error comes back
  // with the installer's path.
  auto baslamadi = guncelleme::kurulum_dosyasi_calistir(kok_.yol(), yol, ozet, boyut, basarisiz);
  ASSERT_FALSE(baslamadi.has_value());
  const auto* d = baslamadi.error().al<CekirdekHatasi::DosyaIslemi>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->yol, yol);
  // A program the system cannot execute fails the same way, through the exec report.
  destek::dosya_yaz(kok_ / "bozuk.exe", "MZ değil");
  auto calismaz = guncelleme::ayrik_surec_baslat(
      kok_ / "bozuk.exe", {}, platform::ac(kok_ / "bozuk.exe", platform::AcmaKipi::Okuma).value());
  EXPECT_FALSE(calismaz.has_value());
  EXPECT_FALSE(fs::exists(klasor() / "kayit.txt"));
}

TEST_F(Guncelleme, APathThroughALinkIsRefusedAndNothingStarts) {
  destek::GeciciKlasor baska;
  fs::create_directories(klasorler::launcher_klasoru(kok_.yol()));
  // The update folder itself is the link, and behind it lies a correct, executable installer, so
  // the link is the only ground for refusal.
  fs::create_directory_symlink(baska.yol(), klasor());
  destek::dosya_yaz(baska / "Tarvosen-1.0.5.exe", taklit());
  ::chmod((baska / "Tarvosen-1.0.5.exe").c_str(), 0755);
  auto sonuc = kur(taklit_son());
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::KlasorBaglantisi>()) << sonuc.error().ileti();
  // Gives a process that was started after all the time to write its record; an immediate check
  // could miss it.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(baska / "kayit.txt"));
}

// The version becomes part of the file name, so it must consist of three numbers; 1.0 gives an
// error instead of a path.
TEST(KurulumDosyasi, PathOfAVersion) {
  EXPECT_EQ(guncelleme::kurulum_dosyasi_yolu("/k", "1.0.5").value(),
            fs::path("/k/launcher/guncelleme/Tarvosen-1.0.5.exe"));
  auto hata = guncelleme::kurulum_dosyasi_yolu("/k", "1.0");
  ASSERT_FALSE(hata.has_value());
  EXPECT_EQ(hata.error().ileti(),
            "manifest: launcher sürümü `1.0` `sayı.sayı.sayı` biçiminde değil");
}

}  // namespace
