// Hand-run benchmark of the parallel file verification (not part of the tests).
//
//   tarvosen_ozet_bench <folder>
//
// 1. Four 256 MiB files: one OpenSSL core (the same verification run on one thread,
//    and the bare digest of an in-memory buffer) against ozet::dosyalari_dogrula.
// 2. 20,000 files of 16 KiB: ozet::dosyalari_dogrula against `xargs -P4 sha256sum`
//    over the same tree.
// Files are made once in the folder and reused; every measurement runs warm (after
// a first pass) and the best of a few runs is reported.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tarvosen/cekirdek/ozet.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kBuyukBoyut = 256ull << 20;  // bytes per large file
constexpr int kBuyukSayi = 4;
constexpr std::uint64_t kKucukBoyut = 16ull << 10;  // bytes per small file
constexpr int kKucukSayi = 20'000;
constexpr int kKucukKlasor = 100;  // folders the small files are spread over
constexpr int kTekrar = 5;         // runs per measurement; the best counts

double sure_olc(const std::function<void()>& is) {
  double en_iyi = 1e300;
  for (int i = 0; i < kTekrar; ++i) {
    const auto bas = std::chrono::steady_clock::now();
    is();
    const std::chrono::duration<double> sure = std::chrono::steady_clock::now() - bas;
    en_iyi = std::min(en_iyi, sure.count());
  }
  return en_iyi;
}

// Deterministic, incompressible-looking content (splitmix64), made piece by piece
// so that no large file is ever held whole.
class Icerik {
 public:
  explicit Icerik(std::uint64_t tohum) : x_(tohum) {}
  void doldur(std::string& parca) {
    for (std::size_t i = 0; i + 8 <= parca.size(); i += 8) {
      x_ += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = x_;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      z ^= z >> 31;
      std::memcpy(parca.data() + i, &z, 8);
    }
  }

 private:
  std::uint64_t x_;
};

constexpr std::size_t kParca = 1 << 20;  // bytes made at a time

std::string icerik(std::uint64_t boyut, std::uint64_t tohum) {
  std::string veri(boyut, '\0');
  Icerik(tohum).doldur(veri);
  return veri;
}

std::string ozetle(std::string_view veri) {
  auto h = ozet::hesaplayici_olustur(OzetTuru::Sha256);
  ozet::ozet_guncelle(h, veri);
  return ozet::ozet_bitir(std::move(h));
}

// The file (made when missing or of another size) and its expected digest, which
// comes from the generator, not from the file.
DenetlenecekDosya hazirla(const fs::path& yol, std::uint64_t boyut, std::uint64_t tohum) {
  std::error_code hata;
  const bool yaz = fs::file_size(yol, hata) != boyut || hata;
  std::ofstream akis;
  if (yaz) {
    fs::create_directories(yol.parent_path());
    akis.open(yol, std::ios::binary | std::ios::trunc);
  }
  Icerik kaynak(tohum);
  auto h = ozet::hesaplayici_olustur(OzetTuru::Sha256);
  std::string parca;
  for (std::uint64_t kalan = boyut; kalan > 0;) {
    parca.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kalan, kParca)));
    kaynak.doldur(parca);
    ozet::ozet_guncelle(h, parca);
    if (yaz) {
      akis.write(parca.data(), static_cast<std::streamsize>(parca.size()));
    }
    kalan -= parca.size();
  }
  return {OzetTuru::Sha256, ozet::ozet_bitir(std::move(h)), yol, boyut};
}

bool hepsi_tutuyor(const std::vector<DenetimSonucu>& sonuclar) {
  return std::all_of(sonuclar.begin(), sonuclar.end(),
                     [](DenetimSonucu s) { return s == DenetimSonucu::Tutuyor; });
}

