/*
 * Decides which addresses may be downloaded from and which redirects may be followed. Text goes
 * through `adres_ayristir`, which yields a parsed address only in its exact serialised form, and
 * `beyaz_listede_mi` then matches the host against the allow-list and, for two hosts, the path
 * prefix too. The list check applies this to each entry, while the redirect checks start from
 * already parsed addresses and so repeat the form rule themselves. The only state is the constant
 * default table.
 */
#include "tarvosen/manifest/adres.hpp"

#include <fmt/format.h>

namespace dogrula {

namespace {

constexpr std::string_view kGuvenliSema = "https";
constexpr unsigned char kAsciiSiniri = 0x80;

// `beyaz_listede_mi` does not consult these two hosts, so being one of them only helps an address
// inside a redirect.
bool varlik_hostu_mu(std::string_view host, const AdresIzinleri& izinler) {
  return host == izinler.github_varliklari[0] || host == izinler.github_varliklari[1];
}

// An encoded "/" or "\\" is one path segment to the parser but a separator to many
// servers, so "<prefix>..%2F..%2Fx" would leave the prefix on the server's side.
bool kodlu_ayirac_var_mi(std::string_view yol) {
  // Adding to `i` rather than subtracting from the size keeps paths shorter than three bytes from
  // wrapping around.
  for (std::size_t i = 0; i + 2 < yol.size(); ++i) {
    if (yol[i] != '%') {
      continue;
    }
    char a = yol[i + 1];
    // Setting bit 0x20 folds "F" to "f" and "C" to "c", so "%2F" and "%2f" both match.
    char b = static_cast<char>(yol[i + 2] | 0x20);
    if ((a == '2' && b == 'f') || (a == '5' && b == 'c')) {
      return true;
    }
  }
  return false;
}

bool oneki_altinda_mi(const url::Url& adres, std::string_view onek) {
  auto yol = adres.yol();
  return yol.starts_with(onek) && !kodlu_ayirac_var_mi(yol);
}

}  // namespace

// Built on the first call and alive until the program ends, so callers may keep the reference.
const AdresIzinleri& varsayilan_adres_izinleri() {
  static const AdresIzinleri kIzinler{
      .github = TARVOSEN_ADRES_GITHUB,
      .github_varliklari = {TARVOSEN_ADRES_GITHUB_VARLIK_1, TARVOSEN_ADRES_GITHUB_VARLIK_2},
      .yapimci = TARVOSEN_ADRES_YAPIMCI,
      .modrinth = TARVOSEN_ADRES_MODRINTH,
      .fabric_maven = TARVOSEN_ADRES_FABRIC_MAVEN,
      .oyun_verileri = {TARVOSEN_ADRES_OYUN_META, TARVOSEN_ADRES_OYUN_VERI},
      .oyun_kutuphaneleri = TARVOSEN_ADRES_OYUN_KUTUPHANE,
      .oyun_varliklari = TARVOSEN_ADRES_OYUN_VARLIK,
  };
  return kIzinler;
}

// A bare "#" is refused too, since it parses as a present but empty fragment.
bool adres_kurali_dogrula(const url::Url& adres) {
  return adres.sema() == kGuvenliSema && adres.kullanici_adi().empty() && adres.parola().empty() &&
         !adres.port().has_value() && !adres.parca().has_value() &&
         adres.href().size() <= kAzamiAdresBoyutu && adres.host_turu() == url::HostTuru::AlanAdi;
}

std::optional<url::Url> adres_ayristir(std::string_view metin) {
  if (metin.size() > kAzamiAdresBoyutu) {
    return std::nullopt;
  }
  for (char c : metin) {
    if (static_cast<unsigned char>(c) >= kAsciiSiniri) {
      return std::nullopt;
    }
  }
  auto adres = url::ayristir(metin);
  if (!adres || adres->href() != metin || !adres_kurali_dogrula(*adres)) {
    return std::nullopt;
  }
  return adres;
}

bool beyaz_listede_mi(const url::Url& adres, const AdresIzinleri& izinler) {
  if (!adres_kurali_dogrula(adres)) {
    return false;
  }
  const std::string& host = adres.host();
  // The prefix result is final for this host; a mismatch does not fall through to the hosts
  // accepted on any path.
  if (host == izinler.github) {
    return oneki_altinda_mi(adres, kJavaYolOneki);
  }
  if (host == izinler.yapimci) {
    return oneki_altinda_mi(adres, kLauncherYolOneki);
  }
  return host == izinler.modrinth || host == izinler.fabric_maven ||
         host == izinler.oyun_verileri[0] || host == izinler.oyun_verileri[1] ||
         host == izinler.oyun_kutuphaneleri || host == izinler.oyun_varliklari;
}

bool adres_izinli_mi(std::string_view metin, const AdresIzinleri& izinler) {
  auto adres = adres_ayristir(metin);
  return adres && beyaz_listede_mi(*adres, izinler);
}

std::expected<void, DogrulamaHatasi> adres_listesi_dogrula(std::string_view alan,
                                                           std::span<const std::string> adresler,
                                                           const AdresIzinleri& izinler) {
  // An empty list is refused as well, so a passing field has at least one address to try.
  if (adresler.empty() || adresler.size() > kAzamiListeAdresi) {
    return std::unexpected(DogrulamaHatasi::kural_disi_bicimli(
        alan, fmt::format("1–{} adres olmalı", kAzamiListeAdresi)));
  }
  for (const auto& adres : adresler) {
    if (!adres_izinli_mi(adres, izinler)) {
      return std::unexpected(
          DogrulamaHatasi::kural_disi(alan, "adres beyaz listede değil ya da kural dışı"));
    }
  }
  return {};
}

bool yonlendirme_izinli_mi(const url::Url& simdiki, const url::Url& hedef,
                           const AdresIzinleri& izinler) {
  if (!adres_kurali_dogrula(simdiki) || !adres_kurali_dogrula(hedef)) {
    return false;
  }
  if (!beyaz_listede_mi(simdiki, izinler) && !varlik_hostu_mu(simdiki.host(), izinler)) {
    return false;
  }
  // Staying on one host does not waive the path prefix: a redirect out of it is refused.
  if (simdiki.host() == hedef.host()) {
    return simdiki.sema() == hedef.sema() && simdiki.port() == hedef.port() &&
           (beyaz_listede_mi(hedef, izinler) || varlik_hostu_mu(hedef.host(), izinler));
  }
  // The only change of host allowed is from `github` to one of its asset hosts.
  return simdiki.host() == izinler.github && varlik_hostu_mu(hedef.host(), izinler);
}

bool yonlendirme_zinciri_dogrula(std::span<const url::Url> zincir, const AdresIzinleri& izinler) {
  if (zincir.empty() || zincir.size() > kAzamiZincirAdresi) {
    return false;
  }
  // The first address must be whitelisted itself; a chain of one then passes without entering the
  // loop.
  if (!beyaz_listede_mi(zincir.front(), izinler)) {
    return false;
  }
  for (std::size_t i = 1; i < zincir.size(); ++i) {
    if (!yonlendirme_izinli_mi(zincir[i - 1], zincir[i], izinler)) {
      return false;
    }
  }
  return true;
}

}  // namespace dogrula
