/*
 * Brings the asset objects, stored under their SHA-1 digests, in line with an asset index.
 * varliklari_hazirla drives the steps: it obtains the index, parses it into a list without
 * repeated digests, checks the files on disk, downloads what is absent or wrong, and saves a cache
 * of sizes and modification times. A file that matches its cache entry is not hashed, except in a
 * full check. The cache is an aid and not a source of truth: an unreadable one counts as empty and
 * costs extra hashing instead of an error.
 */
#include "tarvosen/cekirdek/varlik.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "indirici_parca.hpp"
#include "kati_nesne.hpp"
#include "platform/yol_metinleri.hpp"
#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/kurulum.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace varlik {

namespace {

namespace fs = std::filesystem;
using dogrula::JsonHatasi;
using dogrula::JsonOkuyucu;
using nlohmann::json;

constexpr std::size_t kOzetUzunlugu = 40;  // hex digits of a SHA-1
constexpr std::size_t kKlasorAdiUzunlugu = 2;
constexpr std::uint64_t kNanosaniyeSaniyede = 1'000'000'000;
constexpr std::string_view kAssets = "assets";
constexpr std::string_view kNesneler = "objects";
constexpr std::string_view kDizinler = "indexes";

using Okuma = std::expected<void, JsonHatasi>;

fs::path assets_klasoru(const fs::path& kok) { return klasorler::oyun_klasoru(kok) / kAssets; }

fs::path onbellek_yolu(const fs::path& kok) {
  return klasorler::launcher_klasoru(kok) / kOnbellekDosyasi;
}

// The object paths of one root, made by text: the objects folder is joined once, and
// each object's path is parsed once instead of once per component. Gives what
// nesne_yolu gives; a digest that is not ASCII (which the index parse refuses) goes
// through nesne_yolu itself.
class NesneYollari {
 public:
  explicit NesneYollari(const fs::path& kok)
      : kok_(kok), nesneler_(assets_klasoru(kok) / kNesneler) {}

  [[nodiscard]] fs::path operator()(std::string_view ozet) const {
    // Shorter digests have no full two-character folder name, so they take the general route as
    // well.
    if (ozet.size() < kKlasorAdiUzunlugu ||
        std::any_of(ozet.begin(), ozet.end(), [](char c) { return (c & 0x80) != 0; })) {
      return nesne_yolu(kok_, ozet);
    }
    // A digest "ab12…" gives the path objects/ab/ab12… below the assets folder.
    return nesneler_(ozet.substr(0, kKlasorAdiUzunlugu), ozet);
  }

