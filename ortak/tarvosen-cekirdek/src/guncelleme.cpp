/*
 * Updates the launcher by fetching the installer named in the verified manifest and starting it.
 * guncelleme_kur compares versions, checks the manifest entry, reuses or downloads the file, and
 * then has kurulum_dosyasi_calistir verify and start it. The blocking file steps run on the pool
 * through havuzda. An empty result means there was nothing to update, and a version means that its
 * installer was started.
 */
#include "tarvosen/cekirdek/guncelleme.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "indirici_parca.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/engelleyici_havuz.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/kilit.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/kurulum.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/yayin.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace guncelleme {
namespace {

constexpr std::string_view kGuncellemeKlasoru = "guncelleme";
constexpr std::string_view kExe = ".exe";
// A SHA-256 digest is 256 bits, which is 64 hexadecimal digits.
constexpr std::size_t kOzetUzunlugu = 64;

// A file step on the process's blocking pool through the engine's shared step, which
// holds the root's running-operation entries until the body has ended.
template <typename T, typename Govde>
std::expected<T, CekirdekHatasi> havuzda(const std::filesystem::path& kok, Govde govde) {
  return indirici::havuz_adimi<T>(kok, std::move(govde), &kurulum::gorev_cokusu);
}

// Judges the manifest entry before any of it is used. dosya goes into the download address alone,
// as the local name is built from the version. A size of 0 is refused, and kAzamiKurulumBoyutu
// itself is still allowed.
bool kurulum_tanimi_gecerli(const dogrula::LauncherSurumu& l) {
  return dogrula::guvenli_ad_dogrula(l.dosya) && l.dosya.ends_with(kExe) &&
         !l.dosya.starts_with('.') && dogrula::ozet_metni_dogrula(l.sha256, kOzetUzunlugu) &&
         l.boyut >= 1 && l.boyut <= kAzamiKurulumBoyutu;
}

}  // namespace

std::expected<std::filesystem::path, CekirdekHatasi> kurulum_dosyasi_yolu(
    const std::filesystem::path& kok, std::string_view surum) {
  // The version becomes part of a file name, so it must parse as a version first; otherwise a
  // separator in it could lead to another folder. Version 1.4.0 gives a name ending in
  // "-1.4.0.exe".
  if (!dogrula::surum_ayristir(surum)) {
    return std::unexpected(CekirdekHatasi::Manifest{
        fmt::format("launcher sürümü `{}` `sayı.sayı.sayı` biçiminde değil", surum)});
  }
  return klasorler::launcher_klasoru(kok) / kGuncellemeKlasoru /
         fmt::format("Tarvosen-{}.exe", surum);
}

// The checks, the execute bit and the start all use one open handle, so the file that was hashed
// is the one handed to the starter. Reopening it by name in between would break that link. The
// call reads the whole file and blocks, which is why guncelleme_kur runs it on the pool.
std::expected<std::uint32_t, CekirdekHatasi> kurulum_dosyasi_calistir(
    const std::filesystem::path& kok, const std::filesystem::path& yol, std::string_view sha256,
    std::uint64_t boyut, const akis::SurecBaslatici& baslatici) {
  TRY(atomik::yol_dogrula(kok, yol));
  auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
  if (!dosya) return std::unexpected(hata::dosya_hatasi(yol, dosya.error()));
  auto ozellik = dosya->ozellik();
  if (!ozellik) return std::unexpected(hata::dosya_hatasi(yol, ozellik.error()));
  // Links and entries that are not regular files are refused, and a wrong size ends the call
  // before any hashing.
  if (!ozellik->duzenli || ozellik->baglanti || ozellik->boyut != boyut) {
    return std::unexpected(CekirdekHatasi::OzetTutmadi{
        fmt::format("{}: boyut tutmuyor; çalıştırılmadı", platform::yol_metni(yol))});
  }
  platform::Dosya& okunan = *dosya;
  auto ozet = ozet::okuyucu_ozetle([&](std::span<std::byte> tampon) { return okunan.oku(tampon); },
                                   ozet::hesaplayici_olustur(OzetTuru::Sha256), boyut);
  if (!ozet) return std::unexpected(hata::dosya_hatasi(yol, ozet.error()));
  // The byte count is compared again because the file may have changed since its properties were
  // read. The digests are compared as text, so sha256 must use the same letter case as the
  // computed one.
  if (ozet->bayt != boyut || ozet->ozet != sha256) {
    return std::unexpected(CekirdekHatasi::OzetTutmadi{
        fmt::format("{}: özet tutmuyor; çalıştırılmadı", platform::yol_metni(yol))});
  }
  // A downloaded file carries no execute bit; where the system needs one, the verified
  // file gets it through the same handle (Windows runs it by its name as it is).
  if (auto calistirilir = dosya->calistirilabilir_yap(); !calistirilir) {
    return std::unexpected(hata::dosya_hatasi(yol, calistirilir.error()));
  }
  auto pid = (*baslatici)(yol, kKurulumArgumanlari, *dosya);
  if (!pid) return std::unexpected(hata::dosya_hatasi(yol, pid.error()));
  return *pid;  // the handle closes here, after the start
}

