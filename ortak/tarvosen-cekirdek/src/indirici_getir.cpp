/*
 * Downloads one small resource whole into a string, trying the same address several times.
 * `kaynak_getir` checks the address once, then loops over `getirme_denemesi`, whose variant result
 * steers it: the bytes or a `CekirdekHatasi` end the loop at once, while a `GetirmeTekrari` leads
 * to a wait and another attempt. Only the last reason is carried between attempts, so each one
 * reads the body from the start.
 */
#include "indirici_getir.hpp"

#include <span>

#include <fmt/format.h>

#include "tarvosen/manifest/sonuc.hpp"

namespace indirici {

bool reddedilen_durum_mu(int durum) {
  return durum >= 400 && durum <= 499 && durum != 408 && durum != 429;
}

GetirmeSonucu getirme_denemesi(const std::shared_ptr<Indirici>& indirici, const url::Url& adres,
                               std::uint64_t sinir) {
  // Declared before `aktarim`, so it outlives the transfer, and it is gone before the caller's
  // back-off wait begins.
  auto izin = izin_al(*indirici, adres);
  if (!izin) {
    return std::move(izin).error();
  }
  Aktarim aktarim{indirici, Istek{adres, std::nullopt}};
  const auto kapatildi = [] { return CekirdekHatasi::Ag{std::string{kKapatildi}}; };
  auto yanit = aktarim.yanit_bekle();
  if (!yanit) {
    switch (yanit.error().tur) {
      case AktarimHatasi::Tur::YonlendirmeReddedildi:
        return CekirdekHatasi::IzinsizAdres{
            fmt::format("{}: yönlendirme reddedildi", adres_metni(adres))};
      case AktarimHatasi::Tur::Kapatildi:
        return kapatildi();
      default:
        return GetirmeTekrari{fmt::format("bağlantı kurulamadı: {}", yanit.error().metin), {}};
    }
  }
  const int durum = yanit->durum;
  // Tested before the general non-200 case, where a 503 would also be retried but without the
  // delay the server asked for.
  if (durum == 429 || durum == 503) {
    return GetirmeTekrari{
        fmt::format("sunucu meşgul ({})", durum),
        bekletme_basligi_oku(yanit->basliklar, indirici->ayarlar().bekletme_tavani,
                             indirici->ortam().rastgele)};
  }
  if (reddedilen_durum_mu(durum)) {
    return CekirdekHatasi::Ag{fmt::format("{} kaynağı vermedi ({})", adres_metni(adres), durum)};
  }
  if (durum != 200) {
    return GetirmeTekrari{fmt::format("beklenmeyen yanıt ({})", durum), {}};
  }
  // Refuses early on the announced length; that length may be absent, so the loop below counts the
  // real bytes too.
  if (yanit->icerik_uzunlugu && *yanit->icerik_uzunlugu > sinir) {
    return CekirdekHatasi::SinirAsildi{"indirilen kaynağın boyutu"};
  }
  std::string govde;
  std::string parca;
  for (;;) {
    auto okuma = aktarim.oku(parca);
    if (!okuma) {
      if (okuma.error().tur == AktarimHatasi::Tur::Kapatildi) {
        return kapatildi();
      }
      return GetirmeTekrari{fmt::format("aktarım kesildi: {}", okuma.error().metin), {}};
    }
    if (*okuma == Aktarim::Okuma::Bitti) {
      return govde;
    }
    // `govde` never exceeds `sinir`, so the subtraction cannot wrap. With a cap of 100 and 90
    // bytes held, a chunk of 10 fits and one of 11 is refused.
    if (parca.size() > sinir - govde.size()) {
      return CekirdekHatasi::SinirAsildi{"indirilen kaynağın boyutu"};
    }
    govde += parca;
    MotorErisimi::alinan_ekle(*indirici, parca.size());
  }
}

std::expected<std::string, CekirdekHatasi> kaynak_getir(const std::shared_ptr<Indirici>& indirici,
                                                        std::string_view kaynak,
                                                        std::uint64_t sinir) {
  const std::string metin{kaynak};
  const auto adresler = TRY(adresleri_ayikla(std::span{&metin, 1}, indirici->ortam().izinler));
  // A single text yields either an error or exactly one address, so `front` always has an element.
  const url::Url& adres = adresler.front();
  const auto& ayarlar = indirici->ayarlar();
  std::string son_neden;
  // With `deneme_sayisi` at 0 nothing is fetched and the final error carries an empty reason.
  for (std::uint32_t deneme = 0; deneme < ayarlar.deneme_sayisi;) {
    const std::uint32_t bu_deneme = deneme++;
    auto sonuc = getirme_denemesi(indirici, adres, sinir);
    if (auto* govde = std::get_if<std::string>(&sonuc)) {
      return std::move(*govde);
    }
    if (auto* hata = std::get_if<CekirdekHatasi>(&sonuc)) {
      return std::unexpected(std::move(*hata));
    }
    auto& tekrar = std::get<GetirmeTekrari>(sonuc);
    son_neden = std::move(tekrar.neden);
    const auto bekleme = tekrar_beklemesi(*indirici, bu_deneme, tekrar.bekleme);
    if (!bekleme) {
      break;  // the last failed attempt is not followed by a wait
    }
    (void)indirici->ortam().uyu(*bekleme, {});
  }
  return std::unexpected(
      CekirdekHatasi::Ag{fmt::format("{}: indirilemedi ({})", adres_metni(adres), son_neden)});
}

}  // namespace indirici
