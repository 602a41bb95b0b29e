#include "tarvosen/cekirdek/komut.hpp"

#include <array>
#include <cstddef>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "tarvosen/manifest/degerler.hpp"

namespace komut {

namespace {

constexpr std::string_view kCevrimdisiOnEki = "OfflinePlayer:";
constexpr std::size_t kMd5Boyutu = 16;  // bytes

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

}  // namespace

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
  const std::string girdi = std::string(kCevrimdisiOnEki) + std::string(ad);
  std::array<unsigned char, EVP_MAX_MD_SIZE> ozet{};
  unsigned int ozet_boyu = 0;
  if (EVP_Digest(girdi.data(), girdi.size(), ozet.data(), &ozet_boyu, EVP_md5(), nullptr) != 1 ||
      ozet_boyu != kMd5Boyutu) {
    // Only a crypto library set up without MD5 gets here; an empty text is refused by
    // the builder's final argument check instead of giving the player a wrong identity.
    return {};
  }
  ozet[6] = static_cast<unsigned char>((ozet[6] & 0x0F) | 0x30);  // version 3
  ozet[8] = static_cast<unsigned char>((ozet[8] & 0x3F) | 0x80);  // RFC 4122 variant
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
