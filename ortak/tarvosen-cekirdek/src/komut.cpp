/*
 * Builds the game's Java command from a manifest and a launch request, and starts it.
 * oyun_komutu_olustur yields relative paths and an argument list, having run the argument policies
 * on the manifest's arguments both before and after their variables are filled in. oyunu_baslat
 * takes that result, resolves it against the root, checks the finished command line, prepares the
 * folders, environment and log, and then starts the process and records it. Starts run one at a
 * time under a shared lock. Refusals come before the log is opened, and once the process runs,
 * later trouble becomes a warning.
 */
#include "tarvosen/cekirdek/komut.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <iterator>
#include <optional>

#include <mutex>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "tarvosen/cekirdek/agac.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/oyunlar.hpp"
#include "tarvosen/manifest/ascii.hpp"
#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace komut {

namespace {

constexpr std::string_view kCevrimdisiOnEki = "OfflinePlayer:";
constexpr std::size_t kMd5Boyutu = 16;      // bytes
constexpr std::size_t kMd5BlokBoyutu = 64;  // bytes

constexpr std::size_t kNativesAdiUzunlugu = 16;   // hex digits
constexpr std::uint32_t kYiginAltSiniri = 1536;   // MB; the floor when the manifest's is higher
constexpr std::uint32_t kG1EnCok = 32;            // MB
// These take the natives folder as their value; the entries after them take other values. Changing
// the order of that list therefore changes what the launcher sets.
constexpr std::size_t kNativesOzellikSayisi = 5;  // the first entries of kSahipliOzellikler
constexpr std::string_view kBosModKlasoru = "launcher-bos-mods";
constexpr std::string_view kHizliOyunArgumani = "--quickPlayMultiplayer";
constexpr std::string_view kLimitAdi = "komut satırının uzunluğu";
// Characters that make an argument go in quotes: the blanks the parser splits at, the
// quote itself, and the wildcards some runtimes expand.
constexpr std::string_view kTirnakGerektiren = " \t\n\v\"*?";

// Separators of the platform the command is for, which need not be the one this code runs on.
struct PlatformBilgisi {
  std::string_view anahtar;
  char yol_ayiricisi;
  char liste_ayiricisi;
};

constexpr std::array<PlatformBilgisi, 2> kPlatformlar = {{
    {"windows-x64", '\\', ';'},
    {"linux-x64", '/', ':'},
}};

// The properties the launcher sets itself, in the order the policy tests them.
constexpr std::array<std::string_view, 7> kSahipliOzellikler = {
    "-Djava.library.path",       "-Djna.tmpdir",     "-Dorg.lwjgl.system.SharedLibraryExtractPath",
    "-Dio.netty.native.workdir", "-Djava.io.tmpdir", "-Dlog4j.configurationFile",
    "-Dfabric.modsFolder",
};

// Game arguments that would steer the game to another folder, world or server.
constexpr std::array<std::string_view, 7> kAyrilmisOyunArgumanlari = {
    "--gameDir",
    "--quickPlayMultiplayer",
    "--quickPlaySingleplayer",
    "--quickPlayRealms",
    "--quickPlayPath",
    "--server",
    "--port",
};

// The one Log4j property a manifest may carry: it turns message lookups off.
constexpr std::string_view kIzinliLog4jArgumani = "-Dlog4j2.formatMsgNoLookups=true";

CekirdekHatasi manifest_hatasi(std::string metin) {
  return CekirdekHatasi::Manifest{std::move(metin)};
}

// The name itself, or the name directly followed by '=' and a value.
bool ad_ya_da_atamasi(std::string_view arguman, std::string_view ad) {
  // The size comparison comes first, so the character after the name is read only if there is one.
  // With "--port", both "--port" and "--port=1" match, but "--portal" does not.
  return arguman.starts_with(ad) && (arguman.size() == ad.size() || arguman[ad.size()] == '=');
}

bool g1_gecerli(std::uint32_t g1_mb) {
  // A power of two has a single bit set, which g1_mb - 1 clears: 8 & 7 is 0, but 12 & 11 is 8.
  // Zero would pass that test, so the lower bound is needed.
  return g1_mb >= 1 && g1_mb <= kG1EnCok && (g1_mb & (g1_mb - 1)) == 0;
}

bool platforma_uyar(const std::optional<std::string>& dosya_platformu, std::string_view platform) {
  // A file that names no platform fits whichever one is asked for.
  return !dosya_platformu || *dosya_platformu == platform;
}

// The texts the JVM variables stand for.
struct JvmDegerleri {
  std::string yigin;
  std::string yari;
  std::string g1;
  // A view into the request's text, so the request must outlive this object.
  std::string_view surum;
  std::string classpath;
};

// Fills in every "${name}" of a JVM argument from the left. Values are not scanned
// again, and a lone '$' or '}' is ordinary text.
std::expected<std::string, CekirdekHatasi> jvm_degiskenlerini_doldur(std::string_view arguman,
                                                                     const JvmDegerleri& degerler) {
  std::string sonuc;
  std::size_t konum = 0;
  while (true) {
    const std::size_t bas = arguman.find("${", konum);
    if (bas == std::string_view::npos) {
      sonuc.append(arguman.substr(konum));
      return sonuc;
    }
    sonuc.append(arguman.substr(konum, bas - konum));
    const std::size_t son = arguman.find('}', bas + 2);
    if (son == std::string_view::npos) {
      return std::unexpected(
          manifest_hatasi(fmt::format("argümanda kapanmamış değişken: `{}`", arguman)));
    }
    // In "-Xmx${yigin}m" bas is 4 and son is 11, so the name has 11 - 4 - 2 = 5 characters. With
    // yigin "4096" the result is "-Xmx4096m".
    const std::string_view ad = arguman.substr(bas + 2, son - bas - 2);
    if (ad == "yigin") {
      sonuc.append(degerler.yigin);
    } else if (ad == "yari") {
      sonuc.append(degerler.yari);
    } else if (ad == "g1") {
      sonuc.append(degerler.g1);
    } else if (ad == "surum") {
      sonuc.append(degerler.surum);
    } else if (ad == "classpath") {
      sonuc.append(degerler.classpath);
    } else {
      // An unknown name, an empty one included, fails here instead of reaching Java as literal
      // text.
      return std::unexpected(manifest_hatasi(
          fmt::format("argümanda tanınmayan değişken `${{{}}}`; launcher güncellenmeli", ad)));
    }
    konum = son + 1;
  }
}

// MD5 as RFC 1321 gives it. Kept here rather than taken from the crypto library: a
// library set up for FIPS use offers no MD5, and the player's offline identity must
// not depend on how the machine configured it.
std::array<std::uint8_t, kMd5Boyutu> md5(std::string_view ileti) {
  static constexpr std::array<std::uint32_t, 64> kSabitler = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
      0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
      0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
      0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
      0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
      0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
      0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
      0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
      0xeb86d391};
  // Four shifts for each round of 16 steps, used in turn: step 21 reads entry (21 / 16) * 4 + 21 %
  // 4 = 5, a turn by 9.
  static constexpr std::array<int, 16> kKaydirmalar = {7, 12, 17, 22, 5, 9,  14, 20,
                                                       4, 11, 16, 23, 6, 10, 15, 21};

