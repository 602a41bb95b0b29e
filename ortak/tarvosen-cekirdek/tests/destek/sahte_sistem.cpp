/*
 * Answers the operating-system interface from memory. The registry keeps its keys in a map under
 * lower-cased paths; an operation first checks its arguments, then takes the lock, asks the fault
 * hook and only then touches the map. SahteSistem returns the fields a test has set, without a
 * lock, while its process table has a mutex of its own and can change during a run.
 */
#include "destek/sahte_sistem.hpp"

#include <algorithm>

#include "tarvosen/cekirdek/klasorler.hpp"

namespace destek {

namespace {

hata::GcHatasi sabit(std::string_view metin) {
  return hata::GcHatasi::aciklamali(std::string(metin));
}

}  // namespace

// Call with kilit_ held. The hook runs under that lock, so it must not call back into this
// registry: the mutex is not recursive. With no hook set, nothing fails.
std::optional<hata::GcHatasi> SahteKayitDefteri::enjekte(KayitIslemi islem,
                                                         std::string_view anahtar,
                                                         std::string_view ad) const {
  return enjektor_ ? enjektor_(islem, anahtar, ad) : std::nullopt;
}

void SahteKayitDefteri::enjektor_kur(Enjektor enjektor) {
  std::lock_guard kilit(kilit_);
  enjektor_ = std::move(enjektor);
}

win::GcSonucu<std::optional<std::string>> SahteKayitDefteri::deger_oku(std::string_view anahtar,
                                                                       std::string_view ad) const {
  if (win::nul_var_mi(anahtar) || win::nul_var_mi(ad)) {
    return std::unexpected(sabit(win::kNulVar));
  }
  std::lock_guard kilit(kilit_);
  if (auto hata = enjekte(KayitIslemi::Oku, anahtar, ad)) {
    return std::unexpected(*hata);
  }
  // A missing key is no error: it gives an empty optional, the same as a missing value.
  const auto a = anahtarlar_.find(klasorler::kucuk_harfe_cevir(anahtar));
  if (a == anahtarlar_.end()) {
    return std::nullopt;
  }
  const std::string aranan = klasorler::kucuk_harfe_cevir(ad);
  for (const auto& d : a->second.degerler) {
    if (klasorler::kucuk_harfe_cevir(d.ad) != aranan) {
      continue;
    }
    // The kind is checked before the size, because values put in by metin_disi_koy and bozuk_koy
    // carry an empty text that would pass the size check.
    if (d.tur == Tur::MetinDisi) {
      return std::unexpected(sabit(win::kDegerMetinDegil));
    }
    if (d.tur == Tur::Bozuk) {
      return std::unexpected(sabit(win::kDegerUtf16Degil));
    }
    // A text of exactly kAzamiDegerBaytlari is still returned; one byte more is refused.
    if (win::reg_sz_baytlari(d.metin) > win::kAzamiDegerBaytlari) {
      return std::unexpected(sabit(win::kDegerBeklenendenUzun));
    }
    return d.metin;
  }
  return std::nullopt;
}

// Call with kilit_ held. It is const because deger_yaz is, and so it works on the mutable map.
void SahteKayitDefteri::koy(std::string_view anahtar, std::string_view ad, std::string_view metin,
                            Tur tur) const {
  // Creates the key when it is missing; an empty ad marks a new entry. Writing to "Software\X" and
  // then "SOFTWARE\x" leaves one key, named "Software\X".
  auto& a = anahtarlar_[klasorler::kucuk_harfe_cevir(anahtar)];
  if (a.ad.empty()) {
    a.ad = std::string(anahtar);
  }
  const std::string aranan = klasorler::kucuk_harfe_cevir(ad);
  for (auto& d : a.degerler) {
    if (klasorler::kucuk_harfe_cevir(d.ad) == aranan) {
      // An existing value keeps its place and first spelling. The type is replaced too, so a text
      // written over a non-text value can be read again.
      d.metin = std::string(metin);
      d.tur = tur;
      return;
    }
  }
  a.degerler.push_back(Deger{std::string(ad), std::string(metin), tur});
}

win::GcSonucu<void> SahteKayitDefteri::deger_yaz(std::string_view anahtar, std::string_view ad,
                                                 std::string_view metin) const {
  // Runs before the hook, so a write with bad arguments gets its own error and the hook never sees
  // it.
  if (auto denetim = win::yazma_denetle(anahtar, ad, metin); !denetim) {
    return denetim;
  }
  std::lock_guard kilit(kilit_);
  if (auto hata = enjekte(KayitIslemi::Yaz, anahtar, ad)) {
    return std::unexpected(*hata);
  }
  koy(anahtar, ad, metin, Tur::Metin);
  // Reached only when the checks and the hook let the write through. Values put in by
  // metin_disi_koy or bozuk_koy are not counted.
  ++degisiklik_;
  return {};
}

win::GcSonucu<void> SahteKayitDefteri::deger_sil(std::string_view anahtar,
                                                 std::string_view ad) const {
  if (win::nul_var_mi(anahtar) || win::nul_var_mi(ad)) {
    return std::unexpected(sabit(win::kNulVar));
  }
  std::lock_guard kilit(kilit_);
  if (auto hata = enjekte(KayitIslemi::Sil, anahtar, ad)) {
    return std::unexpected(*hata);
  }
  const auto a = anahtarlar_.find(klasorler::kucuk_harfe_cevir(anahtar));
  // The key stays when its last value goes, so hepsi still shows it with an empty list.
  if (a != anahtarlar_.end()) {
    const std::string aranan = klasorler::kucuk_harfe_cevir(ad);
    std::erase_if(a->second.degerler,
                  [&](const Deger& d) { return klasorler::kucuk_harfe_cevir(d.ad) == aranan; });
  }
  // Deleting a value or key that does not exist also succeeds and counts as a change.
  ++degisiklik_;
  return {};
}

win::GcSonucu<std::vector<win::AdDeger>> SahteKayitDefteri::degerleri_listele(
    std::string_view anahtar) const {
  if (win::nul_var_mi(anahtar)) {
    return std::unexpected(sabit(win::kNulVar));
  }
  std::lock_guard kilit(kilit_);
  if (auto hata = enjekte(KayitIslemi::Listele, anahtar, "")) {
    return std::unexpected(*hata);
  }
  std::vector<win::AdDeger> liste;
  const auto a = anahtarlar_.find(klasorler::kucuk_harfe_cevir(anahtar));
  if (a == anahtarlar_.end()) {
    return liste;
  }
  std::size_t bakilan = 0;
  for (const auto& d : a->second.degerler) {
    // Counts values looked at, not values returned. With a limit of 3 and the values text,
    // non-text, text, text, the loop stops before the fourth and the list holds two.
    if (bakilan++ == win::kAzamiListelenenDeger) {
      break;
    }
    // Leaves out what deger_oku would refuse, over-long texts included, so one such value does not
    // fail the listing.
    if (d.tur == Tur::Metin && win::reg_sz_baytlari(d.metin) <= win::kAzamiDegerBaytlari) {
      liste.emplace_back(d.ad, d.metin);
    }
  }
  return liste;
}

void SahteKayitDefteri::metin_disi_koy(std::string_view anahtar, std::string_view ad) {
  std::lock_guard kilit(kilit_);
  koy(anahtar, ad, "", Tur::MetinDisi);
}

void SahteKayitDefteri::bozuk_koy(std::string_view anahtar, std::string_view ad) {
  std::lock_guard kilit(kilit_);
  koy(anahtar, ad, "", Tur::Bozuk);
}

std::map<std::string, std::vector<win::AdDeger>> SahteKayitDefteri::hepsi() const {
  std::lock_guard kilit(kilit_);
  std::map<std::string, std::vector<win::AdDeger>> sonuc;
  // Reads the map without the hook, the limits or the type filter, so a test sees what is stored
  // even while faults are injected.
  for (const auto& [_, a] : anahtarlar_) {
    auto& liste = sonuc[a.ad];
    for (const auto& d : a.degerler) {
      liste.emplace_back(d.ad, d.metin);
    }
  }
  return sonuc;
}

std::size_t SahteKayitDefteri::degisiklik_sayisi() const {
  std::lock_guard kilit(kilit_);
  return degisiklik_;
}

void SahteSistem::surec_koy(std::uint32_t pid, std::uint64_t baslangic) {
  std::lock_guard kilit(kilit_);
  surecler_[pid] = baslangic;
}

void SahteSistem::surec_bitir(std::uint32_t pid) {
  std::lock_guard kilit(kilit_);
  // The entry is kept as "none" rather than erased. If it were erased, surec_baslangici could go
  // on to the real system and find a live process with the same number.
  surecler_[pid] = std::nullopt;
}

std::optional<std::filesystem::path> SahteSistem::yerel_uygulama_verisi() const {
  return yerel_veri;
}

std::optional<std::filesystem::path> SahteSistem::kullanici_klasoru() const { return kullanici; }

bool SahteSistem::ansi_okunur_mu(const std::filesystem::path& yol) const {
  return !java_okuyamaz.contains(yol);
}

std::optional<std::filesystem::path> SahteSistem::kisa_yol(const std::filesystem::path& yol) const {
  const auto k = kisa_yollar.find(yol);
  if (k == kisa_yollar.end()) {
    return std::nullopt;
  }
  return k->second;
}

std::optional<std::string> SahteSistem::sistem_klasoru() const { return sistem_klasoru_metni; }

std::optional<std::uint64_t> SahteSistem::toplam_bellek_mb() const { return bellek_mb; }

std::optional<std::vector<win::EkranKarti>> SahteSistem::ekran_kartlari() const { return kartlar; }

std::optional<std::uint64_t> SahteSistem::surec_baslangici(std::uint32_t pid) const {
  // Comes before the table, so process 0 has no start value even if surec_koy put one in.
  if (pid == 0) {
    return std::nullopt;
  }
  {
    // The lock covers only the table lookup and is released before the real system is asked.
    std::lock_guard kilit(kilit_);
    const auto s = surecler_.find(pid);
    // An entry decides the answer even when it is "none", so made-up and ended processes win over
    // real ones.
    if (s != surecler_.end()) {
      return s->second;
    }
  }
  if (gercek_surecler) {
    return win::yerel_sistem().surec_baslangici(pid);
  }
  return std::nullopt;
}

const win::KayitDefteri& SahteSistem::kayit_defteri() const { return defter; }

std::vector<win::AdDeger> SahteSistem::ortam_degiskenleri() const { return ortam; }

}  // namespace destek
