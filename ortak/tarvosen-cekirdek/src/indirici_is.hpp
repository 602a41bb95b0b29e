#pragma once

// The file download job: the rules it checks a plan with, the guard of a large download
// in progress, and the job's own steps (preparation, the split attempt, then the
// single-stream attempts), which `indirici::dosya_indir` runs in that order.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "indirici_aktarim.hpp"
#include "indirici_kalicilik.hpp"

namespace indirici {

// One download address: the strict reading, then the engine's allow-list. A refusal is
// CekirdekHatasi::IzinsizAdres with the text's first 80 characters.
[[nodiscard]] std::expected<url::Url, CekirdekHatasi> adres_coz(
    std::string_view metin,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

// A plan's mirrors in order, each through `adres_coz`; the first refusal ends the list
// (later texts are not looked at). An empty list is CekirdekHatasi::Manifest
// "indirme adresi yok".
[[nodiscard]] std::expected<std::vector<url::Url>, CekirdekHatasi> adresleri_ayikla(
    std::span<const std::string> metinler,
    const dogrula::AdresIzinleri& izinler = dogrula::varsayilan_adres_izinleri());

// Whether the plan's digest is lower-case hex of its kind's length (64 for SHA-256, 40
// for SHA-1).
[[nodiscard]] bool ozet_bicimi_dogru_mu(const PlanDosyasi& plan);

// The parent folder of a path, or CekirdekHatasi::GecersizYol "{} üst klasör taşımıyor".
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> ust_klasor_al(
    const std::filesystem::path& yol);

// The entry of one large download in the engine's `suren_indirmeler`, by its
// digest-named part file. Ending it (or `hedef_birak`) takes the path out again.
class SurenIndirme {
 public:
  SurenIndirme() = default;
  // Puts the path into the set, or fails with CekirdekHatasi::ZatenSuruyor
  // "aynı dosyanın indirilmesi" when a download of it is already in progress.
  [[nodiscard]] static std::expected<SurenIndirme, CekirdekHatasi> al(
      std::shared_ptr<Indirici> indirici, std::filesystem::path yol);

  SurenIndirme(SurenIndirme&& diger) noexcept = default;
  SurenIndirme& operator=(SurenIndirme&& diger) noexcept;
  SurenIndirme(const SurenIndirme&) = delete;
  SurenIndirme& operator=(const SurenIndirme&) = delete;
  ~SurenIndirme();

  [[nodiscard]] bool tutuyor_mu() const { return indirici_ != nullptr; }

 private:
  friend void hedef_birak(SurenIndirme& giris);
  SurenIndirme(std::shared_ptr<Indirici> indirici, std::filesystem::path yol)
      : indirici_(std::move(indirici)), yol_(std::move(yol)) {}
  std::shared_ptr<Indirici> indirici_;
  std::filesystem::path yol_;
};

// Removes the entry's path from `suren_indirmeler` under the set's lock; the entry then
// holds nothing. Harmless on an empty entry.
void hedef_birak(SurenIndirme& giris);

// The name a job's messages give its file: the target's last component, or "?" when it
// has none or it is not valid UTF-8.
[[nodiscard]] std::string gorunen_ad(const std::filesystem::path& hedef);

// The error of a job that stopped because its caller's signal fired:
// CekirdekHatasi::Ag "{name}: indirme durduruldu (başka bir dosya indirilemedi)".
[[nodiscard]] CekirdekHatasi durdurma_hatasi(std::string_view ad);

// The folders of targets that one bulk download has already made and walked with the
// safe-path rule. Its other files in such a folder only look at their own name, so a
// folder of thousands of files is walked once rather than once per file.
class KlasorOnbellegi {
 public:
  [[nodiscard]] bool var_mi(const std::filesystem::path& klasor) const;
  void ekle(std::filesystem::path klasor);

 private:
  mutable std::mutex m_;
  std::set<std::filesystem::path> klasorler_;
};

// A file job whose preparation is done: its checks passed, its size counted into
// `toplam` (and a large file's resumable bytes into `hazir`), its output and guard
// (temporary file, or the digest's entry in `suren_indirmeler`) taken. Dropping it
// unrun lets the guard go and fetches nothing.
struct IndirmeIsi;
class HazirIndirme {
 public:
  HazirIndirme(HazirIndirme&&) noexcept;
  HazirIndirme& operator=(HazirIndirme&&) noexcept;
  ~HazirIndirme();

 private:
  friend std::expected<HazirIndirme, CekirdekHatasi> indirme_hazirla(std::shared_ptr<Indirici>,
                                                                     std::filesystem::path,
                                                                     PlanDosyasi, IptalIsareti,
                                                                     KlasorOnbellegi*);
  friend std::expected<void, CekirdekHatasi> indirme_aktar(HazirIndirme hazir,
                                                           KalicilikAsamasi* kalici);
  explicit HazirIndirme(std::unique_ptr<IndirmeIsi> is);
  std::unique_ptr<IndirmeIsi> is_;
};

// The first half of `dosya_indir`: every check and count it makes before the first
// byte, with the same errors in the same order. With `klasorler`, a target folder met
// before in the same bulk download is not made and walked again.
[[nodiscard]] std::expected<HazirIndirme, CekirdekHatasi> indirme_hazirla(
    std::shared_ptr<Indirici> indirici, std::filesystem::path kok, PlanDosyasi plan,
    IptalIsareti isaret, KlasorOnbellegi* klasorler = nullptr);

// The second half: the split attempt when the file is split, then the single-stream
// attempts, then the move onto the target. `dosya_indir` is exactly the two in turn.
// With a flush stage, a small file gives its permits back once its bytes are written
// and checked, and waits in the stage until it is on the disk before it is renamed.
[[nodiscard]] std::expected<void, CekirdekHatasi> indirme_aktar(HazirIndirme hazir,
                                                                KalicilikAsamasi* kalici = nullptr);

}  // namespace indirici
