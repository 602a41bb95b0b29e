/*
 * Converts and checks registry text, reaches the operating system through the Sistem interface,
 * and maintains the graphics card preference of the Java executable. For the preference,
 * ekran_karti_plani decides from plain data what to write, delete and mark, and
 * ekran_karti_tercihi_uygula collects that data and carries out the plan. A marker value in the
 * registry names the executable whose preference the launcher wrote, which tells it apart from a
 * choice of the player. Problems with the preference come back as warning texts, so the caller can
 * go on without it.
 */
#include "tarvosen/cekirdek/win.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/sistem.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace win {

bool nul_var_mi(std::string_view metin) { return metin.find('\0') != std::string_view::npos; }

bool nul_var_mi(std::u16string_view metin) {
  return metin.find(u'\0') != std::u16string_view::npos;
}

// The terminator is part of the returned text: "ab" gives three units. An inner NUL is refused
// because a reader of terminated text would stop there and see a shorter value.
GcSonucu<std::u16string> genis_metin(std::string_view metin) {
  if (nul_var_mi(metin)) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kNulVar)));
  }
  std::u16string genis = utf8::utf16_yap(metin);
  genis.push_back(u'\0');
  return genis;
}

// Bytes are paired low byte first and reading stops at the first NUL, so 41 00 00 00 gives "A".
// Empty data gives empty text, and an odd last byte is ignored. Units that are not valid UTF-16,
// such as half a surrogate pair, give an error instead of a replacement character.
GcSonucu<std::string> reg_sz_coz(std::span<const std::byte> veri) {
  std::u16string birimler;
  // Written as i + 1 < size because size - 1 would wrap around for empty data.
  for (std::size_t i = 0; i + 1 < veri.size(); i += 2) {
    const auto birim = static_cast<char16_t>(std::to_integer<unsigned>(veri[i]) |
                                             (std::to_integer<unsigned>(veri[i + 1]) << 8));
    if (birim == u'\0') {
      break;
    }
    birimler.push_back(birim);
  }
  auto metin = utf8::utf16_kesin_coz(birimler);
  if (!metin) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kDegerUtf16Degil)));
  }
  return *std::move(metin);
}

// Counts the terminator too: "ab" takes (2 + 1) * 2 = 6 bytes. The sum is widened to 64 bits
// first.
std::uint64_t reg_sz_baytlari(std::string_view metin) {
  return (std::uint64_t{utf8::utf16_uzunlugu(metin)} + 1) * 2;
}

GcSonucu<void> yazma_denetle(std::string_view anahtar, std::string_view ad,
                             std::string_view metin) {
  if (nul_var_mi(anahtar) || nul_var_mi(ad) || nul_var_mi(metin)) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kNulVar)));
  }
  // The added 1 is the terminator. With a limit of 10, a text of 8 units passes and one of 9 is
  // refused.
  if (utf8::utf16_uzunlugu(metin) + 1 >= kAzamiYazilanBirim) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kDegerCokUzun)));
  }
  return {};
}

namespace {

// The system as the platform layer reaches it; no state of its own.
class YerelSistem final : public Sistem {
 public:
  std::optional<std::filesystem::path> yerel_uygulama_verisi() const override {
    return platform::yerel_uygulama_verisi();
  }
  std::optional<std::filesystem::path> kullanici_klasoru() const override {
    return platform::kullanici_klasoru();
  }
  bool ansi_okunur_mu(const std::filesystem::path& yol) const override {
    return platform::java_okuyabilir_mi(yol);
  }
  std::optional<std::filesystem::path> kisa_yol(const std::filesystem::path& yol) const override {
    return platform::kisa_yol(yol);
  }
  std::optional<std::string> sistem_klasoru() const override { return platform::sistem_klasoru(); }
  std::optional<std::uint64_t> toplam_bellek_mb() const override {
    return platform::toplam_bellek_mb();
  }
  std::optional<std::vector<EkranKarti>> ekran_kartlari() const override {
    return platform::ekran_kartlari();
  }
  std::optional<std::uint64_t> surec_baslangici(std::uint32_t pid) const override {
    return platform::surec_baslangici(pid);
  }
  const KayitDefteri& kayit_defteri() const override { return platform::kullanici_kayit_defteri(); }
  std::vector<AdDeger> ortam_degiskenleri() const override {
    return platform::ortam_degiskenleri();
  }
};

}  // namespace

const Sistem& yerel_sistem() {
  // Built on the first call, which the language makes thread-safe, and kept until the program
  // ends, so callers may hold on to the reference.
  static const YerelSistem sistem;
  return sistem;
}

