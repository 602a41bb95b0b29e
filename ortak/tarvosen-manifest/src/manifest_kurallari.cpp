/*
 * Checks the values of an already parsed manifest against fixed limits and reports the first rule
 * that fails. manifest_alanlari_dogrula is the entry point: it runs the section checks in a fixed
 * order, and each of them returns either nothing or an error that names the field and carries a
 * message. The checks share no state; they read the manifest by const reference and pass the
 * caller's address permissions down where addresses occur. Lists of files and mods are tested
 * entry by entry first and for clashes that ignore letter case afterwards. Several limits defined
 * at the top are repeated by hand in the message texts.
 */
#include "tarvosen/manifest/manifest_kurallari.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "tarvosen/manifest/adres.hpp"
#include "tarvosen/manifest/ascii.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/secenekler.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace dogrula {

namespace {

// Compared for equality, so a manifest with schema 1 is refused just as one with schema 3 is.
constexpr std::uint32_t kManifestSemasi = 2;
constexpr std::size_t kAzamiSurumMetni = 32;  // bytes
constexpr std::size_t kAzamiSinifAdi = 200;   // bytes
constexpr std::size_t kAzamiArgumanSayisi = 64;
constexpr std::size_t kAzamiArgumanUzunlugu = 400;              // bytes
// Shared by the Java archive, the Java files, the game files and the mod jars. kBoyutIletisi
// spells out the same figure, so the two have to change together.
constexpr std::uint64_t kAzamiDosyaBoyutu = 314'572'800;        // bytes (300 MiB)
constexpr std::uint64_t kAzamiVarlikDiziniBoyutu = 16'777'216;  // bytes (16 MiB)
constexpr std::size_t kAzamiJavaDosyasi = 4096;
constexpr std::size_t kAzamiOyunDosyasi = 2000;
constexpr std::size_t kAzamiVarlikAdi = 32;  // bytes
constexpr std::size_t kAzamiModSayisi = 200;
constexpr std::size_t kAzamiKimlikSayisi = 64;  // per mod
constexpr std::size_t kAzamiModMetni = 80;      // bytes, display name and version
constexpr std::size_t kAzamiJarAdi = 100;       // bytes
constexpr std::uint32_t kAzamiVeriSurumu = 99'999;
constexpr std::size_t kAzamiBeyazListe = 32;
constexpr std::uint32_t kEnAzYiginMb = 1024;
constexpr std::uint32_t kEnCokYiginMb = 32'768;
constexpr std::size_t kAzamiBellekSatiri = 16;
// The accepted g1Mb values are listed one by one because a plain range would also let 3 or 12
// through.
constexpr std::array<std::uint32_t, 6> kG1BolgeleriMb{1, 2, 4, 8, 16, 32};
constexpr std::size_t kAzamiSunucuAdi = 32;  // bytes
constexpr std::size_t kAzamiEskiAdres = 8;
constexpr std::size_t kAzamiYasakliAd = 64;
constexpr std::size_t kOzet256Uzunlugu = 64;  // hex characters
constexpr std::size_t kOzet1Uzunlugu = 40;    // hex characters

constexpr std::string_view kCanliKanal = "canli";
constexpr std::string_view kWindowsPlatformu = "windows-x64";
constexpr std::string_view kLinuxPlatformu = "linux-x64";

constexpr std::string_view kBoyutIletisi = "boyut 1 bayt – 300 MiB arasında olmalı";

using Sonuc = std::expected<void, DogrulamaHatasi>;

// Lets a check write `return hata(...)`: the std::unexpected converts to the Sonuc that the check
// returns.
std::unexpected<DogrulamaHatasi> hata(std::string_view alan, std::string_view ileti) {
  return std::unexpected(DogrulamaHatasi::kural_disi(alan, ileti));
}

using ascii::harf_mi;
using ascii::rakam_mi;
// Accepts space to tilde. Tabs, line breaks, DEL and the bytes of multi-byte UTF-8 characters are
// refused.
bool yazdirilabilir_mi(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b <= 0x7E;
}

// Yes when the text is `en_az` to `en_cok` bytes, each a letter, a digit or one of
// `ekler`.
bool karakterler_uygun(std::string_view metin, std::size_t en_az, std::size_t en_cok,
                       std::string_view ekler) {
  // The lower bound is what refuses an empty text, because all_of accepts one. Callers that go on
  // to read front() or back() depend on passing 1 here.
  if (metin.size() < en_az || metin.size() > en_cok) {
    return false;
  }
  return std::all_of(metin.begin(), metin.end(), [&](char c) {
    return harf_mi(c) || rakam_mi(c) || ekler.find(c) != std::string_view::npos;
  });
}

// The empty text is refused explicitly, which is what allows arguman_uygun to call front() right
// after this test.
bool yazdirilabilir_metin(std::string_view metin, std::size_t en_cok) {
  return !metin.empty() && metin.size() <= en_cok &&
         std::all_of(metin.begin(), metin.end(), yazdirilabilir_mi);
}

// The java launcher replaces an argument that starts with '@' by the contents of the file it
// names, which would bring in arguments these checks have not seen.
bool arguman_uygun(std::string_view arguman) {
  return yazdirilabilir_metin(arguman, kAzamiArgumanUzunlugu) && arguman.front() != '@';
}

bool buyuk_boyut_uygun(std::uint64_t boyut) { return boyut >= 1 && boyut <= kAzamiDosyaBoyutu; }

// Compared byte for byte, so "Windows-x64" counts as unknown.
bool platform_bilinen(std::string_view anahtar) {
  return anahtar == kLinuxPlatformu || anahtar == kWindowsPlatformu;
}

// Views of one text field of every entry; `alan` must return a reference into the
// entry, never a copy.
template <typename Liste, typename Alan>
std::vector<std::string_view> metinleri(const Liste& liste, Alan alan) {
  // An accessor that returned a std::string by value would leave views into a destroyed temporary;
  // this turns that slip into a compile error. The views are also tied to the list, so it must
  // outlive them unchanged.
  static_assert(std::is_lvalue_reference_v<decltype(alan(*liste.begin()))>);
  std::vector<std::string_view> metinler;
  metinler.reserve(liste.size());
  for (const auto& oge : liste) {
    metinler.emplace_back(alan(oge));
  }
  return metinler;
}

// Checks the top-level fields that need no address permissions. Both argument lists pass the size
// and character tests before the forbidden-flag search starts.
Sonuc baslik_dogrula(const Manifest& m) {
  // Tested before the other fields, so that a manifest of another schema is reported as such and
  // not through whichever field happens to differ.
  if (m.sema != kManifestSemasi) {
    return std::unexpected(DogrulamaHatasi::SemaTaninmiyor{m.sema});
  }
  if (m.build < 1) {
    return hata("build", "1 ya da daha büyük olmalı");
  }
  if (!karakterler_uygun(m.minecraft, 1, kAzamiSurumMetni, "+-._")) {
    return hata("minecraft", "sürüm metni olmalı");
  }
  if (!karakterler_uygun(m.fabricLoader, 1, kAzamiSurumMetni, "+-._")) {
    return hata("fabricLoader", "sürüm metni olmalı");
  }
  // The character test runs first and demands at least one byte, so front() and back() are valid
  // here. The dot tests refuse empty name parts: ".Main", "Main." and "a..Main" fail, while
  // "a.b.Main$X" passes.
  const std::string_view sinif = m.anaSinif;
  if (!karakterler_uygun(sinif, 1, kAzamiSinifAdi, "$._") || sinif.front() == '.' ||
      sinif.back() == '.' || sinif.find("..") != std::string_view::npos) {
    return hata("anaSinif", "Java sınıf adı olmalı");
  }
  // An empty argument list is fine: it is within the limit and all_of holds for it.
  if (m.jvmArgs.size() > kAzamiArgumanSayisi) {
    return hata("jvmArgs", "en çok 64 argüman");
  }
  if (!std::all_of(m.jvmArgs.begin(), m.jvmArgs.end(), arguman_uygun)) {
    return hata("jvmArgs", "yazdırılabilir ASCII olmalı");
  }
  if (m.oyunArgs.size() > kAzamiArgumanSayisi) {
    return hata("oyunArgs", "en çok 64 argüman");
  }
  if (!std::all_of(m.oyunArgs.begin(), m.oyunArgs.end(), arguman_uygun)) {
    return hata("oyunArgs", "yazdırılabilir ASCII olmalı");
  }
  // By now the arguments are known to be printable ASCII of at most 400 bytes, so one can be
  // quoted in the report as it stands. The search covers the JVM arguments, not the game
  // arguments.
  for (const auto& arguman : m.jvmArgs) {
    if (yasak_bayrak_mi(arguman)) {
      return std::unexpected(
          DogrulamaHatasi::kural_disi_bicimli("jvmArgs", fmt::format("yasak bayrak: {}", arguman)));
    }
  }
  return {};
}

// Checks one platform's entry in stages: the archive, the root folder name and executable path,
// then the file list. The two checks that need the whole list, executable present and no case
// clash, come last. Errors carry the platform in the field name, as in "java.linux-x64.kok".
Sonuc java_girdisi_dogrula(const std::string& platform, const Java& java,
                           const AdresIzinleri& izinler) {
  // Reported under plain "java": an unknown platform name is not built into a field name, since
  // alan is used only after this test.
  if (!platform_bilinen(platform)) {
    return hata("java", "bilinmeyen platform");
  }
  auto alan = [&](std::string_view alt) { return fmt::format("java.{}.{}", platform, alt); };
  TRY(adres_listesi_dogrula(alan("arsiv.urls"), java.arsiv.urls, izinler));
  if (!ozet_metni_dogrula(java.arsiv.sha256, kOzet256Uzunlugu)) {
    return hata(alan("arsiv.sha256"), "64 karakterlik özet olmalı");
  }
  if (!buyuk_boyut_uygun(java.arsiv.boyut)) {
    return hata(alan("arsiv.boyut"), kBoyutIletisi);
  }
  // The leading dot is refused on top of the name check, so a name such as ".jre" fails.
  if (!guvenli_ad_dogrula(java.kok) || java.kok.front() == '.') {
    return hata(alan("kok"), "tek parça güvenli ad olmalı (noktayla başlayamaz)");
  }
  if (!guvenli_yol_dogrula(java.exe)) {
    return hata(alan("exe"), "güvenli yol olmalı");
  }
  if (java.dosyalar.empty() || java.dosyalar.size() > kAzamiJavaDosyasi) {
    return hata(alan("dosyalar"), "1–4096 dosya olmalı");
  }
  // The path is checked before the hash and the size, because errors in those two use the path as
  // their message.
  for (const auto& dosya : java.dosyalar) {
    if (!guvenli_yol_dogrula(dosya.yol)) {
      return hata(alan("dosyalar.yol"), dosya.yol);
    }
    if (!ozet_metni_dogrula(dosya.sha256, kOzet256Uzunlugu)) {
      return hata(alan("dosyalar.sha256"), dosya.yol);
    }
    // Only the upper limit applies here, unlike for the archive: a file inside a Java tree may be
    // empty, so a size of 0 passes.
    if (dosya.boyut > kAzamiDosyaBoyutu) {
      return hata(alan("dosyalar.boyut"), dosya.yol);
    }
  }
  // The match is exact, including letter case. A listed "bin/Java" does not satisfy an exe of
  // "bin/java".
  if (std::none_of(java.dosyalar.begin(), java.dosyalar.end(),
                   [&](const JavaDosyasi& d) { return d.yol == java.exe; })) {
    return hata(alan("exe"), "dosya listesinde yok");
  }
  const auto yollar =
      metinleri(java.dosyalar, [](const JavaDosyasi& d) -> const std::string& { return d.yol; });
  // Windows file systems normally ignore letter case, so "lib/A" and "lib/a" would land on the
  // same file there. The same list is refused for Linux too.
  if (auto cakisan = harf_cakismasi_bul(yollar)) {
    return std::unexpected(DogrulamaHatasi::kural_disi_bicimli(
        alan("dosyalar.yol"), fmt::format("harf çakışması: {}", *cakisan)));
  }
  return {};
}

Sonuc javalar_dogrula(const Manifest& m, const AdresIzinleri& izinler) {
  if (m.java.empty()) {
    return hata("java", "en az bir platform olmalı");
  }
  // Other channels may carry Linux alone; the rule above still asks them for at least one
  // platform.
  if (m.kanal == kCanliKanal && !m.java.contains(std::string(kWindowsPlatformu))) {
    return hata("java", "canlı kanalda windows-x64 zorunlu");
  }
  // The map walks its keys in ascending byte order: "linux-x64" before "windows-x64".
  for (const auto& [platform, java] : m.java) {
    TRY(java_girdisi_dogrula(platform, java, izinler));
  }
  return {};
}

// Checks each game file on its own, then the paths against each other. The first fault in list
// order is the one reported.
Sonuc oyun_dosyalari_dogrula(const Manifest& m, const AdresIzinleri& izinler) {
  if (m.dosyalar.empty() || m.dosyalar.size() > kAzamiOyunDosyasi) {
    return hata("dosyalar", "1–2000 dosya olmalı");
  }
  for (const auto& dosya : m.dosyalar) {
    if (!guvenli_yol_dogrula(dosya.yol)) {
      return hata("dosyalar.yol", dosya.yol);
    }
    const std::string_view yol = dosya.yol;
    // The slash belongs to the prefix, so "versionsX/a" fails, and the comparison heeds letter
    // case, so "Libraries/a.jar" fails as well.
    if (!yol.starts_with("versions/") && !yol.starts_with("libraries/")) {
      return hata("dosyalar.yol", "versions/ ya da libraries/ altında olmalı");
    }
    if (!ozet_metni_dogrula(dosya.sha256, kOzet256Uzunlugu)) {
      return hata("dosyalar.sha256", dosya.yol);
    }
    if (!buyuk_boyut_uygun(dosya.boyut)) {
      return hata("dosyalar.boyut", kBoyutIletisi);
    }
    TRY(adres_listesi_dogrula("dosyalar.urls", dosya.urls, izinler));
    // A file without a platform is accepted; only a stated platform has to be one of the known
    // two.
    if (dosya.platform && !platform_bilinen(*dosya.platform)) {
      return hata("dosyalar.platform", *dosya.platform);
    }
    if (dosya.classpath && dosya.tur == DosyaTuru::Gunluk) {
      return hata("dosyalar.classpath", "günlük yapılandırması classpath'e girmez");
    }
  }
  // The clash test takes in the files of both platforms at once. Two entries with the same path
  // are refused even when one is marked for Linux and the other for Windows.
  const auto yollar =
      metinleri(m.dosyalar, [](const Dosya& d) -> const std::string& { return d.yol; });
  if (auto cakisan = harf_cakismasi_bul(yollar)) {
    return std::unexpected(DogrulamaHatasi::kural_disi_bicimli(
        "dosyalar.yol", fmt::format("harf çakışması: {}", *cakisan)));
  }
  return {};
}

Sonuc varlik_dizini_dogrula(const VarlikDizini& v, const AdresIzinleri& izinler) {
  // Both tests must hold. The first keeps the name to letters, digits and three signs, so a slash
  // or a space already fails there.
  if (!karakterler_uygun(v.ad, 1, kAzamiVarlikAdi, "-._") || !guvenli_ad_dogrula(v.ad)) {
    return hata("varlikDizini.ad", "kısa ad olmalı");
  }
  if (!ozet_metni_dogrula(v.sha1, kOzet1Uzunlugu)) {
    return hata("varlikDizini.sha1", "40 karakterlik özet olmalı");
  }
  if (v.boyut < 1 || v.boyut > kAzamiVarlikDiziniBoyutu) {
    return hata("varlikDizini.boyut", "1 bayt – 16 MiB");
  }
  // There is a single address here, so it is tested directly and not through the list check used
  // for the other downloads.
  if (!adres_izinli_mi(v.url, izinler)) {
    return hata("varlikDizini.url", "adres kural dışı");
  }
  return {};
}

// The first test guarantees a non-empty name before front() is read. ".jar" has the right ending
// but fails on its leading dot, and "a.JAR" fails because the ending is matched with letter case.
bool jar_adi_uygun(std::string_view ad) {
  return karakterler_uygun(ad, 1, kAzamiJarAdi, "+-._") && ad.ends_with(".jar") &&
         ad.front() != '.' && guvenli_ad_dogrula(ad);
}

// An empty mod list passes. The loop checks each mod alone; the two steps after it compare the
// mods with one another.
Sonuc modlar_dogrula(const std::vector<Mod>& modlar, const AdresIzinleri& izinler) {
  if (modlar.size() > kAzamiModSayisi) {
    return hata("mods", "en çok 200 mod");
  }
  for (const auto& mod : modlar) {
    if (!mod_kimligi_dogrula(mod.id)) {
      return hata("mods.id", mod.id);
    }
    if (mod.kimlikler.empty() || mod.kimlikler.size() > kAzamiKimlikSayisi ||
        !mod_kimlikleri_dogrula(mod.kimlikler)) {
      return hata("mods.kimlikler", mod.id);
    }
    // Since a mod's own id has to be among its kimlikler, the clash test below can work on those
    // lists alone and still cover the main ids.
    if (std::find(mod.kimlikler.begin(), mod.kimlikler.end(), mod.id) == mod.kimlikler.end()) {
      return hata("mods.kimlikler", "kendi kimliğini içermeli");
    }
    // Name and version share one report, filed under mods.ad with the mod's id as the message.
    if (!yazdirilabilir_metin(mod.ad, kAzamiModMetni) ||
        !yazdirilabilir_metin(mod.surum, kAzamiModMetni)) {
      return hata("mods.ad", mod.id);
    }
    if (!jar_adi_uygun(mod.dosya)) {
      return hata("mods.dosya", mod.dosya);
    }
    if (!ozet_metni_dogrula(mod.sha256, kOzet256Uzunlugu)) {
      return hata("mods.sha256", mod.id);
    }
    if (!buyuk_boyut_uygun(mod.boyut)) {
      return hata("mods.boyut", kBoyutIletisi);
    }
    TRY(adres_listesi_dogrula("mods.urls", mod.urls, izinler));
  }
  const auto dosyalar =
      metinleri(modlar, [](const Mod& m) -> const std::string& { return m.dosya; });
  if (auto cakisan = harf_cakismasi_bul(dosyalar)) {
    return std::unexpected(DogrulamaHatasi::kural_disi_bicimli(
        "mods.dosya", fmt::format("harf çakışması: {}", *cakisan)));
  }
  // Joins the ids of all mods into one list, so that a clash between two mods shows up as a
  // repeat. The views point into the strings of modlar, which stay alive for the whole call.
  std::vector<std::string_view> kimlikler;
  for (const auto& mod : modlar) {
    kimlikler.insert(kimlikler.end(), mod.kimlikler.begin(), mod.kimlikler.end());
  }
  if (auto cakisan = harf_cakismasi_bul(kimlikler)) {
    return std::unexpected(DogrulamaHatasi::kural_disi_bicimli(
        "mods.kimlikler", fmt::format("iki mod aynı kimliği taşıyor: {}", *cakisan)));
  }
  return {};
}

Sonuc ayar_setleri_dogrula(const AyarSetleri& a) {
  if (a.veriSurumu < 1 || a.veriSurumu > kAzamiVeriSurumu) {
    return std::unexpected(DogrulamaHatasi::kural_disi_bicimli(
        "ayarSetleri.veriSurumu", fmt::format("1–{} arasında olmalı", kAzamiVeriSurumu)));
  }
  // The array fixes the order in which the sets are checked and pairs each with the name used in
  // the error. It holds pointers, so no set is copied.
  const std::pair<std::string_view, const AyarSeti*> setler[] = {
      {"maks", &a.maks}, {"dusuk", &a.dusuk}, {"orta", &a.orta}, {"yuksek", &a.yuksek}};
  for (const auto& [ad, set] : setler) {
    if (auto ileti = ayar_seti_dogrula(*set)) {
      return std::unexpected(ayar_seti_hatasi(ad, std::move(*ileti)));
    }
  }
  return {};
}

Sonuc bellek_dogrula(const Bellek& b) {
  // Once this passes, 1024 <= enAz <= enCok <= 32768 holds, and the row checks below can use enAz
  // and enCok as bounds.
  if (b.enAz < kEnAzYiginMb || b.enCok < b.enAz || b.enCok > kEnCokYiginMb) {
    return hata("bellek", "enAz 1024'ten küçük ya da enCok'tan büyük olamaz");
  }
  if (b.tablo.empty() || b.tablo.size() > kAzamiBellekSatiri) {
    return hata("bellek.tablo", "1–16 satır");
  }
  // Limit of the previous row, empty before the first one.
  std::optional<std::uint32_t> onceki;
  for (std::size_t i = 0; i < b.tablo.size(); ++i) {
    const auto& satir = b.tablo[i];
    if (satir.yiginMb < b.enAz || satir.yiginMb > b.enCok) {
      return hata("bellek.tablo.yiginMb", "enAz–enCok arasında olmalı");
    }
    if (std::find(kG1BolgeleriMb.begin(), kG1BolgeleriMb.end(), satir.g1Mb) ==
        kG1BolgeleriMb.end()) {
      return hata("bellek.tablo.g1Mb", "1, 2, 4, 8, 16 ya da 32 olmalı");
    }
    const bool son_satir = i + 1 == b.tablo.size();
    const auto& sinir = satir.toplamEnCokMb;
    // The rows form steps with rising upper limits, and the last one is open so that a larger
    // total still has a row. Limits 4096, 8192, none pass. 8192, 8192, none fail at the second
    // row, because equal is not rising. A table of one row must have no limit.
    const bool uygun = son_satir
                           ? !sinir.has_value()
                           : sinir.has_value() && *sinir >= 1 && (!onceki || *sinir > *onceki);
    if (!uygun) {
      return hata("bellek.tablo.toplamEnCokMb", "artan sırada olmalı; yalnız son satırda boş");
    }
    onceki = sinir;
  }
  return {};
}

Sonuc sunucu_dogrula(const Sunucu& s) {
  if (!yazdirilabilir_metin(s.ad, kAzamiSunucuAdi)) {
    return hata("server.ad", "kısa ad olmalı");
  }
  // The address is optional; when it is absent, the remaining fields are still checked.
  if (s.adres && !alan_adi_dogrula(*s.adres)) {
    return hata("server.adres", "küçük harfli alan adı olmalı");
  }
  if (s.port == 0) {
    return hata("server.port", "1–65535");
  }
  // The count is tested before the entries, and an empty list passes.
  if (s.eskiAdresler.size() > kAzamiEskiAdres ||
      !std::all_of(s.eskiAdresler.begin(), s.eskiAdresler.end(),
                   [](const std::string& a) { return sunucu_adresi_dogrula(a); })) {
    return hata("server.eskiAdresler", "en çok 8 `sunucu[:port]`");
  }
  // Only the form of the time stamp counts; whether it lies in the past or the future plays no
  // part.
  if (s.acilis && !zaman_damgasi_ayristir(*s.acilis)) {
    return hata("server.acilis", "UTC zaman damgası olmalı");
  }
  return {};
}

}  // namespace