  // The message, a one bit, zeros up to 56 bytes into a block, and the bit length.
  std::string veri(ileti);
  veri.push_back(static_cast<char>(0x80));
  // For a 3-byte message the marker and 52 zeros make 56 bytes, and the length fills the block to
  // 64. A 56-byte message has no room left for the length, so it is padded to 120 and takes two
  // blocks.
  while (veri.size() % kMd5BlokBoyutu != kMd5BlokBoyutu - 8) {
    veri.push_back('\0');
  }
  const std::uint64_t bit_uzunlugu = static_cast<std::uint64_t>(ileti.size()) * 8;
  // The length goes in with its lowest byte first, as the words of the block are read below.
  for (int i = 0; i < 8; ++i) {
    veri.push_back(static_cast<char>((bit_uzunlugu >> (8 * i)) & 0xFF));
  }

  std::array<std::uint32_t, 4> durum = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (std::size_t blok = 0; blok < veri.size(); blok += kMd5BlokBoyutu) {
    std::array<std::uint32_t, 16> m{};
    for (std::size_t k = 0; k < m.size(); ++k) {
      for (std::size_t b = 0; b < 4; ++b) {
        // The cast to unsigned char stops a byte above 0x7F from spreading its sign over the word.
        // Building words by shifts gives the same result whatever the machine's byte order.
        m[k] |= static_cast<std::uint32_t>(static_cast<unsigned char>(veri[blok + 4 * k + b]))
                << (8 * b);
      }
    }
    // This copies the four words, so durum keeps the values from before the block for the
    // additions after the steps.
    auto [a, b, c, d] = durum;
    for (std::size_t i = 0; i < 64; ++i) {
      std::uint32_t f = 0;
      std::size_t g = 0;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      // Must come before the shuffle below, which overwrites a. Sums wrap at 32 bits, as MD5
      // requires, which is why these are unsigned.
      f += a + kSabitler[i] + m[g];
      a = d;
      d = c;
      c = b;
      b += std::rotl(f, kKaydirmalar[(i / 16) * 4 + i % 4]);
    }
    durum[0] += a;
    durum[1] += b;
    durum[2] += c;
    durum[3] += d;
  }

  std::array<std::uint8_t, kMd5Boyutu> ozet{};
  for (std::size_t k = 0; k < durum.size(); ++k) {
    for (std::size_t b = 0; b < 4; ++b) {
      ozet[4 * k + b] = static_cast<std::uint8_t>(durum[k] >> (8 * b));
    }
  }
  return ozet;
}

// An argument as the refusal shows it: controls and non-ASCII spelled out, so the
// message stays one readable line whatever the manifest carried.
std::string kacisli_yaz(std::string_view metin) {
  std::string sonuc;
  std::size_t i = 0;
  while (i < metin.size()) {
    const char32_t kod = utf8::kod_noktasi_oku(metin, i);
    switch (kod) {
      case U'\t':
        sonuc += "\\t";
        break;
      case U'\r':
        sonuc += "\\r";
        break;
      case U'\n':
        sonuc += "\\n";
        break;
      case U'\\':
      case U'\'':
      case U'"':
        sonuc.push_back('\\');
        sonuc.push_back(static_cast<char>(kod));
        break;
      default:
        if (kod >= 0x20 && kod <= 0x7E) {
          sonuc.push_back(static_cast<char>(kod));
        } else {
          fmt::format_to(std::back_inserter(sonuc), "\\u{{{:x}}}", static_cast<std::uint32_t>(kod));
        }
    }
  }
  return sonuc;
}

