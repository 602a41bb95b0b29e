#pragma once

// What each operating system implements for the platform layer: the raw primitives,
// without the fault seam (src/platform.cpp puts the seam in front of every one).
// One implementation per system lives under src/platform/<os>/.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/platform.hpp"

namespace platform::os {

std::vector<Bilesen> bilesenler(const std::filesystem::path& yol);
std::string yol_metni(const std::filesystem::path& yol);
std::optional<std::string> kesin_yol_metni(const std::filesystem::path& yol);
std::filesystem::path metinden_yol(std::string_view utf8_metin);
[[nodiscard]] Sonuc<Ozellikler> ozellik_oku(const std::filesystem::path& yol);
[[nodiscard]] Sonuc<Ozellikler> hedef_ozellik_oku(const std::filesystem::path& yol);
[[nodiscard]] Sonuc<std::intptr_t> ac(const std::filesystem::path& yol, AcmaKipi kip);
[[nodiscard]] Sonuc<std::size_t> oku(std::intptr_t tutamac, std::span<std::byte> tampon);
[[nodiscard]] Sonuc<std::size_t> konumdan_oku(std::intptr_t tutamac, std::uint64_t konum,
                                              std::span<std::byte> tampon);
[[nodiscard]] Sonuc<void> calistirilabilir_yap(std::intptr_t tutamac);
[[nodiscard]] Sonuc<void> ezmeden_adlandir(const std::filesystem::path& kaynak,
                                           const std::filesystem::path& hedef);
void is_parcacigi_adlandir(std::string_view ad);
// The fallback of ezmeden_adlandir where a file system cannot rename without
// replacing in one step: a hard link to the target name, then the source removed.
[[nodiscard]] Sonuc<void> baglayarak_adlandir(const std::filesystem::path& kaynak,
                                              const std::filesystem::path& hedef);
[[nodiscard]] Sonuc<void> yaz(std::intptr_t tutamac, std::span<const std::byte> veri);
[[nodiscard]] Sonuc<void> diske_yaz(std::intptr_t tutamac);
[[nodiscard]] Sonuc<void> dosyalari_diske_yaz(std::span<const std::filesystem::path> dosyalar);
[[nodiscard]] Sonuc<Ozellikler> ozellik(std::intptr_t tutamac);
[[nodiscard]] Sonuc<void> kapat(std::intptr_t tutamac);
[[nodiscard]] Sonuc<void> yeniden_adlandir(const std::filesystem::path& kaynak,
                                           const std::filesystem::path& hedef);
[[nodiscard]] Sonuc<void> sil(const std::filesystem::path& yol);
[[nodiscard]] Sonuc<void> klasor_olustur(const std::filesystem::path& yol);
[[nodiscard]] Sonuc<void> klasor_kaldir(const std::filesystem::path& yol);
[[nodiscard]] Sonuc<std::vector<KlasorGirdisi>> klasor_listele(const std::filesystem::path& yol);
[[nodiscard]] Sonuc<void> salt_okunur_kaldir(const std::filesystem::path& yol);
[[nodiscard]] Sonuc<void> rastgele_doldur(std::span<std::byte> tampon);
std::optional<unsigned> islemci_sayisi();
hata::GcHatasi sistem_hatasi(int kod);
std::string sistem_iletisi(int kod);
hata::GcHatasi ornek_hata(hata::GcSinifi sinif);

}  // namespace platform::os
