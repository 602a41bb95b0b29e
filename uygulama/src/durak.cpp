/*
 * Assembles the shell from the configuration: key ring first, then the foreground and background
 * download engines, then the shell that takes them over. The first step to fail ends the assembly,
 * and its text is kept in the Durak in place of the shell. durak_reddi turns that text into an
 * error envelope.
 */
#include "tarvosen/uygulama/durak.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/uygulama/dagitim.hpp"

namespace tarvosen::main {

MotorKurucu gercek_motor_kurucu() {
  return [](IndiriciAyarlari ayarlar, indirici::IndiriciOrtami ortam) {
    return indirici::istemci_kur(std::move(ayarlar), std::move(ortam));
  };
}

std::expected<std::shared_ptr<Indirici>, std::string> indirici_olustur(
    bool arka_plan, const UygulamaYapilandirmasi& yapilandirma, const MotorKurucu& kurucu) {
  // The same flag picks the defaults and the matching extra settings, so one engine's overrides
  // never reach the other. A user agent replaces the default only when one is configured.
  auto ayarlar = arka_plan ? indirici::arka_plan_ayarlari() : indirici::on_plan_ayarlari();
  const auto& ek = arka_plan ? yapilandirma.arka_plan : yapilandirma.on_plan;
  if (ek.kullanici_ajani) ayarlar.kullanici_ajani = *ek.kullanici_ajani;
  indirici::IndiriciOrtami ortam;
  // Both engines get the same allow-list; the extra root and the connection redirects come from
  // each engine's own record.
  ortam.izinler = yapilandirma.izinler;
  ortam.ek_guvenilen_ca = ek.ek_guvenilen_ca;
  ortam.baglanti_yonlendirmeleri = ek.baglanti_yonlendirmeleri;
  auto motor = kurucu(std::move(ayarlar), std::move(ortam));
  if (!motor)
    return std::unexpected(fmt::format("Ağ bileşeni başlatılamadı: {}", motor.error().ileti()));
  return std::move(*motor);
}

Durak durak_kur(const UygulamaYapilandirmasi& yapilandirma, std::shared_ptr<win::Sistem> sistem,
                std::shared_ptr<kabuk::ArayuzKoprusu> kopru, const MotorKurucu& kurucu) {
  const std::array<dogrula::AnahtarMetni, 2> metinler = {{
      {yapilandirma.anahtarlar[0].kimlik, yapilandirma.anahtarlar[0].anahtar},
      {yapilandirma.anahtarlar[1].kimlik, yapilandirma.anahtarlar[1].anahtar},
  }};
  auto anahtarlik = dogrula::anahtarlik_yukle(metinler);
  if (!anahtarlik) {
    return {std::unexpected(
        fmt::format("Gömülü imza anahtarları geçersiz: {}", anahtarlik.error().ileti()))};
  }
  auto yap = kabuk::yapilandirma_olustur(std::move(*anahtarlik), std::string(kSurum),
                                         yapilandirma.adresler);
  auto on_plan = indirici_olustur(false, yapilandirma, kurucu);
  if (!on_plan) return {std::unexpected(std::move(on_plan.error()))};
  auto arka_plan = indirici_olustur(true, yapilandirma, kurucu);
  // Returning here also releases the foreground engine, which on_plan still owns until both
  // engines exist.
  if (!arka_plan) return {std::unexpected(std::move(arka_plan.error()))};
  return {kabuk::kabuk_olustur(std::move(sistem), std::move(kopru), std::move(yap),
                               std::move(*on_plan), std::move(*arka_plan))};
}

std::optional<std::string> durak_reddi(const Durak& durak) {
  // No rejection means the shell was built and the command may run.
  if (durak.sonuc) return std::nullopt;
  return hata_zarfi(kabuk::hata_json(kabuk::Hata{durak.sonuc.error(), kabuk::HataTuru::diger}));
}

}  // namespace tarvosen::main