 private:
  // A reference, so the path given to the constructor must outlive this object.
  const fs::path& kok_;
  platform::AsciiYolu nesneler_;
};

// An object's folder as a number: its first two bytes, each counted from 1, 0 standing
// for a byte the digest does not have.
constexpr std::size_t kKlasorNumarasiSayisi = 257 * 257;
// "ab…" gives 98 * 257 + 99 = 25285. The largest result is 256 * 257 + 256 = 66048, one below
// kKlasorNumarasiSayisi, so it is a valid index into a bitset of that size. The cast to unsigned
// char keeps bytes above 0x7F from turning negative.
std::size_t klasor_numarasi(std::string_view ozet) {
  const auto bayt = [&](std::size_t i) -> std::size_t {
    return i < ozet.size() ? static_cast<unsigned char>(ozet[i]) + 1U : 0U;
  };
  return bayt(0) * 257 + bayt(1);
}

// An index object as written, before its values are judged.
struct HamNesne {
  std::string hash;
  std::uint64_t size = 0;
};

// One {`hash`, `size`} object; other keys are skipped, a repeated or missing one of
// the two is a fault.
Okuma ham_nesne_oku(JsonOkuyucu& okuyucu, HamNesne& nesne) {
  TRY(okuyucu.nesne_ac("struct HamNesne"));
  bool hash_var = false;
  bool size_var = false;
  // The two members may come in either order; the flags tell an absent `size` from one that is
  // written as 0.
  while (true) {
    auto anahtar = TRY(okuyucu.sonraki_anahtar());
    if (!anahtar) {
      break;
    }
    if (*anahtar == "hash") {
      if (hash_var) return std::unexpected(okuyucu.hata("duplicate field `hash`"));
      nesne.hash = TRY(okuyucu.metin_oku());
      hash_var = true;
    } else if (*anahtar == "size") {
      if (size_var) return std::unexpected(okuyucu.hata("duplicate field `size`"));
      nesne.size = TRY(okuyucu.tamsayi_oku(std::numeric_limits<std::uint64_t>::max(), "u64"));
      size_var = true;
    } else {
      (void)TRY(okuyucu.serbest_deger_oku());
    }
  }
  if (!hash_var) return std::unexpected(okuyucu.hata("missing field `hash`"));
  if (!size_var) return std::unexpected(okuyucu.hata("missing field `size`"));
  return {};
}

// The whole document: asset name to its raw object, the later of two equal names
// winning; the map's order is the byte order the objects are walked in.
std::expected<std::map<std::string, HamNesne>, JsonHatasi> ham_dizin_oku(std::string_view metin) {
  JsonOkuyucu okuyucu(metin);
  std::map<std::string, HamNesne> nesneler;
  TRY(okuyucu.nesne_ac("struct HamDizin"));
  bool objects_var = false;
  while (true) {
    auto anahtar = TRY(okuyucu.sonraki_anahtar());
    if (!anahtar) {
      break;
    }
    if (*anahtar != "objects") {
      (void)TRY(okuyucu.serbest_deger_oku());
      continue;
    }
    // A second `objects` is refused, unlike a repeated asset name inside it, which replaces the
    // earlier one.
    if (objects_var) return std::unexpected(okuyucu.hata("duplicate field `objects`"));
    objects_var = true;
    TRY(okuyucu.nesne_ac("a map"));
    while (true) {
      auto ad = TRY(okuyucu.sonraki_anahtar());
      if (!ad) {
        break;
      }
      HamNesne nesne;
      TRY(ham_nesne_oku(okuyucu, nesne));
      // Indexes come sorted by name: the end is where the next name usually goes.
      nesneler.insert_or_assign(nesneler.end(), std::move(*ad), std::move(nesne));
    }
  }
  if (!objects_var) return std::unexpected(okuyucu.hata("missing field `objects`"));
  TRY(okuyucu.bitir());
  return nesneler;
}

// Goes through the manifest library's own conversion so that the wording matches its other parse
// errors; relies on the result being an Okunamadi.
std::string json_hatasi_metni(JsonHatasi hata) {
  auto dogrulama = dogrula::DogrulamaHatasi::json_hatasi_cevir(std::move(hata));
  return dogrulama.al<dogrula::DogrulamaHatasi::Okunamadi>()->ayrinti;
}

bool nesne_gecerli_mi(const HamNesne& nesne) {
  if (!dogrula::ozet_metni_dogrula(nesne.hash, kOzetUzunlugu) || nesne.size > kAzamiNesneBoyutu) {
    return false;
  }
  // Size 0 is accepted with the digest of empty content alone. indirme_listesi depends on this,
  // since it has zero-sized objects created locally without a download.
  return nesne.size != 0 || nesne.hash == kBosIcerikOzeti;
}

// One [size, time] pair of the cache.
Okuma girdi_oku(JsonOkuyucu& okuyucu, OnbellekGirdisi& girdi) {
  constexpr auto kAzami = std::numeric_limits<std::uint64_t>::max();
  TRY(okuyucu.dizi_ac("a tuple of size 2"));
  // Two elements must be there and a third must not: [5,9] passes, [5] fails as length 1, and
  // [5,9,1] fails on the trailing element.
  if (!TRY(okuyucu.sonraki_oge())) return std::unexpected(okuyucu.hata("invalid length 0"));
  girdi.boyut = TRY(okuyucu.tamsayi_oku(kAzami, "u64"));
  if (!TRY(okuyucu.sonraki_oge())) return std::unexpected(okuyucu.hata("invalid length 1"));
  girdi.zaman_ns = TRY(okuyucu.tamsayi_oku(kAzami, "u64"));
  if (TRY(okuyucu.sonraki_oge())) return std::unexpected(okuyucu.hata("trailing element"));
  return {};
}

// Digests are not validated here: a key that matches no object of the index is passed over by
// varliklari_denetle and is absent from the next cache written.
std::optional<Onbellek> onbellek_ayristir(std::string_view metin) {
  static constexpr std::array<std::string_view, 2> kAnahtarlar{"tamDenetim", "nesneler"};
  Onbellek onbellek;
  const bool tamam = kati_nesne::oku(metin, kAnahtarlar, [&](JsonOkuyucu& okuyucu, std::size_t i) {
    if (i == 0) {
      auto t = okuyucu.tamsayi_oku(std::numeric_limits<std::uint64_t>::max(), "u64");
      if (!t) return false;
      onbellek.tamDenetim = *t;
      return true;
    }
    if (!okuyucu.nesne_ac("a map")) return false;
    while (true) {
      auto ozet = okuyucu.sonraki_anahtar();
      if (!ozet) return false;
      if (!*ozet) return true;
      OnbellekGirdisi girdi;
      if (!girdi_oku(okuyucu, girdi)) return false;
      // Written sorted by digest: the end is where the next one goes.
      onbellek.nesneler.insert_or_assign(onbellek.nesneler.end(), std::move(**ozet), girdi);
    }
  });
  if (!tamam) {
    return std::nullopt;
  }
  return onbellek;
}

}  // namespace