bool yazdirilabilir_ascii(std::string_view arguman) {
  // Bytes above 0x7E fail whether char is signed or not: as negative numbers they miss the lower
  // bound, as positive ones the upper.
  return !arguman.empty() &&
         std::ranges::all_of(arguman, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

// The request is checked before an argument is built. The list then runs: manifest JVM arguments,
// the launcher's own properties, the main class, game arguments. Java takes options only ahead of
// the main class and hands what follows to the game, so the order must be kept.
std::expected<OyunKomutu, CekirdekHatasi> oyun_komutu_olustur(const BaslatmaIstegi& istek) {
  const dogrula::Manifest& manifest = istek.manifest;

  const auto platform = std::ranges::find(kPlatformlar, istek.platform, &PlatformBilgisi::anahtar);
  if (platform == kPlatformlar.end()) {
    return std::unexpected(
        manifest_hatasi(fmt::format("bilinmeyen platform `{}`", istek.platform)));
  }
  if (!ayarlar::ad_gecerli_mi(istek.ad)) {
    return std::unexpected(manifest_hatasi(std::string(ayarlar::kAdKurali)));
  }
  // The name becomes a folder name and part of several arguments; oyunu_baslat checks the same
  // form again.
  if (!dogrula::ozet_metni_dogrula(istek.natives_adi, kNativesAdiUzunlugu)) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{"natives klasör adı 16 onaltılık karakter olmalı"});
  }
  // The manifest can lower the floor but not raise it: a minimum of 1024 MB gives 1024, one of
  // 2048 MB gives 1536. The upper limit is the manifest's own.
  const std::uint32_t yigin_alt = std::min(manifest.bellek.enAz, kYiginAltSiniri);
  if (istek.yigin_mb < yigin_alt || istek.yigin_mb > manifest.bellek.enCok ||
      !g1_gecerli(istek.g1_mb)) {
    return std::unexpected(manifest_hatasi(fmt::format(
        "yığın {} MB / G1 {} MB manifestteki sınırların dışında", istek.yigin_mb, istek.g1_mb)));
  }
  if (!dogrula::surum_ayristir(istek.surum)) {
    return std::unexpected(manifest_hatasi("launcher sürümü `sayı.sayı.sayı` biçiminde değil"));
  }
  const auto java = manifest.java.find(std::string(istek.platform));
  if (java == manifest.java.end()) {
    return std::unexpected(
        manifest_hatasi(fmt::format("`{}` için Java tanımı yok", istek.platform)));
  }

  const char ayirici = platform->yol_ayiricisi;
  std::string classpath;
  bool classpath_dolu = false;
  for (const auto& dosya : manifest.dosyalar) {
    if (!dosya.classpath || !platforma_uyar(dosya.platform, istek.platform)) {
      continue;
    }
    // A separator goes before an entry only when another precedes it: "a/b.jar" and "c.jar" become
    // "a\b.jar;c.jar" for windows-x64. Entries keep the manifest's order, which is the order Java
    // searches.
    if (classpath_dolu) {
      classpath.push_back(platform->liste_ayiricisi);
    }
    classpath += yol_ayiricisi_uygula(ayirici, dosya.yol);
    classpath_dolu = true;
  }
  if (!classpath_dolu) {
    return std::unexpected(manifest_hatasi("classpath boş"));
  }

  // Kept with '/' for OyunKomutu, since oyunu_baslat looks for that form, and converted for the
  // arguments. It is relative to the game folder, which becomes the working folder of the process.
  const std::string natives_yolu = fmt::format("natives/{}", istek.natives_adi);
  const std::string natives = yol_ayiricisi_uygula(ayirici, natives_yolu);
  const JvmDegerleri degerler{
      .yigin = fmt::format("{}", istek.yigin_mb),
      .yari = fmt::format("{}", istek.yigin_mb / 2),
      .g1 = fmt::format("{}", istek.g1_mb),
      .surum = istek.surum,
      .classpath = std::move(classpath),
  };
  const std::string uuid = cevrimdisi_uuid(istek.ad);

  std::vector<std::string> argumanlar;
  for (const auto& ham : manifest.jvmArgs) {
    // The first check judges the text as the manifest wrote it, the second what it became, so a
    // filled-in value cannot help to spell a refused argument.
    TRY(jvm_argumani_denetle(ham));
    std::string dolu = TRY(jvm_degiskenlerini_doldur(ham, degerler));
    TRY(jvm_argumani_denetle(dolu));
    argumanlar.push_back(std::move(dolu));
  }
  for (std::size_t i = 0; i < kNativesOzellikSayisi; ++i) {
    argumanlar.push_back(fmt::format("{}={}", kSahipliOzellikler[i], natives));
  }
  // The first log configuration that fits the platform is used; later ones are passed over.
  const auto gunluk = std::ranges::find_if(manifest.dosyalar, [&](const dogrula::Dosya& dosya) {
    return dosya.tur == dogrula::DosyaTuru::Gunluk &&
           platforma_uyar(dosya.platform, istek.platform);
  });
  if (gunluk != manifest.dosyalar.end()) {
    argumanlar.push_back(
        fmt::format("-Dlog4j.configurationFile={}", yol_ayiricisi_uygula(ayirici, gunluk->yol)));
  }
  // Fabric is pointed at an empty folder when the player asked for no mods or the manifest does
  // not allow them. oyunu_baslat looks for this exact text to decide whether that folder must be
  // checked.
  if (istek.modsuz || !manifest.politika.kullaniciModlari) {
    argumanlar.push_back(fmt::format("-Dfabric.modsFolder={}", kBosModKlasoru));
  }
  argumanlar.push_back(manifest.anaSinif);
  for (const auto& ham : manifest.oyunArgs) {
    TRY(oyun_argumani_denetle(ham));
    std::string dolu;
    // Unlike JVM arguments, a game argument is replaced as a whole: "${ad}" becomes the name,
    // while "x${ad}" is refused.
    if (ham == "${ad}") {
      dolu = std::string(istek.ad);
    } else if (ham == "${uuid}") {
      dolu = uuid;
    } else if (ham.find("${") != std::string::npos) {
      return std::unexpected(manifest_hatasi(fmt::format(
          "oyun argümanında değişken yalnız argümanın tamamı olabilir (`${{ad}}`, `${{uuid}}`): "
          "`{}`",
          ham)));
    } else {
      dolu = ham;
    }
    TRY(oyun_argumani_denetle(dolu));
    argumanlar.push_back(std::move(dolu));
  }
  if (istek.dogrudan_baglan) {
    // A clock before 1970 counts as 0. Converted directly, -1 would become a huge number and lie
    // after any opening time.
    const auto simdi = static_cast<std::uint64_t>(std::max<std::int64_t>(istek.simdi, 0));
    if (manifest.server.acildi_mi(simdi)) {
      // Without an address the game still starts, just without joining a server. The argument is
      // added after the policy loop, which would have refused it.
      if (auto adres = manifest.server.baglanti_adresi()) {
        argumanlar.emplace_back(kHizliOyunArgumani);
        argumanlar.push_back(std::move(*adres));
      }
    }
  }

  // Covers the whole list, the launcher's own entries included. Empty arguments, which both
  // policies let through, are stopped here.
  for (const auto& arguman : argumanlar) {
    if (!yazdirilabilir_ascii(arguman)) {
      return std::unexpected(manifest_hatasi(
          fmt::format("argüman ASCII değil ya da boş: `{}`", kacisli_yaz(arguman))));
    }
  }
  if (komut_uzunlugu(argumanlar) > kAzamiKomutUzunlugu) {
    return std::unexpected(CekirdekHatasi::SinirAsildi{kLimitAdi});
  }

  return OyunKomutu{
      .java_yolu = fmt::format("runtime/{}/{}", java->second.kok, java->second.exe),
      .natives_yolu = natives_yolu,
      .argumanlar = std::move(argumanlar),
  };
}

