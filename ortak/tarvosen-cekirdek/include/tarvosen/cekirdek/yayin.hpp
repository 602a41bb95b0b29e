#pragma once

// The launcher's memory of the last release it verified: the release cache record
// `launcher/yayin/yayin.json` (the pointer and both signature files as fetched), the
// cached manifests `launcher/yayin/manifest-{sha256}.json` (the bytes as fetched) and
// the anti-rollback record `launcher/guven.json`. Nothing here is trusted because the
// launcher wrote it: every read verifies the signatures again, and a file that fails
// any check counts as absent. Writers go through the process-wide trust gate, so the
// foreground flow and the background check never write these files at once and the
// trust record only ever moves forward.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/dogrulama.hpp"
#include "tarvosen/manifest/imza.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace yayin {

// Read caps. The record holds a pointer of up to 64 KiB as a JSON string (two bytes
// per escaped byte at worst for the escapes written) plus two signature files.
inline constexpr std::uint64_t kAzamiPaketBoyutu = 135'168;       // bytes
inline constexpr std::uint64_t kAzamiManifestBoyutu = 2'097'152;  // bytes
inline constexpr std::uint64_t kAzamiGuvenBoyutu = 4'096;         // bytes
// The cache folder is flat: no sub-folder, a handful of files.
inline constexpr agac::AgacSiniri kYayinKlasoruSiniri{256, 1};

// The release cache record as stored: exactly these three strings.
struct Paket {
  std::string son;           // son.json as fetched
  std::string sonImza;       // son.json.sig as fetched
  std::string manifestImza;  // the manifest's signature file as fetched
  bool operator==(const Paket&) const = default;
};

// The cached release as read back: the pointer verified by its signature (without a
// trust record), and its manifest when that is present and verifies too.
struct OnbellekYayini {
  std::string son_metni;
  dogrula::DogrulanmisSon dogrulanmis;
  std::optional<dogrula::Manifest> manifest;
};

// `launcher/yayin` of the root, and the cached manifest named by its digest.
[[nodiscard]] std::filesystem::path yayin_klasoru(const std::filesystem::path& kok);
[[nodiscard]] std::filesystem::path manifest_yolu(const std::filesystem::path& kok,
                                                  std::string_view sha256);
// `launcher/guven.json` of the root.
[[nodiscard]] std::filesystem::path guven_yolu(const std::filesystem::path& kok);

// The compact form of the records, keys in their fixed order. A text that is not
// UTF-8 cannot be written: the serialiser's message is returned.
[[nodiscard]] std::expected<std::string, std::string> paket_serilestir(const Paket& paket);
[[nodiscard]] CekirdekHatasi paket_yazma_hatasi(std::string_view ileti);
[[nodiscard]] std::expected<std::string, std::string> guven_serilestir(const dogrula::Guven& guven);

// Strict readers: exactly the record's keys, each once, of the right type, nothing
// but white space after the object. None when the text is not such a record; a
// trust record also needs a build above 0 and two 64-character lower-case digests.
[[nodiscard]] std::optional<Paket> paket_ayristir(std::string_view metin);
[[nodiscard]] std::optional<dogrula::Guven> guven_ayristir(std::string_view metin);

// The cached release of the root. No cache when `yayin.json` is missing, too large,
// no plain file, unreadable as a record, or its pointer does not verify; a cache
// without manifest when the named manifest is missing, too large or does not verify.
// Other read errors (a link on the path, access denied) are returned. The manifest is
// held to `izinler`, the allow-list of the engine the release came through.
[[nodiscard]] std::expected<std::optional<OnbellekYayini>, CekirdekHatasi> yayin_json_oku(
    const std::filesystem::path& kok, const dogrula::Anahtarlik& anahtarlik, std::string_view kanal,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

// The stored trust record; none when missing, too large or unusable in content.
[[nodiscard]] std::expected<std::optional<dogrula::Guven>, CekirdekHatasi> guven_oku(
    const std::filesystem::path& kok);

// The further-advanced of two records: the one with the higher build; on equal
// builds the first, whatever the second holds.
[[nodiscard]] std::optional<dogrula::Guven> guven_birlestir(
    const std::optional<dogrula::Guven>& birinci, const std::optional<dogrula::Guven>& ikinci);
// The stored record merged with the record of the cached pointer, if any.
[[nodiscard]] std::optional<dogrula::Guven> guven_birlestir(
    const std::optional<dogrula::Guven>& kayitli, const std::optional<OnbellekYayini>& onbellek);

// Whether the pointer is newer than the record: no record or a higher build is newer;
// the same build with the same digests is not; a lower build is EskiSurum and the same
// build with other digests AyniBuildFarkliIcerik.
[[nodiscard]] std::expected<bool, dogrula::DogrulamaHatasi> guvenle_karsilastir(
    const dogrula::DogrulanmisSon& son, const std::optional<dogrula::Guven>& guven);

// The pass through the trust gate: holds the process-wide lock, and the trust record
// read under it, until it is dropped. Movable, not copyable.
class GuvenKoruyucu {
 public:
  GuvenKoruyucu(std::unique_lock<std::mutex> kilit, std::optional<dogrula::Guven> kayit,
                std::filesystem::path kok)
      : kilit_(std::move(kilit)), kayit_(std::move(kayit)), kok_(std::move(kok)) {}

  [[nodiscard]] const std::optional<dogrula::Guven>& kayit() const { return kayit_; }
  [[nodiscard]] const std::filesystem::path& kok() const { return kok_; }
  // Releases the gate before the guard goes.
  void birak() {
    if (kilit_.owns_lock()) kilit_.unlock();
  }

 private:
  std::unique_lock<std::mutex> kilit_;
  std::optional<dogrula::Guven> kayit_;
  std::filesystem::path kok_;
};

// Takes the trust gate (waiting for it), reads the stored record under it and merges
// it with `bilinen`. Admits (the guard) when the merged record is absent, below the
// pointer's build, or at the same build with the same digests; rejects (none) and
// releases the gate otherwise. A read error releases the gate and is returned.
[[nodiscard]] std::expected<std::optional<GuvenKoruyucu>, CekirdekHatasi> guven_denetle(
    const std::filesystem::path& kok, const dogrula::DogrulanmisSon& son,
    const std::optional<dogrula::Guven>& bilinen);

// Writes the pointer's own record to `launcher/guven.json`, unless the record read
// under the gate already equals it.
[[nodiscard]] std::expected<void, CekirdekHatasi> guven_yaz(const GuvenKoruyucu& koruyucu,
                                                            const dogrula::DogrulanmisSon& son);

// Deletes every cached manifest but the current one. Only names "manifest-" + 64
// lower-case hex + ".json" are touched; a folder that is deeper than one level or
// holds too many entries is left alone, and a failed deletion is skipped.
void eski_manifestleri_sil(const std::filesystem::path& kok, std::string_view sha256);

}  // namespace yayin
