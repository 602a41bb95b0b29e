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
#include <variant>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/akis.hpp"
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

// The cached release of a root with the trust it stands for: the stored record merged
// with the cached pointer's. Reads the cache, then the record; either's error is returned.
struct BilinenYayin {
  std::optional<OnbellekYayini> onbellek;
  std::optional<dogrula::Guven> guven;
};
[[nodiscard]] std::expected<BilinenYayin, CekirdekHatasi> bilinen_yayin_oku(
    const std::filesystem::path& kok, const dogrula::Anahtarlik& anahtarlik, std::string_view kanal,
    const dogrula::AdresIzinleri& izinler);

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

// ---------------------------------------------------------------------------------
// Fetching the current release.

// Fetch caps, in bytes: the pointer, either signature file, the manifest at most.
inline constexpr std::uint64_t kAzamiSonGetirme = 65'536;
inline constexpr std::uint64_t kAzamiImzaGetirme = 128;
inline constexpr std::uint64_t kAzamiManifestGetirme = 2'097'152;
// Attempts of one release flow that a newer trust record may send back.
inline constexpr int kAzamiYayinDenemesi = 3;

// The running launcher against the published one; the names are the text form.
enum class LauncherDurumu : std::uint8_t { guncel = 0, guncellemeVar = 1, guncellemeZorunlu = 2 };
[[nodiscard]] std::string_view launcher_durumu_adi(LauncherDurumu durum);

// One verified release: the pointer, its digest and signing key, and its manifest.
// `cevrimdisi_nedeni` is set when the cached release is used, to why.
struct YayinBilgisi {
  dogrula::SonJson son;
  std::string sha256;
  std::string anahtar;
  dogrula::Manifest manifest;
  std::string manifest_sha256;
  std::optional<std::string> cevrimdisi_nedeni;
};

// The outcome of the release flow: a release to install from (with the newer
// published launcher version when an update is offered), or the verified pointer
// alone when the running launcher is below the published minimum.
struct YayinSonucu {
  struct Hazir {
    std::optional<std::string> yeni_surum;
    YayinBilgisi bilgi;
  };
  struct LauncherGuncellenmeli {
    dogrula::DogrulanmisSon son;
  };
  std::variant<Hazir, LauncherGuncellenmeli> deger;
};

// A fetched and verified pointer with the texts it came as.
struct AlinanSon {
  std::string metin;
  std::string imza;
  dogrula::DogrulanmisSon dogrulanmis;
};

// The running version against the pointer's `surum` and `enAz`; the first of the
// running, published and minimum texts that is no "sayı.sayı.sayı" gives
// Manifest "sürüm `{}` `sayı.sayı.sayı` biçiminde değil".
[[nodiscard]] std::expected<LauncherDurumu, CekirdekHatasi> launcher_surumu_karsilastir(
    const dogrula::LauncherSurumu& launcher, std::string_view calisan_surum);

// The bytes as text, or GuvenZinciri "dosya okunamadı: {ad} UTF-8 değil".
[[nodiscard]] std::expected<std::string, CekirdekHatasi> metne_cevir(std::string bayt,
                                                                     std::string_view ad);

// The release record from its verified parts; `yeni_surum` only for guncellemeVar.
[[nodiscard]] YayinSonucu::Hazir yayin_bilgisi_kur(const dogrula::DogrulanmisSon& son,
                                                   dogrula::Manifest manifest,
                                                   std::optional<std::string> cevrimdisi_nedeni,
                                                   LauncherDurumu durum);

// Fetches "son.json" (64 KiB at most) and then "son.json.sig" (128 bytes at most) from
// the context's launcher-files address and verifies them against the key ring, the
// channel and `bilinen`. The first failure is returned.
[[nodiscard]] std::expected<AlinanSon, CekirdekHatasi> son_json_al(
    const akis::KokBaglami& baglam, const std::optional<dogrula::Guven>& bilinen);

// The current release of the context's root: the pointer fetched and verified against
// the trust record known from the cache and `guven.json`; the cached manifest reused
// when the pointer text is unchanged, else the named manifest fetched, verified and
// stored with the pointer under the trust gate. A pointer that a newer trust record
// overtook meanwhile is fetched again, three attempts at most ("sürüm bilgisinin
// alınması"). Any other failure falls back to a usable cached release, with the
// failure's message as the offline reason; a link on a path, an unreadable running or
// published version and a failed cache read never fall back. Blocking; runs on the
// caller's thread, and nothing waits for the network while the gate is held.
[[nodiscard]] std::expected<YayinSonucu, CekirdekHatasi> yayin_getir(
    const akis::KokBaglami& baglam);

// The cached release while a game started by the launcher runs: nothing fetched,
// nothing written, no gate. No cache, no cached manifest, or a cached pointer behind
// the known trust record gives ZatenSuruyor "oyun-onarim".
[[nodiscard]] std::expected<YayinSonucu, CekirdekHatasi> cevrimdisi_yayin_al(
    const std::filesystem::path& kok, const dogrula::Anahtarlik& anahtarlik, std::string_view kanal,
    std::string_view calisan_surum,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

}  // namespace yayin