// Run on the raw and the filled text of a manifest argument; the launcher's own properties are
// added without it.
std::expected<void, CekirdekHatasi> jvm_argumani_denetle(std::string_view arguman) {
  // front() below needs a character. oyun_komutu_olustur refuses empty arguments later.
  if (arguman.empty()) {
    return {};
  }
  // Java replaces "@file" with options read from that file, which would not pass through these
  // checks.
  if (arguman.front() == '@') {
    return std::unexpected(manifest_hatasi("`@dosya` argümanı kabul edilmez"));
  }
  // Matches the bare name or the name with a value: "-Djna.tmpdir=x" is refused here,
  // "-Djna.tmpdirs" is not.
  for (const auto ozellik : kSahipliOzellikler) {
    if (ad_ya_da_atamasi(arguman, ozellik)) {
      return std::unexpected(
          manifest_hatasi(fmt::format("`{}` launcher'a aittir; manifest taşıyamaz", ozellik)));
    }
  }
  if (dogrula::yasak_bayrak_mi(arguman)) {
    return std::unexpected(manifest_hatasi(fmt::format("yasak JVM bayrağı: `{}`", arguman)));
  }
  if (arguman.starts_with("-D")) {
    std::string_view ad = arguman.substr(2);
    // Without '=' find gives npos and the name stays whole.
    ad = ad.substr(0, ad.find('='));
    const std::string anahtar = secenek_adi_sadelestir(ad);
    // Compared on the simplified name, so other spellings meet the rule too. The exception is
    // compared with the full original text: the same property with the value "TRUE" is still
    // refused.
    if ((anahtar.starts_with("log4j") || anahtar.starts_with("orgapachelogginglog4j")) &&
        arguman != kIzinliLog4jArgumani) {
      return std::unexpected(
          manifest_hatasi(fmt::format("Log4j özelliği manifestte bulunamaz: `{}`", arguman)));
    }
  }
  return {};
}

std::expected<void, CekirdekHatasi> oyun_argumani_denetle(std::string_view arguman) {
  if (arguman.empty()) {
    return {};
  }
  if (arguman.front() == '@') {
    return std::unexpected(manifest_hatasi("`@dosya` argümanı kabul edilmez"));
  }
  // The launcher's own server argument does not meet this test, because oyun_komutu_olustur adds
  // it after the manifest's arguments have been checked.
  for (const auto ayrilmis : kAyrilmisOyunArgumanlari) {
    if (ad_ya_da_atamasi(arguman, ayrilmis)) {
      return std::unexpected(manifest_hatasi(fmt::format("`{}` manifestte bulunamaz", ayrilmis)));
    }
  }
  return {};
}

