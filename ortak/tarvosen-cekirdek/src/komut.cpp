#include "tarvosen/cekirdek/komut.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "tarvosen/manifest/degerler.hpp"
#include "tarvosen/manifest/sonuc.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace komut {

namespace {

constexpr std::string_view kCevrimdisiOnEki = "OfflinePlayer:";
constexpr std::size_t kMd5Boyutu = 16;      // bytes
constexpr std::size_t kMd5BlokBoyutu = 64;  // bytes

constexpr std::size_t kAdEnKisa = 3;              // bytes
constexpr std::size_t kAdEnUzun = 16;             // bytes
constexpr std::size_t kNativesAdiUzunlugu = 16;   // hex digits
constexpr std::uint32_t kYiginAltSiniri = 1536;   // MB; the floor when the manifest's is higher
constexpr std::uint32_t kG1EnCok = 32;            // MB
constexpr std::size_t kNativesOzellikSayisi = 5;  // the first entries of kSahipliOzellikler
constexpr std::string_view kBosModKlasoru = "launcher-bos-mods";
constexpr std::string_view kHizliOyunArgumani = "--quickPlayMultiplayer";
constexpr std::string_view kLimitAdi = "komut satırının uzunluğu";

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
  return arguman.starts_with(ad) && (arguman.size() == ad.size() || arguman[ad.size()] == '=');
}

