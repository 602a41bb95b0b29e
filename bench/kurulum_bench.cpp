// Hand-run benchmark of the warm pre-launch check (not part of the tests).
//
//   tarvosen_kurulum_bench <folder>
//
// The install fixture's release at benchmark size (5,000 asset objects of 1-64 KiB, 200
// mods of 64 KiB-2 MiB, 300 runtime files, 100 libraries, 50 MB in oyun/.fabric) is
// written into <folder> as a complete install and checked once (the asset cache is
// written), then the loader's files are planted and checked again (their record is
// written). Then, warm (page cache filled by that first
// run), five runs of kurulum_calistir on the up-to-date root against five runs of a
// floor that does only the unavoidable work on the same tree: the same digests with
// the same thread counts (the planned files on four threads, the asset index and
// oyun/.fabric on one) and one lstat per entry the run looks at. Medians are reported.

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "destek/kurulum_fiksturu.hpp"
#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/kurulum.hpp"
#include "tarvosen/cekirdek/kurulum_calistir.hpp"
#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/cekirdek/turev.hpp"
#include "tarvosen/cekirdek/varlik.hpp"
#include "tarvosen/cekirdek/yonetilen_klasorler.hpp"
#include "tarvosen/manifest/kayitlar.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kTekrar = 5;                // runs per measurement; the median counts
constexpr unsigned kOzetIsSayisi = 4;     // threads of the planned files' digests
constexpr std::size_t kTampon = 262'144;  // bytes per read

double medyan_olc(const std::function<void()>& is) {
  std::vector<double> sureler;
  for (int i = 0; i < kTekrar; ++i) {
    const auto bas = std::chrono::steady_clock::now();
    is();
    const std::chrono::duration<double> sure = std::chrono::steady_clock::now() - bas;
    sureler.push_back(sure.count());
  }
  std::sort(sureler.begin(), sureler.end());
  return sureler[sureler.size() / 2];
}

// The digest of a file with plain reads, as the floor does it.
void dosya_ozetle(const fs::path& yol, const EVP_MD* tur) {
  static thread_local std::vector<char> tampon(kTampon);
  std::FILE* f = std::fopen(yol.c_str(), "rb");
  if (!f) return;
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  EVP_DigestInit_ex(c, tur, nullptr);
  std::size_t n;
  while ((n = std::fread(tampon.data(), 1, tampon.size(), f)) > 0)
    EVP_DigestUpdate(c, tampon.data(), n);
  unsigned char ozet[EVP_MAX_MD_SIZE];
  unsigned int uzunluk = 0;
  EVP_DigestFinal_ex(c, ozet, &uzunluk);
  EVP_MD_CTX_free(c);
  std::fclose(f);
}