// Derived from the name alone, so a player keeps the same identity on another machine or after a
// new installation. The bytes are hashed as given, so a change of letter case gives another
// identity.
std::string cevrimdisi_uuid(std::string_view ad) {
  auto ozet = md5(std::string(kCevrimdisiOnEki) + std::string(ad));
  // Replaces the upper half of byte 6 and the top two bits of byte 8, keeping the rest of the
  // hash: 0xA7 becomes 0x37, and 0xF1 becomes 0xB1.
  ozet[6] = static_cast<std::uint8_t>((ozet[6] & 0x0F) | 0x30);  // version 3
  ozet[8] = static_cast<std::uint8_t>((ozet[8] & 0x3F) | 0x80);  // RFC 4122 variant
  constexpr std::string_view kOnaltilik = "0123456789abcdef";
  std::string metin;
  metin.reserve(36);
  for (std::size_t i = 0; i < kMd5Boyutu; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4
    // dashes fill the 36 reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      metin.push_back('-');
    }
    metin.push_back(kOnaltilik[ozet[i] >> 4]);
    metin.push_back(kOnaltilik[ozet[i] & 0x0F]);
  }
  return metin;
}

// Folds spellings of one option name together: "log4j.configurationFile" and
// "LOG4J_CONFIGURATION_FILE" both become "log4jconfigurationfile".
std::string secenek_adi_sadelestir(std::string_view ad) {
  std::string anahtar;
  anahtar.reserve(ad.size());
  for (const char c : ad) {
    if (c == '-' || c == '.' || c == '/' || c == '_') {
      continue;
    }
    anahtar.push_back(ascii::kucult(c));
  }
  return anahtar;
}

std::string yol_ayiricisi_uygula(char ayirici, std::string_view yol) {
  std::string sonuc(yol);
  for (char& c : sonuc) {
    if (c == '/') {
      c = ayirici;
    }
  }
  return sonuc;
}

// Counts three characters on top of each argument, room for a blank and two quotes: "-Xmx4096m"
// counts 12. Backslashes added by quoting are not counted; komut_satiri_denetle measures the
// finished line.
std::uint64_t komut_uzunlugu(std::span<const std::string> argumanlar) {
  std::uint64_t toplam = 0;
  for (const auto& arguman : argumanlar) {
    toplam += arguman.size() + 3;
  }
  return toplam;
}

std::string arguman_tirnakla(std::string_view arguman) {
  // An empty argument must be written as a pair of quotes, or it would vanish from the line.
  if (!arguman.empty() && arguman.find_first_of(kTirnakGerektiren) == std::string_view::npos) {
    return std::string(arguman);
  }
  // The C runtime reads 2n backslashes before a quote as n backslashes and a quote
  // that opens or closes, 2n+1 as n backslashes and a literal quote, and backslashes
  // anywhere else literally. So only a run that meets a quote (the argument's own or
  // the closing one) is doubled.
  std::string sonuc;
  sonuc.reserve(arguman.size() + 2);
  sonuc.push_back('"');
  std::size_t ters_bolu = 0;
  for (const char c : arguman) {
    if (c == '\\') {
      // Held back rather than written, because the number needed depends on the character that
      // follows the run.
      ++ters_bolu;
      continue;
    }
    if (c == '"') {
      // One backslash before a quote becomes three: two stand for the backslash itself and the
      // third makes the quote literal.
      sonuc.append(ters_bolu * 2 + 1, '\\');
    } else {
      sonuc.append(ters_bolu, '\\');
    }
    ters_bolu = 0;
    sonuc.push_back(c);
  }
  // The closing quote comes next, so a run at the end is doubled: "a b\" is written with two
  // backslashes before that quote.
  sonuc.append(ters_bolu * 2, '\\');
  sonuc.push_back('"');
  return sonuc;
}

// --- Starting the game ----------------------------------------------------------------

namespace {

constexpr std::string_view kNativesKlasoru = "natives";
constexpr std::string_view kGunlukOneki = "oyun-";
constexpr std::string_view kGunlukSoneki = ".log";
constexpr std::string_view kExeSoneki = ".exe";
// Must stay equal to the text oyun_komutu_olustur builds from kBosModKlasoru; otherwise
// oyunu_baslat would skip the check of the empty folder.
constexpr std::string_view kBosModArgumani = "-Dfabric.modsFolder=launcher-bos-mods";
constexpr std::string_view kGunlukSiniri = "aynı saniyede açılan günlük dosyası sayısı";

// Variables that never reach the game: its class path and search path are the
// launcher's, and the Java option variables would add options no policy has seen.
constexpr std::array<std::string_view, 5> kCocugaGecmeyenler = {
    "CLASSPATH", "PATH", "_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS"};
constexpr std::array<std::string_view, 2> kGeciciDegiskenler = {"TMP", "TEMP"};

// Held across a whole start, so the same-name check and the record of the started
// game never interleave with another start.
std::mutex& baslatma_kilidi() {
  // A local static is created on first use, and the language makes that creation safe between
  // threads.
  static std::mutex kilit;
  return kilit;
}

// A short path Java can open: absolute, non-empty printable ASCII.
std::optional<std::string> ascii_kisa_yol(const std::optional<std::filesystem::path>& kisa) {
  if (!kisa || !kisa->is_absolute()) {
    return std::nullopt;
  }
  auto metin = platform::kesin_yol_metni(*kisa);
  if (!metin || !yazdirilabilir_ascii(*metin)) {
    return std::nullopt;
  }
  return metin;
}

CekirdekHatasi java_okuyamaz() {
  return CekirdekHatasi::KlasorSecilmeli{std::string(kJavaOkuyamazMetni)};
}

// The path Java opens for this one: itself, or its short form; none when neither.
std::optional<JavaYolu> java_okunur_yol(const win::Sistem& sistem,
                                        const std::filesystem::path& yol) {
  if (sistem.ansi_okunur_mu(yol)) {
    return JavaYolu{yol, yol, false};
  }
  if (auto kisa = ascii_kisa_yol(sistem.kisa_yol(yol))) {
    // Both forms are kept: the short one goes on the command line, while the full one is used for
    // the checks against the root.
    return JavaYolu{platform::metinden_yol(*kisa), yol, true};
  }
  return std::nullopt;
}

bool ascii_esit(std::string_view a, std::string_view b) {
  return dogrula::ascii_esit_buyuk_kucuk_farksiz(a, b);
}

// TMP and TEMP are held back only when a replacement is at hand, so the game keeps the user's own
// otherwise. Names are compared without letter case, as Windows treats them, so "Path" is caught
// as well.
bool gecmeyen_mi(std::string_view ad, bool gecici_var) {
  return std::ranges::any_of(kCocugaGecmeyenler,
                             [&](std::string_view y) { return ascii_esit(ad, y); }) ||
         (gecici_var && std::ranges::any_of(kGeciciDegiskenler,
                                            [&](std::string_view y) { return ascii_esit(ad, y); }));
}

std::filesystem::path gunluk_klasoru(const std::filesystem::path& kok) {
  return klasorler::launcher_klasoru(kok) / klasorler::kKayitlar;
}

// "YYYYMMDD-HHMMSS" in UTC; a time before 1970 counts as 1970.
std::string zaman_damgasi(std::chrono::system_clock::time_point simdi) {
  auto saniye = std::chrono::floor<std::chrono::seconds>(simdi);
  if (saniye.time_since_epoch().count() < 0) {
    saniye = std::chrono::sys_seconds{};
  }
  // Splits the time into whole days and the rest: 90061 seconds are one day and 3661 seconds,
  // giving "19700102-010101".
  const auto gun = std::chrono::floor<std::chrono::days>(saniye);
  const std::chrono::year_month_day tarih{gun};
  const std::chrono::hh_mm_ss saat{saniye - gun};
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", static_cast<int>(tarih.year()),
                     static_cast<unsigned>(tarih.month()), static_cast<unsigned>(tarih.day()),
                     saat.hours().count(), saat.minutes().count(), saat.seconds().count());
}

