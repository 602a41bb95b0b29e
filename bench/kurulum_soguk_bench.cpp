// Hand-run benchmark of a cold install (not part of the tests), driven by
// bench/kurulum_soguk_olcumu.sh against a local nginx:
//
//   tarvosen_kurulum_soguk_bench hazirla <folder>
//       generates the install fixture's release at benchmark size and writes what the
//       server holds below <folder>/veri/<host>/<request target>, the runtime archive's
//       redirect as an nginx location in <folder>/yonlendirme.conf, the manifest and
//       its SHA-256 (<folder>/manifest.json, manifest.sha256) and, for the reference
//       tool, one line "<address> <path below the game root>" per file a fresh install
//       fetches (<folder>/indirilecek.liste; the runtime archive goes to
//       launcher/indirme/java.zip through its redirect);
//   tarvosen_kurulum_soguk_bench kur <ca.pem> <port> <folder> <root>
//       runs kurulum_calistir with the manifest of <folder> on the empty game root
//       <root>, every host sent to the nginx at 127.0.0.1:<port>.
//
// `kur` prints the seconds taken, the planned files downloaded, the objects fetched and
// the bytes received; it fails unless the run reinstalled the runtime and fetched
// everything.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "destek/imzali_yayin.hpp"
#include "destek/kurulum_fiksturu.hpp"
#include "destek/test_sunucusu.hpp"
#include "tarvosen/cekirdek/kurulum_calistir.hpp"
#include "tarvosen/manifest/kayitlar.hpp"
#include "yerel_motor.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBosSha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

void yaz(const fs::path& yol, std::string_view icerik) {
  fs::create_directories(yol.parent_path());
  std::ofstream o{yol, std::ios::binary};
  o.write(icerik.data(), static_cast<std::streamsize>(icerik.size()));
  if (!o) {
    fmt::print(stderr, "yazılamadı: {}\n", yol.string());
    std::exit(1);
  }
}

std::string oku(const fs::path& yol) {
  std::ifstream i{yol, std::ios::binary};
  std::stringstream ss;
  ss << i.rdbuf();
  return ss.str();
}

// "https://host/target" -> target
std::string ana_yol(std::string_view adres) {
  return std::string(adres.substr(adres.find('/', adres.find("://") + 3)));
}

int hazirla(const fs::path& klasor) {
  const auto f = destek::kurulum_fiksturu_kur(destek::olcum_ayarlari());
  const fs::path veri = klasor / "veri";
  fs::remove_all(veri);
  std::map<std::string, std::string> hostu;  // request target -> host
  for (const auto& d : f.dosyalar) {
    yaz(veri / d.host / fs::path{d.yol}.relative_path(), d.govde);
    hostu[d.yol] = d.host;
  }
  yaz(veri / "varlik1.test" / fs::path{f.java_varlik_yolu}.relative_path(), f.java_arsivi);
  yaz(klasor / "yonlendirme.conf",
      fmt::format("location = {} {{ return 302 https://varlik1.test{}; }}\n",
                  ana_yol(f.java_adresi), f.java_varlik_yolu));
  yaz(klasor / "manifest.json", f.yayin.manifest);
  yaz(klasor / "manifest.sha256", f.manifest_sha256);

  std::string liste = fmt::format("{} launcher/indirme/java.zip\n", f.java_adresi);
  const std::string dizin_hedefi = "oyun/assets/indexes/17.json";
  const std::string nesne_koku = "oyun/assets/objects/";
  for (const auto& [hedef, icerik] : f.beklenen) {
    if (hedef.starts_with("runtime/")) continue;
    if (hedef == dizin_hedefi) {
      liste += fmt::format("{} {}\n", f.manifest["varlikDizini"]["url"].get<std::string>(), hedef);
    } else if (hedef.starts_with(nesne_koku)) {
      if (hedef.ends_with(kBosSha1)) continue;  // the empty object is written, not fetched
      liste += fmt::format("{}{} {}\n", destek::kFiksturVarlikAdresi,
                           hedef.substr(nesne_koku.size()), hedef);
    } else {
      const auto& yol = f.sunucu_yollari.at(hedef);
      liste += fmt::format("https://{}{} {}\n", hostu.at(yol), yol, hedef);
    }
  }
  yaz(klasor / "indirilecek.liste", liste);
  fmt::print("{} dosya, {} bayt indirilecek\n", std::count(liste.begin(), liste.end(), '\n'),
             f.indirilecek_bayt);
  return 0;
}

int kur(const std::string& ca, const std::string& port, const fs::path& klasor,
        const fs::path& kok) {
  const auto manifest = dogrula::manifest_json_oku(oku(klasor / "manifest.json"));
  if (!manifest) {
    fmt::print(stderr, "manifest okunamadı: {}\n", manifest.error().aciklama);
    return 1;
  }
  const auto sha = oku(klasor / "manifest.sha256");
  auto motor =
      olcum::yerel_motor_kur(ca, port, destek::test_adres_izinleri(), destek::varsayilan_hostlar());
  fs::create_directories(kok);
  const akis::KokBaglami baglam{.kok = kok,
                                .anahtarlik = dogrula::deneme::test_anahtarligi(),
                                .kanal = "canli",
                                .launcher_adresi = std::string(destek::kFiksturLauncherAdresi),
                                .varlik_adresi = std::string(destek::kFiksturVarlikAdresi),
                                .surum = "1.0.4",
                                .platform = "windows-x64",
                                .indirici = motor};
  const kurulum::KurulumSecenekleri secenek{.platform = baglam.platform,
                                            .varlik_adresi = baglam.varlik_adresi};
  const auto bas = std::chrono::steady_clock::now();
  auto s = kurulum::kurulum_calistir(baglam, motor, *manifest, secenek, sha);
  const std::chrono::duration<double> sure = std::chrono::steady_clock::now() - bas;
  if (!s) {
    fmt::print(stderr, "kurulum: {}\n", s.error().ileti());
    return 1;
  }
  if (!s->java_kuruldu || s->bozuk_sayisi != s->dosya_sayisi || !s->varlik_sonucu.dizin_indirildi ||
      s->varlik_sonucu.indirilen_sayisi != s->varlik_sonucu.nesne_sayisi) {
    fmt::print(stderr, "soğuk kurulum eksik: bozuk {}/{}, nesne {}/{}\n", s->bozuk_sayisi,
               s->dosya_sayisi, s->varlik_sonucu.indirilen_sayisi, s->varlik_sonucu.nesne_sayisi);
    return 1;
  }
  fmt::print("{:.3f} {} {} {}\n", sure.count(), s->indirilen_sayisi,
             s->varlik_sonucu.indirilen_sayisi, s->alinan_bayt);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv, argv + argc);
  if (argc == 3 && a[1] == "hazirla") return hazirla(fs::absolute(a[2]));
  if (argc == 6 && a[1] == "kur") return kur(a[2], a[3], fs::absolute(a[4]), fs::absolute(a[5]));
  fmt::print(stderr,
             "kullanım: {0} hazirla <klasör>\n"
             "          {0} kur <ca.pem> <port> <klasör> <kök>\n",
             a.empty() ? "tarvosen_kurulum_soguk_bench" : a[0]);
  return 2;
}
