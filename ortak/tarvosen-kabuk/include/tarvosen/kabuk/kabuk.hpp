#pragma once

// What outlives one command: the configuration built at start-up, the OS interface,
// the window bridge, the two download engines, the server status cache, the mutable
// shell data behind one mutex, and the locks the commands coordinate through. Every
// operation on the current game root takes one of its two contexts (foreground for
// commands, background for the release check and the news), built here.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/gc_hatasi.hpp"
#include "tarvosen/cekirdek/haberler.hpp"
#include "tarvosen/cekirdek/setler.hpp"
#include "tarvosen/cekirdek/sunucu_durumu.hpp"
#include "tarvosen/cekirdek/win.hpp"
#include "tarvosen/cekirdek/yayin.hpp"
#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/manifest/imza.hpp"

class Indirici;

namespace kabuk {

// The platform key of the releases this build installs.
[[nodiscard]] std::string_view platform_anahtari();

using Saat = std::function<std::chrono::steady_clock::time_point()>;
// The system clock as Unix seconds (0 before 1970).
using UnixSaat = std::function<std::uint64_t()>;
[[nodiscard]] std::uint64_t sistem_unix_saniyesi();
// The release step of the background check: the core's `akis::yayin_yenile` in the
// product, a scripted one in tests.
using YayinAdimi =
    std::function<std::expected<yayin::YayinSonucu, CekirdekHatasi>(const akis::KokBaglami&)>;

// The only window-system service the shell uses: open a target with the system's
// handler, ask for a folder, tell whether the window is on screen, end the program
// now or after half a second. The core never reaches it.
class ArayuzKoprusu {
 public:
  virtual ~ArayuzKoprusu() = default;
  [[nodiscard]] virtual std::expected<void, hata::GcHatasi> hedef_ac(const std::string& hedef) = 0;
  // The chosen folder's path bytes, or none when the player cancels. Blocks.
  [[nodiscard]] virtual std::optional<std::filesystem::path> klasor_sor() = 0;
  [[nodiscard]] virtual bool pencere_gorunur_mu() = 0;
  virtual void uygulamayi_kapat() = 0;
  virtual void uygulamayi_gecikmeli_kapat() = 0;
};

// The addresses a build talks to: the maker's site (a secure origin ending with "/")
// and the game's asset object server (ending with "/"). Build settings in the product,
// test hosts in tests.
struct Adresler {
  std::string site;
  std::string varlik;
};
[[nodiscard]] Adresler varsayilan_adresler();

// The core configuration, built once at start-up and never changed.
struct Yapilandirma {
  dogrula::Anahtarlik anahtarlik;
  std::string kanal;
  std::string site_adresi;      // the maker's site, ends with "/"
  std::string launcher_adresi;  // site + "dosyalar/launcher/"
  std::string varlik_adresi;
  std::string surum;
  std::string platform;
  std::chrono::nanoseconds adres_bekleme{std::chrono::seconds(90)};
  std::chrono::nanoseconds adres_araligi{std::chrono::seconds(120)};
  std::chrono::nanoseconds acilis_bekleme{std::chrono::seconds(60)};
  std::chrono::nanoseconds haber_omru{std::chrono::seconds(60)};
  akis::SurecBaslatici surec_baslatici;
};

// The configuration of this build: channel "canli", the launcher-files address under
// the site, this platform, the four intervals and the process starter.
[[nodiscard]] Yapilandirma yapilandirma_olustur(dogrula::Anahtarlik anahtarlik, std::string surum,
                                                Adresler adresler = varsayilan_adresler());

// The release the shell shows: ready (with the newer published version when an update
// is offered), or a launcher update required (only the published version kept).
struct GecerliYayin {
  struct Hazir {
    std::optional<std::string> yeni_surum;
    yayin::YayinBilgisi bilgi;
  };
  struct Zorunlu {
    std::string surum;
  };
  std::variant<Hazir, Zorunlu> deger;

  [[nodiscard]] yayin::LauncherDurumu launcher_durumu() const;
  // From the release flow's outcome.
  [[nodiscard]] static GecerliYayin sonuctan(const yayin::YayinSonucu& sonuc);
};

// The state of the one release check after the server opens while the launcher runs.
enum class AcilisYenilemesi { Ilk, Bekliyor, Zamanli, Basladi, Bitti };

// The mutable shell data; touched only under the state mutex.
struct KabukVerisi {
  ayarlar::Ayarlar ayarlar;
  std::optional<std::string> klasor_iletisi;
  std::optional<std::string> kok_hatasi;
  std::optional<std::string> yayin_hatasi;
  // The news list of the last fetch, with when it was stored.
  std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<haberler::Haber>>>
      haber_onbellegi;
  std::optional<std::chrono::steady_clock::time_point> adres_zamani;
  std::optional<std::chrono::steady_clock::time_point> son_acma;
  std::optional<std::chrono::steady_clock::time_point> acilis_zamani;  // when Zamanli is due
  AcilisYenilemesi acilis_durumu = AcilisYenilemesi::Ilk;
  std::shared_ptr<const akis::KokBaglami> on_baglam;
  std::shared_ptr<const akis::KokBaglami> arka_baglam;
  std::shared_ptr<const GecerliYayin> yayin;
  std::uint64_t nesil = 0;
  bool ayarlar_sifirlandi = false;
  bool yayin_suruyor = false;
  std::optional<setler::Set> varsayilan_set;
};

// A lock whose waiters are served in arrival order; `try_lock` fails at once while
// it is held or anyone waits.
class SiraliKilit {
 public:
  void lock();
  void unlock();
  [[nodiscard]] bool try_lock();
  // The holder and the waiters, counted.
  [[nodiscard]] std::uint64_t sirada();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t sonraki_ = 0;  // next ticket to hand out
  std::uint64_t sira_ = 0;     // ticket being served
};

// The one shared object of the shell.
struct Kabuk : std::enable_shared_from_this<Kabuk> {
  Kabuk(Yapilandirma y, sunucu_durumu::DurumOnbellegi onbellek)
      : yapilandirma(std::move(y)), durum_onbellegi(std::move(onbellek)) {}