// An old log: a name of valid UTF-8 that begins with "oyun-" and ends with ".log",
// neither a folder nor a link. Gives its name for the ordering.
std::optional<std::string> eski_gunluk_adi(const platform::KlasorGirdisi& girdi) {
  auto ad = platform::kesin_yol_metni(girdi.ad);
  if (!ad || ad->size() < kGunlukOneki.size() || !ad->starts_with(kGunlukOneki) ||
      !ad->ends_with(kGunlukSoneki) || girdi.ozellik.klasor || girdi.ozellik.baglanti) {
    return std::nullopt;
  }
  return ad;
}

struct EskiGunluk {
  std::string ad;
  std::filesystem::file_time_type degisme;
};

}  // namespace

// The program is quoted but not escaped, so its text must have passed komut_satiri_denetle, which
// refuses a quote or a closing backslash in it.
std::string komut_metni(std::string_view calistirilabilir,
                        std::span<const std::string> argumanlar) {
  std::string metin = "\"";
  metin += calistirilabilir;
  metin += '"';
  for (const auto& arguman : argumanlar) {
    metin += ' ';
    metin += arguman_tirnakla(arguman);
  }
  return metin;
}

std::expected<void, CekirdekHatasi> komut_satiri_denetle(std::string_view calistirilabilir,
                                                         std::span<const std::string> argumanlar,
                                                         bool exe_gerekli) {
  // These would break the plain quoting in komut_metni: a NUL ends the line early, and a quote
  // would end the program's name too soon.
  if (calistirilabilir.empty() || calistirilabilir.find('\0') != std::string_view::npos ||
      calistirilabilir.find('"') != std::string_view::npos || calistirilabilir.ends_with('\\')) {
    return std::unexpected(CekirdekHatasi::GecersizYol{
        fmt::format("Java yolu komut satırına yazılamıyor: `{}`", kacisli_yaz(calistirilabilir))});
  }
  // The size test keeps the subtraction from wrapping on a short path. Letter case does not
  // matter, so ".EXE" passes.
  if (exe_gerekli &&
      (calistirilabilir.size() < kExeSoneki.size() ||
       !ascii_esit(calistirilabilir.substr(calistirilabilir.size() - kExeSoneki.size()),
                   kExeSoneki))) {
    return std::unexpected(CekirdekHatasi::GecersizYol{
        fmt::format("Java çalıştırılabiliri `.exe` değil: `{}`", calistirilabilir)});
  }
  for (const auto& arguman : argumanlar) {
    if (arguman.find('\0') != std::string::npos) {
      return std::unexpected(manifest_hatasi("argüman NUL karakteri içeriyor"));
    }
  }
  // Measures the finished line, quotes and added backslashes included, in UTF-16 units, the form
  // in which Windows takes a command line.
  if (utf8::utf16_uzunlugu(komut_metni(calistirilabilir, argumanlar)) > kAzamiKomutSatiriBirimi) {
    return std::unexpected(CekirdekHatasi::SinirAsildi{kLimitAdi});
  }
  return {};
}

// Copies the variables that may pass in their given order, then appends the replacements.
// Filtering first means that a name set here does not appear twice.
std::vector<win::AdDeger> cocuk_ortami(std::span<const win::AdDeger> ortam,
                                       std::string_view sistem_klasoru,
                                       std::optional<std::string_view> gecici) {
  std::vector<win::AdDeger> cocuk;
  for (const auto& [ad, deger] : ortam) {
    if (!gecmeyen_mi(ad, gecici.has_value())) {
      cocuk.emplace_back(ad, deger);
    }
  }
  cocuk.emplace_back("PATH", std::string(sistem_klasoru));
  if (gecici) {
    cocuk.emplace_back("TEMP", std::string(*gecici));
    cocuk.emplace_back("TMP", std::string(*gecici));
  }
  return cocuk;
}

