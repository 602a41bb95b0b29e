/*
 * Builds, from a seed and some sizes, a made-up game installation in memory: Java archive, game
 * files, mods, assets, and the signed manifest that lists them. kurulum_fiksturu_kur fills one
 * KurulumFiksturu, which holds both what a test server must answer and beklenen, the tree an
 * installation should leave, keyed by path. The member functions work from that record: sun
 * registers the routes, kurulu_agac_yaz writes the expected tree to disk, and baglam gives the
 * code under test matching addresses and platform. Random content comes from one stream, so
 * moving, adding or dropping a draw changes the bytes of what is built after it.
 */
#include "destek/kurulum_fiksturu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>

#include "destek/gecici_klasor.hpp"
#include "destek/motor.hpp"
#include "destek/zip_yazici.hpp"

namespace destek {
namespace {

namespace fs = std::filesystem;
namespace dn = dogrula::deneme;

constexpr std::string_view kJavaKoku = "jdk-21.0.5+11";
constexpr std::string_view kJavaYolu =
    "https://kod.test/adoptium/temurin21-binaries/releases/download/jdk-21.0.5+11/";
constexpr std::string_view kVarlikAdi = "17";
constexpr std::string_view kBosSha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

// One mt19937_64 stream turned into bytes and numbers. The C++ standard fixes this engine's
// output, so the same seed and the same order of calls give the same fixture with any library;
// std::uniform_int_distribution would not promise that.
class Uretec {
 public:
  explicit Uretec(std::uint64_t tohum) : motor_(tohum) {}

  // Each draw yields eight bytes, lowest first, and the rest of the last draw is thrown away: 10
  // bytes take two draws and drop six bytes. Shifting instead of copying memory keeps the result
  // independent of the machine's byte order.
  std::string bayt(std::uint64_t boyut) {
    std::string s(boyut, '\0');
    std::size_t i = 0;
    while (i < boyut) {
      std::uint64_t x = motor_();
      for (int k = 0; k < 8 && i < boyut; ++k, ++i) {
        s[i] = static_cast<char>(x & 0xff);
        x >>= 8;
      }
    }
    return s;
  }

  // Both ends are included: aralik(4096, 16384) takes the remainder by 12289, so it gives 4096 to
  // 16384. When the limits are equal or reversed it returns en_az without a draw, which also
  // shifts the content made afterwards.
  std::uint64_t aralik(std::uint64_t en_az, std::uint64_t en_cok) {
    if (en_cok <= en_az) return en_az;
    return en_az + motor_() % (en_cok - en_az + 1);
  }