// The result follows the byte order of the asset names, and each digest appears once, at the place
// of its first name. Later steps may thus treat the list as one entry per file.
std::expected<std::vector<Nesne>, CekirdekHatasi> varlik_dizini_coz(std::string_view metin) {
  auto ham = ham_dizin_oku(metin);
  if (!ham) {
    return std::unexpected(CekirdekHatasi::Manifest{fmt::format(
        "varlık dizini ayrıştırılamadı: {}", json_hatasi_metni(std::move(ham).error()))});
  }
  // Counts asset names, before equal digests are merged, and comes before the list and the map
  // reserve their memory.
  if (ham->size() > kAzamiNesneSayisi) {
    return std::unexpected(CekirdekHatasi::SinirAsildi{kNesneSayisiSiniri});
  }
  std::vector<Nesne> nesneler;
  nesneler.reserve(ham->size());
  std::unordered_map<std::string_view, std::uint64_t> boyutlar;  // views into `ham`
  boyutlar.reserve(ham->size());
  for (const auto& [ad, nesne] : *ham) {
    if (!nesne_gecerli_mi(nesne)) {
      return std::unexpected(
          CekirdekHatasi::Manifest{"varlık dizininde geçersiz özet ya da boyut"});
    }
    // Several names may share one digest. Two names with size 10 become one object; sizes 10 and
    // 12 for the same digest contradict each other and refuse the whole index.
    const auto [yer, yeni] = boyutlar.emplace(nesne.hash, nesne.size);
    if (!yeni) {
      if (yer->second != nesne.size) {
        return std::unexpected(
            CekirdekHatasi::Manifest{"varlık dizininde aynı özet iki farklı boyutla geçiyor"});
      }
      continue;
    }
    nesneler.push_back(Nesne{nesne.hash, nesne.size});
  }
  return nesneler;
}

// The plain form of what NesneYollari does faster; the two must give the same path, or the check
// and the download would look in different places.
fs::path nesne_yolu(const fs::path& kok, std::string_view ozet) {
  return assets_klasoru(kok) / kNesneler /
         platform::metinden_yol(ozet.substr(0, kKlasorAdiUzunlugu)) / platform::metinden_yol(ozet);
}

// The name comes from outside, so it is joined by manifest_yolu_birlestir, whose refusal is passed
// on as the error.
std::expected<fs::path, CekirdekHatasi> dizin_yolu(const fs::path& kok, std::string_view ad) {
  return klasorler::manifest_yolu_birlestir(kok, assets_klasoru(kok) / kDizinler,
                                            fmt::format("{}.json", ad));
}

// 2 seconds and 5 nanoseconds give 2000000005. Times before 1970 give 0, which varliklari_denetle
// takes as no usable time and answers by hashing the file.
std::uint64_t zaman_ns(std::int64_t saniye, std::uint32_t nanosaniye) {
  if (saniye < 0) {
    return 0;
  }
  // Unsigned on purpose: the product wraps around instead of overflowing.
  return static_cast<std::uint64_t>(saniye) * kNanosaniyeSaniyede + nanosaniye;
}

