/*
 * Finds jars in the game's mod folder that carry the id of a managed mod and renames them so they
 * no longer end in ".jar". mod_klasoru_tara lists and sorts the jars, then starts a detached
 * thread that runs tarayici_calistir and sends one outcome per jar through a shared Kanal. The
 * caller collects these under a per-file and a total time limit, and renames the clashing jars
 * only after collecting has ended. The thread shares ownership of its inputs and of the channel,
 * so it may outlive the call. Trouble with a single jar is recorded in TaramaSonucu and does not
 * fail the scan.
 */
#include "tarvosen/cekirdek/mod_tarama.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "mod_tarama_is.hpp"
#include "tarvosen/cekirdek/atomik.hpp"
#include "tarvosen/cekirdek/klasorler.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/cekirdek/zip_dizini.hpp"
#include "tarvosen/manifest/json_okuyucu.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace mod_tarama {

namespace {

constexpr std::string_view kJarEki = ".jar";

// The zip reader's positioned reads, served by the open jar.
class DosyaOkuyucu final : public zip_dizini::Okuyucu {
 public:
  // Holds a reference only, so the open file must outlive the reader.
  explicit DosyaOkuyucu(platform::Dosya& dosya) : dosya_(dosya) {}
  std::expected<std::size_t, hata::GcHatasi> oku(std::uint64_t konum,
                                                 std::span<std::uint8_t> hedef) override {
    return dosya_.konumdan_oku(konum, std::as_writable_bytes(hedef));
  }