std::expected<JavaYolu, CekirdekHatasi> java_yolu_coz(const win::Sistem& sistem,
                                                      const std::filesystem::path& kok,
                                                      std::string_view goreli) {
  const auto yol = TRY(klasorler::manifest_yolu_birlestir(kok, kok, goreli));
  if (auto java = java_okunur_yol(sistem, yol)) {
    return std::move(*java);
  }
  return std::unexpected(java_okuyamaz());
}

std::expected<void, CekirdekHatasi> klasor_java_denetle(const win::Sistem& sistem,
                                                        const std::filesystem::path& klasor) {
  // Wanted only as a yes or no; the path found is dropped.
  if (!java_okunur_yol(sistem, klasor)) {
    return std::unexpected(java_okuyamaz());
  }
  return {};
}

// The folder is created if needed but not emptied: a file in it stops the start, and the message
// names the first entry so the player can clear it.
std::expected<void, CekirdekHatasi> bos_mods_denetle(const std::filesystem::path& kok) {
  const auto klasor = klasorler::oyun_klasoru(kok) / kBosModKlasoru;
  TRY(atomik::klasor_hazirla(kok, klasor));
  auto girdiler = platform::klasor_listele(klasor);
  if (!girdiler) {
    return std::unexpected(hata::dosya_hatasi(klasor, std::move(girdiler).error()));
  }
  if (!girdiler->empty()) {
    return std::unexpected(CekirdekHatasi::GecersizYol{fmt::format(
        "`oyun\\{}` klasörü boş olmalı (içinde `{}` var). Modsuz başlatmak için bu klasörü "
        "boşalt.",
        kBosModKlasoru, platform::yol_metni(girdiler->front().ad))});
  }
  return {};
}

// Old logs are thinned out before the new one is opened, so the new file is not among those
// counted.
std::expected<GunlukDosyasi, CekirdekHatasi> gunluk_dosyasi_ac(
    const std::filesystem::path& kok, std::chrono::system_clock::time_point simdi) {
  const auto klasor = gunluk_klasoru(kok);
  TRY(atomik::klasor_hazirla(kok, klasor));
  auto girdiler = platform::klasor_listele(klasor);
  if (!girdiler) {
    return std::unexpected(hata::dosya_hatasi(klasor, std::move(girdiler).error()));
  }
  // Limits the work in a crowded folder; entries past the limit are ignored on this run.
  if (girdiler->size() > kAzamiGunlukGirdisi) {
    girdiler->resize(kAzamiGunlukGirdisi);
  }
  std::vector<EskiGunluk> eskiler;
  for (const auto& girdi : *girdiler) {
    if (auto ad = eski_gunluk_adi(girdi)) {
      eskiler.push_back(EskiGunluk{std::move(*ad), girdi.ozellik.degisme});
    }
  }
  // Oldest first, with the name deciding between equal times so that the order is fixed.
  std::ranges::sort(eskiler, [](const EskiGunluk& a, const EskiGunluk& b) {
    if (a.degisme != b.degisme) {
      return a.degisme < b.degisme;
    }
    return a.ad < b.ad;
  });
  GunlukDosyasi gunluk;
  // Written as a sum because eskiler.size() - kKalanEskiGunluk would wrap when there are few logs.
  // If 9 were kept, 12 logs would lose the first 3 and 3 logs would lose none.
  for (std::size_t i = 0; i + kKalanEskiGunluk < eskiler.size(); ++i) {
    if (auto silindi = agac::dosya_sil(kok, klasor / platform::metinden_yol(eskiler[i].ad));
        !silindi) {
      // A log that cannot be deleted is reported as a warning and does not stop the game.
      gunluk.uyarilar.push_back(fmt::format("eski günlük silinemedi: {}", silindi.error()));
    }
  }
  const std::string damga = zaman_damgasi(simdi);
  // The first try has no number, the next ends in "-2", so starts within one second get files of
  // their own.
  for (int sira = 1; sira <= kAyniSaniyeGunlukSayisi; ++sira) {
    const std::string ad = sira == 1
                               ? fmt::format("{}{}{}", kGunlukOneki, damga, kGunlukSoneki)
                               : fmt::format("{}{}-{}{}", kGunlukOneki, damga, sira, kGunlukSoneki);
    const auto yol = klasor / platform::metinden_yol(ad);
    TRY(atomik::yol_dogrula(kok, yol));
    auto dosya = platform::ac(yol, platform::AcmaKipi::YeniYazma);
    if (dosya) {
      gunluk.yol = yol;
      gunluk.dosya = std::move(*dosya);
      return gunluk;
    }
    // A name already taken leads to the next number, as YeniYazma does not reuse an existing file;
    // other errors end the search.
    if (dosya.error().sinif != hata::GcSinifi::ZatenVar) {
      return std::unexpected(hata::dosya_hatasi(yol, std::move(dosya).error()));
    }
  }
  return std::unexpected(CekirdekHatasi::SinirAsildi{kGunlukSiniri});
}

