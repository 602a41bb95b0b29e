/*
 * Turns a named request with JSON arguments into a call on the Kabuk and its result into an
 * envelope for the page. komut_dagit has govde_kur read the arguments and build a closure, checks
 * that the start-up state allows commands, then runs the closure on a detached thread and hands
 * the envelope to `yanit`. Arguments are thus read on the caller's thread, while the command
 * itself runs on the new one. The SecenekTanimi and Tanim specializations describe the enums and
 * the settings struct to the JSON reader.
 */
#include "tarvosen/uygulama/komutlar.hpp"

#include <array>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "tarvosen/kabuk/durum.hpp"
#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/kabuk/klasor_secimi.hpp"
#include "tarvosen/kabuk/launcher_guncelle.hpp"
#include "tarvosen/kabuk/onar.hpp"
#include "tarvosen/kabuk/oyna.hpp"
#include "tarvosen/kabuk/profil_komutlari.hpp"
#include "tarvosen/kabuk/set_komutu.hpp"
#include "tarvosen/kabuk/sonuc.hpp"
#include "tarvosen/manifest/kayit_okuma.hpp"

namespace dogrula {

// The specializations here must come before arguman_oku is instantiated for their types, so they
// stand ahead of the code that uses them.
template <>
struct SecenekTanimi<tarvosen::main::OynaKipi> {
  static constexpr std::string_view ad = "enum Kip";
  static constexpr std::array<std::string_view, 2> metinler{"normal", "modsuz"};
};

template <>
struct SecenekTanimi<kabuk::Hedef> {
  static constexpr std::string_view ad = "enum Hedef";
  static constexpr std::array<std::string_view, 9> metinler{
      "kayit",    "site",  "indir", "discord", "wiki_ses", "wiki_ekran_karti", "ekran_goruntuleri",
      "kayitlar", "modlar"};
};

template <>
struct SecenekTanimi<setler::Set> {
  static constexpr std::string_view ad = "enum Set";
  static constexpr std::array<std::string_view, 3> metinler{"dusuk", "orta", "yuksek"};
};

template <>
struct SecenekTanimi<ayarlar::PencereDavranisi> {
  static constexpr std::string_view ad = "enum PencereDavranisi";
  static constexpr std::array<std::string_view, 3> metinler{"acikKal", "kucult", "kapat"};
};

// Pairs each JSON key with the member it fills; the key is the wire name and stays the same if a
// member is renamed.
template <>
struct Tanim<ayarlar::Tercihler> {
  static constexpr std::string_view ad = "struct Tercihler";
  static constexpr std::tuple alanlar{
      Alan{"bellekMb", &ayarlar::Tercihler::bellekMb},
      Alan{"pencere", &ayarlar::Tercihler::pencere},
      Alan{"dogrudanBaglan", &ayarlar::Tercihler::dogrudanBaglan},
      Alan{"fpsGostergesi", &ayarlar::Tercihler::fpsGostergesi},
      Alan{"gucluEkranKarti", &ayarlar::Tercihler::gucluEkranKarti}};
};

}  // namespace dogrula

