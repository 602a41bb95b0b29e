#pragma once

// The operating-system services behind win::Sistem, win::KayitDefteri and
// win::kabukla_ac. Each system implements these under src/platform/<os>/, one file
// per concern; src/win.cpp turns them into the interfaces.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/win.hpp"

namespace platform {

// The questions of win::Sistem, in its order; each says on its own line there what
// it answers.
std::optional<std::filesystem::path> yerel_uygulama_verisi();
std::optional<std::filesystem::path> kullanici_klasoru();
bool java_okuyabilir_mi(const std::filesystem::path& yol);
std::optional<std::filesystem::path> kisa_yol(const std::filesystem::path& yol);
std::optional<std::string> sistem_klasoru();
std::optional<std::uint64_t> toplam_bellek_mb();
std::optional<std::vector<win::EkranKarti>> ekran_kartlari();
std::optional<std::uint64_t> surec_baslangici(std::uint32_t pid);
const win::KayitDefteri& kullanici_kayit_defteri();
std::vector<win::AdDeger> ortam_degiskenleri();

// Opens the target with the desktop's handler on a short-lived thread "kabukla-ac"
// and waits for it; the caller has already refused a NUL in the target.
win::GcSonucu<void> kabukla_ac(std::string_view hedef);

}  // namespace platform