GcSonucu<void> kabukla_ac(std::string_view hedef) {
  if (nul_var_mi(hedef)) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(kNulVar)));
  }
  return platform::kabukla_ac(hedef);
}

}  // namespace win

// --- GPU preference -----------------------------------------------------------------

namespace win {

namespace {

// True for empty text, so the caller tests for emptiness separately. The cast matters where char
// is signed: bytes above 0x7F would otherwise compare as negative.
bool yazdirilabilir_ascii_mi(std::string_view metin) {
  return std::ranges::all_of(metin, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b <= 0x7E;
  });
}

// A value the launcher wrote itself: its data, and a marker naming it.
bool kendi_degeri_mi(std::string_view ad, std::string_view veri,
                     const std::optional<std::string>& isaret) {
  // Both halves count. The same data without a marker, or with a marker naming another path, is
  // taken for the player's own setting and is left alone or carried over.
  return veri == kGucluKartVerisi && isaret && yol_esit_mi(*isaret, ad);
}

IsaretIslemi varsa_sil(const std::optional<std::string>& isaret) {
  if (isaret) {
    return IsaretIslemi::Sil{};
  }
  return IsaretIslemi::Dokunma{};
}

std::string uyari(std::string_view ne, const hata::GcHatasi& hata) {
  return fmt::format("ekran kartı tercihi {}: {}", ne, hata.metin());
}

}  // namespace

// Case is ignored because Windows does not distinguish it in paths or in registry value names.
bool yol_esit_mi(std::string_view a, std::string_view b) {
  return klasorler::kucuk_harfe_cevir(a) == klasorler::kucuk_harfe_cevir(b);
}

// Touches neither the registry nor the disk; the result depends on `girdi` alone.
EkranKartiPlani ekran_karti_plani(const EkranKartiGirdisi& girdi) {
  // The current executable's value: the last one of its name.
  const AdDeger* cur = nullptr;
  std::vector<const AdDeger*> eskiler;
  const std::string onek = klasorler::kucuk_harfe_cevir(girdi.runtimeOnEki);
  for (const auto& deger : girdi.degerler) {
    // Tested before the prefix, because the current executable may lie in the runtime folder
    // itself and must not end up among the old ones. An empty prefix would match every name, so it
    // is ruled out below.
    if (yol_esit_mi(deger.first, girdi.exeYolu)) {
      cur = &deger;
    } else if (!onek.empty() && klasorler::kucuk_harfe_cevir(deger.first).starts_with(onek)) {
      eskiler.push_back(&deger);
    }
  }
  // Sorted by name and then data, so the choice below does not depend on the order in which the
  // registry lists its values.
  std::ranges::sort(eskiler, [](const AdDeger* a, const AdDeger* b) { return *a < *b; });

  EkranKartiPlani plan;
  for (const auto* eski : eskiler) {
    plan.silinecekler.push_back(eski->first);
  }
  const AdDeger* aday = nullptr;
  // Goes from the last name back. If values for …\17\java.exe and …\21\java.exe both qualify, the
  // one for 21 is carried over. A value the launcher wrote itself is not carried, as it expresses
  // no choice of the player.
  for (auto e = eskiler.rbegin(); e != eskiler.rend(); ++e) {
    const auto& [ad, veri] = **e;
    if (!veri.empty() && veri.size() <= kAzamiTasinanVeri && yazdirilabilir_ascii_mi(veri) &&
        !kendi_degeri_mi(ad, veri, girdi.isaret)) {
      aday = *e;
      break;
    }
  }

  // Decides whether a value the launcher already wrote may stay: an unreadable card list is no
  // reason to remove it. Writing a new one below is stricter and needs the list read and enough
  // hardware cards.
  const bool guclu_kart_istenir =
      girdi.gucluEkranKarti &&
      (!girdi.kartlarOkundu || girdi.donanimKartSayisi >= kGerekenDonanimKarti);
  if (cur == nullptr) {
    if (aday != nullptr) {
      plan.yazilacak = AdDeger{girdi.exeYolu, aday->second};
      plan.tasinan = aday->first;
      // The carried value is the player's, so a marker must not remain that could claim it for the
      // launcher.
      plan.isaret = varsa_sil(girdi.isaret);
    } else if (girdi.gucluEkranKarti && girdi.kartlarOkundu &&
               girdi.donanimKartSayisi >= kGerekenDonanimKarti) {
      plan.yazilacak = AdDeger{girdi.exeYolu, std::string(kGucluKartVerisi)};
      plan.isaret = IsaretIslemi::Yaz{girdi.exeYolu};
    } else {
      plan.isaret = varsa_sil(girdi.isaret);
    }
  } else if (kendi_degeri_mi(girdi.exeYolu, cur->second, girdi.isaret)) {
    // The launcher's own value is withdrawn together with its marker once the strong card is no
    // longer asked for or the cards no longer justify it.
    if (guclu_kart_istenir) {
      plan.isaret = IsaretIslemi::Dokunma{};
    } else {
      plan.silinecekler.push_back(girdi.exeYolu);
      plan.isaret = IsaretIslemi::Sil{};
    }
  } else {
    // The player has set this executable's value, so it is not overwritten; a leftover marker is
    // removed.
    plan.isaret = varsa_sil(girdi.isaret);
  }
  return plan;
}

