// The current user's registry on Linux: one JSON file in the user's configuration
// folder, never inside a game root (uninstalling the game must not forget where it
// lives). It keeps the rules of the Windows registry the launcher was written for:
// key paths and value names compare without regard to letter case, values are text,
// and data above 4096 bytes as UTF-16 is refused on reading.
//
// Writers take an exclusive flock on a lock file beside the store, read the whole
// store, change it and replace it with the atomic write, so two launchers writing at
// once lose no value; readers take no lock, since the replace shows them the old
// file or the new one. A store that does not parse is reported and left alone:
// resetting it would lose the registered game root.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/posix/posix_sistem.hpp"
#include "platform/sistem.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace platform {

namespace {

constexpr std::string_view kDepoDosyasi = "kayit-defteri.json";
constexpr std::string_view kKilitDosyasi = "kayit-defteri.kilit";
constexpr std::string_view kUygulamaKlasoru = "tarvosen";
// The registry holds a folder path and a few preference values; a store this large
// is no store of ours.
constexpr std::uint64_t kAzamiDepoBoyutu = 1'048'576;  // bytes

using Gc = hata::GcHatasi;

Gc aciklama(std::string metin) { return Gc::aciklamali(std::move(metin)); }

// An error of the core's file rules as the registry's I/O error, naming the store.
Gc gc_hatasi(const CekirdekHatasi& hata) {
  if (const auto* dosya = hata.al<CekirdekHatasi::DosyaIslemi>()) {
    return Gc::sistem(dosya->hata.os_kodu, dosya->hata.sinif,
                      fmt::format("{}: {}", platform::yol_metni(dosya->yol), dosya->hata.aciklama));
  }
  return aciklama(hata.ileti());
}

struct Deger {
  std::string ad;
  std::string metin;
};
struct Anahtar {
  std::string ad;
  std::vector<Deger> degerler;
};
using Depo = std::vector<Anahtar>;

bool ayni_ad(std::string_view a, std::string_view b) {
  return klasorler::kucuk_harfe_cevir(a) == klasorler::kucuk_harfe_cevir(b);
}

template <typename Liste>
auto bul(Liste& liste, std::string_view ad) -> decltype(&liste.front()) {
  for (auto& girdi : liste) {
    if (ayni_ad(girdi.ad, ad)) {
      return &girdi;
    }
  }
  return nullptr;
}

std::optional<std::string> metin_al(const nlohmann::json& nesne, const char* alan) {
  const auto it = nesne.find(alan);
  if (it == nesne.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

// The store's shape: {"anahtarlar":[{"ad":..,"degerler":[{"ad":..,"metin":..}]}]},
// nothing more and nothing less.
std::optional<Depo> depo_coz(const nlohmann::json& belge) {
  if (!belge.is_object() || belge.size() != 1 || !belge.contains("anahtarlar") ||
      !belge["anahtarlar"].is_array()) {
    return std::nullopt;
  }
  Depo depo;
  for (const auto& a : belge["anahtarlar"]) {
    if (!a.is_object() || a.size() != 2 || !a.contains("degerler") || !a["degerler"].is_array()) {
      return std::nullopt;
    }
    auto ad = metin_al(a, "ad");
    if (!ad) {
      return std::nullopt;
    }
    Anahtar anahtar{std::move(*ad), {}};
    for (const auto& d : a["degerler"]) {
      auto deger_adi = d.is_object() && d.size() == 2 ? metin_al(d, "ad") : std::nullopt;
      auto metin = deger_adi ? metin_al(d, "metin") : std::nullopt;
      if (!metin) {
        return std::nullopt;
      }
      anahtar.degerler.push_back(Deger{std::move(*deger_adi), std::move(*metin)});
    }
    depo.push_back(std::move(anahtar));
  }
  return depo;
}

std::string depo_yaz(const Depo& depo) {
  nlohmann::json anahtarlar = nlohmann::json::array();
  for (const auto& a : depo) {
    nlohmann::json degerler = nlohmann::json::array();
    for (const auto& d : a.degerler) {
      degerler.push_back({{"ad", d.ad}, {"metin", d.metin}});
    }
    anahtarlar.push_back({{"ad", a.ad}, {"degerler", std::move(degerler)}});
  }
  return nlohmann::json{{"anahtarlar", std::move(anahtarlar)}}.dump();
}

// Holds an exclusive flock on the lock file until it ends.
class YazmaKilidi {
 public:
  static win::GcSonucu<YazmaKilidi> al(const std::filesystem::path& yol) {
    const int fd = ::open(yol.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      return std::unexpected(yol_hatasi(yol, errno));
    }
    int sonuc = 0;
    do {
      sonuc = ::flock(fd, LOCK_EX);
    } while (sonuc != 0 && errno == EINTR);
    if (sonuc != 0) {
      const int kod = errno;
      ::close(fd);
      return std::unexpected(yol_hatasi(yol, kod));
    }
    return YazmaKilidi(fd);
  }
  YazmaKilidi(YazmaKilidi&& diger) noexcept : fd_(std::exchange(diger.fd_, -1)) {}
  YazmaKilidi& operator=(YazmaKilidi&&) = delete;
  YazmaKilidi(const YazmaKilidi&) = delete;
  YazmaKilidi& operator=(const YazmaKilidi&) = delete;
  ~YazmaKilidi() {
    if (fd_ >= 0) {
      ::close(fd_);  // closing the last descriptor releases the lock
    }
  }

 private:
  explicit YazmaKilidi(int fd) : fd_(fd) {}
  static Gc yol_hatasi(const std::filesystem::path& yol, int kod) {
    const Gc sistem = platform::sistem_hatasi(kod);
    return Gc::sistem(sistem.os_kodu, sistem.sinif,
                      fmt::format("{}: {}", platform::yol_metni(yol), sistem.aciklama));
  }
  int fd_ = -1;
};

class DosyaKayitDefteri final : public win::KayitDefteri {
 public:
  explicit DosyaKayitDefteri(std::optional<std::filesystem::path> klasor)
      : klasor_(std::move(klasor)) {}

  win::GcSonucu<std::optional<std::string>> deger_oku(std::string_view anahtar,
                                                      std::string_view ad) const override {
    if (win::nul_var_mi(anahtar) || win::nul_var_mi(ad)) {
      return std::unexpected(aciklama(std::string(win::kNulVar)));
    }
    const Depo depo = TRY(yukle());
    const Anahtar* a = bul(depo, anahtar);
    const Deger* d = a != nullptr ? bul(a->degerler, ad) : nullptr;
    if (d == nullptr) {
      return std::nullopt;
    }
    if (win::reg_sz_baytlari(d->metin) > win::kAzamiDegerBaytlari) {
      return std::unexpected(aciklama(std::string(win::kDegerBeklenendenUzun)));
    }
    return d->metin;
  }

  win::GcSonucu<void> deger_yaz(std::string_view anahtar, std::string_view ad,
                                std::string_view metin) const override {
    TRY(win::yazma_denetle(anahtar, ad, metin));
    return degistir([&](Depo& depo) {
      Anahtar* a = bul(depo, anahtar);
      if (a == nullptr) {
        a = &depo.emplace_back(Anahtar{std::string(anahtar), {}});
      }
      if (Deger* d = bul(a->degerler, ad)) {
        d->metin = std::string(metin);
      } else {
        a->degerler.push_back(Deger{std::string(ad), std::string(metin)});
      }
      return true;
    });
  }

  win::GcSonucu<void> deger_sil(std::string_view anahtar, std::string_view ad) const override {
    if (win::nul_var_mi(anahtar) || win::nul_var_mi(ad)) {
      return std::unexpected(aciklama(std::string(win::kNulVar)));
    }
    // Nothing to delete means nothing to write: a missing store stays missing.
    const Depo depo = TRY(yukle());
    const Anahtar* a = bul(depo, anahtar);
    if (a == nullptr || bul(a->degerler, ad) == nullptr) {
      return {};
    }
    return degistir([&](Depo& guncel) {
      Anahtar* g = bul(guncel, anahtar);
      if (g == nullptr) {
        return false;
      }
      const auto silinen =
          std::erase_if(g->degerler, [&](const Deger& d) { return ayni_ad(d.ad, ad); });
      return silinen != 0;
    });
  }

  win::GcSonucu<std::vector<win::AdDeger>> degerleri_listele(
      std::string_view anahtar) const override {
    if (win::nul_var_mi(anahtar)) {
      return std::unexpected(aciklama(std::string(win::kNulVar)));
    }
    const Depo depo = TRY(yukle());
    std::vector<win::AdDeger> liste;
    const Anahtar* a = bul(depo, anahtar);
    if (a == nullptr) {
      return liste;
    }
    std::size_t bakilan = 0;
    for (const auto& d : a->degerler) {
      if (bakilan++ == win::kAzamiListelenenDeger) {
        break;
      }
      if (win::reg_sz_baytlari(d.metin) <= win::kAzamiDegerBaytlari) {
        liste.emplace_back(d.ad, d.metin);
      }
    }
    return liste;
  }

 private:
  win::GcSonucu<const std::filesystem::path*> klasor() const {
    if (!klasor_) {
      return std::unexpected(
          aciklama("kayıt defteri deposunun klasörü bulunamadı ($XDG_CONFIG_HOME ve $HOME yok)"));
    }
    return &*klasor_;
  }

  // The whole store; an empty one when its file (or its folder) does not exist yet.
  win::GcSonucu<Depo> yukle() const {
    const std::filesystem::path& kok = *TRY(klasor());
    const std::filesystem::path dosya = kok / kDepoDosyasi;
    auto okunan = atomik::sinirli_oku(kok, dosya, kAzamiDepoBoyutu);
    if (!okunan) {
      if (okunan.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
        return std::unexpected(aciklama(
            fmt::format("{}: kayıt defteri deposu bozuk (1 MiB'tan büyük ya da dosya değil)",
                        platform::yol_metni(dosya))));
      }
      return std::unexpected(gc_hatasi(okunan.error()));
    }
    if (!*okunan) {
      return Depo{};
    }
    auto belge = dogrula::json_degeri_oku(**okunan);
    if (!belge) {
      return std::unexpected(aciklama(fmt::format("{}: kayıt defteri deposu bozuk ({}, satır {})",
                                                  platform::yol_metni(dosya),
                                                  belge.error().aciklama, belge.error().satir)));
    }
    auto depo = depo_coz(*belge);
    if (!depo) {
      return std::unexpected(aciklama(fmt::format(
          "{}: kayıt defteri deposu bozuk (beklenmeyen yapı)", platform::yol_metni(dosya))));
    }
    return std::move(*depo);
  }

  // Read, change and replace the store under the write lock. The change says whether
  // it changed anything; nothing changed writes nothing.
  template <typename Degisiklik>
  win::GcSonucu<void> degistir(Degisiklik&& degisiklik) const {
    const std::filesystem::path& kok = *TRY(klasor());
    if (auto hazir = atomik::klasor_hazirla(kok, kok); !hazir) {
      return std::unexpected(gc_hatasi(hazir.error()));
    }
    const auto kilit = TRY(YazmaKilidi::al(kok / kKilitDosyasi));
    Depo depo = TRY(yukle());
    if (!degisiklik(depo)) {
      return {};
    }
    const std::string metin = depo_yaz(depo);
    if (metin.size() > kAzamiDepoBoyutu) {
      return std::unexpected(
          aciklama("kayıt defteri deposu 1 MiB sınırını aşıyor; değer yazılmadı"));
    }
    if (auto yazildi = atomik::atomik_yaz(kok, kok / kDepoDosyasi, metin); !yazildi) {
      return std::unexpected(gc_hatasi(yazildi.error()));
    }
    return {};
  }

  std::optional<std::filesystem::path> klasor_;
};

}  // namespace

namespace posix {

std::unique_ptr<win::KayitDefteri> dosya_kayit_defteri(std::filesystem::path klasor) {
  return std::make_unique<DosyaKayitDefteri>(std::move(klasor));
}

std::optional<std::filesystem::path> kayit_deposu_klasoru() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / kUygulamaKlasoru;
  }
  const char* ev = std::getenv("HOME");
  if (ev != nullptr && ev[0] == '/') {
    return std::filesystem::path(ev) / ".config" / kUygulamaKlasoru;
  }
  return std::nullopt;
}

}  // namespace posix

const win::KayitDefteri& kullanici_kayit_defteri() {
  // Found once: the environment of a running launcher does not move its store.
  static const DosyaKayitDefteri defter(posix::kayit_deposu_klasoru());
  return defter;
}

}  // namespace platform
