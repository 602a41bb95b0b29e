#pragma once

// The start-up state `durak`: what the set-up hook builds before window "ana" exists,
// and what every command looks at first. Either the shell (`kabuk::Kabuk`, built from
// the key ring, the core configuration, the two download engines, the OS interface
// and the UI bridge) or the text of the failure that stopped it. A failure does not
// stop the launcher: the window opens and every command rejects with it.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/kabuk/kabuk.hpp"
#include "tarvosen/uygulama/yapilandirma.hpp"

namespace win {
class Sistem;
}

namespace tarvosen::main {

// The launcher's own version.
inline constexpr std::string_view kSurum = "1.0.4";

struct Durak {
  // The shell, or the failure text.
  std::expected<std::shared_ptr<kabuk::Kabuk>, std::string> sonuc;
};

// Builds a download engine from its settings; `indirici::istemci_kur` in the product.
using MotorKurucu = std::function<std::expected<std::shared_ptr<Indirici>, CekirdekHatasi>(
    IndiriciAyarlari ayarlar, indirici::IndiriciOrtami ortam)>;
[[nodiscard]] MotorKurucu gercek_motor_kurucu();

// One of the two engines: `indirici::on_plan_ayarlari()` (6 attempts) or, for the
// background, `indirici::arka_plan_ayarlari()` (2), with the configuration's test
// settings of that engine and its allow-list. A failure gives "Ağ bileşeni
// başlatılamadı: {}" with the core error's message.
[[nodiscard]] std::expected<std::shared_ptr<Indirici>, std::string> indirici_olustur(
    bool arka_plan, const UygulamaYapilandirmasi& yapilandirma, const MotorKurucu& kurucu);

// `main::durak_kur`. The key ring from the configuration's two keys (a refused ring
// gives "Gömülü imza anahtarları geçersiz: {}" with the verification error, before any
// engine is built), the core configuration, the foreground engine, then the
// background one (when it fails, the foreground one is released before the failure is
// returned), and the shell, which makes its first load of the game root and settings.
// The OS interface and the bridge are shared as they are given.
[[nodiscard]] Durak durak_kur(const UygulamaYapilandirmasi& yapilandirma,
                              std::shared_ptr<win::Sistem> sistem,
                              std::shared_ptr<kabuk::ArayuzKoprusu> kopru,
                              const MotorKurucu& kurucu = gercek_motor_kurucu());

// What every command answers before anything else while start-up failed: the
// rejection {"tur": "diger", "ileti": the failure text} as a reply envelope; none when
// start-up succeeded.
[[nodiscard]] std::optional<std::string> durak_reddi(const Durak& durak);

}  // namespace tarvosen::main
