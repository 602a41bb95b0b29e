// A local release server for the end-to-end tests and for trying the launcher on this
// machine: the install fixture for linux-x64 (a signed release, the game files, mods
// and assets, a Java runtime whose bin/java is the waiting stand-in) on the HTTPS test
// server, under the ".test" hosts.
//
//   tarvosen-yayin-sunucusu <folder> [--kurucu <installer stand-in>] [--yavas]
//
// It writes into <folder> the test launcher's configuration (yapilandirma.json: the
// test release keys, the allow-list and addresses, the server's CA and one route per
// host to its port) and the CA (ca.pem), then prints "port <n>", "ca <path>",
// "yapilandirma <path>" and "hazir", one a line. Then it reads commands from standard
// input, one a line, and answers each with one line:
//   yavas       the large library comes at kYavasHiz from now on     -> "tamam"
//   guncelleme  publishes the next build, which requires launcher 1.0.5, with the
//               installer stand-in as its file (a forced self-update) -> "tamam"
//   sayac       how many requests asked for something other than the
//               launcher's release files, and how many came in all     -> "dosya <n> tum <m>"
//   dur         stops (as does the end of its input)                  -> "tamam"
// --yavas starts with the large library slowed.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "destek/gecici_klasor.hpp"
#include "destek/imzali_yayin.hpp"
#include "destek/kurulum_fiksturu.hpp"
#include "destek/test_sunucusu.hpp"
#include "destek/yedek_java.hpp"

namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t kYavasHiz = 2'097'152;  // bytes per second of the slowed library
constexpr std::string_view kGuncelSurum = "1.0.5";
constexpr std::string_view kSiteAdresi = "https://yapimci.test/";
constexpr std::string_view kLauncherYolu = "/dosyalar/launcher/";
constexpr std::string_view kOyunSunucusu = "oyun.tarvosen.invalid";
// The fixture of the journeys: linux-x64, the waiting Java stand-in, a memory table
// whose automatic value has a fraction of a gigabyte on any machine, and a game server
// under a name that never resolves.
destek::KurulumFiksturu fikstur() {
  destek::FiksturAyarlari a;
  a.platform = "linux-x64";
  a.runtime_icerikleri["bin/java"] = std::string(destek::kBekleyenYedekJava);
  a.manifest_duzelt = [](nlohmann::json& m) {
    m["bellek"]["tablo"] = {{{"toplamEnCokMb", 8192}, {"yiginMb", 2560}, {"g1Mb", 4}},
                            {{"toplamEnCokMb", 16384}, {"yiginMb", 3584}, {"g1Mb", 8}},
                            {{"yiginMb", 3584}, {"g1Mb", 16}}};
    m["server"]["adres"] = kOyunSunucusu;
    m["server"]["eskiAdresler"] = nlohmann::json::array();
  };
  return destek::kurulum_fiksturu_kur(a);
}

Json motor_ayari(const destek::TestSunucusu& sunucu) {
  Json yonlendirmeler = Json::array();
  for (const auto& host : sunucu.hostlar()) {
    yonlendirmeler.push_back(fmt::format("{}:443:127.0.0.1:{}", host, sunucu.port()));
  }
  return {{"ca", destek::test_ca_pem()}, {"yonlendirmeler", yonlendirmeler}};
}

Json yapilandirma(const destek::TestSunucusu& sunucu) {
  const auto iz = destek::test_adres_izinleri();
  Json anahtarlar = Json::array();
  for (const auto* a : {&dn::birinci_anahtar(), &dn::ikinci_anahtar()}) {
    anahtarlar.push_back({{"kimlik", a->kimlik}, {"anahtar", a->cift.acik_base64()}});
  }
  return {
      {"anahtarlar", anahtarlar},
      {"izinler",
       {{"github", iz.github},
        {"githubVarliklari", iz.github_varliklari},
        {"yapimci", iz.yapimci},
        {"modrinth", iz.modrinth},
        {"fabricMaven", iz.fabric_maven},
        {"oyunVerileri", iz.oyun_verileri},
        {"oyunKutuphaneleri", iz.oyun_kutuphaneleri},
        {"oyunVarliklari", iz.oyun_varliklari}}},
      {"siteAdresi", kSiteAdresi},
      {"varlikAdresi", destek::kFiksturVarlikAdresi},
      {"onPlan", motor_ayari(sunucu)},
      {"arkaPlan", motor_ayari(sunucu)},
  };
}

void yavaslat(destek::TestSunucusu& sunucu, const destek::KurulumFiksturu& f) {
  auto cevap = destek::Cevap::dosya(f.beklenen.at(f.buyuk_kitaplik_yolu));
  cevap.hiz = kYavasHiz;
  sunucu.rota("kutuphane.test", f.sunucu_yollari.at(f.buyuk_kitaplik_yolu), {cevap});
}

