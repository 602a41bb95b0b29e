/*
 * Decides which settings level is in force and writes it into the game's files. A record in the
 * launcher folder keeps the last applied level and values. Comparing it with options.txt, the
 * Sodium Extra file, the in-game choice file and the manifest's presets tells an adopted choice
 * from the player's own edits and from a changed preset. setleri_hazirla makes that decision and
 * acts on it through set_uygula, or leaves the options alone; set_durumu_oku makes the same
 * decision without writing. File times settle whether the choice or the record is newer.
 */
#include "tarvosen/cekirdek/setler.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kati_nesne.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/secenekler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace setler {

namespace {

using nlohmann::json;

// Indexed by the numeric value of Set in both directions, so the order here must follow the enum;
// a swap would change the meaning of stored records.
constexpr std::array<std::string_view, 3> kSetMetinleri{"dusuk", "orta", "yuksek"};

// Resolves a file name against the game folder, whereas set_durumu_yolu places the record in the
// launcher folder.
std::expected<std::filesystem::path, CekirdekHatasi> oyun_yolu(const std::filesystem::path& kok,
                                                               std::string_view goreli) {
  return klasorler::manifest_yolu_birlestir(kok, klasorler::oyun_klasoru(kok), goreli);
}

json secenek_nesnesi(const dogrula::SecenekHaritasi& harita) {
  // Starting from an object matters for an empty map: a default json value is null and would be
  // written as `null`, not `{}`.
  json nesne = json::object();
  for (const auto& [anahtar, deger] : harita) {
    nesne[anahtar] = deger;
  }
  return nesne;
}

// Stands beside the level names in the choice file but is not one of them, so set_ayristir returns
// none for it.
constexpr std::string_view kSecimMaks = "maks";

// The text of a file that is too large or not a plain file.
CekirdekHatasi olagan_degil(std::string_view goreli) {
  return CekirdekHatasi::BicimOkunamadi{
      fmt::format("{}: dosya çok büyük ya da olağan dosya değil", goreli)};
}

std::filesystem::path set_durumu_yolu(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / kSetDurumuDosyasi;
}

// A read where a file too large or no plain file counts as missing.
std::expected<std::optional<std::string>, CekirdekHatasi> yoksa_bos_oku(
    const std::filesystem::path& kok, const std::filesystem::path& yol, std::uint64_t azami) {
  auto okunan = atomik::sinirli_oku(kok, yol, azami);
  if (!okunan) {
    if (okunan.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
      return std::optional<std::string>();
    }
    return std::unexpected(std::move(okunan).error());
  }
  return std::move(*okunan);
}

// An unreadable time becomes the epoch. A choice with that time cannot beat a record of a normal
// date, while a record with it gives way to a choice of a normal date.
Zaman degisme_zamani(const std::filesystem::path& yol) {
  const auto ozellik = platform::ozellik_oku(yol);
  if (!ozellik) {
    return Zaman{};
  }
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(ozellik->degisme));
}

// options.txt as the decisions see it.
struct OptionsDosyasi {
  bool var = false;             // present (also when unreadable by size or type)
  OkunanSecenekler secenekler;  // what they hold (nothing when unreadable)
  bool sinir_asildi = false;    // over the cap or no plain file
};

// Separates three cases: a missing file leaves `var` false, an oversized or irregular one is
// present but without values, and a readable one is parsed. Other read errors go to the caller.
std::expected<OptionsDosyasi, CekirdekHatasi> options_oku(const std::filesystem::path& kok) {
  const auto yol = TRY(oyun_yolu(kok, kOptionsDosyasi));
  auto okunan = atomik::sinirli_oku(kok, yol, kAzamiOptionsBoyutu);
  OptionsDosyasi dosya;
  if (!okunan) {
    if (!okunan.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
      return std::unexpected(std::move(okunan).error());
    }
    dosya.var = true;
    dosya.sinir_asildi = true;
    return dosya;
  }
  // Tests for a file, not for content: an empty options.txt still counts as present.
  if (*okunan) {
    dosya.var = true;
    dosya.secenekler = options_txt_oku(**okunan);
  }
  return dosya;
}