 private:
  std::mt19937_64 motor_;
};

std::string ana_yol(std::string_view adres) {
  const auto bas = adres.find('/', adres.find("://") + 3);
  return std::string(adres.substr(bas));
}

std::string host_of(std::string_view adres) {
  const auto bas = adres.find("://") + 3;
  return std::string(adres.substr(bas, adres.find('/', bas) - bas));
}

// Entries carry a fixed time, so the same seed gives the same archive.
constexpr std::time_t kZipZamani = 1'767'225'600;  // 2026-01-01 00:00 UTC

// Takes the entries by value because it overwrites their times. The archive goes through a file in
// a temporary folder, and dosya_oku has its bytes in memory before the destructor of gecici
// removes that folder.
std::string zip_baytlari(std::vector<ZipKaydi> girdiler) {
  for (auto& g : girdiler) g.zaman = kZipZamani;
  GeciciKlasor gecici;
  const auto yol = gecici / "a.zip";
  zip_yaz(yol, girdiler);
  return dosya_oku(yol);
}

}  // namespace

// Four objects are made whatever the count says, so a smaller nesne_sayisi could not be honoured.
// The last mod is the one left out, so with no mods ses_modu_yolu would stay empty; with exactly
// one, mod_yollari is empty instead.
KurulumFiksturu kurulum_fiksturu_kur(const FiksturAyarlari& a) {
  if (a.nesne_sayisi < 4 || a.mod_sayisi < 1) {
    throw std::invalid_argument("kurulum_fiksturu_kur: too few objects or mods");
  }
  Uretec uretec(a.tohum);
  KurulumFiksturu f;
  f.ayarlar = a;
  const std::string diger_platform = a.platform == "windows-x64" ? "linux-x64" : "windows-x64";

  auto sun = [&](const std::string& adres, std::string govde) {
    f.dosyalar.push_back({host_of(adres), ana_yol(adres), std::move(govde)});
  };

  // --- The Java runtime: listed files, one unlisted licence in the archive.
  const std::string exe = a.platform == "windows-x64" ? "bin/javaw.exe" : "bin/java";
  std::vector<std::pair<std::string, std::string>> runtime = {
      {exe, uretec.bayt(uretec.aralik(4'096, 16'384))},
      {"lib/modules", uretec.bayt(a.modules_boyutu)},
      {"release", ""},
  };
  for (std::size_t i = 0; i < a.ek_runtime_sayisi; ++i) {
    runtime.emplace_back(fmt::format("lib/ek/{:04}.bin", i), uretec.bayt(a.ek_runtime_boyutu));
  }
  // Given contents replace a file of the same path or add a new one. This comes before the
  // archive, hashes and sizes are made, so they all follow the change. The random bytes of a
  // replaced file have been drawn already, so the content made later stays the same.
  for (const auto& [yol, icerik] : a.runtime_icerikleri) {
    const auto var = std::ranges::find(runtime, yol, &std::pair<std::string, std::string>::first);
    if (var != runtime.end()) {
      var->second = icerik;
    } else {
      runtime.emplace_back(yol, icerik);
    }
  }
  std::vector<ZipKaydi> zip;
  nlohmann::json java_dosyalari = nlohmann::json::array();
  // One runtime file has three paths: the manifest lists "release", the archive holds
  // "jdk-21.0.5+11/release", and the expected tree has "runtime/jdk-21.0.5+11/release".
  for (const auto& [yol, icerik] : runtime) {
    zip.push_back(zip_dosyasi(fmt::format("{}/{}", kJavaKoku, yol), icerik));
    java_dosyalari.push_back(
        {{"yol", yol}, {"sha256", dn::sha256_hex(icerik)}, {"boyut", icerik.size()}});
    const auto hedef = fmt::format("runtime/{}/{}", kJavaKoku, yol);
    f.beklenen[hedef] = icerik;
    f.runtime_yollari.push_back(hedef);
  }
  // Neither java_dosyalari nor beklenen gets this entry, so unpacking the whole archive leaves one
  // file more than the expected tree has.
  zip.push_back(zip_dosyasi(fmt::format("{}/legal/LICENSE", kJavaKoku), "lisans metni\n"));
  f.java_arsivi = zip_baytlari(zip);
  const auto java_sha = dn::sha256_hex(f.java_arsivi);
  f.java_adresi = fmt::format("{}OpenJDK21U-jre_x64_{}.zip", kJavaYolu, a.platform);
  f.java_varlik_yolu = fmt::format("/github-production-release-asset/{}", java_sha);
  // The runtime counts with the size of its archive, not with the sum of the unpacked files.
  f.indirilecek_bayt += f.java_arsivi.size();
  // The entry for the other platform is there to be listed: its address gets no route, and its
  // hashes are taken from short texts, not from an archive.
  nlohmann::json java = {
      {a.platform,
       {{"arsiv",
         {{"tur", "zip"},
          {"urls", {f.java_adresi}},
          {"sha256", java_sha},
          {"boyut", f.java_arsivi.size()}}},
        {"kok", kJavaKoku},
        {"exe", exe},
        {"dosyalar", java_dosyalari}}},
      {diger_platform,
       {{"arsiv",
         {{"tur", diger_platform == "windows-x64" ? "zip" : "targz"},
          {"urls", {fmt::format("{}OpenJDK21U-jre_x64_{}.bin", kJavaYolu, diger_platform)}},
          {"sha256", dn::sha256_hex(diger_platform)},
          {"boyut", 1'000}}},
        {"kok", kJavaKoku},
        {"exe", "bin/java"},
        {"dosyalar", {{{"yol", "bin/java"}, {"sha256", dn::sha256_hex("java")}, {"boyut", 4}}}}}},
  };

  // --- Game files.
  nlohmann::json dosyalar = nlohmann::json::array();
  // Lists the file in the manifest and serves it whatever its platform, but adds it to beklenen,
  // sunucu_yollari and the counters just when it has no platform or the fixture's own. A file for
  // the other platform can thus be downloaded, yet must not appear in the tree. Returns the path
  // in the tree, with "oyun/" in front.
  auto oyun_dosyasi = [&](std::string yol, std::string tur, std::string adres, std::string icerik,
                          bool classpath, std::optional<std::string> platform) {
    nlohmann::json d = {{"yol", yol},
                        {"tur", tur},
                        {"sha256", dn::sha256_hex(icerik)},
                        {"boyut", icerik.size()},
                        {"urls", {adres}},
                        {"classpath", classpath}};
    if (platform) d["platform"] = *platform;
    dosyalar.push_back(d);
    const bool bizim = !platform || *platform == a.platform;
    if (bizim) {
      f.beklenen["oyun/" + yol] = icerik;
      f.sunucu_yollari["oyun/" + yol] = ana_yol(adres);
      f.indirilecek_bayt += icerik.size();
      ++f.plan_dosya_sayisi;
    }
    // The move comes last: the hash, the size and the copy in beklenen are taken from icerik while
    // it still holds its bytes.
    sun(adres, std::move(icerik));
    return "oyun/" + yol;
  };
  {
    auto jar = uretec.bayt(uretec.aralik(16'384, 65'536));
    // The address contains this hash, so it is computed before the call; among the arguments, jar
    // could already have been moved from.
    const auto ozet = dn::sha256_hex(jar);
    oyun_dosyasi("versions/1.21.1/1.21.1.jar", "oyun",
                 fmt::format("https://veri.test/v1/objects/{}/client.jar", ozet), std::move(jar),
                 true, std::nullopt);
  }
  oyun_dosyasi("versions/1.21.1/log4j2.xml", "gunluk",
               "https://veri.test/v1/objects/log4j2/client-1.12.xml",
               "<Configuration/>\n" + uretec.bayt(64), false, std::nullopt);
  f.buyuk_kitaplik_yolu = oyun_dosyasi("libraries/com/ornek/buyuk/1.0/buyuk-1.0.jar", "kitaplik",
                                       "https://kutuphane.test/com/ornek/buyuk/1.0/buyuk-1.0.jar",
                                       uretec.bayt(a.buyuk_kitaplik), true, std::nullopt);
  // The same content under a second name: it waits for the pass after the first one.
  f.ikiz_kitaplik_yolu = oyun_dosyasi("libraries/com/ornek/ikiz/1.0/ikiz-1.0.jar", "kitaplik",
                                      "https://kutuphane.test/com/ornek/ikiz/1.0/ikiz-1.0.jar",
                                      f.beklenen.at(f.buyuk_kitaplik_yolu), true, std::nullopt);
  for (std::size_t i = 0; i < a.kitaplik_sayisi; ++i) {
    const auto ad = fmt::format("kitaplik{:03}", i);
    oyun_dosyasi(fmt::format("libraries/com/ornek/{0}/1.0/{0}-1.0.jar", ad), "kitaplik",
                 fmt::format("https://kutuphane.test/com/ornek/{0}/1.0/{0}-1.0.jar", ad),
                 uretec.bayt(uretec.aralik(a.kitaplik_en_az, a.kitaplik_en_cok)), true,
                 std::nullopt);
  }
  oyun_dosyasi("libraries/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar", "kitaplik",
               "https://fabric.test/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar",
               uretec.bayt(uretec.aralik(8'192, 32'768)), true, std::nullopt);
  oyun_dosyasi(
      fmt::format("libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-{}.jar", a.platform),
      "kitaplik",
      fmt::format("https://kutuphane.test/org/lwjgl/lwjgl/3.3.3/lwjgl-natives-{}.jar", a.platform),
      uretec.bayt(2'048), true, a.platform);
  f.diger_platform_yolu = oyun_dosyasi(
      fmt::format("libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-{}.jar", diger_platform),
      "kitaplik",
      fmt::format("https://kutuphane.test/org/lwjgl/lwjgl/3.3.3/lwjgl-natives-{}.jar",
                  diger_platform),
      uretec.bayt(2'048), true, diger_platform);
  // Runtime files count one by one, though they arrive in a single archive. The asset index and
  // the objects are not part of this number.
  f.plan_dosya_sayisi += runtime.size();

  // --- Mods: the last one is a voice-chat mod, which the policy leaves out.
  nlohmann::json modlar = nlohmann::json::array();
  for (std::size_t i = 0; i < a.mod_sayisi; ++i) {
    // With three mods the ids are mod000, mod001 and sesli-sohbet, whose file is
    // "sesli-sohbet-1.0.2.jar".
    const bool ses = i + 1 == a.mod_sayisi;
    const auto id = ses ? std::string("sesli-sohbet") : fmt::format("mod{:03}", i);
    const auto dosya = fmt::format("{}-1.0.{}.jar", id, i);
    const auto adres = fmt::format("https://mod.test/data/{}/versions/{}", id, dosya);
    auto icerik = uretec.bayt(uretec.aralik(a.mod_en_az, a.mod_en_cok));
    modlar.push_back({{"id", id},
                      {"kimlikler", {id}},
                      {"ad", id},
                      {"surum", "1.0"},
                      {"dosya", dosya},
                      {"urls", {adres}},
                      {"sha256", dn::sha256_hex(icerik)},
                      {"boyut", icerik.size()},
                      {"kategori", ses ? "ses" : (i % 2 == 0 ? "temel" : "fps")}});
    const auto hedef = "oyun/yonetilen-modlar/" + dosya;
    // The left-out mod is still listed and served, so a download of it would succeed and leave a
    // file that beklenen lacks.
    if (ses) {
      f.ses_modu_yolu = hedef;
    } else {
      f.beklenen[hedef] = icerik;
      f.mod_yollari.push_back(hedef);
      f.sunucu_yollari[hedef] = ana_yol(adres);
      f.indirilecek_bayt += icerik.size();
      ++f.plan_dosya_sayisi;
    }
    sun(adres, std::move(icerik));
  }

  // --- Assets: "a/000" the empty object, "a/001" the large one, "a/002" and "a/003"
  // the same content, then the rest.
  nlohmann::json nesneler = nlohmann::json::object();
  std::map<std::string, std::string> icerikler;  // hash -> content
  // Each name gets its line in the index, but emplace keeps one content per hash. So "a/002" and
  // "a/003" are two names for one object on disk and one download.
  auto nesne = [&](std::string ad, const std::string& icerik) {
    const auto ozet = ozet_metni(icerik, OzetTuru::Sha1);
    nesneler[ad] = {{"hash", ozet}, {"size", icerik.size()}};
    icerikler.emplace(ozet, icerik);
  };
  nesne("a/000", "");
  nesne("a/001", uretec.bayt(a.buyuk_nesne));
  {
    const auto ortak = uretec.bayt(uretec.aralik(a.nesne_en_az, a.nesne_en_cok));
    nesne("a/002", ortak);
    nesne("a/003", ortak);
  }
  for (std::size_t i = 4; i < a.nesne_sayisi; ++i) {
    nesne(fmt::format("a/{:03}", i), uretec.bayt(uretec.aralik(a.nesne_en_az, a.nesne_en_cok)));
  }
  // The index is turned into text once, and that same string is hashed, served and expected, so
  // the three cannot differ by a byte.
  f.varlik_dizini = nlohmann::json{{"objects", nesneler}}.dump();
  const auto dizin_sha1 = ozet_metni(f.varlik_dizini, OzetTuru::Sha1);
  const auto dizin_adresi =
      fmt::format("https://meta.test/v1/packages/{}/{}.json", dizin_sha1, kVarlikAdi);
  sun(dizin_adresi, f.varlik_dizini);
  f.beklenen[fmt::format("oyun/assets/indexes/{}.json", kVarlikAdi)] = f.varlik_dizini;
  f.indirilecek_bayt += f.varlik_dizini.size();
  for (const auto& [ozet, icerik] : icerikler) {
    const auto yol = fmt::format("{}/{}", ozet.substr(0, 2), ozet);
    f.beklenen["oyun/assets/objects/" + yol] = icerik;
    // The empty object is expected on disk but gets no route and adds no bytes: it has to be
    // created without a download.
    if (ozet != kBosSha1) {
      sun(fmt::format("{}{}", kFiksturVarlikAdresi, yol), icerik);
      f.indirilecek_bayt += icerik.size();
    }
  }
  // Counts different contents, not names: 5,000 names give 4,999 as long as no random contents
  // happen to agree.
  f.nesne_ozet_sayisi = icerikler.size();

  // --- The manifest and its signed release.
  f.manifest = dn::ornek_manifest(12);
  // A command line the launch accepts: the launcher sets the natives path itself, and
  // the player's name comes in as ${ad}.
  f.manifest["jvmArgs"] = {"-XX:+UseG1GC"};
  f.manifest["oyunArgs"] = {"--username", "${ad}", "--version", "tarvosen"};
  f.manifest["java"] = java;
  f.manifest["dosyalar"] = dosyalar;
  f.manifest["mods"] = modlar;
  f.manifest["varlikDizini"] = {{"ad", kVarlikAdi},
                                {"sha1", dizin_sha1},
                                {"boyut", f.varlik_dizini.size()},
                                {"url", dizin_adresi}};
  f.manifest["politika"] = {{"kullaniciModlari", true}, {"sesliSohbet", false}};
  // The caller's change comes before the release is made, so the signed text, its hash and the
  // address built from it follow the changed manifest. beklenen, the counters and the file routes
  // recorded above stay as they were; a test that changes the file lists must allow for that.
  if (a.manifest_duzelt) a.manifest_duzelt(f.manifest);
  f.yayin = dn::yayin_olustur(f.manifest);
  f.manifest_sha256 = dn::sha256_hex(f.yayin.manifest);
  const std::string launcher(kFiksturLauncherAdresi);
  const auto manifest_adresi = fmt::format("{}manifest/{}.json", launcher, f.manifest_sha256);
  sun(launcher + "son.json", f.yayin.son);
  sun(launcher + "son.json.sig", f.yayin.son_imzasi);
  sun(manifest_adresi, f.yayin.manifest);
  sun(manifest_adresi + ".sig", f.yayin.manifest_imzasi);
  return f;
}

// Sizes for a large installation. Mods average about 1.08 MB, so the 200 installed ones come to
// some 216 MB, and the fixture holds them twice, in dosyalar and in beklenen.
FiksturAyarlari olcum_ayarlari() {
  FiksturAyarlari a;
  a.nesne_sayisi = 5'000;
  a.nesne_en_az = 1'024;
  a.nesne_en_cok = 65'536;
  a.mod_sayisi = 201;  // the last is the voice-chat mod, left out: 200 installed
  a.mod_en_az = 65'536;
  a.mod_en_cok = 2'097'152;
  a.ek_runtime_sayisi = 297;  // with javaw.exe, lib/modules and release: 300
  a.ek_runtime_boyutu = 500'000;
  a.kitaplik_sayisi = 94;  // with the large one, its twin, the loader and natives: 98
  a.kitaplik_en_az = 16'384;
  a.kitaplik_en_cok = 1'048'576;
  a.fabric_bayti = 50'000'000;
  a.fabric_dosya_sayisi = 50;
  return a;
}

void KurulumFiksturu::sun(TestSunucusu& sunucu) const {
  for (const auto& d : dosyalar) sunucu.rota(d.host, d.yol, {Cevap::dosya(d.govde)});
  // The Java archive is not in dosyalar. Its address answers with a redirect to another host, so a
  // downloader gets the archive just by following it.
  sunucu.rota(host_of(java_adresi), ana_yol(java_adresi),
              {Cevap::yonlendir(302, "https://varlik1.test" + java_varlik_yolu)});
  sunucu.rota("varlik1.test", java_varlik_yolu, {Cevap::dosya(java_arsivi)});
}

// Writes stand-alone files under "oyun/.fabric" that beklenen does not contain. The generator is a
// separate one, seeded from the saved settings, so repeated calls write the same bytes and leave
// the rest of the fixture alone.
void KurulumFiksturu::fabric_dosyalarini_yerlestir(const fs::path& kok) const {
  Uretec uretec(ayarlar.tohum ^ 0x5fab'51c0ULL);
  const auto klasor = kok / "oyun" / ".fabric";
  // max keeps a file count of 0 from dividing by zero. The division drops a remainder; 50,000,000
  // bytes in 50 files make 1,000,000 each.
  const std::uint64_t parca =
      ayarlar.fabric_bayti / std::max<std::size_t>(1, ayarlar.fabric_dosya_sayisi);
  const auto jar = zip_baytlari({zip_dosyasi("net/minecraft/Ana.class", uretec.bayt(parca))});
  dosya_yaz(klasor / "remappedJars/minecraft-1.21.1-0.16.9/client-intermediary.jar", jar);
  // Starts at 1 because the jar above is the first of the files: a count of 50 gives the jar and
  // 49 others.
  for (std::size_t i = 1; i < ayarlar.fabric_dosya_sayisi; ++i) {
    dosya_yaz(klasor / fmt::format("processedMods/veri{:03}.bin", i), uretec.bayt(parca));
  }
}

// Overwrites files but deletes none, so kok must start empty if the result is to match beklenen
// exactly.
void KurulumFiksturu::kurulu_agac_yaz(const fs::path& kok) const {
  for (const auto& [yol, icerik] : beklenen) dosya_yaz(kok / yol, icerik);
}

// The two addresses are the constants under which the release and the assets were recorded, and
// the platform is the one the fixture was built for. With other values the code under test would
// ask for routes that sun does not register, or expect a different set of files.
akis::KokBaglami KurulumFiksturu::baglam(const fs::path& kok,
                                         std::shared_ptr<Indirici> motor) const {
  return akis::KokBaglami{.kok = kok,
                          .anahtarlik = dn::test_anahtarligi(),
                          .kanal = "canli",
                          .launcher_adresi = std::string(kFiksturLauncherAdresi),
                          .varlik_adresi = std::string(kFiksturVarlikAdresi),
                          .surum = "1.0.4",
                          .platform = ayarlar.platform,
                          .indirici = std::move(motor)};
}

}  // namespace destek