int buyuk_dosyalar(const fs::path& klasor) {
  std::vector<DenetlenecekDosya> girdiler;
  for (int i = 0; i < kBuyukSayi; ++i) {
    girdiler.push_back(hazirla(klasor / "buyuk" / fmt::format("{}.bin", i), kBuyukBoyut,
                               static_cast<std::uint64_t>(i)));
  }
  if (!hepsi_tutuyor(ozet::dosyalari_dogrula(girdiler))) {  // also the warm-up
    fmt::print(stderr, "büyük dosyalar doğrulanamadı\n");
    return 1;
  }
  const double toplam_mib = static_cast<double>(kBuyukBoyut * kBuyukSayi) / (1 << 20);

  const std::string bellek = icerik(kBuyukBoyut, 99);
  const double yalin = sure_olc([&] { (void)ozetle(bellek); });
  const double tek = sure_olc([&] {
    for (const auto& g : girdiler) {
      (void)ozet::dosya_dogrula(g.yol, g.tur, g.ozet, g.boyut);
    }
  });
  const double paralel = sure_olc([&] { (void)ozet::dosyalari_dogrula(girdiler); });
  // What this machine gives at best: four threads digesting memory, no files (the
  // same buffer each; at 256 MiB no cache helps).
  const double tavan = sure_olc([&] {
    std::vector<std::thread> isciler;
    for (int i = 0; i < kBuyukSayi; ++i) {
      isciler.emplace_back([&bellek] { (void)ozetle(bellek); });
    }
    for (auto& t : isciler) {
      t.join();
    }
  });

  const double yalin_hiz = static_cast<double>(kBuyukBoyut) / (1 << 20) / yalin;
  const double tek_hiz = toplam_mib / tek;
  const double paralel_hiz = toplam_mib / paralel;
  fmt::print("4 x 256 MiB, sıcak:\n");
  fmt::print("  OpenSSL SHA-256, tek çekirdek, bellekte : {:8.0f} MiB/s\n", yalin_hiz);
  fmt::print("  dosya_dogrula, tek iş parçacığı        : {:8.0f} MiB/s ({:.3f} s)\n", tek_hiz, tek);
  fmt::print("  dosyalari_dogrula, paralel             : {:8.0f} MiB/s ({:.3f} s)\n", paralel_hiz,
             paralel);
  fmt::print("  tavan: 4 iş parçacığı, bellekte          : {:8.0f} MiB/s\n", toplam_mib / tavan);
  fmt::print(
      "  hızlanma: tek çekirdeğe (bellekte) göre {:.2f}x, tek iş parçacığına göre {:.2f}x "
      "(hedef >= 3.5x)\n",
      paralel_hiz / yalin_hiz, paralel_hiz / tek_hiz);
  return 0;
}

int kucuk_dosyalar(const fs::path& klasor) {
  const fs::path agac = klasor / "kucuk";
  std::vector<DenetlenecekDosya> girdiler;
  const fs::path liste = klasor / "kucuk-liste";
  std::ofstream liste_akisi(liste, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < kKucukSayi; ++i) {
    girdiler.push_back(
        hazirla(agac / fmt::format("{:02}", i % kKucukKlasor) / fmt::format("{}.bin", i),
                kKucukBoyut, 1'000 + static_cast<std::uint64_t>(i)));
    liste_akisi << girdiler.back().yol.string() << '\0';
  }
  liste_akisi.close();
  if (!hepsi_tutuyor(ozet::dosyalari_dogrula(girdiler))) {  // also the warm-up
    fmt::print(stderr, "küçük dosyalar doğrulanamadı\n");
    return 1;
  }
  const double bizim = sure_olc([&] { (void)ozet::dosyalari_dogrula(girdiler); });
  const std::string komut =
      fmt::format("xargs -0 -P4 -a '{}' sha256sum > /dev/null", liste.string());
  int durum = 0;
  const double xargs = sure_olc([&] { durum = std::system(komut.c_str()); });
  if (durum != 0) {
    fmt::print(stderr, "xargs sha256sum başarısız: {}\n", durum);
    return 1;
  }
  fmt::print("20.000 x 16 KiB, sıcak:\n");
  fmt::print("  dosyalari_dogrula      : {:.3f} s ({:.0f} dosya/s)\n", bizim, kKucukSayi / bizim);
  fmt::print("  xargs -P4 sha256sum    : {:.3f} s ({:.0f} dosya/s)\n", xargs, kKucukSayi / xargs);
  fmt::print("  oran (xargs / bizim)   : {:.2f}x (hedef >= 1.0x)\n", xargs / bizim);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "kullanım: {} <klasör>\n", argv[0]);
    return 2;
  }
  const fs::path klasor = argv[1];
  if (const int s = buyuk_dosyalar(klasor); s != 0) {
    return s;
  }
  return kucuk_dosyalar(klasor);
}