  Yapilandirma yapilandirma;
  std::shared_ptr<win::Sistem> sistem;
  std::shared_ptr<ArayuzKoprusu> kopru;
  std::shared_ptr<Indirici> on_indirici;
  std::shared_ptr<Indirici> arka_indirici;
  sunucu_durumu::DurumOnbellegi durum_onbellegi;
  Saat saat;
  UnixSaat unix_saat;
  YayinAdimi yayin_adimi;

  std::mutex veri_kilidi;
  KabukVerisi veri;
  SiraliKilit islem_kilidi;
  std::mutex haber_kilidi;
  std::atomic<bool> durum_yenileniyor{false};
};

// The state mutex held, with the data it guards.
class VeriKilidi {
 public:
  explicit VeriKilidi(Kabuk& kabuk) : kilit_(kabuk.veri_kilidi), veri_(&kabuk.veri) {}
  KabukVerisi& operator*() const { return *veri_; }
  KabukVerisi* operator->() const { return veri_; }

 private:
  std::unique_lock<std::mutex> kilit_;
  KabukVerisi* veri_;
};

[[nodiscard]] inline VeriKilidi veri_kilitle(Kabuk& kabuk) { return VeriKilidi(kabuk); }

// Builds the shell and loads the game root once under the state mutex. Never fails: a
// root that does not load leaves no contexts and a folder-choice text or a root error.
// `saat` is the monotonic clock (tests bring their own).
[[nodiscard]] std::shared_ptr<Kabuk> kabuk_olustur(
    std::shared_ptr<win::Sistem> sistem, std::shared_ptr<ArayuzKoprusu> kopru,
    Yapilandirma yapilandirma, std::shared_ptr<Indirici> on_indirici,
    std::shared_ptr<Indirici> arka_indirici, Saat saat = std::chrono::steady_clock::now,
    sunucu_durumu::OnbellekOrtami onbellek_ortami = {});

// Finds the root (registered or default) with its settings and switches to it; a
// failure drops both contexts and keeps its text as the folder-choice text (a folder
// error) or the root error (anything else). The caller holds the state mutex.
void kok_yukle(Kabuk& kabuk, KabukVerisi& veri);

// Switches to a root with its settings: Java's view of its path decides the
// folder-choice text, both contexts are built afresh, the generation rises, and the
// release, its error, the news and both schedules start over. The last open time and
// the default graphics level stay. The caller holds the state mutex.
void kok_degistir(Kabuk& kabuk, KabukVerisi& veri, const std::filesystem::path& kok,
                  ayarlar::Ayarlar ayarlar, bool bozuk);

[[nodiscard]] std::shared_ptr<const akis::KokBaglami> kok_baglami_kur(
    const Yapilandirma& yapilandirma, std::shared_ptr<win::Sistem> sistem,
    const std::filesystem::path& kok, std::shared_ptr<Indirici> indirici);

// The foreground context, or why there is none: the root error first, then the
// folder-choice text, else "Oyun klasörü açılamadı.".
[[nodiscard]] std::expected<std::shared_ptr<const akis::KokBaglami>, Hata> kok_baglami_al(
    const KabukVerisi& veri);
// As `kok_baglami_al`, but a root whose path Java cannot use is refused with its
// folder-choice text.
[[nodiscard]] std::expected<std::shared_ptr<const akis::KokBaglami>, Hata> kok_baglami_iste(
    const KabukVerisi& veri);
// `kok_baglami_al` under the state mutex.
[[nodiscard]] std::expected<std::shared_ptr<const akis::KokBaglami>, Hata> kilitli_kok_baglami_al(
    Kabuk& kabuk);

// Keeps a folder error as the folder-choice text; the record of any error.
[[nodiscard]] Hata hata_kaydet(Kabuk& kabuk, const CekirdekHatasi& hata);

// Half a second between two accepted opens of links and folders.
inline constexpr std::chrono::milliseconds kAcmaAraligi{500};
// True (and the time kept) when no open was accepted in the last half second.
[[nodiscard]] bool acma_sinirla(Kabuk& kabuk);

}  // namespace kabuk