namespace tarvosen::main {
namespace {

// Reads the value under `ad` of the request's object with `deger_oku`; other keys are
// passed over whole.
template <typename T>
ArgumanSonucu<T> arguman_oku(std::string_view nesne, std::string_view ad) {
  // Reads the object key by key without building a tree, and stops at the first error with the
  // reader's own description.
  dogrula::JsonOkuyucu okuyucu(nesne);
  const auto hata = [](const dogrula::JsonHatasi& h) { return std::unexpected(h.aciklama); };
  if (auto acik = okuyucu.nesne_ac("a map"); !acik) return hata(acik.error());
  std::optional<T> bulunan;
  while (true) {
    auto anahtar = okuyucu.sonraki_anahtar();
    if (!anahtar) return hata(anahtar.error());
    // An empty key marks the end of the object.
    if (!*anahtar) break;
    // The first value under `ad` is taken; a repeat goes the way of the other keys.
    if (**anahtar == ad && !bulunan) {
      T deger{};
      if (auto okundu = dogrula::deger_oku(okuyucu, deger); !okundu) return hata(okundu.error());
      bulunan = std::move(deger);
    } else if (auto atlandi = okuyucu.serbest_deger_oku(); !atlandi) {
      // A value that cannot be read fails the request even under a key nobody asked for.
      return hata(atlandi.error());
    }
  }
  if (!bulunan) return std::unexpected(fmt::format("missing field `{}`", ad));
  return std::move(*bulunan);
}

// Starting from array() makes an empty list come out as [] and not null; ordered_json keeps the
// fields in the order written here.
nlohmann::ordered_json haberler_json(const std::vector<haberler::Haber>& liste) {
  nlohmann::ordered_json dizi = nlohmann::ordered_json::array();
  for (const auto& h : liste) {
    nlohmann::ordered_json j;
    j["baslik"] = h.baslik;
    j["ozet"] = h.ozet;
    j["slug"] = h.slug;
    j["tarih"] = h.tarih;
    j["etiket"] = h.etiket;
    dizi.push_back(std::move(j));
  }
  return dizi;
}

using Govde = std::function<std::string(kabuk::Kabuk&)>;

// `cevir` runs on success alone; an error goes through hata_json, so the commands with a value
// share one envelope shape.
template <typename T, typename Cevir>
std::string zarfla(const std::expected<T, kabuk::Hata>& sonuc, Cevir&& cevir) {
  if (!sonuc) return hata_zarfi(kabuk::hata_json(sonuc.error()));
  return basari_zarfi(cevir(*sonuc));
}

std::string durum_zarfi(const std::expected<kabuk::Durum, kabuk::Hata>& d) {
  return zarfla(d, [](const kabuk::Durum& x) { return kabuk::durum_json(x); });
}

// A command without a value still answers on success, with a JSON null as its payload.
std::string bos_zarf(const std::expected<void, kabuk::Hata>& s) {
  if (!s) return hata_zarfi(kabuk::hata_json(s.error()));
  return basari_zarfi(nullptr);
}

// The body of a request whose arguments were read; none for a name this build does
// not know.
std::expected<std::optional<Govde>, std::string> govde_kur(const KomutIstegi& istek) {
  // There are three outcomes: an error for a bad argument, a body to run, and an empty optional
  // for an unknown name. Bodies capture their arguments by value, because `istek` is gone by the
  // time the worker thread runs them.
  const auto& a = istek.argumanlar;
  const auto& ad = istek.ad;
  const auto gecersiz = [&](std::string_view arguman, const std::string& ileti) {
    return std::unexpected(fmt::format(kGecersizArguman, arguman, ad, ileti));
  };
// Declares `degisken` and returns from govde_kur when reading fails. It expands to several
// statements and a declaration, so it needs a braced block around it.
#define TARVOSEN_ARGUMAN(degisken, okuyucu, anahtar) \
  auto degisken = okuyucu(a, anahtar);               \
  if (!degisken) return gecersiz(anahtar, degisken.error())
  if (ad == "baslangic")
    return Govde([](kabuk::Kabuk& k) { return durum_zarfi(kabuk::baslangic(k)); });
  if (ad == "durum") return Govde([](kabuk::Kabuk& k) { return durum_zarfi(kabuk::durum(k)); });
  if (ad == "akis")
    return Govde([](kabuk::Kabuk& k) { return basari_zarfi(haberler_json(kabuk::akis(k))); });
  if (ad == "profil_ekle" || ad == "profil_sec" || ad == "profil_sil") {
    TARVOSEN_ARGUMAN(isim, metin_argumani, "ad");
    // The enclosing test admits three names, which leaves profil_sil for the last branch. The
    // functions share a signature, so one closure serves them.
    const auto islev = ad == "profil_ekle"  ? kabuk::profil_ekle
                       : ad == "profil_sec" ? kabuk::profil_sec
                                            : kabuk::profil_sil;
    return Govde([islev, isim = *isim](kabuk::Kabuk& k) { return durum_zarfi(islev(k, isim)); });
  }
  if (ad == "ayar_kaydet") {
    TARVOSEN_ARGUMAN(tercihler, tercihler_argumani, "ayarlar");
    return Govde(
        [t = *tercihler](kabuk::Kabuk& k) { return durum_zarfi(kabuk::ayar_kaydet(k, t)); });
  }
  if (ad == "set_sec") {
    // Arguments are read in this order, so when both are wrong the message names "set".
    TARVOSEN_ARGUMAN(set, set_argumani, "set");
    TARVOSEN_ARGUMAN(maks, mantiksal_argumani, "maks");
    return Govde(
        [s = *set, m = *maks](kabuk::Kabuk& k) { return durum_zarfi(kabuk::set_sec(k, s, m)); });
  }
  if (ad == "klasor_sec")
    return Govde([](kabuk::Kabuk& k) { return durum_zarfi(kabuk::klasor_sec(k)); });
  if (ad == "oyna") {
    TARVOSEN_ARGUMAN(kip, kip_argumani, "kip");
    // The mode is reduced to a bool before the capture: OynaKipi::modsuz gives true, another mode
    // false.
    return Govde([modsuz = *kip == OynaKipi::modsuz](kabuk::Kabuk& k) {
      return zarfla(kabuk::oyna(k, modsuz),
                    [](const kabuk::Sonuc& s) { return kabuk::sonuc_json(s); });
    });
  }
  if (ad == "onar") {
    return Govde([](kabuk::Kabuk& k) {
      return zarfla(kabuk::onar(k), [](const kabuk::Sonuc& s) { return kabuk::sonuc_json(s); });
    });
  }
  if (ad == "launcher_guncelle") {
    return Govde([](kabuk::Kabuk& k) {
      return zarfla(kabuk::launcher_guncelle(k),
                    [](const kabuk::Sonuc& s) { return kabuk::sonuc_json(s); });
    });
  }
  if (ad == "ac") {
    TARVOSEN_ARGUMAN(hedef, hedef_argumani, "hedef");
    return Govde([h = *hedef](kabuk::Kabuk& k) { return bos_zarf(kabuk::ac(k, h)); });
  }
  if (ad == "haber_ac") {
    TARVOSEN_ARGUMAN(slug, metin_argumani, "slug");
    return Govde([s = *slug](kabuk::Kabuk& k) { return bos_zarf(kabuk::haber_ac(k, s)); });
  }
#undef TARVOSEN_ARGUMAN
  // Makes komut_dagit return false, upon which the channel answers that the command is unknown.
  return std::optional<Govde>{};
}

}  // namespace

// These named readers give other files access to arguman_oku, which stays private here together
// with the type descriptions it needs.
ArgumanSonucu<std::string> metin_argumani(std::string_view nesne, std::string_view ad) {
  return arguman_oku<std::string>(nesne, ad);
}
ArgumanSonucu<bool> mantiksal_argumani(std::string_view nesne, std::string_view ad) {
  return arguman_oku<bool>(nesne, ad);
}
ArgumanSonucu<OynaKipi> kip_argumani(std::string_view nesne, std::string_view ad) {
  return arguman_oku<OynaKipi>(nesne, ad);
}
ArgumanSonucu<kabuk::Hedef> hedef_argumani(std::string_view nesne, std::string_view ad) {
  return arguman_oku<kabuk::Hedef>(nesne, ad);
}
ArgumanSonucu<setler::Set> set_argumani(std::string_view nesne, std::string_view ad) {
  return arguman_oku<setler::Set>(nesne, ad);
}
ArgumanSonucu<ayarlar::Tercihler> tercihler_argumani(std::string_view nesne, std::string_view ad) {
  return arguman_oku<ayarlar::Tercihler>(nesne, ad);
}

// False means that the name is unknown and `yanit` was not called, so the caller has to answer.
// True means that the answer was given or is left to the worker thread.
bool komut_dagit(const Durak& durak, KomutIstegi istek, Yanitla yanit) {
  auto govde = govde_kur(istek);
  // Arguments come before the start-up state, so a malformed request gets its argument error even
  // while commands are refused.
  if (!govde) {
    yanit(hata_zarfi(nlohmann::ordered_json(govde.error())));
    return true;
  }
  if (!*govde) return false;
  // Must precede the thread below, which dereferences durak.sonuc.
  if (auto red = durak_reddi(durak)) {
    yanit(std::move(*red));
    return true;
  }
  // The thread is detached and outlives this call, so it holds its own copies. The captured
  // `kabuk` does not hide the namespace: names before `::` are looked up without regard to
  // variables.
  std::thread([kabuk = *durak.sonuc, govde = std::move(**govde), yanit]() {
    // An exception that left the thread's function would end the process, so the body runs through
    // gorev_hatasi_cevir and a failure comes back as an error to wrap.
    auto zarf = kabuk::gorev_hatasi_cevir([&] { return govde(*kabuk); });
    yanit(zarf ? *std::move(zarf) : hata_zarfi(kabuk::hata_json(zarf.error())));
  }).detach();
  return true;
}

KomutDagitici komut_dagitici() {
  return [](const Durak& durak, KomutIstegi istek, Yanitla yanit) {
    return komut_dagit(durak, std::move(istek), std::move(yanit));
  };
}

}  // namespace tarvosen::main
