// Graphics adapters as the kernel's DRM class lists them: one card<N> entry per
// device, its driver and PCI ids in device/uevent, and (amdgpu) its video memory in
// device/mem_info_vram_total.

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/posix/posix_sistem.hpp"
#include "platform/sistem.hpp"

namespace platform {

namespace {

constexpr std::string_view kDrmKlasoru = "/sys/class/drm";
// Files read from sysfs are a few lines long; more is not a sysfs attribute.
constexpr std::size_t kAzamiOzellikBaytlari = 4096;  // bytes

// Drivers that draw with the processor only: firmware frame buffers and the virtual
// test devices. The game gains nothing from preferring them.
constexpr std::array<std::string_view, 6> kYazilimSuruculeri = {"simpledrm", "ofdrm", "efidrm",
                                                                "vesadrm",   "vkms",  "vgem"};

std::optional<std::string> kucuk_dosya_oku(const std::filesystem::path& yol) {
  std::ifstream akis(yol, std::ios::binary);
  if (!akis) {
    return std::nullopt;
  }
  std::string icerik(kAzamiOzellikBaytlari, '\0');
  akis.read(icerik.data(), static_cast<std::streamsize>(icerik.size()));
  icerik.resize(static_cast<std::size_t>(akis.gcount()));
  return icerik;
}

// "card" and a decimal number, nothing else (card0-HDMI-A-1 is a connector).
std::optional<unsigned> kart_numarasi(std::string_view ad) {
  constexpr std::string_view kOnek = "card";
  if (!ad.starts_with(kOnek) || ad.size() == kOnek.size() || ad.size() > kOnek.size() + 6) {
    return std::nullopt;
  }
  unsigned numara = 0;
  const char* son = ad.data() + ad.size();
  const auto [p, hata] = std::from_chars(ad.data() + kOnek.size(), son, numara);
  if (hata != std::errc{} || p != son) {
    return std::nullopt;
  }
  return numara;
}

std::string_view satir_degeri(std::string_view metin, std::string_view anahtar) {
  std::size_t bas = 0;
  while (bas < metin.size()) {
    std::size_t son = metin.find('\n', bas);
    if (son == std::string_view::npos) {
      son = metin.size();
    }
    const std::string_view satir = metin.substr(bas, son - bas);
    if (satir.size() > anahtar.size() && satir.starts_with(anahtar) &&
        satir[anahtar.size()] == '=') {
      return satir.substr(anahtar.size() + 1);
    }
    bas = son + 1;
  }
  return {};
}

std::optional<win::EkranKarti> kart_oku(const std::filesystem::path& kart) {
  const auto uevent = kucuk_dosya_oku(kart / "device" / "uevent");
  if (!uevent) {
    return std::nullopt;
  }
  const std::string_view surucu = satir_degeri(*uevent, "DRIVER");
  const std::string_view pci = satir_degeri(*uevent, "PCI_ID");
  win::EkranKarti sonuc;
  sonuc.ad = surucu.empty() ? kart.filename().string() : std::string(surucu);
  if (!pci.empty()) {
    sonuc.ad += " (" + std::string(pci) + ")";
  }
  sonuc.yazilim = std::ranges::find(kYazilimSuruculeri, surucu) != kYazilimSuruculeri.end();
  if (const auto vram = kucuk_dosya_oku(kart / "device" / "mem_info_vram_total")) {
    std::uint64_t bayt = 0;
    const char* bas = vram->data();
    const char* son = bas + vram->size();
    if (const auto [p, hata] = std::from_chars(bas, son, bayt); hata == std::errc{}) {
      sonuc.ozelBellekMb = bayt >> 20;
    }
  }
  return sonuc;
}

}  // namespace

namespace posix {

std::optional<std::vector<win::EkranKarti>> drm_kartlari(const std::filesystem::path& drm) {
  std::error_code hata;
  std::filesystem::directory_iterator girdi(drm, hata);
  if (hata) {
    return std::nullopt;
  }
  std::vector<std::pair<unsigned, std::filesystem::path>> kartlar;
  for (const auto end = std::filesystem::directory_iterator(); girdi != end;
       girdi.increment(hata)) {
    if (const auto numara = kart_numarasi(girdi->path().filename().native())) {
      kartlar.emplace_back(*numara, girdi->path());
    }
  }
  if (hata) {
    return std::nullopt;
  }
  std::ranges::sort(kartlar);
  std::vector<win::EkranKarti> liste;
  for (const auto& [_, yol] : kartlar) {
    if (liste.size() == win::kAzamiEkranKarti) {
      break;
    }
    if (auto kart = kart_oku(yol)) {
      liste.push_back(std::move(*kart));
    }
  }
  return liste;
}

}  // namespace posix

std::optional<std::vector<win::EkranKarti>> ekran_kartlari() {
  return posix::drm_kartlari(std::filesystem::path(kDrmKlasoru));
}

}  // namespace platform
