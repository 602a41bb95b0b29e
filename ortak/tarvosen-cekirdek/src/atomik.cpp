/*
 * Reads, writes and renames files below a root, refusing paths that lead through links.
 * `atomik_yaz` joins the parts: `klasor_hazirla` makes the folder, `gecici_ad_olustur` names a
 * file next to the target, `geciciye_yaz` fills and flushes it, and `yeniden_adlandir` puts it in
 * the target's place, so a failed write leaves the old content standing. `sinirli_oku` is the
 * reading side, with a byte cap. Sleeping and random numbers pass through two process-wide hooks
 * under one mutex, which `ZamanlamaKurulumu` replaces for as long as it lives.
 */
#include "tarvosen/cekirdek/atomik.hpp"

#include <array>
#include <chrono>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace atomik {

namespace {

// Bytes asked for per read once a capped read has had the reported size (the file
// grew meanwhile).
constexpr std::uint64_t kOkumaParcasi = 262'144;

// Guards both hooks below. As function-local statics all three are built on first use, so code
// running before `main` can use them too.
std::mutex& zamanlama_kilidi() {
  static std::mutex kilit;
  return kilit;
}
// The reference may be used only while `zamanlama_kilidi` is held; callers copy the hook out and
// let go of the lock. An empty function stands for the system's own behaviour.
Uyku& etkin_uyku() {
  static Uyku uyku;
  return uyku;
}
RastgeleKaynagi& etkin_rastgele() {
  static RastgeleKaynagi rastgele;
  return rastgele;
}

// Copies the hook under the lock and runs it outside, because a sleep under the lock would hold up
// every other thread that wants a wait or a random number.
void uyu(std::uint64_t saniye, std::uint32_t nanosaniye) {
  Uyku uyku;
  {
    std::lock_guard kilit(zamanlama_kilidi());
    uyku = etkin_uyku();
  }
  if (uyku) {
    uyku(saniye, nanosaniye);
  } else {
    sistem_uykusu(saniye, nanosaniye);
  }
}

std::uint64_t sistem_rastgelesi() {
  std::array<std::byte, sizeof(std::uint64_t)> tampon{};
  if (platform::rastgele_doldur(tampon)) {
    std::uint64_t deger = 0;
    for (const auto b : tampon) {
      deger = (deger << 8) | static_cast<std::uint64_t>(b);
    }
    return deger;
  }
  // The system source does not fail in practice; should it, the library's device
  // still gives an unpredictable value.
  std::random_device cihaz;
  // The device gives 32 bits per call, so one draw fills the upper half and a second the lower.
  return (static_cast<std::uint64_t>(cihaz()) << 32) ^ cihaz();
}

std::uint64_t rastgele_64() {
  RastgeleKaynagi rastgele;
  {
    std::lock_guard kilit(zamanlama_kilidi());
    rastgele = etkin_rastgele();
  }
  // Called on the copy, after the lock is gone, so a hook may itself use this module without
  // blocking on the mutex.
  return rastgele ? rastgele() : sistem_rastgelesi();
}

// Joins the first `son` components; `son` must not exceed their number. With the count less one it
// yields the parent.
std::filesystem::path birlestir(const std::vector<platform::Bilesen>& parcalar, std::size_t son) {
  std::filesystem::path yol;
  for (std::size_t i = 0; i < son; ++i) {
    yol /= parcalar[i].metin;
  }
  return yol;
}

bool bulunamadi_mi(const hata::GcHatasi& hata) { return hata.sinif == hata::GcSinifi::Bulunamadi; }

// The folder and every missing ancestor. An existing entry counts as made; when a
// component cannot be made even after its parent was, that error is the result.
[[nodiscard]] std::expected<void, hata::GcHatasi> klasorleri_olustur(
    const std::filesystem::path& klasor) {
  // Tries the deepest folder first, so an existing path costs one call. For a/b/c with only a
  // present, c fails as not found, the recursion makes b, and the second try makes c.
  auto sonuc = platform::klasor_olustur(klasor);
  if (sonuc || sonuc.error().sinif == hata::GcSinifi::ZatenVar) {
    return {};
  }
  if (!bulunamadi_mi(sonuc.error())) {
    return sonuc;
  }
  const auto ust = ust_klasor(klasor);
  // Nothing is left above to create, so the first error stands.
  if (!ust || ust->empty()) {
    return sonuc;
  }
  if (auto ust_sonuc = klasorleri_olustur(*ust); !ust_sonuc) {
    return ust_sonuc;
  }
  sonuc = platform::klasor_olustur(klasor);
  // Another process may have made the folder between the two tries; that counts as success as
  // well.
  if (sonuc || sonuc.error().sinif == hata::GcSinifi::ZatenVar) {
    return {};
  }
  return sonuc;
}

bool utf8_mi(const std::filesystem::path& ad) { return platform::kesin_yol_metni(ad).has_value(); }

// Writes, flushes and closes the new temporary file; the caller deletes it on failure.
[[nodiscard]] std::expected<void, hata::GcHatasi> geciciye_yaz(platform::Dosya& dosya,
                                                               std::span<const std::byte> veri) {
  if (auto s = dosya.yaz(veri); !s) {
    return s;
  }
  // The data must be on the disk before the caller renames the file. Otherwise a power loss could
  // leave the target's name on a file whose content never arrived.
  if (auto s = dosya.diske_yaz(); !s) {
    return s;
  }
  // Closing can report a late write error, so its result counts like the others.
  return dosya.kapat();
}

}  // namespace

