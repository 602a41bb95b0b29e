/*
 * Keeps a JSON record of started games and tells which of them are still running. oyun_ekle is the
 * only writer here: it reads the list, drops ended games, appends the new one and replaces the
 * file. acik_oyunlar is the common source for the checks and for ilk_oyun_pid; it joins the list
 * with an older single-game record and keeps entries whose process still has the recorded start
 * time. A record that is missing, too large or malformed counts as no games, while other read
 * errors are returned.
 */
#include "tarvosen/cekirdek/oyunlar.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace oyunlar {

namespace {

using dogrula::JsonHatasi;
using dogrula::JsonOkuyucu;

// The reader refuses larger numbers, so the later cast to 32 bits loses nothing.
constexpr std::uint64_t kAzamiPid = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kAzamiBasladi = std::numeric_limits<std::uint64_t>::max();

std::filesystem::path liste_yolu(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / kListeDosyasi;
}

std::filesystem::path eski_kayit_yolu(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / kEskiKayitDosyasi;
}

// Reads the object's members, each key exactly once: `alanlar` names them, `oku`
// reads the value of the member at that index. A key not named, a repeated key and a
// missing one are faults.
template <std::size_t N, typename Okuyucu>
std::expected<void, JsonHatasi> nesne_oku(JsonOkuyucu& okuyucu, std::string_view beklenen,
                                          const std::array<std::string_view, N>& alanlar,
                                          Okuyucu&& oku) {
  TRY(okuyucu.nesne_ac(beklenen));
  std::array<bool, N> goruldu{};
  while (true) {
    auto anahtar = TRY(okuyucu.sonraki_anahtar());
    if (!anahtar) {
      break;
    }
    const auto* alan = std::ranges::find(alanlar, *anahtar);
    if (alan == alanlar.end()) {
      return std::unexpected(okuyucu.hata("unknown field"));
    }
    const auto sira = static_cast<std::size_t>(alan - alanlar.begin());
    // Tested before the value is read, so a repeated key cannot overwrite the first value.
    if (goruldu[sira]) {
      return std::unexpected(okuyucu.hata("duplicate field"));
    }
    goruldu[sira] = true;
    // The callback must consume exactly this member's value, because the next key is read from
    // where it stops.
    TRY(oku(sira));
  }
  // With the fields pid, basladi and ad, an object holding only the first two ends with {true,
  // true, false} and is refused.
  if (!std::ranges::all_of(goruldu, [](bool b) { return b; })) {
    return std::unexpected(okuyucu.hata("missing field"));
  }
  return {};
}

// Parses an object whose single member is an array of records. Members of a record may come in any
// order, but one fault anywhere discards the whole list.
std::expected<std::vector<ListeKaydi>, JsonHatasi> liste_coz(std::string_view metin) {
  JsonOkuyucu okuyucu(metin);
  std::vector<ListeKaydi> liste;
  constexpr std::array<std::string_view, 1> kBelge = {"oyunlar"};
  constexpr std::array<std::string_view, 3> kKayit = {"pid", "basladi", "ad"};
  TRY(nesne_oku(
      okuyucu, "struct Liste", kBelge, [&](std::size_t) -> std::expected<void, JsonHatasi> {
        TRY(okuyucu.dizi_ac("a sequence"));
        while (TRY(okuyucu.sonraki_oge())) {
          ListeKaydi kayit;
          TRY(nesne_oku(okuyucu, "struct ListeKaydi", kKayit,
                        [&](std::size_t sira) -> std::expected<void, JsonHatasi> {
                          // The numbers follow the order of names in kKayit; reordering that array
                          // means changing these branches too.
                          if (sira == 0) {
                            kayit.pid = static_cast<std::uint32_t>(
                                TRY(okuyucu.tamsayi_oku(kAzamiPid, "u32")));
                          } else if (sira == 1) {
                            kayit.basladi = TRY(okuyucu.tamsayi_oku(kAzamiBasladi, "u64"));
                          } else {
                            kayit.ad = TRY(okuyucu.metin_oku());
                          }
                          return {};
                        }));
          liste.push_back(std::move(kayit));
        }
        return {};
      }));
  // Called after the outer object is closed; a failure here rejects the list although all records
  // were read.
  TRY(okuyucu.bitir());
  return liste;
}

// The older format is one bare object for a single game and has no name.
std::expected<Kayit, JsonHatasi> eski_kayit_coz(std::string_view metin) {
  JsonOkuyucu okuyucu(metin);
  Kayit kayit;
  constexpr std::array<std::string_view, 2> kKayit = {"pid", "basladi"};
  TRY(nesne_oku(
      okuyucu, "struct Kayit", kKayit, [&](std::size_t sira) -> std::expected<void, JsonHatasi> {
        if (sira == 0) {
          kayit.pid = static_cast<std::uint32_t>(TRY(okuyucu.tamsayi_oku(kAzamiPid, "u32")));
        } else {
          kayit.basladi = TRY(okuyucu.tamsayi_oku(kAzamiBasladi, "u64"));
        }
        return {};
      }));
  TRY(okuyucu.bitir());
  return kayit;
}

// The file's text, or none when it counts as holding no games (missing, too large,
// not a plain file). Other failures are returned.
std::expected<std::optional<std::string>, CekirdekHatasi> kayit_dosyasi_oku(
    const std::filesystem::path& kok, const std::filesystem::path& yol, std::uint64_t azami) {
  auto okunan = atomik::sinirli_oku(kok, yol, azami);
  if (!okunan && okunan.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
    return std::nullopt;
  }
  return okunan;
}

// A process id can be reused after its process ends, so the start time must match as well. A
// record of pid 4120 started at 100 is not live when pid 4120 now belongs to a process started at
// 250.
bool canli_mi(const win::Sistem& sistem, std::uint32_t pid, std::uint64_t basladi) {
  const auto simdiki = sistem.surec_baslangici(pid);
  return simdiki && *simdiki == basladi;
}

}  // namespace