// A clock before 1970 gives 0. Stored as `tamDenetim`, that reads as no full check yet, so the
// next run makes one.
std::uint64_t unix_saniyesi(std::chrono::system_clock::time_point an) {
  const auto saniye = std::chrono::floor<std::chrono::seconds>(an.time_since_epoch()).count();
  return saniye < 0 ? 0 : static_cast<std::uint64_t>(saniye);
}

// The comparison comes before the subtraction, which would wrap around if the clock had been set
// back: a last check at 1000 and a present time of 900 ask for a full check.
bool tam_denetim_mi(std::uint64_t simdi, std::uint64_t tam_denetim, bool onarim) {
  return onarim || tam_denetim == 0 || simdi < tam_denetim ||
         simdi - tam_denetim >= kTamDenetimAraligi;
}

Onbellek onbellek_oku(const fs::path& kok) {
  const auto yol = onbellek_yolu(kok);
  // Size and kind are looked at before the content is read. Each failure from here on gives an
  // empty cache, so objects are hashed again but the launch is not stopped.
  const auto ozellik = platform::ozellik_oku(yol);
  if (!ozellik || !ozellik->duzenli || ozellik->boyut > kAzamiOnbellekBoyutu) {
    return {};
  }
  auto metin = atomik::sinirli_oku(kok, yol, kAzamiOnbellekBoyutu);
  if (!metin || !*metin) {
    return {};
  }
  return onbellek_ayristir(**metin).value_or(Onbellek{});
}

// Gives {"tamDenetim":5,"nesneler":{"ab…":[10,2000]}}, the number pairs being size and time, in
// the order girdi_oku expects. dump throws on text that is not valid UTF-8, hence the try block.
std::expected<std::string, CekirdekHatasi> onbellek_metni(const Onbellek& onbellek) {
  try {
    // Written by hand for the member order; the library only escapes the digests.
    std::string metin = fmt::format(R"({{"tamDenetim":{},"nesneler":{{)", onbellek.tamDenetim);
    bool ilk = true;
    for (const auto& [ozet, girdi] : onbellek.nesneler) {
      fmt::format_to(std::back_inserter(metin), "{}{}:[{},{}]", ilk ? "" : ",", json(ozet).dump(),
                     girdi.boyut, girdi.zaman_ns);
      ilk = false;
    }
    metin += "}}";
    return metin;
  } catch (const json::exception& e) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{fmt::format("varlık önbelleği yazılamadı: {}", e.what())});
  }
}

std::expected<void, CekirdekHatasi> onbellek_yaz(const fs::path& kok, const Onbellek& onbellek) {
  const auto metin = TRY(onbellek_metni(onbellek));
  return atomik::atomik_yaz(kok, onbellek_yolu(kok), metin);
}