// The next build of the same release, whose pointer requires launcher 1.0.5 with the
// installer stand-in as its file. (The same build with another pointer would be refused
// as changed content.)
void guncelleme_yayinla(destek::TestSunucusu& sunucu, const destek::KurulumFiksturu& f,
                        const std::string& kurucu) {
  const std::string dosya = fmt::format("Tarvosen-{}.exe", kGuncelSurum);
  auto manifest = f.manifest;
  manifest["build"] = manifest["build"].get<std::uint64_t>() + 1;
  const auto y = dn::yayin_olustur(manifest, [&](nlohmann::json& son) {
    son["launcher"] = {{"surum", kGuncelSurum},
                       {"enAz", kGuncelSurum},
                       {"dosya", dosya},
                       {"sha256", dn::sha256_hex(kurucu)},
                       {"boyut", kurucu.size()}};
  });
  const std::string yol(kLauncherYolu);
  const auto manifest_yolu = fmt::format("{}manifest/{}.json", yol, dn::sha256_hex(y.manifest));
  sunucu.rota("yapimci.test", yol + "son.json", {destek::Cevap::dosya(y.son)});
  sunucu.rota("yapimci.test", yol + "son.json.sig", {destek::Cevap::dosya(y.son_imzasi)});
  sunucu.rota("yapimci.test", manifest_yolu, {destek::Cevap::dosya(y.manifest)});
  sunucu.rota("yapimci.test", manifest_yolu + ".sig", {destek::Cevap::dosya(y.manifest_imzasi)});
  sunucu.rota("yapimci.test", yol + dosya, {destek::Cevap::dosya(kurucu)});
}

std::size_t dosya_istekleri(const destek::TestSunucusu& sunucu) {
  std::size_t n = 0;
  for (const auto& k : sunucu.kayitlar()) {
    if (!k.hedef.starts_with(kLauncherYolu)) ++n;
  }
  return n;
}

void yaz(const fs::path& yol, const std::string& metin) {
  const auto gecici = fs::path(yol).concat(".yeni");
  destek::dosya_yaz(gecici, metin);
  fs::rename(gecici, yol);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argumanlar(argv + 1, argv + argc);
  fs::path klasor;
  std::string kurucu_yolu = TARVOSEN_KURULUM_TAKLIDI;
  bool yavas = false;
  for (std::size_t i = 0; i < argumanlar.size(); ++i) {
    if (argumanlar[i] == "--kurucu" && i + 1 < argumanlar.size()) {
      kurucu_yolu = argumanlar[++i];
    } else if (argumanlar[i] == "--yavas") {
      yavas = true;
    } else if (klasor.empty() && !argumanlar[i].starts_with("--")) {
      klasor = argumanlar[i];
    } else {
      klasor.clear();
      break;
    }
  }
  if (klasor.empty()) {
    fmt::print(stderr, "usage: tarvosen-yayin-sunucusu <folder> [--kurucu <file>] [--yavas]\n");
    return 2;
  }
  std::error_code hk;
  fs::create_directories(klasor, hk);
  if (hk) {
    fmt::print(stderr, "{}: {}\n", klasor.string(), hk.message());
    return 2;
  }
  const std::string kurucu = destek::dosya_oku(kurucu_yolu);
  if (kurucu.empty()) {
    fmt::print(stderr, "{}: the installer stand-in cannot be read\n", kurucu_yolu);
    return 2;
  }

  const auto f = fikstur();
  destek::TestSunucusu sunucu;
  f.sun(sunucu);
  if (yavas) yavaslat(sunucu, f);
  const auto ca = klasor / "ca.pem";
  const auto yap = klasor / "yapilandirma.json";
  yaz(ca, destek::test_ca_pem());
  yaz(yap, yapilandirma(sunucu).dump(2) + "\n");
  fmt::print("port {}\nca {}\nyapilandirma {}\nhazir\n", sunucu.port(), ca.string(), yap.string());
  std::fflush(stdout);

  std::string satir;
  while (std::getline(std::cin, satir)) {
    if (satir == "yavas") {
      yavaslat(sunucu, f);
      fmt::print("tamam\n");
    } else if (satir == "guncelleme") {
      guncelleme_yayinla(sunucu, f, kurucu);
      fmt::print("tamam\n");
    } else if (satir == "sayac") {
      fmt::print("dosya {} tum {}\n", dosya_istekleri(sunucu), sunucu.kayitlar().size());
    } else if (satir == "dur") {
      break;
    } else {
      fmt::print("bilinmeyen komut: {}\n", satir);
    }
    std::fflush(stdout);
  }
  sunucu.durdur();
  fmt::print("tamam\n");
  return 0;
}