// Writes the four members that kayit_ayristir reads back. Doubled braces in the format string
// stand for single ones.
std::expected<std::string, CekirdekHatasi> kayit_metni(const Kayit& kayit) {
  json sodium = json::object();
  for (const auto& [anahtar, deger] : kayit.sodiumExtra) {
    sodium[anahtar] = deger;
  }
  try {
    // Members in the record's own order; inside the objects, sorted by name.
    return fmt::format(R"({{"secili":{},"maks":{},"options":{},"sodiumExtra":{}}})",
                       json(set_metni(kayit.secili)).dump(), kayit.maks ? "true" : "false",
                       secenek_nesnesi(kayit.options).dump(), sodium.dump());
  } catch (const json::exception& e) {
    // dump throws on a string that is not valid UTF-8; the exception is turned into an error value
    // here so that callers see one kind of failure.
    return std::unexpected(
        CekirdekHatasi::BicimOkunamadi{fmt::format("{}: {}", kSetDurumuDosyasi, e.what())});
  }
}

bool sodium_anahtari_mi(std::string_view anahtar) {
  return std::ranges::find(dogrula::SODIUM_EXTRA_BEYAZ_LISTESI, anahtar) !=
         dogrula::SODIUM_EXTRA_BEYAZ_LISTESI.end();
}

// Reads the record strictly: a wrong type, an unknown level or an unlisted Sodium Extra key
// discards all of it. The caller then acts as if there were no record, instead of trusting half of
// one.
std::optional<Kayit> kayit_ayristir(std::string_view metin) {
  static constexpr std::array<std::string_view, 4> kAnahtarlar{"secili", "maks", "options",
                                                               "sodiumExtra"};
  Kayit kayit;
  const bool tamam =
      kati_nesne::oku(metin, kAnahtarlar, [&](dogrula::JsonOkuyucu& okuyucu, std::size_t i) {
        // The cases are positions in kAnahtarlar, so reordering that array means reordering these.
        switch (i) {
          case 0: {
            auto deger = okuyucu.metin_oku();
            auto set = deger ? set_ayristir(*deger) : std::nullopt;
            if (!set) return false;
            kayit.secili = *set;
            return true;
          }
          case 1: {
            auto deger = okuyucu.mantiksal_oku();
            if (!deger) return false;
            kayit.maks = *deger;
            return true;
          }
          case 2: {
            auto deger = okuyucu.serbest_deger_oku();
            if (!deger || !deger->is_object()) return false;
            for (auto& [anahtar, uye] : deger->items()) {
              kayit.options.insert_or_assign(anahtar, std::move(uye));
            }
            return true;
          }
          default: {
            if (!okuyucu.nesne_ac("a map")) return false;
            while (true) {
              auto anahtar = okuyucu.sonraki_anahtar();
              if (!anahtar) return false;
              // An empty optional inside a successful read marks the end of the object; a failed
              // read was handled on the line before.
              if (!*anahtar) return true;
              auto deger = okuyucu.mantiksal_oku();
              // A repeated key is refused instead of letting one of its values win unnoticed.
              if (!deger || !sodium_anahtari_mi(**anahtar) ||
                  kayit.sodiumExtra.contains(**anahtar)) {
                return false;
              }
              kayit.sodiumExtra.emplace(std::move(**anahtar), *deger);
            }
          }
        }
      });
  // The options are checked here because secenekler_tutuyor_mu answers false for an invalid map;
  // such a record would make the player's options look custom at each start.
  if (!tamam || !secenekleri_dogrula(kayit.options)) {
    return std::nullopt;
  }
  return kayit;
}

// Both members must be a level name or "maks". With previous "orta" and active "maks" the result
// is maks over level Orta; with active "dusuk" it is Dusuk, whatever valid value previous has. The
// time is left for secim_oku to fill in.
std::optional<Secim> secim_ayristir(std::string_view metin) {
  static constexpr std::array<std::string_view, 2> kAnahtarlar{"previous", "active"};
  std::array<std::string, 2> degerler;
  const bool tamam =
      kati_nesne::oku(metin, kAnahtarlar, [&](dogrula::JsonOkuyucu& okuyucu, std::size_t i) {
        auto deger = okuyucu.metin_oku();
        if (!deger) return false;
        degerler[i] = std::move(*deger);
        return true;
      });
  if (!tamam) {
    return std::nullopt;
  }
  const auto& [onceki, etkin] = degerler;
  for (const auto& deger : degerler) {
    if (deger != kSecimMaks && !set_ayristir(deger)) {
      return std::nullopt;
    }
  }
  Secim secim;
  secim.maks = etkin == kSecimMaks;
  // When both members say "maks" the level stays empty, and benimsenecek_secim falls back to the
  // recorded one.
  secim.seviye = set_ayristir(secim.maks ? onceki : etkin);
  return secim;
}