void sistem_uykusu(std::uint64_t saniye, std::uint32_t nanosaniye) {
  std::this_thread::sleep_for(std::chrono::seconds(saniye) + std::chrono::nanoseconds(nanosaniye));
}

// Swaps both hooks in one locked step and keeps the former ones. Nested installations must end in
// reverse order, since each one puts back what it found.
ZamanlamaKurulumu::ZamanlamaKurulumu(Uyku uyku, RastgeleKaynagi rastgele) {
  std::lock_guard kilit(zamanlama_kilidi());
  onceki_uyku_ = std::exchange(etkin_uyku(), std::move(uyku));
  onceki_rastgele_ = std::exchange(etkin_rastgele(), std::move(rastgele));
}

ZamanlamaKurulumu::~ZamanlamaKurulumu() {
  std::lock_guard kilit(zamanlama_kilidi());
  etkin_uyku() = std::move(onceki_uyku_);
  etkin_rastgele() = std::move(onceki_rastgele_);
}

std::uint64_t rastgele_al(std::uint64_t n) {
  // Avoids the division by zero below; otherwise the result lies between 0 and n - 1.
  if (n == 0) {
    return 0;
  }
  return rastgele_64() % n;
}

// The added 1 makes the upper end reachable: with a minimum of 10 and a random part of 5 the wait
// is 10 to 15 ms.
std::uint64_t bekleme_suresi_ms() { return kEnAzBeklemeMs + rastgele_al(kRastgeleBeklemeMs + 1); }

// A path that is empty or ends in its root or prefix has no parent and gives no value. A lone name
// such as "a.txt" gives an empty path instead, so callers may have to test for both.
std::optional<std::filesystem::path> ust_klasor(const std::filesystem::path& yol) {
  const auto parcalar = platform::bilesenler(yol);
  if (parcalar.empty()) {
    return std::nullopt;
  }
  const auto son = parcalar.back().tur;
  if (son == platform::BilesenTuru::Kok || son == platform::BilesenTuru::Onek) {
    return std::nullopt;
  }
  return birlestir(parcalar, parcalar.size() - 1);
}