std::vector<std::string> ekran_karti_tercihi_uygula(const Sistem& sistem,
                                                    const std::filesystem::path& kok,
                                                    const std::filesystem::path& java,
                                                    bool guclu_ekran_karti) {
  // The paths are compared with registry names as text, so one that has no exact Unicode form ends
  // the attempt before anything is changed.
  auto exe = platform::kesin_yol_metni(java);
  auto runtime = platform::kesin_yol_metni(klasorler::runtime_klasoru(kok));
  if (!exe || !runtime) {
    return {"ekran kartı tercihi: Java yolu Unicode değil"};
  }
  const KayitDefteri& defter = sistem.kayit_defteri();
  auto degerler = defter.degerleri_listele(kGpuTercihleri);
  if (!degerler) {
    return {fmt::format("ekran kartı tercihi okunamadı: {}", degerler.error().metin())};
  }
  auto isaret = defter.deger_oku(kIsaretAnahtari, kIsaretDegeri);
  // Without knowing the marker, a value of the launcher could not be told from one of the player,
  // so a failed read stops here too.
  if (!isaret) {
    return {fmt::format("ekran kartı tercihi okunamadı: {}", isaret.error().metin())};
  }

  EkranKartiGirdisi girdi;
  if (const auto kartlar = sistem.ekran_kartlari()) {
    girdi.kartlarOkundu = true;
    // Software adapters are left out, as they offer no second card to choose.
    girdi.donanimKartSayisi = static_cast<std::size_t>(
        std::ranges::count_if(*kartlar, [](const EkranKarti& k) { return !k.yazilim; }));
  }
  girdi.degerler = *std::move(degerler);
  girdi.exeYolu = *std::move(exe);
  // The closing separator keeps a sibling folder such as "runtime-old" from matching the prefix.
  girdi.runtimeOnEki = *std::move(runtime) + platform::kAyirici;
  girdi.isaret = *std::move(isaret);
  girdi.gucluEkranKarti = guclu_ekran_karti;
  const EkranKartiPlani plan = ekran_karti_plani(girdi);

  std::vector<std::string> uyarilar;
  bool yazilabilir = true;
  // The marker is written before the value. If the run breaks off in between, the marker names a
  // value that does not exist, and the next plan starts from the missing value again.
  if (const auto* yaz = std::get_if<IsaretIslemi::Yaz>(&plan.isaret.deger)) {
    if (auto sonuc = defter.deger_yaz(kIsaretAnahtari, kIsaretDegeri, yaz->metin); !sonuc) {
      // Without its marker the launcher's value would pass for the player's.
      uyarilar.push_back(uyari("işareti yazılamadı", sonuc.error()));
      yazilabilir = false;
    }
  }
  bool yazildi = false;
  if (plan.yazilacak && yazilabilir) {
    auto sonuc = defter.deger_yaz(kGpuTercihleri, plan.yazilacak->first, plan.yazilacak->second);
    if (sonuc) {
      yazildi = true;
    } else {
      uyarilar.push_back(uyari("yazılamadı", sonuc.error()));
    }
  }
  bool hepsi_silindi = true;
  for (const auto& ad : plan.silinecekler) {
    if (plan.tasinan && !yazildi && ad == *plan.tasinan) {
      continue;  // the player's setting survives until its copy is in place
    }
    if (auto sonuc = defter.deger_sil(kGpuTercihleri, ad); !sonuc) {
      uyarilar.push_back(uyari("silinemedi", sonuc.error()));
      hepsi_silindi = false;
    }
  }
  // The marker goes last, and it stays if a deletion failed: the value left behind may be the
  // launcher's own, and it must still be recognised next time.
  if (std::holds_alternative<IsaretIslemi::Sil>(plan.isaret.deger) && hepsi_silindi) {
    if (auto sonuc = defter.deger_sil(kIsaretAnahtari, kIsaretDegeri); !sonuc) {
      uyarilar.push_back(uyari("işareti silinemedi", sonuc.error()));
    }
  }
  return uyarilar;
}

}  // namespace win