 private:
  platform::Dosya& dosya_;
};

std::string json_hatasi_metni(const dogrula::JsonHatasi& hata) {
  if (hata.satir == 0) {
    return hata.aciklama;
  }
  return fmt::format("{} at line {} column {}", hata.aciklama, hata.satir, hata.sutun);
}

// The ids one description adds, or the reason it is refused.
std::expected<void, std::string> tanimi_oku(const zip_dizini::ZipDizini& dizin,
                                            zip_dizini::Okuyucu& okuyucu,
                                            const zip_dizini::ZipGirdisi& girdi,
                                            std::vector<std::string>& kimlikler) {
  // Tests the size stated in the directory before anything is unpacked; the same limit is handed
  // to girdi_oku for the reading itself.
  if (girdi.acik_boyut > kAzamiTanimBoyutu) {
    return std::unexpected(fmt::format("{} 256 KiB'tan büyük", kTanimAdi));
  }
  auto baytlar = zip_dizini::girdi_oku(dizin, okuyucu, girdi, kAzamiTanimBoyutu);
  if (!baytlar) {
    return std::unexpected(fmt::format("{} okunamadı: {}", kTanimAdi, baytlar.error()));
  }
  // The strict reader caps the nesting, so a hostile jar cannot exhaust the stack.
  const auto deger = dogrula::json_degeri_oku(
      std::string_view(reinterpret_cast<const char*>(baytlar->data()), baytlar->size()));
  if (!deger) {
    return std::unexpected(
        fmt::format("{} ayrıştırılamadı: {}", kTanimAdi, json_hatasi_metni(deger.error())));
  }
  // A document that is not an object yields end() and so takes the same refusal as an object
  // without `id`.
  const auto kimlik = deger->is_object() ? deger->find("id") : deger->end();
  if (kimlik == deger->end() || !kimlik->is_string()) {
    return std::unexpected(fmt::format("{} içinde `id` yok", kTanimAdi));
  }
  // The jar's own id goes in ahead of the provided ones, so when several clash, the search in
  // mod_klasoru_tara reports this one.
  kimlikler.push_back(kimlik->get<std::string>());
  const auto saglanan = deger->find("provides");
  if (saglanan != deger->end() && saglanan->is_array()) {
    // Counts accepted strings, not elements. With a limit of 2, ["a", 5, "b", "c"] gives a and b;
    // the rest is dropped without an error.
    std::size_t alinan = 0;
    for (const auto& oge : *saglanan) {
      if (alinan == kAzamiSaglananKimlik) {
        break;
      }
      if (oge.is_string()) {
        kimlikler.push_back(oge.get<std::string>());
        ++alinan;
      }
    }
  }
  return {};
}

// The jars of the listing: plain files with a UTF-8 name ending in ".jar" that does
// not begin with a point, sorted by bytes.
std::vector<std::pair<std::string, std::filesystem::path>> jarlari_sec(
    const std::filesystem::path& klasor, const std::vector<platform::KlasorGirdisi>& girdiler) {
  std::vector<std::pair<std::string, std::filesystem::path>> jarlar;
  for (const auto& girdi : girdiler) {
    auto ad = platform::kesin_yol_metni(girdi.ad);
    // The comparison is case-sensitive, so "X.JAR" is passed over. A disabled jar no longer ends
    // in ".jar" and is not picked up by the next scan.
    if (!ad || !ad->ends_with(kJarEki) || ad->starts_with('.')) {
      continue;
    }
    const auto& oz = girdi.ozellik;
    if (!oz.duzenli || oz.klasor || oz.baglanti || oz.gizli) {
      continue;
    }
    jarlar.emplace_back(std::move(*ad), klasor / girdi.ad);
  }
  // A fixed order makes the cut at the jar limit repeatable and gives meaning to "this and the
  // following files" in the time-out entry.
  std::sort(jarlar.begin(), jarlar.end());
  return jarlar;
}

// Gives the jar the first free ".devre-disi" name beside it, never replacing an
// entry that exists or appears meanwhile.
void devre_disi_birak(const std::filesystem::path& kok, const std::string& ad,
                      const std::filesystem::path& jar, const std::string& kimlik,
                      TaramaSonucu& sonuc) {
  if (auto uygun = atomik::yol_dogrula(kok, jar); !uygun) {
    sonuc.basarisiz.push_back({ad, uygun.error().ileti()});
    return;
  }
  const auto klasor = jar.parent_path();
  // For x.jar the names tried are x.jar.devre-disi, then x.jar.devre-disi-2, x.jar.devre-disi-3
  // and so on up to the limit.
  for (int no = 1; no <= kAzamiYeniAdSayisi; ++no) {
    const std::string yeni_ad = no == 1 ? fmt::format("{}{}", ad, kDevreDisiEki)
                                        : fmt::format("{}{}-{}", ad, kDevreDisiEki, no);
    const auto yeni = klasor / platform::metinden_yol(yeni_ad);
    auto bakis = platform::ozellik_oku(yeni);
    // Success here means the name is taken. Only a not-found error shows that it is free; another
    // error ends the attempt.
    if (bakis) {
      continue;
    }
    if (bakis.error().sinif != hata::GcSinifi::Bulunamadi) {
      sonuc.basarisiz.push_back({ad, bakis.error().metin()});
      return;
    }
    auto adlandirma = platform::ezmeden_adlandir(jar, yeni);
    if (adlandirma) {
      sonuc.devreDisi.push_back({ad, yeni_ad, kimlik});
      return;
    }
    if (adlandirma.error().sinif != hata::GcSinifi::ZatenVar) {
      sonuc.basarisiz.push_back({ad, adlandirma.error().metin()});
      return;
    }
    // Taken between the look and the rename: the next name.
  }
  sonuc.basarisiz.push_back({ad, "boş bir `.devre-disi` adı bulunamadı"});
}

}  // namespace

Gonderici::~Gonderici() {
  // A moved-from sender holds no channel. Without this test, destroying the emptied one left
  // behind when the sender moves into the thread would dereference a null pointer.
  if (!kanal_) {
    return;
  }
  {
    // Set under the mutex so that the receiver cannot miss the change between testing its
    // condition and going to sleep.
    std::lock_guard kilit(kanal_->kilit);
    kanal_->gonderen_gitti = true;
  }
  kanal_->degisti.notify_all();
}

// The test and the push share one lock, so no message can enter the queue after the receiver has
// gone and cleared it.
bool Gonderici::gonder(Kanal::Mesaj mesaj) {
  {
    std::lock_guard kilit(kanal_->kilit);
    if (kanal_->alan_gitti) {
      return false;
    }
    kanal_->kuyruk.push_back(std::move(mesaj));
  }
  kanal_->degisti.notify_all();
  return true;
}

// Nobody is notified because the sender never waits; it learns of this from its next gonder.
// Clearing frees the queued outcomes even while the thread still holds the channel.
Alici::~Alici() {
  if (!kanal_) {
    return;
  }
  std::lock_guard kilit(kanal_->kilit);
  kanal_->alan_gitti = true;
  kanal_->kuyruk.clear();
}

