#pragma once

// The status snapshot: everything the page shows, in one record it polls. Building
// one is also the shell's only clock: each snapshot decides which background work is
// due (the release checks, the server status refresh) and starts it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/setler.hpp"
#include "tarvosen/cekirdek/sunucu_durumu.hpp"
#include "tarvosen/kabuk/kabuk.hpp"

namespace kabuk {

// The name warning's text, with the selected name between typographic quotes.
inline constexpr std::string_view kAdUyarisi =
    "“{}” adı yetkili adlarına benziyor. Bu adla daha önce hesap açmadıysan sunucu girişine izin "
    "vermeyebilir; başka bir ad seçmen iyi olur.";

struct BellekOzeti {
  std::uint32_t enAz = 0;
  std::uint32_t tavan = 0;
  std::uint32_t otomatik = 0;
};

struct YayinOzeti {
  std::uint64_t build = 0;
  bool cevrimdisi = false;
  std::string oyunSurumu;
  std::string sunucuAdi;
  bool adresVar = false;
  std::optional<std::string> acilis;
  bool kullaniciModlari = false;
  bool sesliSohbet = false;
  BellekOzeti bellek;
};

struct Durum {
  std::string surum;
  std::vector<std::string> profiller;
  std::optional<std::string> secili;
  ayarlar::Tercihler tercihler;
  bool ayarlarSifirlandi = false;
  std::optional<YayinOzeti> yayin;
  std::optional<std::string> yayinHatasi;
  yayin::LauncherDurumu launcher = yayin::LauncherDurumu::guncel;
  std::optional<std::string> yeniSurum;
  bool oyunAcik = false;
  std::uint32_t oyunSayisi = 0;
  std::vector<std::string> acikAdlar;
  std::optional<setler::SetDurumu> set;
  std::optional<::SunucuDurumu> sunucu;
  akis::Ilerleme ilerleme;
  std::optional<std::string> klasorSecilmeli;
  std::optional<std::string> adUyarisi;
  std::optional<std::string> engel;
};

// The record as the page reads it: keys in their fixed order, `sunucu` tagged by
// `durum`.
[[nodiscard]] nlohmann::ordered_json durum_json(const Durum& durum);

// The summary of a ready release; the total memory is asked each time.
[[nodiscard]] YayinOzeti yayin_ozeti_kur(const Kabuk& kabuk, const yayin::YayinBilgisi& bilgi);

// A fresh snapshot. Never fails: what cannot be read counts as absent. Holds the state
// mutex only to run the schedules and copy the state, and once more to keep the
// default graphics level; the local reads run outside it.
[[nodiscard]] Durum durum_olustur(Kabuk& kabuk);

// The background refresh of the server status: a forced cache query (one ping at a
// time, only when the entry is missing or stale), then the flag cleared.
void sunucu_durumu_yenile(std::shared_ptr<Kabuk> kabuk, dogrula::Sunucu sunucu);

// The command bodies: `baslangic` reloads a missing root and asks for a release check
// under the state mutex, then both answer a fresh snapshot.
[[nodiscard]] Durum baslangic(Kabuk& kabuk);
[[nodiscard]] Durum durum(Kabuk& kabuk);

}  // namespace kabuk