std::expected<VarlikDenetimi, CekirdekHatasi> varliklari_denetle(const fs::path& kok,
                                                                 const std::vector<Nesne>& nesneler,
                                                                 const OnbellekGirdileri& onbellek,
                                                                 bool tam) {
  // The objects by digest (equal ones in list order): the cache is walked alongside
  // once, and `yeni` is filled from its end, instead of a tree search per object for
  // each.
  std::vector<std::size_t> ozet_sirasi(nesneler.size());
  std::iota(ozet_sirasi.begin(), ozet_sirasi.end(), std::size_t{0});
  std::stable_sort(ozet_sirasi.begin(), ozet_sirasi.end(), [&](std::size_t a, std::size_t b) {
    return nesneler[a].ozet < nesneler[b].ozet;
  });
  // Stays null throughout in a full check, so that no object can be passed over. The pointers lead
  // into `onbellek`, which the caller keeps alive for the call.
  std::vector<const OnbellekGirdisi*> kayitli(nesneler.size(), nullptr);
  if (!tam) {
    // Both sides are sorted by digest, so `girdi` moves forward and not back. With cache keys aa
    // and cc and objects aa, bb and cc, aa matches, bb moves on to cc without a match, and cc then
    // matches. A match does not advance it, so equal digests find the same entry.
    auto girdi = onbellek.begin();
    for (const std::size_t i : ozet_sirasi) {
      while (girdi != onbellek.end() && girdi->first < nesneler[i].ozet) ++girdi;
      if (girdi != onbellek.end() && girdi->first == nesneler[i].ozet) kayitli[i] = &girdi->second;
    }
  }
  // Indexed like `nesneler`, because the main loop runs in list order while the result map is
  // filled in digest order. Empty slots are objects still to be downloaded.
  std::vector<std::optional<OnbellekGirdisi>> yeni(nesneler.size());

  VarlikDenetimi denetim;
  // Indexed by klasor_numarasi; 8 KiB, on the heap with the rest of the check.
  auto denetlenen_klasorler = std::make_unique<std::bitset<kKlasorNumarasiSayisi>>();
  const NesneYollari nesne_yolu_yap(kok);
  for (std::size_t i = 0; i < nesneler.size(); ++i) {
    const auto& nesne = nesneler[i];
    const auto yol = nesne_yolu_yap(nesne.ozet);
    const auto numara = klasor_numarasi(nesne.ozet);
    // Objects with the same first two bytes share a folder, so one path check serves them all. The
    // bit is set after the check has passed, since a failure leaves the function.
    if (!denetlenen_klasorler->test(numara)) {
      TRY(atomik::yol_dogrula(kok, yol.parent_path()));
      denetlenen_klasorler->set(numara);
    }
    const auto ozellik = platform::ozellik_oku(yol);
    // An absent file or a wrong size settles the matter without hashing.
    if (!ozellik || !ozellik->duzenli || ozellik->boyut != nesne.boyut) {
      denetim.indirilecek.push_back(nesne);
      continue;
    }
    const auto zaman = zaman_ns(ozellik->degisme_saniye, ozellik->degisme_nanosaniye);
    // Size and time must both agree with the cache. A time of 0 is left out because different old
    // dates all turn into that value.
    if (!tam && zaman != 0 && kayitli[i] && *kayitli[i] == OnbellekGirdisi{nesne.boyut, zaman}) {
      yeni[i] = *kayitli[i];
      continue;
    }
    ++denetim.ozetlenen;
    if (ozet::dosya_dogrula(yol, OzetTuru::Sha1, nesne.ozet, nesne.boyut) ==
        DenetimSonucu::Tutuyor) {
      // `zaman` was read before the hashing. If the file is written to meanwhile, its newer time
      // will not match this entry, and the next check hashes it again.
      yeni[i] = OnbellekGirdisi{nesne.boyut, zaman};
    } else {
      denetim.indirilecek.push_back(nesne);
    }
  }
  // Of equal digests the first in list order counts.
  for (const std::size_t i : ozet_sirasi) {
    // Digests arrive in rising order, which makes the end the right hint, and emplace_hint leaves
    // an existing key alone.
    if (yeni[i]) denetim.yeni.emplace_hint(denetim.yeni.end(), nesneler[i].ozet, *yeni[i]);
  }
  return denetim;
}

IndirmeListesi indirme_listesi(const fs::path& kok, const std::vector<Nesne>& indirilecek,
                               std::string_view varlik_adresi) {
  IndirmeListesi liste;
  const NesneYollari nesne_yolu_yap(kok);
  for (const auto& nesne : indirilecek) {
    auto yol = nesne_yolu_yap(nesne.ozet);
    // There is nothing to fetch for empty content; varliklari_hazirla writes these files itself.
    if (nesne.boyut == 0) {
      liste.bos.push_back(std::move(yol));
      continue;
    }
    // The address is the base text followed directly by "ab/ab12…", so `varlik_adresi` must bring
    // its own closing slash.
    liste.dosyalar.push_back(PlanDosyasi{
        .tur = OzetTuru::Sha1,
        .ozet = nesne.ozet,
        .adresler = {fmt::format("{}{}/{}", varlik_adresi,
                                 std::string_view(nesne.ozet).substr(0, kKlasorAdiUzunlugu),
                                 nesne.ozet)},
        .hedef = std::move(yol),
        .boyut = nesne.boyut,
    });
  }
  return liste;
}

CekirdekHatasi denetim_cokusu(std::string_view neden) {
  return CekirdekHatasi::Ag{fmt::format("varlık denetimi çöktü: {}", neden)};
}

