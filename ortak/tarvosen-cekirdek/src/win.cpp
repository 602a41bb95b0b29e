#include "tarvosen/cekirdek/win.hpp"

#include "platform/sistem.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace win {

bool nul_var_mi(std::string_view metin) { return metin.find('\0') != std::string_view::npos; }

std::uint64_t reg_sz_baytlari(std::string_view metin) {
  return (std::uint64_t{utf8::utf16_uzunlugu(metin)} + 1) * 2;
}

GcSonucu<void> yazma_denetle(std::string_view anahtar, std::string_view ad,
                             std::string_view metin) {
  if (nul_var_mi(anahtar) || nul_var_mi(ad) || nul_var_mi(metin)) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kNulVar)));
  }
  if (utf8::utf16_uzunlugu(metin) + 1 >= kAzamiYazilanBirim) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kDegerCokUzun)));
  }
  return {};
}

namespace {

// The system as the platform layer reaches it; no state of its own.
class YerelSistem final : public Sistem {
 public:
  std::optional<std::filesystem::path> yerel_uygulama_verisi() const override {
    return platform::yerel_uygulama_verisi();
  }
  std::optional<std::filesystem::path> kullanici_klasoru() const override {
    return platform::kullanici_klasoru();
  }
  bool ansi_okunur_mu(const std::filesystem::path& yol) const override {
    return platform::java_okuyabilir_mi(yol);
  }
  std::optional<std::filesystem::path> kisa_yol(const std::filesystem::path& yol) const override {
    return platform::kisa_yol(yol);
  }
  std::optional<std::string> sistem_klasoru() const override { return platform::sistem_klasoru(); }
  std::optional<std::uint64_t> toplam_bellek_mb() const override {
    return platform::toplam_bellek_mb();
  }
  std::optional<std::vector<EkranKarti>> ekran_kartlari() const override {
    return platform::ekran_kartlari();
  }
  std::optional<std::uint64_t> surec_baslangici(std::uint32_t pid) const override {
    return platform::surec_baslangici(pid);
  }
  const KayitDefteri& kayit_defteri() const override { return platform::kullanici_kayit_defteri(); }
  std::vector<AdDeger> ortam_degiskenleri() const override {
    return platform::ortam_degiskenleri();
  }
};

}  // namespace

const Sistem& yerel_sistem() {
  static const YerelSistem sistem;
  return sistem;
}

GcSonucu<void> kabukla_ac(std::string_view hedef) {
  if (nul_var_mi(hedef)) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kNulVar)));
  }
  return platform::kabukla_ac(hedef);
}

}  // namespace win