// The Sodium Extra values of a checked preset (every value a truth value).
SodiumDegerleri sodium_degerleri(const dogrula::AyarSeti& on_ayar) {
  SodiumDegerleri degerler;
  for (const auto& [anahtar, deger] : on_ayar.sodiumExtra) {
    // The type test guards get<bool>, which throws on anything else; set_uygula has already
    // refused such presets.
    degerler.emplace(anahtar, deger.is_boolean() && deger.get<bool>());
  }
  return degerler;
}

// The level an in-game choice adopts when it is newer than the record, differs
// from it and the game's options match its preset; none otherwise.
std::optional<std::pair<Set, bool>> benimsenecek_secim(const dogrula::AyarSetleri& on_ayarlar,
                                                       const OptionsDosyasi& options,
                                                       const Kayit& kayit, Zaman kayit_zamani,
                                                       const std::optional<Secim>& secim) {
  if (!options.var || !secim) {
    return std::nullopt;
  }
  // A choice that names no level changes maks alone, so the recorded level stands in.
  const Set seviye = secim->seviye.value_or(kayit.secili);
  // The time test is strict, so a tie keeps the record. The options must also match the chosen
  // preset: a choice file by itself does not prove that the game's options still hold that level.
  if ((secim->maks != kayit.maks || seviye != kayit.secili) && secim->zaman > kayit_zamani &&
      secenekler_tutuyor_mu(options.secenekler,
                            gecerli_on_ayar(on_ayarlar, seviye, secim->maks).options)) {
    return std::pair{seviye, secim->maks};
  }
  return std::nullopt;
}

// The player's own options stand (the options test, then the Sodium Extra test).
struct OzelDenetimi {
  bool ozel = false;
  bool sodium_eksik = false;  // the Sodium Extra file was looked for and is missing
};

// Compares the files with the record, not with the manifest, so a preset changed by a newer
// manifest is not mistaken for the player's edit. A missing options.txt is no edit either.
std::expected<OzelDenetimi, CekirdekHatasi> ozel_mi(const std::filesystem::path& kok,
                                                    const OptionsDosyasi& options,
                                                    const Kayit& kayit) {
  if (options.var && !secenekler_tutuyor_mu(options.secenekler, kayit.options)) {
    return OzelDenetimi{.ozel = true};
  }
  // A record without Sodium Extra values (a preset without any, or a failed write)
  // has nothing to compare; it never makes the options custom.
  if (kayit.sodiumExtra.empty()) {
    return OzelDenetimi{};
  }
  auto nesne = json_nesnesi_oku(kok, kSodiumExtraDosyasi);
  if (!nesne) {
    // A Sodium Extra file that cannot be parsed gives no evidence of an edit, so the options are
    // not called custom because of it.
    if (nesne.error().tur_mu<CekirdekHatasi::BicimOkunamadi>()) {
      return OzelDenetimi{};
    }
    return std::unexpected(std::move(nesne).error());
  }
  if (!*nesne) {
    return OzelDenetimi{.sodium_eksik = true};
  }
  return OzelDenetimi{.ozel = sodium_farkli_mi(kayit.sodiumExtra, **nesne)};
}

// The equal sizes make the one-way search sufficient: with every preset key found in the record,
// the record has no room for an extra one. A preset value that is not a truth value equals no
// recorded one.
bool sodium_esit_mi(const dogrula::SecenekHaritasi& on_ayar, const SodiumDegerleri& kayit) {
  return on_ayar.size() == kayit.size() && std::ranges::all_of(on_ayar, [&](const auto& uye) {
           const auto bulunan = kayit.find(uye.first);
           return bulunan != kayit.end() && uye.second == json(bulunan->second);
         });
}

}  // namespace

std::string_view set_metni(Set set) { return kSetMetinleri[static_cast<std::size_t>(set)]; }

// The match is exact, including case; the position found is the enum value.
std::optional<Set> set_ayristir(std::string_view metin) {
  for (std::size_t i = 0; i < kSetMetinleri.size(); ++i) {
    if (kSetMetinleri[i] == metin) {
      return static_cast<Set>(i);
    }
  }
  return std::nullopt;
}

