// Hand-run benchmark of the download engine (not part of the tests), driven by
// bench/indirme_olcumu.sh against a local nginx:
//
//   tarvosen_indirme_bench kucuk <ca.pem> <port> <list> <root>
//       every file of the list ("host path size sha256" per line) through
//       indirici::dosya_indir, many jobs at once on one foreground engine;
//   tarvosen_indirme_bench buyuk <ca.pem> <port> <host> <path> <size> <sha256> <root>
//       one file through indirici::tek_dosya_indir (split in parts by its size);
//   tarvosen_indirme_bench toplu <ca.pem> <port> <list> <root> <tek|varlik>
//       every file of the list through kurulum::dosyalari_indir, all in one folder
//       (tek) or in the asset layout, under a folder named by the first two hex digits
//       of the digest (varlik).
//
// Prints the seconds taken, the files and the bytes received. The hosts are routed to
// 127.0.0.1:<port> and the CA is trusted through the engine's test-only settings.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tarvosen/cekirdek/indirici.hpp"
#include "tarvosen/cekirdek/kurulum.hpp"
#include "yerel_motor.hpp"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kIsSayisi = 32;  // jobs at once; the engine's permits bound the transfers

const char* const kHostlar[] = {"nesne.test", "veri.test", "meta.test", "kutuphane.test"};

dogrula::AdresIzinleri izinler() {
  return dogrula::AdresIzinleri{
      .github = "kod.test",
      .github_varliklari = {"varlik1.test", "varlik2.test"},
      .yapimci = "yapimci.test",
      .modrinth = "mod.test",
      .fabric_maven = "fabric.test",
      .oyun_verileri = {"meta.test", "veri.test"},
      .oyun_kutuphaneleri = "kutuphane.test",
      .oyun_varliklari = "nesne.test",
  };
}

std::shared_ptr<Indirici> motor_kur(const std::string& ca_yolu, const std::string& port) {
  return olcum::yerel_motor_kur(ca_yolu, port, izinler(),
                                {std::begin(kHostlar), std::end(kHostlar)});
}

double saniye_olc(const auto& is) {
  const auto bas = std::chrono::steady_clock::now();
  is();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
}

int kucuk(const std::string& ca, const std::string& port, const std::string& liste,
          const fs::path& kok) {
  std::vector<PlanDosyasi> planlar;
  std::ifstream l{liste};
  std::string host, yol, ozet;
  std::uint64_t boyut = 0;
  while (l >> host >> yol >> boyut >> ozet) {
    planlar.push_back(PlanDosyasi{.tur = OzetTuru::Sha256,
                                  .ozet = ozet,
                                  .adresler = {fmt::format("https://{}{}", host, yol)},
                                  .hedef = kok / "oyun" / fs::path{yol}.relative_path(),
                                  .boyut = boyut});
  }
  auto motor = motor_kur(ca, port);
  auto [iptal, isaret] = IptalIsareti::olustur();
  std::atomic<std::size_t> sira{0};
  std::atomic<int> hata{0};
  const double sure = saniye_olc([&] {
    std::vector<std::thread> isler;
    for (unsigned i = 0; i < kIsSayisi; ++i) {
      isler.emplace_back([&] {
        for (std::size_t k = sira++; k < planlar.size(); k = sira++) {
          if (auto s = indirici::dosya_indir(motor, kok, planlar[k], isaret); !s) {
            if (hata++ == 0) {
              fmt::print(stderr, "{}\n", s.error().ileti());
            }
            iptal.iptal_et();
          }
        }
      });
    }
    for (auto& t : isler) {
      t.join();
    }
  });
  fmt::print("{:.3f} {} {}\n", sure, planlar.size(), motor->alinan.load());
  return hata.load() == 0 ? 0 : 1;
}

int buyuk(const std::string& ca, const std::string& port, const std::string& host,
          const std::string& yol, std::uint64_t boyut, const std::string& ozet,
          const fs::path& kok) {
  auto motor = motor_kur(ca, port);
  const PlanDosyasi plan{.tur = OzetTuru::Sha256,
                         .ozet = ozet,
                         .adresler = {fmt::format("https://{}{}", host, yol)},
                         .hedef = kok / "oyun" / "buyuk.bin",
                         .boyut = boyut};
  std::expected<void, CekirdekHatasi> sonuc;
  const double sure = saniye_olc([&] { sonuc = indirici::tek_dosya_indir(motor, kok, plan); });
  if (!sonuc) {
    fmt::print(stderr, "{}\n", sonuc.error().ileti());
    return 1;
  }
  fmt::print("{:.3f} 1 {}\n", sure, motor->alinan.load());
  return 0;
}

int toplu(const std::string& ca, const std::string& port, const std::string& liste,
          const fs::path& kok, const std::string& duzen) {
  std::vector<PlanDosyasi> planlar;
  std::ifstream l{liste};
  std::string host, yol, ozet;
  std::uint64_t boyut = 0;
  while (l >> host >> yol >> boyut >> ozet) {
    const fs::path hedef = duzen == "tek"
                               ? kok / "oyun" / "tek" / fs::path{yol}.filename()
                               : kok / "oyun" / "assets" / "objects" / ozet.substr(0, 2) / ozet;
    planlar.push_back(PlanDosyasi{.tur = OzetTuru::Sha256,
                                  .ozet = ozet,
                                  .adresler = {fmt::format("https://{}{}", host, yol)},
                                  .hedef = hedef,
                                  .boyut = boyut});
  }
  auto motor = motor_kur(ca, port);
  std::expected<void, CekirdekHatasi> sonuc;
  const auto adet = planlar.size();
  const double sure =
      saniye_olc([&] { sonuc = kurulum::dosyalari_indir(kok, motor, std::move(planlar)); });
  if (!sonuc) {
    fmt::print(stderr, "{}\n", sonuc.error().ileti());
    return 1;
  }
  fmt::print("{:.3f} {} {}\n", sure, adet, motor->alinan.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv, argv + argc);
  if (argc == 6 && a[1] == "kucuk") {
    return kucuk(a[2], a[3], a[4], fs::absolute(a[5]));
  }
  if (argc == 9 && a[1] == "buyuk") {
    return buyuk(a[2], a[3], a[4], a[5], std::stoull(a[6]), a[7], fs::absolute(a[8]));
  }
  if (argc == 7 && a[1] == "toplu" && (a[6] == "tek" || a[6] == "varlik")) {
    return toplu(a[2], a[3], a[4], fs::absolute(a[5]), a[6]);
  }
  fmt::print(stderr,
             "kullanım: {0} kucuk <ca.pem> <port> <liste> <kök>\n"
             "          {0} toplu <ca.pem> <port> <liste> <kök> <tek|varlik>\n"
             "          {0} buyuk <ca.pem> <port> <host> <yol> <boyut> <sha256> <kök>\n",
             a.empty() ? "tarvosen_indirme_bench" : a[0]);
  return 2;
}