std::expected<std::filesystem::path, CekirdekHatasi> goreli_yol_al(
    const std::filesystem::path& kok, const std::filesystem::path& yol) {
  const auto kok_parcalari = platform::bilesenler(kok);
  const auto yol_parcalari = platform::bilesenler(yol);
  // Compares whole components, so "/a/bc" does not count as lying below "/a/b". The size test must
  // come first, because `std::equal` with three iterators would read past a shorter path.
  const bool onde = yol_parcalari.size() >= kok_parcalari.size() &&
                    std::equal(kok_parcalari.begin(), kok_parcalari.end(), yol_parcalari.begin());
  if (!onde) {
    return std::unexpected(CekirdekHatasi::GecersizYol{
        fmt::format("{} launcher kökünün dışında", hata::yol_metni(yol))});
  }
  std::filesystem::path kalan;
  for (std::size_t i = kok_parcalari.size(); i < yol_parcalari.size(); ++i) {
    // Below the root nothing but plain names is accepted, since `yol_dogrula` appends the
    // remainder to the root one name at a time. A path equal to the root gives an empty remainder.
    if (yol_parcalari[i].tur != platform::BilesenTuru::Ad) {
      return std::unexpected(CekirdekHatasi::GecersizYol{
          fmt::format("{} olağan olmayan yol bileşeni içeriyor", hata::yol_metni(yol))});
    }
    kalan /= yol_parcalari[i].metin;
  }
  return kalan;
}

// Looks at the root and then at each component down to `yol` itself: for a/b that is the root,
// root/a and root/a/b. Success means that no link was met, not that the path exists.
std::expected<void, CekirdekHatasi> yol_dogrula(const std::filesystem::path& kok,
                                                const std::filesystem::path& yol) {
  const auto goreli = TRY(goreli_yol_al(kok, yol));
  std::filesystem::path simdiki = kok;
  auto sonraki = goreli.begin();
  for (;;) {
    auto ozellik = platform::ozellik_oku(simdiki);
    if (!ozellik) {
      // Nothing can exist below a missing component, so the walk may end here with success.
      if (bulunamadi_mi(ozellik.error())) {
        return {};
      }
      return std::unexpected(hata::dosya_hatasi(simdiki, std::move(ozellik).error()));
    }
    // Tested before the next name is appended, so nothing is looked up through a link.
    if (ozellik->baglanti) {
      return std::unexpected(CekirdekHatasi::KlasorBaglantisi{simdiki});
    }
    if (sonraki == goreli.end()) {
      return {};
    }
    simdiki /= *sonraki;
    ++sonraki;
  }
}

std::expected<void, CekirdekHatasi> klasor_hazirla(const std::filesystem::path& kok,
                                                   const std::filesystem::path& klasor) {
  // Checked before anything is created, so that no folder is made through a link.
  TRY(yol_dogrula(kok, klasor));
  if (auto sonuc = klasorleri_olustur(klasor); !sonuc) {
    return std::unexpected(hata::dosya_hatasi(klasor, std::move(sonuc).error()));
  }
  // The first check ended at the first missing component; this one also covers the folders that
  // exist by now.
  return yol_dogrula(kok, klasor);
}

std::expected<void, CekirdekHatasi> atomik_yaz(const std::filesystem::path& kok,
                                               const std::filesystem::path& hedef,
                                               std::span<const std::byte> veri) {
  const auto ust = ust_klasor(hedef);
  if (!ust) {
    return std::unexpected(CekirdekHatasi::GecersizYol{
        fmt::format("{} üst klasör taşımıyor", hata::yol_metni(hedef))});
  }
  TRY(klasor_hazirla(kok, *ust));
  // The folder check ended at the parent, so the target's own entry is still to be tested for a
  // link.
  TRY(yol_dogrula(kok, hedef));
  // The temporary name lies in the target's folder, so the rename stays within one volume and
  // needs no copying.
  const auto gecici = TRY(gecici_ad_olustur(hedef));

  auto dosya = platform::ac(gecici, platform::AcmaKipi::YeniYazma);
  if (!dosya) {
    // Nothing was created, and an entry of that name belongs to someone else.
    return std::unexpected(hata::dosya_hatasi(hedef, std::move(dosya).error()));
  }
  auto sonuc = geciciye_yaz(*dosya, veri);
  *dosya = platform::Dosya();  // closed before the rename or the delete, on every path
  if (sonuc) {
    sonuc = yeniden_adlandir(gecici, hedef);
  }
  // Failures to write, flush, close or rename all meet here, so the temporary file is removed in
  // one place. The error names the target, which the caller knows, not the temporary file.
  if (!sonuc) {
    (void)platform::sil(gecici);
    return std::unexpected(hata::dosya_hatasi(hedef, std::move(sonuc).error()));
  }
  return {};
}