// `maks` overrides the level. The result refers into `setler`, which must outlive it.
const dogrula::AyarSeti& gecerli_on_ayar(const dogrula::AyarSetleri& setler, Set set, bool maks) {
  if (maks) {
    return setler.maks;
  }
  switch (set) {
    case Set::Dusuk:
      return setler.dusuk;
    case Set::Orta:
      return setler.orta;
    case Set::Yuksek:
      // Yuksek leaves the switch for the final return, so the function returns a preset on all
      // paths.
      break;
  }
  return setler.yuksek;
}

// Checks all four presets, not just the one in use, so that a manifest with one bad preset is
// refused before any preset is written. Sodium Extra values must be truth values because the
// record can hold no other kind.
std::expected<void, CekirdekHatasi> on_ayarlari_denetle(const dogrula::AyarSetleri& setler) {
  for (const dogrula::AyarSeti* on_ayar :
       {&setler.maks, &setler.dusuk, &setler.orta, &setler.yuksek}) {
    if (auto ileti = dogrula::ayar_seti_dogrula(*on_ayar)) {
      return std::unexpected(CekirdekHatasi::Manifest{std::move(*ileti)});
    }
    for (const auto& [anahtar, deger] : on_ayar->sodiumExtra) {
      if (!deger.is_boolean()) {
        return std::unexpected(CekirdekHatasi::Manifest{
            fmt::format("`{}` Sodium Extra değeri true ya da false olmalı", anahtar)});
      }
    }
  }
  return {};
}

// Writes the chosen level, the options of all four presets and, if there is one, the server
// address. The file is left untouched when its bytes would not change.
std::expected<void, CekirdekHatasi> ayar_json_yaz(const std::filesystem::path& kok,
                                                  const dogrula::Manifest& manifest, Set set,
                                                  bool maks) {
  const auto& on_ayarlar = manifest.ayarSetleri;
  TRY(on_ayarlari_denetle(on_ayarlar));

  // json sorts object members by name, so equal content gives equal bytes, which the comparison
  // further down relies on.
  json belge = {
      {"maks", maks},
      {"secili", set_metni(set)},
      {"sema", kAyarJsonSemasi},
      {"setler",
       {{"dusuk", secenek_nesnesi(on_ayarlar.dusuk.options)},
        {"maks", secenek_nesnesi(on_ayarlar.maks.options)},
        {"orta", secenek_nesnesi(on_ayarlar.orta.options)},
        {"yuksek", secenek_nesnesi(on_ayarlar.yuksek.options)}}},
  };
  if (const auto adres = manifest.server.baglanti_adresi()) {
    // The double braces make an object with one member; single ones would make an array of two
    // strings.
    json sunucu = {{"adres", *adres}};
    if (manifest.server.acilis) {
      sunucu["acilis"] = *manifest.server.acilis;
    }
    belge["sunucu"] = std::move(sunucu);
  }
  std::string baytlar;
  try {
    baytlar = belge.dump();
  } catch (const json::exception& e) {
    return std::unexpected(
        CekirdekHatasi::BicimOkunamadi{fmt::format("{}: {}", kAyarJsonDosyasi, e.what())});
  }

  const auto yol = TRY(oyun_yolu(kok, kAyarJsonDosyasi));
  auto eski = atomik::sinirli_oku(kok, yol, kAzamiAyarDosyasiBoyutu);
  if (eski && *eski && **eski == baytlar) {
    return {};
  }
  // An oversized or irregular file here does not stop the write, as its content is generated in
  // full and nothing in it needs keeping. Other read errors end the call.
  if (!eski && !eski.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
    return std::unexpected(std::move(eski).error());
  }
  return atomik::atomik_yaz(kok, yol, baytlar);
}

// A missing, oversized or unparseable record all give none; an error means that the read itself
// failed.
std::expected<std::optional<std::pair<Kayit, Zaman>>, CekirdekHatasi> set_durumu_yukle(
    const std::filesystem::path& kok) {
  const auto yol = set_durumu_yolu(kok);
  const auto metin = TRY(yoksa_bos_oku(kok, yol, kAzamiSetDurumuBoyutu));
  if (!metin) {
    return std::nullopt;
  }
  auto kayit = kayit_ayristir(*metin);
  if (!kayit) {
    return std::nullopt;
  }
  return std::pair{std::move(*kayit), degisme_zamani(yol)};
}