// The cache is written last. A failure in an earlier step leaves the old one in place, and its
// entries are compared with the actual files again next time.
std::expected<VarlikSonucu, CekirdekHatasi> varliklari_hazirla(
    const akis::KokBaglami& baglam, const dogrula::VarlikDizini& dizin,
    std::string_view varlik_adresi, bool onarim, std::chrono::system_clock::time_point simdi) {
  const fs::path& kok = baglam.kok;
  // Tested before any path or network work; the same size later caps how much of the index is read
  // into memory.
  if (dizin.boyut < kEnAzDizinBoyutu || dizin.boyut > kAzamiDizinBoyutu) {
    return std::unexpected(CekirdekHatasi::SinirAsildi{kDizinBoyutuSiniri});
  }
  const auto yol = TRY(dizin_yolu(kok, dizin.ad));
  TRY(atomik::yol_dogrula(kok, yol));

  VarlikSonucu sonuc;
  // An index on disk with the right digest and size is reused; anything else, an absent file
  // included, leads to a download.
  if (ozet::dosya_dogrula(yol, OzetTuru::Sha1, dizin.sha1, dizin.boyut) != DenetimSonucu::Tutuyor) {
    TRY(indirici::tek_dosya_indir(
        baglam.indirici, kok,
        PlanDosyasi{OzetTuru::Sha1, dizin.sha1, {dizin.url}, yol, dizin.boyut}));
    sonuc.dizin_indirildi = true;
  }
  // Capped at the verified size: a file that grew since its check fails here.
  const auto metin = TRY(atomik::sinirli_oku(kok, yol, dizin.boyut));
  // The file was there a moment ago, so finding none now is reported as a file error and not
  // treated as an empty index.
  if (!metin) {
    return std::unexpected(
        hata::dosya_hatasi(yol, platform::ornek_hata(hata::GcSinifi::Bulunamadi)));
  }
  // Shared ownership, because the pool job below holds copies of these pointers and of `kok`. Its
  // data then stays alive without depending on this function's locals.
  const auto nesneler = std::make_shared<const std::vector<Nesne>>(TRY(varlik_dizini_coz(*metin)));
  const auto eski = std::make_shared<const Onbellek>(onbellek_oku(kok));
  const std::uint64_t simdi_saniye = unix_saniyesi(simdi);
  const bool tam = tam_denetim_mi(simdi_saniye, eski->tamDenetim, onarim);

  auto denetim = TRY(indirici::havuz_adimi<VarlikDenetimi>(
      kok,
      [kok, nesneler, eski, tam] {
        return varliklari_denetle(kok, *nesneler, eski->nesneler, tam);
      },
      &denetim_cokusu));

  auto liste = indirme_listesi(kok, denetim.indirilecek, varlik_adresi);
  // Written before the downloads start, so these objects exist by the time their properties are
  // read below.
  for (const auto& bos : liste.bos) {
    TRY(atomik::atomik_yaz(kok, bos, std::string_view{}));
  }
  TRY(kurulum::dosyalari_indir(kok, baglam.indirici, std::move(liste.dosyalar)));

  const NesneYollari nesne_yolu_yap(kok);
  // The modification times of new files are known at this point at the earliest. A file whose
  // properties cannot be read gets no entry, which means it is hashed next time.
  for (const auto& nesne : denetim.indirilecek) {
    const auto ozellik = platform::ozellik_oku(nesne_yolu_yap(nesne.ozet));
    if (ozellik) {
      denetim.yeni.insert_or_assign(
          nesne.ozet, OnbellekGirdisi{nesne.boyut, zaman_ns(ozellik->degisme_saniye,
                                                            ozellik->degisme_nanosaniye)});
    }
  }
  // A full check is saved even if no entry changed, because its time has to move on. A partial one
  // keeps the old time; otherwise frequent partial checks would put off the full one without end.
  // Entries of objects outside this index are dropped here.
  if (tam || !denetim.indirilecek.empty() || denetim.yeni != eski->nesneler) {
    TRY(onbellek_yaz(kok,
                     Onbellek{tam ? simdi_saniye : eski->tamDenetim, std::move(denetim.yeni)}));
  }
  // Counts distinct digests, not asset names. `denetim.yeni` may have been moved from by now, so
  // the counts come from other members.
  sonuc.nesne_sayisi = nesneler->size();
  sonuc.ozetlenen_sayisi = denetim.ozetlenen;
  sonuc.indirilen_sayisi = denetim.indirilecek.size();
  return sonuc;
}

}  // namespace varlik