// One lstat per entry below the folder; returns the entries seen.
std::uint64_t lstat_gez(const fs::path& klasor) {
  std::uint64_t sayi = 0;
  std::error_code hata;
  for (fs::recursive_directory_iterator it(klasor, hata), son; !hata && it != son;
       it.increment(hata)) {
    struct stat st;
    (void)::lstat(it->path().c_str(), &st);
    ++sayi;
  }
  return sayi;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "kullanım: %s <klasör>\n", argv[0]);
    return 2;
  }
  const fs::path kok = fs::absolute(argv[1]) / "kok";
  const auto ayarlar = destek::olcum_ayarlari();
  std::printf("fikstür üretiliyor...\n");
  const auto f = destek::kurulum_fiksturu_kur(ayarlar);
  fs::remove_all(kok);
  f.kurulu_agac_yaz(kok);

  const auto manifest = dogrula::manifest_json_oku(f.yayin.manifest);
  if (!manifest) {
    std::fprintf(stderr, "manifest okunamadı: %s\n", manifest.error().aciklama.c_str());
    return 1;
  }
  auto motor = indirici::istemci_kur(IndiriciAyarlari::varsayilan(), {});
  if (!motor) {
    std::fprintf(stderr, "motor kurulamadı: %s\n", motor.error().ileti().c_str());
    return 1;
  }
  const auto baglam = f.baglam(kok, *motor);
  const kurulum::KurulumSecenekleri secenek{.platform = baglam.platform,
                                            .varlik_adresi = baglam.varlik_adresi};
  auto calistir = [&] {
    auto s =
        kurulum::kurulum_calistir(baglam, baglam.indirici, *manifest, secenek, f.manifest_sha256);
    if (!s) {
      std::fprintf(stderr, "kurulum: %s\n", s.error().ileti().c_str());
      std::exit(1);
    }
    if (s->bozuk_sayisi != 0 || s->indirilen_sayisi != 0 || s->alinan_bayt != 0) {
      std::fprintf(stderr, "kök güncel değil: bozuk %llu\n",
                   static_cast<unsigned long long>(s->bozuk_sayisi));
      std::exit(1);
    }
  };
  std::printf("ilk denetim (önbellek ve kayıt yazılıyor)...\n");
  calistir();
  // What the loader derives on its first start, recorded by the next check.
  f.fabric_dosyalarini_yerlestir(kok);
  calistir();

  const auto plan = kurulum::kurulum_plani_kur(kok, *manifest, baglam.platform);
  if (!plan) return 1;
  std::vector<fs::path> planli;
  std::uint64_t planli_bayt = 0;
  for (const auto& d : plan->denetlenecekler) {
    planli.push_back(d.yol);
    planli_bayt += d.boyut;
  }
  std::vector<fs::path> fabric;
  std::uint64_t fabric_bayt = 0;
  for (const auto& g : fs::recursive_directory_iterator(kok / "oyun" / ".fabric")) {
    if (g.is_regular_file()) {
      fabric.push_back(g.path());
      fabric_bayt += g.file_size();
    }
  }
  const fs::path dizin = kok / "oyun/assets/indexes/17.json";
  std::uint64_t girdi = 0;
  auto taban = [&] {
    std::atomic<std::size_t> sira{0};
    std::vector<std::thread> isler;
    for (unsigned i = 0; i < kOzetIsSayisi; ++i) {
      isler.emplace_back([&] {
        for (std::size_t j; (j = sira.fetch_add(1)) < planli.size();) {
          struct stat st;
          (void)::lstat(planli[j].c_str(), &st);
          dosya_ozetle(planli[j], EVP_sha256());
        }
      });
    }
    for (auto& t : isler) t.join();
    dosya_ozetle(dizin, EVP_sha1());
    for (const auto& y : fabric) dosya_ozetle(y, EVP_sha256());
    girdi = 0;
    for (const auto* k :
         {"runtime", "oyun/versions", "oyun/libraries", "oyun/yonetilen-modlar", "oyun/natives",
          "launcher/indirme", "launcher/guncelleme", "oyun/assets", "oyun/.fabric"}) {
      girdi += lstat_gez(kok / k);
    }
  };

  const double t_kurulum = medyan_olc(calistir);
  const double t_taban = medyan_olc(taban);
  std::printf("planlı dosya: %zu (%.1f MB), .fabric: %zu dosya (%.1f MB), gezilen girdi: %llu\n",
              planli.size(), planli_bayt / 1e6, fabric.size(), fabric_bayt / 1e6,
              static_cast<unsigned long long>(girdi));
  std::printf("kurulum_calistir (güncel kök, medyan/%d): %.3f s\n", kTekrar, t_kurulum);
  std::printf("taban (aynı özetler ve lstat'lar, medyan/%d): %.3f s\n", kTekrar, t_taban);
  std::printf("oran: %.2fx (hedef en çok 1.30x)\n", t_kurulum / t_taban);

  // Where the run's time goes: its steps one by one on the same tree.
  const auto beklenen = java::java_tanimi_bul(*manifest, baglam.platform);
  if (!beklenen) return 1;
  const double t_ozet = medyan_olc([&] { (void)ozet::dosyalari_dogrula(plan->denetlenecekler); });
  const double t_temizlik = medyan_olc([&] {
    (void)kurulum::yonetilen_klasorleri_temizle(kok, *beklenen, std::chrono::system_clock::now());
  });
  const double t_turev = medyan_olc([&] { (void)turev::turev_denetle(kok, f.manifest_sha256); });
  const double t_varlik = medyan_olc([&] {
    (void)varlik::varliklari_hazirla(baglam, manifest->varlikDizini, baglam.varlik_adresi, false,
                                     std::chrono::system_clock::now());
  });
  std::printf("adımlar: özetler %.3f s, temizlik %.3f s, türev %.3f s, varlık %.3f s\n", t_ozet,
              t_temizlik, t_turev, t_varlik);
  return 0;
}