std::optional<Kanal::Mesaj> Alici::al(std::chrono::steady_clock::duration sure) {
  std::unique_lock kilit(kanal_->kilit);
  // A negative duration becomes a deadline of now, so a message already queued is still handed
  // out.
  const auto son = std::chrono::steady_clock::now() + std::max(sure, sure.zero());
  kanal_->degisti.wait_until(kilit, son,
                             [&] { return !kanal_->kuyruk.empty() || kanal_->gonderen_gitti; });
  // The queue is tested before the closed flag matters, so messages sent before the sender ended
  // are still delivered one by one.
  if (kanal_->kuyruk.empty()) {
    return std::nullopt;
  }
  auto mesaj = std::move(kanal_->kuyruk.front());
  kanal_->kuyruk.pop_front();
  return mesaj;
}

void tarayici_calistir(const TarayiciGirdisi& girdi, Gonderici& gonderici) {
  for (std::size_t sira = 0; sira < girdi.jarlar.size(); ++sira) {
    if (girdi.iptal->load()) {
      return;
    }
    JarKimlikleri sonuc;
    // An exception leaving a detached thread would end the whole process, so it becomes the
    // outcome of this one jar.
    try {
      sonuc = (*girdi.okuyucu)(girdi.jarlar[sira]);
    } catch (...) {
      sonuc = std::unexpected(std::string("tarayıcı çöktü"));
    }
    if (!gonderici.gonder({sira, std::move(sonuc)})) {
      return;
    }
  }
}

// Gives a reason when the jar cannot be read, an empty optional when it has no description, and
// otherwise the ids from all its descriptions. One refused description refuses the whole jar.
JarKimlikleri jar_kimlikleri_oku(const std::filesystem::path& jar) {
  auto dosya = platform::ac(jar, platform::AcmaKipi::Okuma);
  if (!dosya) {
    return std::unexpected(dosya.error().metin());
  }
  const auto ozellik = dosya->ozellik();
  if (!ozellik) {
    return std::unexpected(ozellik.error().metin());
  }
  if (ozellik->boyut > kAzamiJarBoyutu) {
    return std::unexpected(std::string("256 MB'tan büyük"));
  }
  DosyaOkuyucu okuyucu(*dosya);
  auto dizin = zip_dizini::merkez_dizini_oku(okuyucu, ozellik->boyut);
  if (!dizin) {
    return std::unexpected(std::move(dizin).error());
  }

  std::vector<std::string> kimlikler;
  std::size_t tanim_sayisi = 0;
  // A header that is not whole ends the walk with what was found before it.
  for (std::size_t konum = 0; konum < dizin->baytlar.size();) {
    const auto girdi = zip_dizini::dizin_girdisi_coz(dizin->baytlar, konum);
    if (!girdi) {
      break;
    }
    // Advanced before the name test, because `continue` would otherwise decode the same entry
    // forever.
    konum = girdi->sonraki_konum;
    if (girdi->ad != kTanimAdi) {
      continue;
    }
    // A zip directory may list the same name more than once. Each such entry is read, up to the
    // limit; one more refuses the jar.
    if (++tanim_sayisi > kAzamiTanimSayisi) {
      return std::unexpected(
          fmt::format("{} taneden fazla {} girişi var", kAzamiTanimSayisi, kTanimAdi));
    }
    if (auto okunan = tanimi_oku(*dizin, okuyucu, *girdi, kimlikler); !okunan) {
      return std::unexpected(std::move(okunan).error());
    }
  }
  if (tanim_sayisi == 0) {
    return std::optional<std::vector<std::string>>();
  }
  return std::optional(std::move(kimlikler));
}