std::expected<std::uint32_t, hata::GcHatasi> ayrik_surec_baslat(
    const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
    const platform::Dosya& acik_dosya) {
  // The installer starts in its own folder; if no parent can be found, an empty path is passed on.
  const auto klasor = atomik::ust_klasor(program);
  return platform::Surec::ayrik_baslat(acik_dosya, program, argumanlar,
                                       klasor.value_or(std::filesystem::path()));
}

std::expected<std::optional<std::string>, CekirdekHatasi> guncelleme_kur(
    const std::filesystem::path& kok, const std::shared_ptr<Indirici>& indirici,
    std::string_view calisan_surum, std::string_view launcher_adresi,
    const akis::SurecBaslatici& baslatici, const dogrula::DogrulanmisSon& son) {
  const auto& launcher = son.son.launcher;
  const auto durum = TRY(yayin::launcher_surumu_karsilastir(launcher, calisan_surum));
  // Returns before any file or network work when the running version is current.
  if (durum == yayin::LauncherDurumu::guncel) return std::optional<std::string>{};
  if (!kurulum_tanimi_gecerli(launcher)) {
    return std::unexpected(
        CekirdekHatasi::Manifest{"son.json içindeki launcher kurulum dosyası tanımı kural dışı"});
  }
  const auto yol = TRY(kurulum_dosyasi_yolu(kok, launcher.surum));
  // An installer left by an earlier attempt is used again if its digest holds. The body copies yol
  // and the manifest entry, so it does not depend on references into son.
  const auto mevcut =
      TRY(havuzda<DenetimSonucu>(kok, [=]() -> std::expected<DenetimSonucu, CekirdekHatasi> {
        return ozet::dosya_dogrula(yol, OzetTuru::Sha256, launcher.sha256, launcher.boyut);
      }));
  if (mevcut != DenetimSonucu::Tutuyor) {
    // The address and the file name are joined with nothing between them, so launcher_adresi must
    // already end in its separator.
    const PlanDosyasi plan{OzetTuru::Sha256,
                           launcher.sha256,
                           {fmt::format("{}{}", launcher_adresi, launcher.dosya)},
                           yol,
                           launcher.boyut};
    TRY(indirici::tek_dosya_indir(indirici, kok, plan));
  }
  // The file is verified again inside this step, since it lay on disk after the earlier check or
  // the download. baslatici is captured by reference and must live until the body has ended.
  TRY(havuzda<std::uint32_t>(kok, [=, &baslatici]() {
    return kurulum_dosyasi_calistir(kok, yol, launcher.sha256, launcher.boyut, baslatici);
  }));
  return std::optional<std::string>(launcher.surum);
}

}  // namespace guncelleme
