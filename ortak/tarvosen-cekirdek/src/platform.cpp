/*
 * Puts a fault seam in front of the operating system's file primitives and wraps their raw handles
 * in an owning type. A file operation first asks the installed injector: an error it returns is
 * what the caller gets, otherwise the matching function in os does the work; closing asks it
 * afterwards instead. Path conversions, random bytes and system queries go straight through. The
 * injector is one process-wide object behind a mutex, and an atomic flag lets calls skip that
 * mutex while none is installed.
 */
#include "tarvosen/cekirdek/platform.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/os.hpp"

namespace platform {

namespace {

// The seam is read on every primitive. Without one installed the cost is a single
// relaxed load; with one, a mutex keeps the copy consistent while a test installs or
// removes it.
std::atomic<bool> enjektor_kurulu{false};

// Built on first use, so an injector installed during another file's static initialisation still
// finds a constructed mutex.
std::mutex& enjektor_kilidi() {
  static std::mutex kilit;
  return kilit;
}
// Read or replace the returned object only while holding enjektor_kilidi().
HataEnjektoru& etkin_enjektor() {
  static HataEnjektoru enjektor;
  return enjektor;
}

// An empty result means "go ahead with the real call"; a value is the error to report.
std::optional<hata::GcHatasi> enjekte(Islem islem, const std::filesystem::path& yol) {
  if (!enjektor_kurulu.load(std::memory_order_acquire)) {
    return std::nullopt;
  }
  HataEnjektoru enjektor;
  {
    std::lock_guard kilit(enjektor_kilidi());
    // Copied under the lock but called after its release, so an injector that itself uses a
    // platform primitive does not lock the same mutex twice.
    enjektor = etkin_enjektor();
  }
  // The flag was read before the lock was taken, so the injector may have been removed in between.
  if (!enjektor) {
    return std::nullopt;
  }
  return enjektor(islem, yol);
}

}  // namespace

EnjektorKurulumu::EnjektorKurulumu(HataEnjektoru enjektor) {
  std::lock_guard kilit(enjektor_kilidi());
  // The previous injector is kept for the destructor, so installations nest; they must end in
  // reverse order, or an older one is put back over a newer one.
  onceki_ = std::exchange(etkin_enjektor(), std::move(enjektor));
  // Taken from the stored injector rather than set to true: installing an empty one switches the
  // seam off for its lifetime.
  enjektor_kurulu.store(static_cast<bool>(etkin_enjektor()), std::memory_order_release);
}

EnjektorKurulumu::~EnjektorKurulumu() {
  std::lock_guard kilit(enjektor_kilidi());
  etkin_enjektor() = std::move(onceki_);
  enjektor_kurulu.store(static_cast<bool>(etkin_enjektor()), std::memory_order_release);
}

// Returns from the enclosing function, so it fits only where the result type can be built from
// std::unexpected of a GcHatasi.
#define TARVOSEN_ENJEKTE(islem, yol)                    \
  do {                                                  \
    if (auto enjekte_hata = enjekte((islem), (yol))) {  \
      return std::unexpected(std::move(*enjekte_hata)); \
    }                                                   \
  } while (false)

Dosya::~Dosya() {
  if (acik_mi()) {
    (void)os::kapat(tutamac_);
  }
}

Dosya::Dosya(Dosya&& diger) noexcept
    : tutamac_(std::exchange(diger.tutamac_, kKapali)), yol_(std::move(diger.yol_)) {}

Dosya& Dosya::operator=(Dosya&& diger) noexcept {
  // Without this check a self-move would close the handle it is meant to keep.
  if (this != &diger) {
    if (acik_mi()) {
      (void)os::kapat(tutamac_);
    }
    tutamac_ = std::exchange(diger.tutamac_, kKapali);
    yol_ = std::move(diger.yol_);
  }
  return *this;
}

Sonuc<std::size_t> Dosya::oku(std::span<std::byte> tampon) {
  TARVOSEN_ENJEKTE(Islem::Oku, yol_);
  return os::oku(tutamac_, tampon);
}

Sonuc<void> Dosya::yaz(std::span<const std::byte> veri) {
  TARVOSEN_ENJEKTE(Islem::Yaz, yol_);
  return os::yaz(tutamac_, veri);
}

// Reported as Islem::Oku just like oku, so an injector cannot tell the two apart.
Sonuc<std::size_t> Dosya::konumdan_oku(std::uint64_t konum, std::span<std::byte> tampon) {
  TARVOSEN_ENJEKTE(Islem::Oku, yol_);
  return os::konumdan_oku(tutamac_, konum, tampon);
}

Sonuc<void> Dosya::calistirilabilir_yap() {
  TARVOSEN_ENJEKTE(Islem::CalistirilabilirYap, yol_);
  return os::calistirilabilir_yap(tutamac_);
}

Sonuc<void> Dosya::diske_yaz() {
  TARVOSEN_ENJEKTE(Islem::DiskeYaz, yol_);
  return os::diske_yaz(tutamac_);
}

Sonuc<Ozellikler> Dosya::ozellik() {
  TARVOSEN_ENJEKTE(Islem::OzellikOku, yol_);
  return os::ozellik(tutamac_);
}

Sonuc<void> Dosya::kapat() {
  if (!acik_mi()) {
    return {};
  }
  // Marked closed before the system call, so even a failed close is not repeated by the
  // destructor, when the number may already belong to another file.
  const auto tutamac = std::exchange(tutamac_, kKapali);
  auto sonuc = os::kapat(tutamac);
  // Asked only after the real close, so an injected failure leaks no handle.
  if (auto enjekte_hata = enjekte(Islem::Kapat, yol_)) {
    return std::unexpected(std::move(*enjekte_hata));
  }
  return sonuc;
}

std::vector<Bilesen> bilesenler(const std::filesystem::path& yol) { return os::bilesenler(yol); }

std::string yol_metni(const std::filesystem::path& yol) { return os::yol_metni(yol); }

std::optional<std::string> kesin_yol_metni(const std::filesystem::path& yol) {
  return os::kesin_yol_metni(yol);
}

std::filesystem::path metinden_yol(std::string_view utf8_metin) {
  return os::metinden_yol(utf8_metin);
}

std::filesystem::file_time_type dosya_zamani(std::int64_t saniye, std::uint32_t nanosaniye) {
  using Saat = std::filesystem::file_time_type;
  using std::chrono::seconds;
  // Where the clock's zero lies, in seconds since 1970 (libstdc++ puts it in 2174),
  // and the whole seconds the clock can hold on either side of it.
  static const std::int64_t sifir =
      std::chrono::floor<seconds>(std::chrono::file_clock::to_sys(Saat{}))
          .time_since_epoch()
          .count();
  // With a 64-bit nanosecond clock the range is about ±9223372036.85 s, so these become
  // -9223372037 and 9223372036. The upper bound itself is clamped below because its nanoseconds
  // could pass the maximum.
  static const std::int64_t en_az = std::chrono::floor<seconds>(Saat::duration::min()).count();
  static const std::int64_t en_cok = std::chrono::floor<seconds>(Saat::duration::max()).count();
  using Sinir = std::numeric_limits<std::int64_t>;
  // Tests whether saniye - sifir would overflow, without computing it; only one side can overflow,
  // depending on the sign of sifir.
  if (sifir >= 0 ? saniye < Sinir::min() + sifir : saniye > Sinir::max() + sifir) {
    return saniye < 0 ? Saat::min() : Saat::max();  // beyond even the difference
  }
  // With libstdc++ sifir is 6437664000, so saniye 0 (the start of 1970) becomes -6437664000.
  const std::int64_t goreli = saniye - sifir;
  if (goreli <= en_az) {
    return Saat::min();
  }
  if (goreli >= en_cok) {
    return Saat::max();
  }
  // Strictly inside the bounds, the seconds and any nanoseconds below one second fit.
  return Saat(std::chrono::duration_cast<Saat::duration>(seconds(goreli)) +
              std::chrono::duration_cast<Saat::duration>(
                  std::chrono::nanoseconds(std::min<std::uint32_t>(nanosaniye, 999'999'999))));
}

Sonuc<Ozellikler> ozellik_oku(const std::filesystem::path& yol) {
  TARVOSEN_ENJEKTE(Islem::OzellikOku, yol);
  return os::ozellik_oku(yol);
}

Sonuc<Ozellikler> hedef_ozellik_oku(const std::filesystem::path& yol) {
  TARVOSEN_ENJEKTE(Islem::OzellikOku, yol);
  return os::hedef_ozellik_oku(yol);
}

Sonuc<Dosya> ac(const std::filesystem::path& yol, AcmaKipi kip) {
  TARVOSEN_ENJEKTE(Islem::Ac, yol);
  auto tutamac = os::ac(yol, kip);
  if (!tutamac) {
    return std::unexpected(std::move(tutamac).error());
  }
  // The Dosya now owns the handle; it keeps the path to name the file to the injector later.
  return Dosya(*tutamac, yol);
}

Sonuc<void> yeniden_adlandir(const std::filesystem::path& kaynak,
                             const std::filesystem::path& hedef) {
  // The injector is given the source path only, so a fault cannot be chosen by target.
  TARVOSEN_ENJEKTE(Islem::YenidenAdlandir, kaynak);
  return os::yeniden_adlandir(kaynak, hedef);
}

Sonuc<void> ezmeden_adlandir(const std::filesystem::path& kaynak,
                             const std::filesystem::path& hedef) {
  TARVOSEN_ENJEKTE(Islem::EzmedenAdlandir, kaynak);
  return os::ezmeden_adlandir(kaynak, hedef);
}

Sonuc<void> dosyalari_diske_yaz(std::span<const std::filesystem::path> dosyalar) {
  // Every path is asked about before anything is flushed: a fault on the third file means the
  // first two are not flushed either.
  for (const auto& d : dosyalar) {
    TARVOSEN_ENJEKTE(Islem::DiskeYaz, d);
  }
  return os::dosyalari_diske_yaz(dosyalar);
}

Sonuc<void> sil(const std::filesystem::path& yol) {
  TARVOSEN_ENJEKTE(Islem::Sil, yol);
  return os::sil(yol);
}

Sonuc<void> klasor_olustur(const std::filesystem::path& yol) {
  TARVOSEN_ENJEKTE(Islem::KlasorOlustur, yol);
  return os::klasor_olustur(yol);
}

Sonuc<void> klasor_kaldir(const std::filesystem::path& yol) {
  TARVOSEN_ENJEKTE(Islem::KlasorKaldir, yol);
  return os::klasor_kaldir(yol);
}

Sonuc<std::vector<KlasorGirdisi>> klasor_listele(const std::filesystem::path& yol) {
  TARVOSEN_ENJEKTE(Islem::KlasorListele, yol);
  return os::klasor_listele(yol);
}

Sonuc<void> salt_okunur_kaldir(const std::filesystem::path& yol) {
  TARVOSEN_ENJEKTE(Islem::SaltOkunurKaldir, yol);
  return os::salt_okunur_kaldir(yol);
}

// From here on the calls do not consult the injector.
Sonuc<void> rastgele_doldur(std::span<std::byte> tampon) { return os::rastgele_doldur(tampon); }

void is_parcacigi_adlandir(std::string_view ad) { os::is_parcacigi_adlandir(ad); }

std::optional<unsigned> islemci_sayisi() { return os::islemci_sayisi(); }

hata::GcHatasi sistem_hatasi(int kod) { return os::sistem_hatasi(kod); }

std::string sistem_iletisi(int kod) { return os::sistem_iletisi(kod); }

hata::GcHatasi ornek_hata(hata::GcSinifi sinif) { return os::ornek_hata(sinif); }

}  // namespace platform
