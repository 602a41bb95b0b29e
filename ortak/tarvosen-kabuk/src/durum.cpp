/*
 * Builds the status snapshot the interface draws and writes it as JSON. The shared state is copied
 * under the state mutex, where the schedules may also start a due release check; the slower local
 * reads follow with the mutex released. Contexts and releases are shared pointers to const data,
 * so the copies stay usable after a root switch. The server refresh runs on a detached thread, one
 * at a time. `baslangic` first loads a missing root and asks for a release check, then takes the
 * same path as `durum`.
 */
#include "tarvosen/kabuk/durum.hpp"

#include <fmt/format.h>

#include <limits>
#include <thread>
#include <utility>

#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/kabuk/yenileme.hpp"

namespace kabuk {
namespace {

// A missing value is written as null, so its key stays in the document.
nlohmann::ordered_json metin_ya_da_bos(const std::optional<std::string>& m) {
  return m ? nlohmann::ordered_json(*m) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json tercihler_json(const ayarlar::Tercihler& t) {
  nlohmann::ordered_json j;
  j["bellekMb"] =
      t.bellekMb ? nlohmann::ordered_json(*t.bellekMb) : nlohmann::ordered_json(nullptr);
  j["pencere"] = std::string(ayarlar::json_metni(t.pencere));
  j["dogrudanBaglan"] = t.dogrudanBaglan;
  j["fpsGostergesi"] = t.fpsGostergesi;
  j["gucluEkranKarti"] = t.gucluEkranKarti;
  return j;
}

nlohmann::ordered_json yayin_json(const YayinOzeti& y) {
  nlohmann::ordered_json j;
  j["build"] = y.build;
  j["cevrimdisi"] = y.cevrimdisi;
  j["oyunSurumu"] = y.oyunSurumu;
  j["sunucuAdi"] = y.sunucuAdi;
  j["adresVar"] = y.adresVar;
  j["acilis"] = metin_ya_da_bos(y.acilis);
  j["kullaniciModlari"] = y.kullaniciModlari;
  j["sesliSohbet"] = y.sesliSohbet;
  nlohmann::ordered_json b;
  b["enAz"] = y.bellek.enAz;
  b["tavan"] = y.bellek.tavan;
  b["otomatik"] = y.bellek.otomatik;
  j["bellek"] = std::move(b);
  return j;
}

// The player counts and the delay exist only for an open server; a closed one carries "durum"
// alone.
nlohmann::ordered_json sunucu_json(const ::SunucuDurumu& s) {
  nlohmann::ordered_json j;
  if (const auto* acik = std::get_if<sunucu_durumu::Acik>(&s)) {
    j["durum"] = "acik";
    j["oyuncu"] = acik->oyuncu;
    j["enCok"] = acik->enCok;
    j["gecikmeMs"] = acik->gecikmeMs;
  } else {
    j["durum"] = "kapali";
  }
  return j;
}

// What the local reads give; empty when the task failed.
struct YerelVeri {
  std::vector<std::string> adlar;
  // Counts games without a known name too: three open games, one of them nameless, give 3 here and
  // two entries in `adlar`.
  std::uint32_t sayi = 0;
  std::optional<setler::SetDurumu> set;
  // Handed back so that the caller can cache it for later snapshots.
  setler::Set seviye = setler::Set::Orta;
};

// Called without the state mutex, since it queries the system and reads files. `hazir` may be
// null, and then no set is read. A failed game listing reads as no open games, a failed set read
// as no set.
YerelVeri yerel_oku(const std::filesystem::path& kok, const win::Sistem& sistem,
                    const GecerliYayin::Hazir* hazir, std::optional<setler::Set> onbellekteki) {
  YerelVeri v;
  if (auto oyunlar = oyunlar::acik_oyunlar(kok, sistem)) {
    for (const auto& oyun : *oyunlar) {
      if (oyun.ad) v.adlar.push_back(*oyun.ad);
    }
    v.sayi = static_cast<std::uint32_t>(
        std::min<std::size_t>(oyunlar->size(), std::numeric_limits<std::uint32_t>::max()));
  }
  // A cached level spares the queries for graphics cards and memory.
  v.seviye = onbellekteki
                 ? *onbellekteki
                 : akis::varsayilan_set(akis::ekran_bellegi_en_buyuk(sistem.ekran_kartlari()),
                                        sistem.toplam_bellek_mb());
  if (hazir) {
    if (auto set = setler::set_durumu_oku(kok, hazir->bilgi.manifest, v.seviye)) v.set = *set;
  }
  return v;
}

}  // namespace

// The ordered JSON type keeps insertion order, so the order of these assignments is the order of
// the keys in the output.
nlohmann::ordered_json durum_json(const Durum& d) {
  nlohmann::ordered_json j;
  j["surum"] = d.surum;
  j["profiller"] = d.profiller;
  j["secili"] = metin_ya_da_bos(d.secili);
  j["tercihler"] = tercihler_json(d.tercihler);
  j["ayarlarSifirlandi"] = d.ayarlarSifirlandi;
  j["yayin"] = d.yayin ? yayin_json(*d.yayin) : nlohmann::ordered_json(nullptr);
  j["yayinHatasi"] = metin_ya_da_bos(d.yayinHatasi);
  j["launcher"] = std::string(yayin::launcher_durumu_adi(d.launcher));
  j["yeniSurum"] = metin_ya_da_bos(d.yeniSurum);
  j["oyunAcik"] = d.oyunAcik;
  j["oyunSayisi"] = d.oyunSayisi;
  j["acikAdlar"] = d.acikAdlar;
  if (d.set) {
    nlohmann::ordered_json s;
    s["secili"] = std::string(setler::set_metni(d.set->secili));
    s["maks"] = d.set->maks;
    s["ozel"] = d.set->ozel;
    j["set"] = std::move(s);
  } else {
    j["set"] = nullptr;
  }
  j["sunucu"] = d.sunucu ? sunucu_json(*d.sunucu) : nlohmann::ordered_json(nullptr);
  nlohmann::ordered_json ilerleme;
  ilerleme["asama"] = std::string(akis::asama_adi(d.ilerleme.asama));
  ilerleme["tamamlanan"] = d.ilerleme.tamamlanan;
  ilerleme["toplam"] = d.ilerleme.toplam;
  j["ilerleme"] = std::move(ilerleme);
  j["klasorSecilmeli"] = metin_ya_da_bos(d.klasorSecilmeli);
  j["adUyarisi"] = metin_ya_da_bos(d.adUyarisi);
  j["engel"] = metin_ya_da_bos(d.engel);
  return j;
}

YayinOzeti yayin_ozeti_kur(const Kabuk& kabuk, const yayin::YayinBilgisi& bilgi) {
  const auto& m = bilgi.manifest;
  const auto ram = kabuk.sistem->toplam_bellek_mb();
  YayinOzeti o;
  o.build = bilgi.son.build;
  o.cevrimdisi = bilgi.cevrimdisi_nedeni.has_value();
  o.oyunSurumu = m.minecraft;
  o.sunucuAdi = m.server.ad;
  o.adresVar = m.server.adres.has_value();
  o.acilis = m.server.acilis;
  o.kullaniciModlari = m.politika.kullaniciModlari;
  o.sesliSohbet = m.politika.sesliSohbet;
  // The ceiling comes first because the minimum is lowered to it: a release minimum of 3072 with a
  // ceiling of 2048 gives `enAz` 2048, so the range is never upside down. Unknown memory counts as
  // `kBilinmeyenRamMb` for the ceiling, while the automatic size is told that it is unknown.
  o.bellek.tavan = ayarlar::bellek_tavani(m.bellek, ram.value_or(akis::kBilinmeyenRamMb));
  o.bellek.enAz = std::min(o.bellek.tavan, m.bellek.enAz);
  o.bellek.otomatik = ayarlar::bellek_otomatik(m.bellek, ram).yiginMb;
  return o;
}

Durum durum_olustur(Kabuk& kabuk) {
  // Asked before the state mutex is taken, so the bridge is not called under it.
  const bool gorunur = kabuk.kopru->pencere_gorunur_mu();
  const std::uint64_t simdi = kabuk.unix_saat();

  ayarlar::Ayarlar ayar;
  std::shared_ptr<const akis::KokBaglami> baglam;
  std::shared_ptr<const GecerliYayin> gecerli;
  std::optional<std::string> yayin_hatasi, klasor_iletisi, kok_hatasi;
  bool sifirlandi = false;
  std::optional<setler::Set> seviye;
  bool gosterilebilir = false;
  {
    auto veri = veri_kilitle(kabuk);
    // The schedules run in the same locked block as the copies, so `gosterilebilir` speaks about
    // the very release copied below.
    adres_yenilemesi_planla(kabuk, *veri, gorunur, simdi);
    gosterilebilir = acilis_yenilemesi_planla(kabuk, *veri, gorunur, simdi);
    ayar = veri->ayarlar;
    baglam = veri->on_baglam;
    gecerli = veri->yayin;
    yayin_hatasi = veri->yayin_hatasi;
    klasor_iletisi = veri->klasor_iletisi;
    kok_hatasi = veri->kok_hatasi;
    sifirlandi = veri->ayarlar_sifirlandi;
    seviye = veri->varsayilan_set;
  }
  // Points into the release that `gecerli` keeps alive, so it stays valid even if the state's
  // release is replaced meanwhile.
  const GecerliYayin::Hazir* hazir =
      gecerli ? std::get_if<GecerliYayin::Hazir>(&gecerli->deger) : nullptr;

  Durum d;
  if (baglam) {
    auto yerel =
        gorev_hatasi_cevir([&] { return yerel_oku(baglam->kok, *kabuk.sistem, hazir, seviye); });
    if (yerel) {
      d.acikAdlar = std::move(yerel->adlar);
      d.oyunSayisi = yerel->sayi;
      d.set = yerel->set;
      // The level depends on the machine and not on the root, so it is stored without a generation
      // check. The mutex is held for this statement only.
      if (!seviye) veri_kilitle(kabuk)->varsayilan_set = yerel->seviye;
    }
  }
  d.oyunAcik = d.oyunSayisi > 0;

  // Shown only once the server has opened: the schedule above said so for this release.
  if (hazir && gosterilebilir) {
    const dogrula::Sunucu& sunucu = hazir->bilgi.manifest.server;
    bool beklenen = false;
    // The exchange stands last so that the flag is claimed only when a thread will really start;
    // that thread clears it again. It gets its own share of the shell and a copy of the server
    // data, because it can outlive this call.
    if (!d.oyunAcik && gorunur && kabuk.durum_yenileniyor.compare_exchange_strong(beklenen, true)) {
      std::thread(sunucu_durumu_yenile, kabuk.shared_from_this(), sunucu).detach();
    }
    d.sunucu = sunucu_durumu::durum_sorgula(kabuk.durum_onbellegi, sunucu, false);
  }

  // Each context has its own progress counter, and this is the foreground one, so a background
  // release check does not show up as progress.
  if (baglam) d.ilerleme = akis::ilerleme_oku(*baglam->ilerleme, *baglam->indirici);

  if (gecerli) {
    d.launcher = gecerli->launcher_durumu();
    if (hazir) {
      d.yeniSurum = hazir->yeni_surum;
    } else {
      // A release that is not ready holds the other alternative, so this access cannot throw as
      // long as there are just the two.
      d.yeniSurum = std::get<GecerliYayin::Zorunlu>(gecerli->deger).surum;
    }
  }
  // The forbidden words come from the manifest, so there is no warning without a ready release.
  // The name stays selected either way.
  if (hazir && ayar.secili &&
      ayarlar::ad_riskli_mi(*ayar.secili, hazir->bilgi.manifest.adKurallari.yasakli)) {
    d.adUyarisi = fmt::format(fmt::runtime(std::string(kAdUyarisi)), *ayar.secili);
  }
  d.surum = kabuk.yapilandirma.surum;
  // A failed check is reported only while no release is held; after an earlier success the held
  // release is shown and the error left out.
  if (!gecerli) d.yayinHatasi = std::move(yayin_hatasi);
  if (hazir) d.yayin = yayin_ozeti_kur(kabuk, hazir->bilgi);
  d.klasorSecilmeli = std::move(klasor_iletisi);
  d.engel = std::move(kok_hatasi);
  d.profiller = std::move(ayar.profiller);
  d.secili = std::move(ayar.secili);
  d.tercihler = ayar.tercihler;
  d.ayarlarSifirlandi = sifirlandi;
  return d;
}

// Takes its arguments by value because it runs detached. The flag is cleared last, so no second
// refresh starts while this one is querying.
void sunucu_durumu_yenile(std::shared_ptr<Kabuk> kabuk, dogrula::Sunucu sunucu) {
  (void)sunucu_durumu::durum_sorgula(kabuk->durum_onbellegi, sunucu, true);
  kabuk->durum_yenileniyor.store(false);
}

Durum baslangic(Kabuk& kabuk) {
  {
    auto veri = veri_kilitle(kabuk);
    // Tries again when an earlier load found no usable root; a root already loaded is left alone,
    // along with its generation.
    if (!veri->on_baglam) kok_yukle(kabuk, *veri);
    yayin_yenilemesi_baslat(kabuk, *veri);
  }
  return durum_olustur(kabuk);
}

Durum durum(Kabuk& kabuk) { return durum_olustur(kabuk); }

}  // namespace kabuk
