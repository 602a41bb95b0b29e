#pragma once

// Installs the Java runtime of a release: the files its definition lists are
// unpacked from the downloaded zip into a fresh staging folder under `runtime`, each
// checked by size and SHA-256 while it is written, and the staging folder then takes
// the place of `runtime/<kok>`. The previous runtime stays whole until the new one
// is in place; whatever fails, it is left (or put back) under its name. Every call
// blocks its thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace java {

// Entries a runtime archive may hold.
inline constexpr std::uint64_t kAzamiGirdiSayisi = 65'536;
inline constexpr std::string_view kGirdiSayisiSiniri = "arşivdeki giriş sayısı";
// The walk that deletes a staging or backup tree.
inline constexpr agac::AgacSiniri kSilmeSiniri{.azami_girdi = 200'000, .azami_derinlik = 32};
// "runtime/.hazirlik-<16 hex>" while unpacking, "runtime/<kok>.eski-<16 hex>" during
// the swap; no manifest lists such names, so a clean-up removes leftovers.
inline constexpr std::string_view kHazirlikOneki = ".hazirlik-";
inline constexpr std::string_view kEskiEki = ".eski-";

// A reader over a source (an archive entry) that writes every chunk it hands out to
// the output file first, so whatever was digested is exactly what was written. A
// failure of either side is the read's failure. Both must outlive it.
class KopyalayanOkuyucu {
 public:
  KopyalayanOkuyucu(const ozet::Okuyucu& kaynak, platform::Dosya& cikti)
      : kaynak_(&kaynak), cikti_(&cikti) {}

  [[nodiscard]] std::expected<std::size_t, hata::GcHatasi> operator()(
      std::span<std::byte> tampon) const;

 private:
  const ozet::Okuyucu* kaynak_;
  platform::Dosya* cikti_;
};

// Installs the runtime from the zip at arsiv into runtime/<kok> under the root. The
// kok must be a safe single name not starting with "." and every listed path a safe
// relative path, else GecersizYol before anything is created. The staging folder is
// deleted (best effort) after any failure; the installed runtime is then unchanged.
// The caller deletes the archive.
[[nodiscard]] std::expected<void, CekirdekHatasi> java_kur(const std::filesystem::path& kok,
                                                           const dogrula::Java& tanim,
                                                           const std::filesystem::path& arsiv);

// Unpacks exactly the listed files of the archive (entries "<kok>/<yol>") into the
// staging folder. Refuses a "targz" archive before opening anything, an unreadable
// zip, too many entries, a listed entry that is a folder or a link or occurs twice,
// a size or digest other than listed, and a listed file the archive lacks. Files
// get execute bits when their entry's Unix mode has any, and the definition's `exe`
// always does (archives made on Windows record no modes).
[[nodiscard]] std::expected<void, CekirdekHatasi> arsivi_ac(const std::filesystem::path& kok,
                                                            const std::filesystem::path& hazirlik,
                                                            const dogrula::Java& tanim,
                                                            const std::filesystem::path& arsiv);

// Moves the staging folder to runtime/<kok>: the installed runtime goes aside under
// a backup name first, and comes back when the staging folder cannot follow. After
// a successful move the backup is deleted (best effort). Errors name runtime/<kok>.
[[nodiscard]] std::expected<void, CekirdekHatasi> yer_degistir(
    const std::filesystem::path& runtime, const dogrula::Java& tanim,
    const std::filesystem::path& kok, const std::filesystem::path& hazirlik);

}  // namespace java