std::expected<std::optional<Secim>, CekirdekHatasi> secim_oku(const std::filesystem::path& kok) {
  const auto yol = TRY(oyun_yolu(kok, kSecimDosyasi));
  const auto metin = TRY(yoksa_bos_oku(kok, yol, kAzamiSecimBoyutu));
  if (!metin) {
    return std::nullopt;
  }
  // An unparseable choice is dropped without an error, as the recorded level still stands.
  auto secim = secim_ayristir(*metin);
  if (secim) {
    secim->zaman = degisme_zamani(yol);
  }
  return secim;
}

// The order is options.txt, Sodium Extra, the record, then ayar.json. The record comes after the
// files it describes, so a failure before it leaves the old record in place and does not claim
// values that were not written. Returns the warnings of steps that could be skipped.
std::expected<std::vector<std::string>, CekirdekHatasi> set_uygula(
    const std::filesystem::path& kok, const dogrula::Manifest& manifest, Set set, bool maks,
    std::optional<bool> fps_gostergesi) {
  const auto& on_ayarlar = manifest.ayarSetleri;
  TRY(on_ayarlari_denetle(on_ayarlar));
  const auto& on_ayar = gecerli_on_ayar(on_ayarlar, set, maks);

  const auto options_yolu = TRY(oyun_yolu(kok, kOptionsDosyasi));
  auto eski = atomik::sinirli_oku(kok, options_yolu, kAzamiOptionsBoyutu);
  if (!eski) {
    // Here an oversized file is an error: its lines could not be merged, and writing a new one
    // would lose the player's other settings.
    if (eski.error().tur_mu<CekirdekHatasi::SinirAsildi>()) {
      return std::unexpected(olagan_degil(kOptionsDosyasi));
    }
    return std::unexpected(std::move(eski).error());
  }
  const auto yeni =
      TRY(options_txt_birlestir(*eski ? std::optional<std::string_view>(**eski) : std::nullopt,
                                on_ayar, on_ayarlar.veriSurumu));
  // A missing file is written even if the merged text is empty; an existing one only when it would
  // change.
  if (!*eski || **eski != yeni) {
    TRY(atomik::atomik_yaz(kok, options_yolu, yeni));
  }

  std::vector<std::string> uyarilar;
  Kayit kayit{.secili = set,
              .maks = maks,
              .options = on_ayar.options,
              .sodiumExtra = sodium_degerleri(on_ayar)};
  // A copy, so that the indicator's value is written to the file without being added to the
  // record. Switching the indicator later then does not count as a custom setting on that account.
  SodiumDegerleri yazilacak = kayit.sodiumExtra;
  if (fps_gostergesi) {
    yazilacak.insert_or_assign(std::string(kFpsGostergesiAnahtari), *fps_gostergesi);
  }
  if (auto yazildi = sodium_ayarlarini_yaz(kok, yazilacak); !yazildi) {
    const auto* bicim = yazildi.error().al<CekirdekHatasi::BicimOkunamadi>();
    if (!bicim) {
      return std::unexpected(std::move(yazildi).error());
    }
    uyarilar.push_back(bicim->metin);
    // Recording values that never reached the file would make the next comparison report them as
    // the player's change. An empty map skips that comparison, and since it differs from a preset
    // that has such values, setleri_hazirla applies the preset again next time.
    kayit.sodiumExtra.clear();
  }

  const auto metin = TRY(kayit_metni(kayit));
  // Written even when the text is the same, as the file's time is what benimsenecek_secim weighs a
  // choice against.
  TRY(atomik::atomik_yaz(kok, set_durumu_yolu(kok), metin));
  TRY(ayar_json_yaz(kok, manifest, set, maks));
  return uyarilar;
}