// Builds the field name from the set, so "orta" gives "ayarSetleri.orta". The message is taken by
// value and moved on.
DogrulamaHatasi ayar_seti_hatasi(std::string_view set_adi, std::string ileti) {
  return DogrulamaHatasi::kural_disi_bicimli(fmt::format("ayarSetleri.{}", set_adi),
                                             std::move(ileti));
}

// Finds a repeat by lowering each text and keeping the results in a set. With "libs/A.jar"
// followed by "libs/a.jar" it returns "libs/a.jar": the later one of the pair, in its own
// spelling. An empty list or one without repeats gives std::nullopt.
std::optional<std::string> harf_cakismasi_bul(std::span<const std::string_view> metinler) {
  std::set<std::string, std::less<>> gorulen;
  for (const std::string_view metin : metinler) {
    std::string kucuk(metin);
    std::transform(kucuk.begin(), kucuk.end(), kucuk.begin(), ascii::kucult);
    // insert reports false when the lowered text was already there. kucuk may have been moved from
    // by then, so the result is built from metin.
    if (!gorulen.insert(std::move(kucuk)).second) {
      return std::string(metin);
    }
  }
  return std::nullopt;
}

// The order of the calls decides which fault is reported when a manifest has several: the header
// first, the forbidden names last.
std::expected<void, DogrulamaHatasi> manifest_alanlari_dogrula(const Manifest& manifest,
                                                               const AdresIzinleri& izinler) {
  TRY(baslik_dogrula(manifest));
  TRY(javalar_dogrula(manifest, izinler));
  TRY(oyun_dosyalari_dogrula(manifest, izinler));
  TRY(varlik_dizini_dogrula(manifest.varlikDizini, izinler));
  TRY(modlar_dogrula(manifest.mods, izinler));
  TRY(ayar_setleri_dogrula(manifest.ayarSetleri));
  const auto& yonetilen = manifest.yonetilenAyarlar;
  // The size is tested first, so the format check sees at most 32 entries.
  if (yonetilen.entityCullingBeyazListe.size() > kAzamiBeyazListe ||
      !ad_alani_turu_dogrula(yonetilen.entityCullingBeyazListe)) {
    return hata("yonetilenAyarlar.entityCullingBeyazListe",
                "`ad_alani:tur` biçiminde en çok 32 girdi");
  }
  // A manifest may state this setting, but only with the value false.
  if (yonetilen.dynamicFpsYerelIndirme) {
    return hata("yonetilenAyarlar.dynamicFpsYerelIndirme", "yalnız false olabilir");
  }
  TRY(bellek_dogrula(manifest.bellek));
  TRY(sunucu_dogrula(manifest.server));
  const auto& yasakli = manifest.adKurallari.yasakli;
  if (yasakli.size() > kAzamiYasakliAd || !yasakli_ad_dogrula(yasakli)) {
    return hata("adKurallari.yasakli", "en çok 64 küçük harfli ad");
  }
  return {};
}

}  // namespace dogrula