// The refusals are arranged ahead of the side effects: names, paths and the command line are
// checked first, then folders are prepared, and the log is opened last before the start.
std::expected<OyunSureci, CekirdekHatasi> oyunu_baslat(
    const std::filesystem::path& kok, const win::Sistem& sistem, const OyunKomutu& komut,
    std::string_view ad, std::chrono::system_clock::time_point simdi) {
  const std::lock_guard kilit(baslatma_kilidi());
  TRY(oyunlar::ayni_ad_denetle(kok, sistem, ad));

  const std::string_view natives = komut.natives_yolu;
  const std::size_t onek = kNativesKlasoru.size() + 1;
  // The expected length is 7 + 1 + 16 = 24. Testing it first makes the index of the slash valid.
  if (natives.size() != onek + kNativesAdiUzunlugu || !natives.starts_with(kNativesKlasoru) ||
      natives[kNativesKlasoru.size()] != '/' ||
      !dogrula::ozet_metni_dogrula(natives.substr(onek), kNativesAdiUzunlugu)) {
    return std::unexpected(CekirdekHatasi::GecersizYol{fmt::format(
        "natives klasörü `{}/<16 onaltılık>` biçiminde değil: `{}`", kNativesKlasoru, natives)});
  }

  const JavaYolu java = TRY(java_yolu_coz(sistem, kok, komut.java_yolu));
  // The checks use the full path, which is spelled under the root; a short form may spell the same
  // folders differently.
  TRY(atomik::yol_dogrula(kok, java.tam_yol));
  auto ozellik = platform::ozellik_oku(java.tam_yol);
  if (!ozellik) {
    return std::unexpected(hata::dosya_hatasi(java.tam_yol, std::move(ozellik).error()));
  }
  // Anything but a plain file (a folder, a link, a device) is not started.
  if (!ozellik->duzenli || ozellik->baglanti) {
    return std::unexpected(CekirdekHatasi::GecersizYol{
        fmt::format("{} olağan bir dosya değil", platform::yol_metni(java.tam_yol))});
  }
  const auto java_metni = platform::kesin_yol_metni(java.yol);
  if (!java_metni) {
    return std::unexpected(CekirdekHatasi::GecersizYol{"Java yolu Unicode değil"});
  }
  TRY(komut_satiri_denetle(*java_metni, komut.argumanlar, platform::kExeGerekli));
  const auto sistem_klasoru = sistem.sistem_klasoru();
  if (!sistem_klasoru) {
    return std::unexpected(CekirdekHatasi::GecersizYol{"sistem klasörü (System32) bulunamadı"});
  }

  const auto oyun = klasorler::oyun_klasoru(kok);
  TRY(atomik::yol_dogrula(kok, oyun));
  const auto natives_klasoru =
      oyun / kNativesKlasoru / platform::metinden_yol(natives.substr(onek));
  TRY(atomik::klasor_hazirla(kok, natives_klasoru));
  if (std::ranges::find(komut.argumanlar, kBosModArgumani) != komut.argumanlar.end()) {
    TRY(bos_mods_denetle(kok));
  }
  // When Java is reached by its short path, its temporary folder must be readable to it as well,
  // so TMP and TEMP are pointed at the short path of the natives folder. If there is none, the
  // start is refused.
  std::optional<std::string> gecici;
  if (java.kisa_yol) {
    gecici = ascii_kisa_yol(sistem.kisa_yol(natives_klasoru));
    if (!gecici) {
      return std::unexpected(java_okuyamaz());
    }
  }
  const auto ortam_listesi = sistem.ortam_degiskenleri();
  auto ortam = cocuk_ortami(ortam_listesi, *sistem_klasoru,
                            gecici ? std::optional<std::string_view>(*gecici) : std::nullopt);

  // Opened after the refusals above, so a start they stop neither leaves an empty log nor deletes
  // old ones.
  GunlukDosyasi gunluk = TRY(gunluk_dosyasi_ac(kok, simdi));
  // Standard output and error share one file through two handles.
  auto hata_cikti = gunluk.dosya.cogalt();
  if (!hata_cikti) {
    return std::unexpected(hata::dosya_hatasi(gunluk.yol, std::move(hata_cikti).error()));
  }
  platform::SurecIstegi istek;
  istek.program = java.yol;
  istek.argumanlar = komut.argumanlar;
  istek.komut_satiri = komut_metni(*java_metni, komut.argumanlar);
  istek.ortam = std::move(ortam);
  istek.calisma_klasoru = oyun;
  // The request holds pointers to these local objects, so they must stay in place until baslat
  // returns.
  istek.standart_cikti = &gunluk.dosya;
  istek.standart_hata = &*hata_cikti;
  auto surec = platform::Surec::baslat(istek);
  if (!surec) {
    return std::unexpected(hata::dosya_hatasi(java.yol, std::move(surec).error()));
  }

  // The game is running from here on, so nothing below returns an error: a failed record is added
  // to the warnings.
  OyunSureci sonuc{std::move(*surec), std::move(gunluk.yol), std::move(gunluk.uyarilar), 0,
                   java.kisa_yol};
  sonuc.pid = sonuc.surec.pid();
  // The system may give a pid to another process later, so the start time is recorded beside it.
  if (const auto basladi = sistem.surec_baslangici(sonuc.pid)) {
    if (auto kayit = oyunlar::oyun_ekle(kok, sistem, sonuc.pid, *basladi, ad); !kayit) {
      sonuc.uyarilar.push_back(fmt::format("oyun kaydı yazılamadı: {}", kayit.error()));
    }
  }
  return sonuc;
}

}  // namespace komut