// Passes the text's bytes on as they are, without converting line ends or encoding.
std::expected<void, CekirdekHatasi> atomik_yaz(const std::filesystem::path& kok,
                                               const std::filesystem::path& hedef,
                                               std::string_view veri) {
  return atomik_yaz(kok, hedef, std::as_bytes(std::span(veri.data(), veri.size())));
}

std::expected<std::optional<std::string>, CekirdekHatasi> sinirli_oku(
    const std::filesystem::path& kok, const std::filesystem::path& yol, std::uint64_t azami) {
  TRY(yol_dogrula(kok, yol));
  auto ozellik = platform::ozellik_oku(yol);
  if (!ozellik) {
    if (bulunamadi_mi(ozellik.error())) {
      // A missing file is a success without a value; an empty file gives an empty text.
      return std::optional<std::string>();
    }
    return std::unexpected(hata::dosya_hatasi(yol, std::move(ozellik).error()));
  }
  // Looked at again because the entry may have been replaced by a link since `yol_dogrula` ran.
  if (ozellik->baglanti) {
    return std::unexpected(CekirdekHatasi::KlasorBaglantisi{yol});
  }
  const CekirdekHatasi sinir_asildi = CekirdekHatasi::SinirAsildi{kOkunanDosyaSiniri};
  // Refuses a file over the cap before it is opened. Folders and other special entries get the
  // same error.
  if (!ozellik->duzenli || ozellik->boyut > azami) {
    return std::unexpected(sinir_asildi);
  }

  auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
  if (!dosya) {
    return std::unexpected(hata::dosya_hatasi(yol, std::move(dosya).error()));
  }
  // The entry may have been swapped since it was looked at; what counts is what
  // was opened.
  auto acilan = dosya->ozellik();
  if (!acilan) {
    return std::unexpected(hata::dosya_hatasi(yol, std::move(acilan).error()));
  }
  if (!acilan->duzenli) {
    return std::unexpected(sinir_asildi);
  }

  // One byte beyond the cap is enough to notice a file that grew: with a cap of 100, reading 101
  // bytes proves it too large. At the highest value the addition would wrap to 0 and nothing would
  // be read.
  const std::uint64_t izin = azami == std::numeric_limits<std::uint64_t>::max() ? azami : azami + 1;
  std::string veri;
  const std::uint64_t boyut = ozellik->boyut;
  veri.reserve(static_cast<std::size_t>(boyut) + 1);
  std::uint64_t okunan = 0;
  while (okunan < izin) {
    // The reported size plus one byte (which tells the end or a grown file) first,
    // then pieces, never past cap + 1.
    const std::uint64_t istek = okunan < boyut ? boyut - okunan + 1 : kOkumaParcasi;
    // For a size of 10 and a cap of 100 the first read asks for 11 bytes and gets 10; the second
    // asks for min(91, 262144) = 91, gets 0 and ends the loop.
    const auto parca = static_cast<std::size_t>(std::min(izin - okunan, istek));
    const std::size_t eski = veri.size();
    veri.resize(eski + parca);
    auto n = dosya->oku(std::as_writable_bytes(std::span(veri.data() + eski, parca)));
    if (!n) {
      return std::unexpected(hata::dosya_hatasi(yol, std::move(n).error()));
    }
    // Cuts the buffer back to what arrived, so a short read leaves no zero bytes in the text.
    veri.resize(eski + *n);
    if (*n == 0) {
      break;
    }
    okunan += *n;
  }
  if (okunan > azami) {
    return std::unexpected(sinir_asildi);
  }
  return std::optional<std::string>(std::move(veri));
}

