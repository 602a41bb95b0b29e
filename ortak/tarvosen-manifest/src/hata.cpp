/*
 * Builds verification errors and turns them into the Turkish text shown for them. An error holds
 * one alternative of a variant together with the details its message needs, and `ileti` picks the
 * wording by the type held. The static functions prepare the texts for rule violations and JSON
 * errors, so callers need not build those alternatives themselves.
 */
#include "tarvosen/manifest/hata.hpp"

#include <iterator>
#include <type_traits>

namespace dogrula {

// Both texts are copied, so the error does not depend on the caller's buffers.
DogrulamaHatasi DogrulamaHatasi::kural_disi(std::string_view alan, std::string_view ileti) {
  return KuralDisiAlan{std::string(alan), std::string(ileti)};
}

// For messages formatted at run time: the finished string is moved in instead of copied.
DogrulamaHatasi DogrulamaHatasi::kural_disi_bicimli(std::string_view alan, std::string ileti) {
  return KuralDisiAlan{std::string(alan), std::move(ileti)};
}

DogrulamaHatasi DogrulamaHatasi::json_hatasi_cevir(JsonHatasi hata) {
  std::string metin = std::move(hata.aciklama);
  if (hata.satir != 0) {
    fmt::format_to(std::back_inserter(metin), " at line {} column {}", hata.satir, hata.sutun);
  }
  return Okunamadi{std::move(metin)};
}

// Appends to `hedef` without clearing it, so a caller can put its own text in front.
void DogrulamaHatasi::ileti(std::string& hedef) const {
  auto cikis = std::back_inserter(hedef);
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, BoyutSinirDisi>) {
          fmt::format_to(cikis, "{} boyutu izin verilen sınırın dışında", t.nesne);
        } else if constexpr (std::is_same_v<T, ImzaBicimiGecersiz>) {
          fmt::format_to(cikis, "imza dosyasının biçimi geçersiz");
        } else if constexpr (std::is_same_v<T, BilinmeyenAnahtar>) {
          fmt::format_to(cikis, "imza bilinmeyen bir anahtarla atılmış: {}", t.anahtar_kimligi);
        } else if constexpr (std::is_same_v<T, ImzaGecersiz>) {
          fmt::format_to(cikis, "imza GEÇERSİZ: dosya Tarvosen tarafından yayınlanmamış");
        } else if constexpr (std::is_same_v<T, Okunamadi>) {
          fmt::format_to(cikis, "dosya okunamadı: {}", t.ayrinti);
        } else if constexpr (std::is_same_v<T, SemaTaninmiyor>) {
          fmt::format_to(cikis, "şema sürümü {} tanınmıyor", t.sema);
        } else if constexpr (std::is_same_v<T, KanalBeklenmedik>) {
          fmt::format_to(cikis, "yayın kanalı beklenen kanal değil");
        } else if constexpr (std::is_same_v<T, EskiSurum>) {
          fmt::format_to(cikis, "eski sürüm listesi sunuldu (build {}, bilinen {})", t.sunulan,
                         t.bilinen);
        } else if constexpr (std::is_same_v<T, AyniBuildFarkliIcerik>) {
          fmt::format_to(cikis, "aynı build numarasıyla farklı içerik sunuldu");
        } else if constexpr (std::is_same_v<T, ManifestOzetiTutmuyor>) {
          fmt::format_to(cikis, "manifestin özeti ya da boyutu tutmuyor");
        } else if constexpr (std::is_same_v<T, ManifestKanaliTutmuyor>) {
          fmt::format_to(cikis, "manifestin kanalı ya da build numarası tutmuyor");
        } else {
          // A new variant alternative without a branch of its own stops the build here instead of
          // being printed as a rule violation.
          static_assert(std::is_same_v<T, KuralDisiAlan>);
          fmt::format_to(cikis, "kural dışı alan `{}`: {}", t.alan, t.ileti);
        }
      },
      deger_);
}

std::string DogrulamaHatasi::ileti() const {
  std::string metin;
  ileti(metin);
  return metin;
}

}  // namespace dogrula