// Tries the cases in order: no record, a newer in-game choice, custom options, something missing
// or changed, and nothing to do. The first that fits ends the call through `uygula` or `birak`.
std::expected<HazirlikSonucu, CekirdekHatasi> setleri_hazirla(const std::filesystem::path& kok,
                                                              const dogrula::Manifest& manifest,
                                                              Set varsayilan,
                                                              std::optional<bool> fps_gostergesi) {
  const auto& on_ayarlar = manifest.ayarSetleri;
  TRY(on_ayarlari_denetle(on_ayarlar));
  HazirlikSonucu sonuc;
  sonuc.uyarilar = TRY(mod_ayarlarini_yaz(kok, manifest));

  const auto options = TRY(options_oku(kok));
  // This is a warning, not an error. Such a file has no readable values, so against a record with
  // options it counts as custom and is left alone, instead of reaching set_uygula, which would
  // fail on it.
  if (options.sinir_asildi) {
    sonuc.uyarilar.push_back(
        olagan_degil(kOptionsDosyasi).al<CekirdekHatasi::BicimOkunamadi>()->metin);
  }

  // Both lambdas give away the shared `sonuc`, so one call of either must be the last step of the
  // function.
  const auto uygula = [&](Set set, bool maks) -> std::expected<HazirlikSonucu, CekirdekHatasi> {
    auto uyarilar = TRY(set_uygula(kok, manifest, set, maks, fps_gostergesi));
    sonuc.uyarilar.insert(sonuc.uyarilar.end(), std::make_move_iterator(uyarilar.begin()),
                          std::make_move_iterator(uyarilar.end()));
    sonuc.maks = maks;
    sonuc.ozel = false;
    sonuc.uygulandi = true;
    sonuc.secili = set;
    // The move is explicit because `sonuc` is captured by reference and would otherwise be copied.
    return std::move(sonuc);
  };
  // Leaves options.txt and the record as they are, and updates the indicator setting and ayar.json
  // alone.
  const auto birak = [&](Set set, bool maks,
                         bool ozel) -> std::expected<HazirlikSonucu, CekirdekHatasi> {
    TRY(fps_gostergesi_yaz(kok, fps_gostergesi, sonuc.uyarilar));
    TRY(ayar_json_yaz(kok, manifest, set, maks));
    sonuc.maks = maks;
    sonuc.ozel = ozel;
    sonuc.uygulandi = false;
    sonuc.secili = set;
    return std::move(sonuc);
  };

  const auto yuklenen = TRY(set_durumu_yukle(kok));
  if (!yuklenen) {
    // Without options.txt there is nothing of the player's to lose, so the default level is
    // applied. An existing file may hold their own settings and is reported as custom; no record
    // is written, so later starts take this branch again until a level is applied.
    if (!options.var) {
      return uygula(varsayilan, false);
    }
    return birak(varsayilan, false, true);
  }
  const auto& [kayit, kayit_zamani] = *yuklenen;

  const auto secim = TRY(secim_oku(kok));
  // Must come before the custom test: a level picked in the game makes options.txt differ from the
  // record, and ozel_mi would take that for the player's own edit.
  if (const auto benimsenen = benimsenecek_secim(on_ayarlar, options, kayit, kayit_zamani, secim)) {
    return uygula(benimsenen->first, benimsenen->second);
  }

  const auto denetim = TRY(ozel_mi(kok, options, kayit));
  if (denetim.ozel) {
    return birak(kayit.secili, kayit.maks, true);
  }
  const auto& on_ayar = gecerli_on_ayar(on_ayarlar, kayit.secili, kayit.maks);
  // The files match the record at this point, so applying overwrites no detected edit. It is
  // needed when a file is missing or when the manifest's preset no longer equals the recorded one:
  // if a recorded value was 8 and the preset now says 12, 12 is written.
  if (!options.var || denetim.sodium_eksik || on_ayar.options != kayit.options ||
      !sodium_esit_mi(on_ayar.sodiumExtra, kayit.sodiumExtra)) {
    return uygula(kayit.secili, kayit.maks);
  }
  return birak(kayit.secili, kayit.maks, false);
}

// Follows the decisions of setleri_hazirla without writing, so a choice shows as adopted before it
// is applied. Presets are not checked first; an invalid one simply fails to match, and the choice
// is not adopted.
std::expected<SetDurumu, CekirdekHatasi> set_durumu_oku(const std::filesystem::path& kok,
                                                        const dogrula::Manifest& manifest,
                                                        Set varsayilan) {
  const auto options = TRY(options_oku(kok));
  const auto yuklenen = TRY(set_durumu_yukle(kok));
  if (!yuklenen) {
    // As in setleri_hazirla, an options.txt without a record counts as custom.
    return SetDurumu{.secili = varsayilan, .maks = false, .ozel = options.var};
  }
  const auto& [kayit, kayit_zamani] = *yuklenen;
  const auto secim = TRY(secim_oku(kok));
  if (const auto benimsenen =
          benimsenecek_secim(manifest.ayarSetleri, options, kayit, kayit_zamani, secim)) {
    return SetDurumu{.secili = benimsenen->first, .maks = benimsenen->second, .ozel = false};
  }
  const auto denetim = TRY(ozel_mi(kok, options, kayit));
  return SetDurumu{.secili = kayit.secili, .maks = kayit.maks, .ozel = denetim.ozel};
}

}  // namespace setler