// The two error classes Windows gives while another process, such as a virus scanner, holds a file
// open. They may pass by themselves, so `yeniden_adlandir` retries on them.
bool gecici_kilit_mi(const hata::GcHatasi& hata) {
  return hata.sinif == hata::GcSinifi::ErisimEngellendi ||
         hata.sinif == hata::GcSinifi::PaylasimIhlali;
}

// Renames once, and a second time if a read-only target was the obstacle. Whenever that cannot be
// shown or the attribute cannot be cleared, the first rename's error is returned, so the retry
// rule judges the real cause.
std::expected<void, hata::GcHatasi> tek_yeniden_adlandir(const std::filesystem::path& kaynak,
                                                         const std::filesystem::path& hedef) {
  auto sonuc = platform::yeniden_adlandir(kaynak, hedef);
  if (sonuc || sonuc.error().sinif != hata::GcSinifi::ErisimEngellendi) {
    return sonuc;
  }
  const auto ozellik = platform::ozellik_oku(hedef);
  if (!ozellik || !ozellik->salt_okunur || ozellik->baglanti) {
    return sonuc;
  }
  if (!platform::salt_okunur_kaldir(hedef)) {
    return sonuc;
  }
  return platform::yeniden_adlandir(kaynak, hedef);
}

std::expected<void, hata::GcHatasi> yeniden_adlandir(const std::filesystem::path& kaynak,
                                                     const std::filesystem::path& hedef) {
  // Each attempt repeats the read-only handling, and the waits go through `uyu`, so an installed
  // sleep hook applies here too.
  return tekrar_dene([&] { return tek_yeniden_adlandir(kaynak, hedef); }, gecici_kilit_mi, uyu);
}

std::expected<std::filesystem::path, CekirdekHatasi> gecici_ad_olustur(
    const std::filesystem::path& hedef) {
  const auto parcalar = platform::bilesenler(hedef);
  // The target must end in a plain name that can be written exactly as text; a path ending in its
  // root is refused.
  if (parcalar.empty() || parcalar.back().tur != platform::BilesenTuru::Ad ||
      !utf8_mi(parcalar.back().metin)) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("{} dosya adı taşımıyor", hata::yol_metni(hedef))});
  }
  auto ad = parcalar.back().metin;
  // For "ayar.json" and the number 255 this gives "ayar.json.00000000000000ff.tmp". The random
  // part keeps parallel writers of one target apart.
  ad += fmt::format(".{:016x}.tmp", rastgele_64());
  return birlestir(parcalar, parcalar.size() - 1) / ad;
}

GeciciDosya::~GeciciDosya() { gecici_dosya_temizle(*this); }

// Deletes the file held so far before taking over the other one. The self-test keeps an object
// from deleting its own file, and the exchange leaves the source without a path, so only one
// object cleans up.
GeciciDosya& GeciciDosya::operator=(GeciciDosya&& diger) noexcept {
  if (this != &diger) {
    gecici_dosya_temizle(*this);
    yol_ = std::exchange(diger.yol_, std::nullopt);
  }
  return *this;
}

void gecici_dosya_temizle(GeciciDosya& dosya) {
  // The path is taken out before the delete, so a second call, or the destructor after an explicit
  // one, does nothing. A failed delete is ignored.
  if (auto yol = std::exchange(dosya.yol_, std::nullopt)) {
    (void)platform::sil(*yol);
  }
}

}  // namespace atomik
