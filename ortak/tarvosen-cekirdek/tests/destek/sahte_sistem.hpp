#pragma once

// An in-memory stand-in for the operating-system interface, for tests of the code
// that takes a win::Sistem. Its registry keeps the rules of the real one (letter case
// of names ignored, the data limits, NUL refused), so code tested against it behaves
// the same against the system; every other answer is a field the test sets.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/win.hpp"

namespace destek {

// A registry operation, as the fault seam of SahteKayitDefteri sees it.
enum class KayitIslemi { Oku, Yaz, Sil, Listele };

class SahteKayitDefteri final : public win::KayitDefteri {
 public:
  [[nodiscard]] win::GcSonucu<std::optional<std::string>> deger_oku(
      std::string_view anahtar, std::string_view ad) const override;
  [[nodiscard]] win::GcSonucu<void> deger_yaz(std::string_view anahtar, std::string_view ad,
                                              std::string_view metin) const override;
  [[nodiscard]] win::GcSonucu<void> deger_sil(std::string_view anahtar,
                                              std::string_view ad) const override;
  [[nodiscard]] win::GcSonucu<std::vector<win::AdDeger>> degerleri_listele(
      std::string_view anahtar) const override;

  // Asked before every operation (after the NUL check) with the operation, the key
  // path and the value name ("" for a listing); an error returned is the result.
  using Enjektor = std::function<std::optional<hata::GcHatasi>(
      KayitIslemi islem, std::string_view anahtar, std::string_view ad)>;
  void enjektor_kur(Enjektor enjektor);

  // Puts a value of another type than text under the key (as a REG_EXPAND_SZ or a
  // REG_DWORD would be): deger_oku refuses it, degerleri_listele skips it.
  void metin_disi_koy(std::string_view anahtar, std::string_view ad);
  // Puts text data that does not decode as UTF-16 (an unpaired surrogate).
  void bozuk_koy(std::string_view anahtar, std::string_view ad);

  // Every value of every key: key path as first written, then (name, text) pairs.
  // Values that are no valid text appear with an empty text.
  [[nodiscard]] std::map<std::string, std::vector<win::AdDeger>> hepsi() const;
  // Successful writes and deletes so far.
  [[nodiscard]] std::size_t degisiklik_sayisi() const;

 private:
  enum class Tur { Metin, MetinDisi, Bozuk };
  struct Deger {
    std::string ad;  // as first written
    std::string metin;
    Tur tur = Tur::Metin;
  };
  struct Anahtar {
    std::string ad;               // as first written
    std::vector<Deger> degerler;  // in the order they were created
  };

  void koy(std::string_view anahtar, std::string_view ad, std::string_view metin, Tur tur) const;
  std::optional<hata::GcHatasi> enjekte(KayitIslemi islem, std::string_view anahtar,
                                        std::string_view ad) const;

  mutable std::mutex kilit_;
  mutable std::map<std::string, Anahtar> anahtarlar_;  // by lower-cased key path
  mutable std::size_t degisiklik_ = 0;
  Enjektor enjektor_;
};

class SahteSistem final : public win::Sistem {
 public:
  // The answers; tests set them before the code under test runs.
  std::optional<std::filesystem::path> yerel_veri;
  std::optional<std::filesystem::path> kullanici;
  std::set<std::filesystem::path> java_okuyamaz;  // paths ansi_okunur_mu calls unreadable
  std::map<std::filesystem::path, std::filesystem::path> kisa_yollar;
  std::optional<std::string> sistem_klasoru_metni = "/usr/bin";
  std::optional<std::uint64_t> bellek_mb = 16'384;
  std::optional<std::vector<win::EkranKarti>> kartlar = std::vector<win::EkranKarti>{};
  std::vector<win::AdDeger> ortam;
  SahteKayitDefteri defter;
  // When set, surec_baslangici asks the real system about every process not put in
  // with surec_koy, so tests can mix real child processes with made-up ones.
  bool gercek_surecler = false;

  // A running process with its start value, or (surec_bitir) none any more.
  void surec_koy(std::uint32_t pid, std::uint64_t baslangic);
  void surec_bitir(std::uint32_t pid);

  [[nodiscard]] std::optional<std::filesystem::path> yerel_uygulama_verisi() const override;
  [[nodiscard]] std::optional<std::filesystem::path> kullanici_klasoru() const override;
  [[nodiscard]] bool ansi_okunur_mu(const std::filesystem::path& yol) const override;
  [[nodiscard]] std::optional<std::filesystem::path> kisa_yol(
      const std::filesystem::path& yol) const override;
  [[nodiscard]] std::optional<std::string> sistem_klasoru() const override;
  [[nodiscard]] std::optional<std::uint64_t> toplam_bellek_mb() const override;
  [[nodiscard]] std::optional<std::vector<win::EkranKarti>> ekran_kartlari() const override;
  [[nodiscard]] std::optional<std::uint64_t> surec_baslangici(std::uint32_t pid) const override;
  [[nodiscard]] const win::KayitDefteri& kayit_defteri() const override;
  [[nodiscard]] std::vector<win::AdDeger> ortam_degiskenleri() const override;

 private:
  mutable std::mutex kilit_;
  std::map<std::uint32_t, std::optional<std::uint64_t>> surecler_;  // none: ended
};

}  // namespace destek