std::expected<std::vector<ListeKaydi>, CekirdekHatasi> liste_oku(const std::filesystem::path& kok) {
  const auto metin = TRY(kayit_dosyasi_oku(kok, liste_yolu(kok), kAzamiListeBoyutu));
  if (!metin) {
    return std::vector<ListeKaydi>{};
  }
  auto liste = liste_coz(*metin);
  // A malformed list reads as empty, so the next oyun_ekle replaces it with a list holding just
  // the new game.
  if (!liste) {
    return std::vector<ListeKaydi>{};
  }
  return std::move(*liste);
}

// Writes exactly the keys that liste_coz demands. That parser refuses unknown and missing keys, so
// a new field must be added on both sides. An empty list gives {"oyunlar":[]}.
std::string liste_metni(const Liste& liste) {
  // nlohmann keeps keys sorted unless told otherwise; the record's order is written
  // by hand into an ordered object.
  nlohmann::ordered_json oyunlar = nlohmann::ordered_json::array();
  for (const auto& kayit : liste.oyunlar) {
    nlohmann::ordered_json nesne;
    nesne["pid"] = kayit.pid;
    nesne["basladi"] = kayit.basladi;
    nesne["ad"] = kayit.ad;
    oyunlar.push_back(std::move(nesne));
  }
  nlohmann::ordered_json belge;
  belge["oyunlar"] = std::move(oyunlar);
  // Names are checked text, but a byte that is no UTF-8 must not make the writer throw.
  return belge.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<std::vector<AcikOyun>, CekirdekHatasi> acik_oyunlar(const std::filesystem::path& kok,
                                                                  const win::Sistem& sistem) {
  const auto liste = TRY(liste_oku(kok));
  std::vector<AcikOyun> acik;
  // Looks only at games already found live, so an outdated record does not hide a later live one
  // with the same pid.
  auto alindi_mi = [&](std::uint32_t pid) {
    return std::ranges::any_of(acik, [&](const AcikOyun& o) { return o.pid == pid; });
  };
  for (const auto& kayit : liste) {
    if (!alindi_mi(kayit.pid) && canli_mi(sistem, kayit.pid, kayit.basladi)) {
      acik.push_back(AcikOyun{kayit.ad, kayit.pid});
    }
  }
  // Read even when the list already gave games, so an error on this file fails the call in either
  // case.
  const auto eski_metin = TRY(kayit_dosyasi_oku(kok, eski_kayit_yolu(kok), kAzamiEskiKayitBoyutu));
  if (eski_metin) {
    // A malformed older record is passed over, and so is one whose game the list has already
    // supplied.
    if (const auto eski = eski_kayit_coz(*eski_metin);
        eski && !alindi_mi(eski->pid) && canli_mi(sistem, eski->pid, eski->basladi)) {
      // With no name recorded, this game counts in acik_oyun_denetle but can never match in
      // ayni_ad_denetle.
      acik.push_back(AcikOyun{std::nullopt, eski->pid});
    }
  }
  return acik;
}

std::expected<void, CekirdekHatasi> acik_oyun_denetle(const std::filesystem::path& kok,
                                                      const win::Sistem& sistem) {
  if (!TRY(acik_oyunlar(kok, sistem)).empty()) {
    return std::unexpected(CekirdekHatasi::ZatenSuruyor{kOyunEtiketi});
  }
  return {};
}

// Other games may be open as long as their names differ. The comparison ignores ASCII case, so
// "Ada" and "ADA" clash.
std::expected<void, CekirdekHatasi> ayni_ad_denetle(const std::filesystem::path& kok,
                                                    const win::Sistem& sistem,
                                                    std::string_view ad) {
  for (const auto& oyun : TRY(acik_oyunlar(kok, sistem))) {
    if (oyun.ad && dogrula::ascii_esit_buyuk_kucuk_farksiz(*oyun.ad, ad)) {
      return std::unexpected(CekirdekHatasi::ZatenSuruyor{kAyniAdEtiketi});
    }
  }
  return {};
}

std::expected<std::optional<std::uint32_t>, CekirdekHatasi> ilk_oyun_pid(
    const std::filesystem::path& kok, const win::Sistem& sistem) {
  const auto acik = TRY(acik_oyunlar(kok, sistem));
  if (acik.empty()) {
    return std::nullopt;
  }
  // List entries come first in the order they were added, so the game of the older record is
  // returned only when no listed game is live.
  return acik.front().pid;
}

std::expected<void, CekirdekHatasi> oyun_ekle(const std::filesystem::path& kok,
                                              const win::Sistem& sistem, std::uint32_t pid,
                                              std::uint64_t basladi, std::string_view ad) {
  Liste liste{TRY(liste_oku(kok))};
  // Another entry with the new pid is either this game or one whose process has ended, so it is
  // replaced. Ended games are cleared out here too, which keeps the list from growing.
  std::erase_if(liste.oyunlar, [&](const ListeKaydi& k) {
    return k.pid == pid || !canli_mi(sistem, k.pid, k.basladi);
  });
  liste.oyunlar.push_back(ListeKaydi{pid, basladi, std::string(ad)});
  // Cuts from the front, so the newest entries stay, the one just added among them. With a limit
  // of 8 and 10 live records, the first 2 go, even though their games are still running.
  if (liste.oyunlar.size() > kAzamiOyun) {
    liste.oyunlar.erase(
        liste.oyunlar.begin(),
        liste.oyunlar.begin() + static_cast<std::ptrdiff_t>(liste.oyunlar.size() - kAzamiOyun));
  }
  return atomik::atomik_yaz(kok, liste_yolu(kok), liste_metni(liste));
}

}  // namespace oyunlar
