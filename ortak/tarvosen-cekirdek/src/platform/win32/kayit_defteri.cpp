// The current user's registry. Every operation opens its key under
// HKEY_CURRENT_USER, works and closes it; nothing is kept between calls, so one
// instance serves every thread.

#include <windows.h>

#include <array>
#include <cstddef>

#include "platform/os.hpp"
#include "platform/sistem.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform {

namespace {

// RegEnumValueW's name buffer: the longest value name the registry allows.
constexpr DWORD kAzamiAdBirimi = 16'384;  // UTF-16 units

using Gc = hata::GcHatasi;

// Registry calls return their error code instead of setting the thread's last error, so the status
// itself is converted here.
std::unexpected<Gc> durum_hatasi(LSTATUS durum) {
  return std::unexpected(os::sistem_hatasi(static_cast<int>(durum)));
}
std::unexpected<Gc> sabit_hata(std::string_view metin) {
  return std::unexpected(Gc::aciklamali(std::string(metin)));
}

// The UTF-16 form of a text for a registry call, NUL refused before the call.
win::GcSonucu<std::wstring> genis_al(std::string_view metin) {
  auto genis = win::genis_metin(metin);
  if (!genis) {
    return std::unexpected(std::move(genis).error());
  }
  genis->pop_back();  // std::wstring keeps its own terminator
  return win32::genis(*genis);
}

// Owns one open key and closes it on every way out of the scope. Copying is deleted because two
// owners would close the same handle. yer() hands the open call the place to fill, so use it once
// per object: a second open would overwrite the first handle unclosed. After a failed open h_
// stays null and nothing is closed.
class Anahtar {
 public:
  Anahtar() = default;
  ~Anahtar() {
    if (h_ != nullptr) {
      ::RegCloseKey(h_);
    }
  }
  Anahtar(const Anahtar&) = delete;
  Anahtar& operator=(const Anahtar&) = delete;
  HKEY* yer() { return &h_; }
  [[nodiscard]] HKEY al() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

class Win32KayitDefteri final : public win::KayitDefteri {
 public:
  // A missing key and a missing value both give an empty optional, which is success; an error
  // means the value could not be read or is not acceptable text.
  win::GcSonucu<std::optional<std::string>> deger_oku(std::string_view anahtar,
                                                      std::string_view ad) const override {
    auto yol = genis_al(anahtar);
    auto deger_adi = genis_al(ad);
    if (!yol || !deger_adi) {
      return std::unexpected(!yol ? yol.error() : deger_adi.error());
    }
    Anahtar k;
    LSTATUS durum = ::RegOpenKeyExW(HKEY_CURRENT_USER, yol->c_str(), 0, KEY_QUERY_VALUE, k.yer());
    if (durum == ERROR_FILE_NOT_FOUND) {
      return std::nullopt;
    }
    if (durum != ERROR_SUCCESS) {
      return durum_hatasi(durum);
    }
    // Nothing larger than this buffer is accepted: a longer value becomes an error below instead
    // of a second read. boyut goes in as the capacity and comes back as the bytes stored.
    std::array<std::byte, win::kAzamiDegerBaytlari> veri{};
    DWORD tur = 0;
    auto boyut = static_cast<DWORD>(veri.size());
    durum = ::RegQueryValueExW(k.al(), deger_adi->c_str(), nullptr, &tur,
                               reinterpret_cast<BYTE*>(veri.data()), &boyut);
    if (durum == ERROR_FILE_NOT_FOUND) {
      return std::nullopt;
    }
    if (durum == ERROR_MORE_DATA) {
      return sabit_hata(win::kDegerBeklenendenUzun);
    }
    if (durum != ERROR_SUCCESS) {
      return durum_hatasi(durum);
    }
    // Only plain strings pass; REG_EXPAND_SZ is refused too, so no unexpanded variable reaches the
    // caller.
    if (tur != REG_SZ) {
      return sabit_hata(win::kDegerMetinDegil);
    }
    // boyut counts bytes, not units: "ab" stored with its terminator gives 6. Only that part is
    // decoded, leaving out the unused rest of the buffer.
    auto metin = win::reg_sz_coz(std::span(veri).first(std::min<std::size_t>(boyut, veri.size())));
    if (!metin) {
      return std::unexpected(std::move(metin).error());
    }
    return *std::move(metin);
  }