// 3 to 16 ASCII letters, digits or '_'.
bool oyuncu_adi_gecerli(std::string_view ad) {
  if (ad.size() < kAdEnKisa || ad.size() > kAdEnUzun) {
    return false;
  }
  return std::ranges::all_of(ad, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool g1_gecerli(std::uint32_t g1_mb) {
  return g1_mb >= 1 && g1_mb <= kG1EnCok && (g1_mb & (g1_mb - 1)) == 0;
}

bool platforma_uyar(const std::optional<std::string>& dosya_platformu, std::string_view platform) {
  return !dosya_platformu || *dosya_platformu == platform;
}

// The texts the JVM variables stand for.
struct JvmDegerleri {
  std::string yigin;
  std::string yari;
  std::string g1;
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
  static constexpr std::array<int, 16> kKaydirmalar = {7, 12, 17, 22, 5, 9,  14, 20,
                                                       4, 11, 16, 23, 6, 10, 15, 21};

  // The message, a one bit, zeros up to 56 bytes into a block, and the bit length.
  std::string veri(ileti);
  veri.push_back(static_cast<char>(0x80));
  while (veri.size() % kMd5BlokBoyutu != kMd5BlokBoyutu - 8) {
    veri.push_back('\0');
  }
  const std::uint64_t bit_uzunlugu = static_cast<std::uint64_t>(ileti.size()) * 8;
  for (int i = 0; i < 8; ++i) {
    veri.push_back(static_cast<char>((bit_uzunlugu >> (8 * i)) & 0xFF));
  }

  std::array<std::uint32_t, 4> durum = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (std::size_t blok = 0; blok < veri.size(); blok += kMd5BlokBoyutu) {
    std::array<std::uint32_t, 16> m{};
    for (std::size_t k = 0; k < m.size(); ++k) {
      for (std::size_t b = 0; b < 4; ++b) {
        m[k] |= static_cast<std::uint32_t>(static_cast<unsigned char>(veri[blok + 4 * k + b]))
                << (8 * b);
      }
    }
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
  return !arguman.empty() &&
         std::ranges::all_of(arguman, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

std::expected<OyunKomutu, CekirdekHatasi> oyun_komutu_olustur(const BaslatmaIstegi& istek) {
  const dogrula::Manifest& manifest = istek.manifest;

  const auto platform = std::ranges::find(kPlatformlar, istek.platform, &PlatformBilgisi::anahtar);
  if (platform == kPlatformlar.end()) {
    return std::unexpected(
        manifest_hatasi(fmt::format("bilinmeyen platform `{}`", istek.platform)));
  }
  if (!oyuncu_adi_gecerli(istek.ad)) {
    return std::unexpected(
        manifest_hatasi("oyuncu adı 3–16 karakter olmalı; yalnız harf, rakam ve alt çizgi"));
  }
  if (!dogrula::ozet_metni_dogrula(istek.natives_adi, kNativesAdiUzunlugu)) {
    return std::unexpected(
        CekirdekHatasi::GecersizYol{"natives klasör adı 16 onaltılık karakter olmalı"});
  }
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
    if (classpath_dolu) {
      classpath.push_back(platform->liste_ayiricisi);
    }
    classpath += yol_ayiricisi_uygula(ayirici, dosya.yol);
    classpath_dolu = true;
  }
  if (!classpath_dolu) {
    return std::unexpected(manifest_hatasi("classpath boş"));
  }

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
    TRY(jvm_argumani_denetle(ham));
    std::string dolu = TRY(jvm_degiskenlerini_doldur(ham, degerler));
    TRY(jvm_argumani_denetle(dolu));
    argumanlar.push_back(std::move(dolu));
  }
  for (std::size_t i = 0; i < kNativesOzellikSayisi; ++i) {
    argumanlar.push_back(fmt::format("{}={}", kSahipliOzellikler[i], natives));
  }
  const auto gunluk = std::ranges::find_if(manifest.dosyalar, [&](const dogrula::Dosya& dosya) {
    return dosya.tur == dogrula::DosyaTuru::Gunluk &&
           platforma_uyar(dosya.platform, istek.platform);
  });
  if (gunluk != manifest.dosyalar.end()) {
    argumanlar.push_back(
        fmt::format("-Dlog4j.configurationFile={}", yol_ayiricisi_uygula(ayirici, gunluk->yol)));
  }
  if (istek.modsuz || !manifest.politika.kullaniciModlari) {
    argumanlar.push_back(fmt::format("-Dfabric.modsFolder={}", kBosModKlasoru));
  }
  argumanlar.push_back(manifest.anaSinif);
  for (const auto& ham : manifest.oyunArgs) {
    TRY(oyun_argumani_denetle(ham));
    std::string dolu;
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
    const auto simdi = static_cast<std::uint64_t>(std::max<std::int64_t>(istek.simdi, 0));
    if (manifest.server.acildi_mi(simdi)) {
      if (auto adres = manifest.server.baglanti_adresi()) {
        argumanlar.emplace_back(kHizliOyunArgumani);
        argumanlar.push_back(std::move(*adres));
      }
    }
  }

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

std::expected<void, CekirdekHatasi> jvm_argumani_denetle(std::string_view arguman) {
  if (arguman.empty()) {
    return {};
  }
  if (arguman.front() == '@') {
    return std::unexpected(manifest_hatasi("`@dosya` argümanı kabul edilmez"));
  }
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
    ad = ad.substr(0, ad.find('='));
    const std::string anahtar = secenek_adi_sadelestir(ad);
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
  for (const auto ayrilmis : kAyrilmisOyunArgumanlari) {
    if (ad_ya_da_atamasi(arguman, ayrilmis)) {
      return std::unexpected(manifest_hatasi(fmt::format("`{}` manifestte bulunamaz", ayrilmis)));
    }
  }
  return {};
}

std::string cevrimdisi_uuid(std::string_view ad) {
  auto ozet = md5(std::string(kCevrimdisiOnEki) + std::string(ad));
  ozet[6] = static_cast<std::uint8_t>((ozet[6] & 0x0F) | 0x30);  // version 3
  ozet[8] = static_cast<std::uint8_t>((ozet[8] & 0x3F) | 0x80);  // RFC 4122 variant
  constexpr std::string_view kOnaltilik = "0123456789abcdef";
  std::string metin;
  metin.reserve(36);
  for (std::size_t i = 0; i < kMd5Boyutu; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      metin.push_back('-');
    }
    metin.push_back(kOnaltilik[ozet[i] >> 4]);
    metin.push_back(kOnaltilik[ozet[i] & 0x0F]);
  }
  return metin;
}

std::string secenek_adi_sadelestir(std::string_view ad) {
  std::string anahtar;
  anahtar.reserve(ad.size());
  for (const char c : ad) {
    if (c == '-' || c == '.' || c == '/' || c == '_') {
      continue;
    }
    anahtar.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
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

std::uint64_t komut_uzunlugu(std::span<const std::string> argumanlar) {
  std::uint64_t toplam = 0;
  for (const auto& arguman : argumanlar) {
    toplam += arguman.size() + 3;
  }
  return toplam;
}

std::string arguman_tirnakla(std::string_view arguman) {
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
      ++ters_bolu;
      continue;
    }
    if (c == '"') {
      sonuc.append(ters_bolu * 2 + 1, '\\');
    } else {
      sonuc.append(ters_bolu, '\\');
    }
    ters_bolu = 0;
    sonuc.push_back(c);
  }
  sonuc.append(ters_bolu * 2, '\\');
  sonuc.push_back('"');
  return sonuc;
}

}  // namespace komut