std::expected<TaramaSonucu, CekirdekHatasi> mod_klasoru_tara(
    const std::filesystem::path& kok, const std::set<std::string>& yonetilen_kimlikler,
    std::chrono::steady_clock::duration dosya_suresi,
    std::chrono::steady_clock::duration toplam_sure, JarOkuyucu okuyucu) {
  const auto klasor = klasorler::oyun_klasoru(kok) / klasorler::kModlar;
  // Called for its failure alone: a path it refuses ends the scan before the folder is listed.
  TRY(atomik::goreli_yol_al(kok, klasor));

  TaramaSonucu sonuc;
  auto listelenen = platform::klasor_listele(klasor);
  if (!listelenen) {
    // ENOTDIR falls into the not-found class too: only a folder that is really
    // missing reads as empty, a file of that name is an error.
    if (listelenen.error().sinif == hata::GcSinifi::Bulunamadi) {
      auto var = platform::ozellik_oku(klasor);
      if (!var && var.error().sinif == hata::GcSinifi::Bulunamadi) {
        return sonuc;
      }
    }
    return std::unexpected(hata::dosya_hatasi(klasor, std::move(listelenen).error()));
  }
  auto jarlar = jarlari_sec(klasor, *listelenen);
  if (jarlar.size() > kAzamiJarSayisi) {
    // Counted before the resize: 5 jars over the limit give one entry "(5 dosya)", not five
    // entries.
    sonuc.atlanan.push_back(
        {fmt::format("({} dosya)", jarlar.size() - kAzamiJarSayisi),
         fmt::format("klasörde {} taneden fazla jar var; fazlası taranmadı", kAzamiJarSayisi)});
    jarlar.resize(kAzamiJarSayisi);
  }
  if (jarlar.empty()) {
    return sonuc;
  }

  // Filled completely before the thread starts, since the list has no lock; only the atomic cancel
  // flag changes afterwards.
  auto girdi = std::make_shared<TarayiciGirdisi>();
  girdi->iptal = std::make_shared<std::atomic<bool>>(false);
  girdi->okuyucu = std::make_shared<const JarOkuyucu>(std::move(okuyucu));
  for (const auto& jar : jarlar) {
    girdi->jarlar.push_back(jar.second);
  }
  auto kanal = std::make_shared<Kanal>();
  // Lives until the function returns, and its destructor then tells a thread that is still running
  // to stop.
  Alici alici(kanal);
  try {
    // Never joined: after a time-out the thread finishes its current jar on its own
    // and stops; it owns everything it touches.
    std::thread([girdi, gonderici = Gonderici(kanal)]() mutable {
      platform::is_parcacigi_adlandir(kIsParcacigiAdi);
      tarayici_calistir(*girdi, gonderici);
    }).detach();
  } catch (const std::system_error&) {
    sonuc.atlanan.push_back({"(tümü)", "tarayıcı iş parçacığı başlatılamadı"});
    return sonuc;
  }

  std::vector<std::pair<std::size_t, std::string>> cakismalar;
  const auto son = std::chrono::steady_clock::now() + toplam_sure;
  for (std::size_t k = 0; k < jarlar.size();) {
    const auto kalan = son - std::chrono::steady_clock::now();
    // Waits for the shorter of the two limits: with 5 s per file and 2 s left in total, 2 s. Once
    // the total is used up, `kalan` is negative and only outcomes already queued are taken.
    auto mesaj = alici.al(std::min(dosya_suresi, kalan));
    // A time-out and a sender that ended early look the same here. Either way the first jar
    // without an outcome is named, and clashes found so far are still dealt with below.
    if (!mesaj) {
      girdi->iptal->store(true);
      sonuc.sureDoldu = true;
      sonuc.atlanan.push_back({jarlar[k].first, "süre doldu; bu ve sonraki dosyalar taranmadı"});
      break;
    }
    const std::size_t m = mesaj->sira;
    if (!mesaj->sonuc) {
      sonuc.atlanan.push_back({jarlar[m].first, std::move(mesaj->sonuc).error()});
    } else if (const auto& kimlikler = *mesaj->sonuc) {
      ++sonuc.taranan;
      const auto cakisan = std::find_if(kimlikler->begin(), kimlikler->end(), [&](const auto& id) {
        return yonetilen_kimlikler.contains(id);
      });
      if (cakisan != kimlikler->end()) {
        cakismalar.emplace_back(m, *cakisan);
      }
    }
    k = m + 1;
  }

  // The outcome of these jars has arrived, so the scan thread is done with them before they are
  // renamed.
  for (const auto& [m, kimlik] : cakismalar) {
    devre_disi_birak(kok, jarlar[m].first, jarlar[m].second, kimlik, sonuc);
  }
  return sonuc;
}

}  // namespace mod_tarama