  win::GcSonucu<void> deger_yaz(std::string_view anahtar, std::string_view ad,
                                std::string_view metin) const override {
    // This must come before the conversions, whose results are used unchecked, and before the size
    // cast further down, which relies on its limit.
    if (auto denetim = win::yazma_denetle(anahtar, ad, metin); !denetim) {
      return denetim;
    }
    const auto yol = win32::genis(anahtar);
    const auto deger_adi = win32::genis(ad);
    const auto veri = win32::genis(metin);
    Anahtar k;
    // Opens the key or creates it along with any missing parents, so a first write needs no
    // preparation. A key created here remains even if setting the value then fails.
    LSTATUS durum =
        ::RegCreateKeyExW(HKEY_CURRENT_USER, yol.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, k.yer(), nullptr);
    if (durum != ERROR_SUCCESS) {
      return durum_hatasi(durum);
    }
    // The text and its terminator, two bytes a unit; yazma_denetle keeps the count
    // below 2^31 units, so the bytes fit in a DWORD.
    const auto baytlar = static_cast<DWORD>((veri.size() + 1) * sizeof(wchar_t));
    durum = ::RegSetValueExW(k.al(), deger_adi.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(veri.c_str()), baytlar);
    if (durum != ERROR_SUCCESS) {
      return durum_hatasi(durum);
    }
    return {};
  }

  // Deleting can be repeated: a missing key or value counts as done. The key itself stays, even
  // when its last value goes.
  win::GcSonucu<void> deger_sil(std::string_view anahtar, std::string_view ad) const override {
    auto yol = genis_al(anahtar);
    auto deger_adi = genis_al(ad);
    if (!yol || !deger_adi) {
      return std::unexpected(!yol ? yol.error() : deger_adi.error());
    }
    Anahtar k;
    LSTATUS durum = ::RegOpenKeyExW(HKEY_CURRENT_USER, yol->c_str(), 0, KEY_SET_VALUE, k.yer());
    if (durum == ERROR_FILE_NOT_FOUND) {
      return {};
    }
    if (durum != ERROR_SUCCESS) {
      return durum_hatasi(durum);
    }
    durum = ::RegDeleteValueW(k.al(), deger_adi->c_str());
    if (durum != ERROR_SUCCESS && durum != ERROR_FILE_NOT_FOUND) {
      return durum_hatasi(durum);
    }
    return {};
  }

  // Lists the string values only, skipping entries that do not fit, have another type or cannot be
  // converted. A missing key gives an empty list.
  win::GcSonucu<std::vector<win::AdDeger>> degerleri_listele(
      std::string_view anahtar) const override {
    auto yol = genis_al(anahtar);
    if (!yol) {
      return std::unexpected(std::move(yol).error());
    }
    std::vector<win::AdDeger> liste;
    Anahtar k;
    LSTATUS durum = ::RegOpenKeyExW(HKEY_CURRENT_USER, yol->c_str(), 0, KEY_QUERY_VALUE, k.yer());
    if (durum == ERROR_FILE_NOT_FOUND) {
      return liste;
    }
    if (durum != ERROR_SUCCESS) {
      return durum_hatasi(durum);
    }
    std::vector<wchar_t> ad(kAzamiAdBirimi);
    std::array<std::byte, win::kAzamiDegerBaytlari> veri{};
    // The limit applies to indexes tried, not entries kept, so skipped values use it up as well.
    for (DWORD i = 0; i < win::kAzamiListelenenDeger; ++i) {
      // Both sizes are overwritten by each call and must be reset every round. Left at 3 after a
      // three-unit name, ad_boyu would make the next longer name fail with ERROR_MORE_DATA and be
      // skipped.
      auto ad_boyu = kAzamiAdBirimi;
      auto veri_boyu = static_cast<DWORD>(veri.size());
      DWORD tur = 0;
      durum = ::RegEnumValueW(k.al(), i, ad.data(), &ad_boyu, nullptr, &tur,
                              reinterpret_cast<BYTE*>(veri.data()), &veri_boyu);
      if (durum == ERROR_NO_MORE_ITEMS) {
        break;
      }
      if (durum == ERROR_MORE_DATA) {
        continue;  // a name or data too long for the buffers: not one of ours
      }
      // Any other failure drops the entries gathered so far, so a caller never takes a partial
      // list for a full one.
      if (durum != ERROR_SUCCESS) {
        return durum_hatasi(durum);
      }
      if (tur != REG_SZ) {
        continue;
      }
      auto deger_adi = win32::kesin_dar(std::wstring_view(ad.data(), ad_boyu));
      auto metin =
          win::reg_sz_coz(std::span(veri).first(std::min<std::size_t>(veri_boyu, veri.size())));
      if (deger_adi && metin) {
        liste.emplace_back(*std::move(deger_adi), *std::move(metin));
      }
    }
    return liste;
  }
};

}  // namespace

// The object is built on the first call, which C++ makes safe across threads, and the reference
// stays valid until the program exits.
const win::KayitDefteri& kullanici_kayit_defteri() {
  static const Win32KayitDefteri defter;
  return defter;
}

}  // namespace platform
