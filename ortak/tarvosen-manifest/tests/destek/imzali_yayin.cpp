/*
 * Builds complete signed releases in memory, from fixed keys to the finished signature files. The
 * order of steps matters: the manifest is serialised first, the pointer takes its digest and size
 * from exactly those bytes, and signing comes last, because a later edit leaves the signature
 * stale. The keys and the allow-list are shared statics, while documents are built anew on each
 * call, so a test may edit its own copy freely. Failures detected here throw, so a broken fixture
 * is not mistaken for a refusal by the code under test.
 */
#include "destek/imzali_yayin.hpp"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace dogrula::deneme {

namespace {

// The manifest's addresses, on the hosts of `test_adres_izinleri()`.
constexpr std::string_view kJavaAdresi =
    "https://github.test/adoptium/temurin21-binaries/releases/download/jdk-21.0.5%2B11/";
// The prefixes end with a slash, because the rest of the address is appended directly.
constexpr std::string_view kOyunAdresi = "https://piston-data.oyun.test/v1/objects/";
constexpr std::string_view kKitaplikAdresi = "https://libraries.oyun.test/";
constexpr std::string_view kFabricAdresi = "https://maven.fabric.test/";
constexpr std::string_view kModAdresi = "https://cdn.modrinth.test/data/";
constexpr std::string_view kMetaAdresi = "https://piston-meta.oyun.test/v1/packages/";

// A digest-shaped text that differs per name, for files the tests never download.
std::string sahte_ozet(std::string_view ad) { return sha256_hex(ad); }

nlohmann::json java_girdisi(std::string_view tur, std::string_view arsiv_adi,
                            std::string_view exe) {
  // `exe` fills both the field of that name and the first file row, so the program to start is
  // also in the file list. The root folder has a plain "+", while the address spells it "%2B". The
  // "release" row has size 0, which keeps an empty file among the valid cases.
  return {
      {"arsiv",
       {{"tur", tur},
        {"urls", {fmt::format("{}{}", kJavaAdresi, arsiv_adi)}},
        {"sha256", sahte_ozet(arsiv_adi)},
        {"boyut", 195'000'000}}},
      {"kok", "jdk-21.0.5+11"},
      {"exe", exe},
      {"dosyalar",
       {
           {{"yol", exe}, {"sha256", sahte_ozet(exe)}, {"boyut", 12'345}},
           {{"yol", "lib/modules"}, {"sha256", sahte_ozet("modules")}, {"boyut", 140'000'000}},
           {{"yol", "release"}, {"sha256", sahte_ozet("release")}, {"boyut", 0}},
       }},
  };
}

nlohmann::json ayar_seti(int uzaklik, std::string_view bulutlar) {
  // The values mix text, whole numbers, a fraction and booleans. `renderClouds` is text even when
  // it reads "true" or "false", unlike `ao`, which is a JSON boolean.
  return {
      {"options",
       {{"graphicsPreset", "custom"},
        {"renderDistance", uzaklik},
        {"renderClouds", bulutlar},
        {"entityDistanceScaling", 1.25},
        {"maxFps", 120},
        {"ao", true}}},
      {"sodiumExtra", {{"detail_settings.sky", true}, {"animation_settings.water", false}}},
  };
}

}  // namespace

const YayinAnahtari& birinci_anahtar() {
  // A local static is built on first use and lives until the program ends, so the reference stays
  // valid and no other file's static initialisation can meet an unbuilt key.
  static const YayinAnahtari anahtar{"t1", TestAnahtari("tarvosen test anahtari 1")};
  return anahtar;
}

const YayinAnahtari& ikinci_anahtar() {
  static const YayinAnahtari anahtar{"t2", TestAnahtari("tarvosen test anahtari 2")};
  return anahtar;
}

// `test_anahtarligi()` leaves this key out, so a file signed with it carries a correct signature
// under an id the ring does not know.
const YayinAnahtari& halka_disi_anahtar() {
  static const YayinAnahtari anahtar{"t9", TestAnahtari("tarvosen halka disi anahtar")};
  return anahtar;
}

Anahtarlik test_anahtarligi() {
  const std::array<AnahtarBaytlari, 2> girdiler{{
      {birinci_anahtar().kimlik, birinci_anahtar().cift.acik()},
      {ikinci_anahtar().kimlik, ikinci_anahtar().cift.acik()},
  }};
  auto anahtarlik = anahtarlik_kur(girdiler);
  if (!anahtarlik) {
    throw std::logic_error("test anahtarları halkaya alınmadı: " + anahtarlik.error().ileti());
  }
  // The ring sits inside the result object, so without the move it would be copied rather than
  // moved out.
  return std::move(*anahtarlik);
}

std::string imza_dosyasi(const YayinAnahtari& anahtar, std::string_view baglam,
                         std::string_view belge) {
  return anahtar.cift.imza_dosyasi(anahtar.kimlik, baglam, belge);
}

const AdresIzinleri& test_adres_izinleri() {
  // Designated initialisers must follow the order in which the fields are declared. The ".test"
  // domain is reserved for testing, so a stray download cannot reach a real host.
  static const AdresIzinleri izinler{
      .github = "github.test",
      .github_varliklari = {"objects.github-varlik.test", "release-assets.github-varlik.test"},
      .yapimci = "tarvosen.test",
      .modrinth = "cdn.modrinth.test",
      .fabric_maven = "maven.fabric.test",
      .oyun_verileri = {"piston-meta.oyun.test", "piston-data.oyun.test"},
      .oyun_kutuphaneleri = "libraries.oyun.test",
      .oyun_varliklari = "resources.oyun.test",
  };
  return izinler;
}

std::string sha256_hex(std::string_view veri) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> ozet{};
  unsigned int uzunluk = 0;
  // The buffer has room for the largest digest OpenSSL knows; `uzunluk` receives the bytes really
  // written, 32 for SHA-256, and bounds the loop below.
  if (EVP_Digest(veri.data(), veri.size(), ozet.data(), &uzunluk, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 hesaplanamadı");
  }
  std::string metin;
  for (unsigned int i = 0; i < uzunluk; ++i) {
    // Two padded digits per byte: 0x0a must give "0a", not "a", or the text would be shorter than
    // 64 characters.
    metin += fmt::format("{:02x}", ozet[i]);
  }
  return metin;
}

nlohmann::json ornek_manifest(std::uint64_t build, std::string_view kanal) {
  // The path, the digest and the digest inside the download address all come from this one text,
  // so they stay consistent.
  const std::string oyun_jar = "versions/1.21.1/1.21.1.jar";
  // nlohmann/json turns a braced list into an object when each element is a pair starting with a
  // string, and into an array otherwise. The two names in `kimlikler` thus stay an array, but a
  // list of two-string lists would become an object. Empty presets use object() to make their type
  // explicit. The rows under `dosyalar` show `platform` absent, null and set. The asset index
  // needs a SHA-1, so a SHA-256 text is cut to 40 characters. The last `tablo` row has no
  // `toplamEnCokMb`.
  return {
      {"sema", 2},
      {"kanal", kanal},
      {"build", build},
      {"minecraft", "1.21.1"},
      {"fabricLoader", "0.16.9"},
      {"anaSinif", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
      {"jvmArgs", {"-XX:+UseG1GC", "-Djava.library.path=${natives_directory}"}},
      {"oyunArgs", {"--username", "${auth_player_name}", "--version", "${version_name}"}},
      {"java",
       {{"windows-x64",
         java_girdisi("zip", "OpenJDK21U-jre_x64_windows_hotspot_21.0.5_11.zip", "bin/javaw.exe")},
        {"linux-x64",
         java_girdisi("targz", "OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz", "bin/java")}}},
      {"dosyalar",
       {
           {{"yol", oyun_jar},
            {"tur", "oyun"},
            {"sha256", sahte_ozet(oyun_jar)},
            {"boyut", 27'000'000},
            {"urls", {fmt::format("{}{}/client.jar", kOyunAdresi, sahte_ozet(oyun_jar))}},
            {"classpath", true}},
           {{"yol", "libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"},
            {"tur", "kitaplik"},
            {"sha256", sahte_ozet("lwjgl-natives-windows")},
            {"boyut", 230'000},
            {"urls",
             {fmt::format("{}org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar",
                          kKitaplikAdresi)}},
            {"classpath", true},
            {"platform", "windows-x64"}},
           {{"yol", "libraries/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar"},
            {"tur", "kitaplik"},
            {"sha256", sahte_ozet("fabric-loader")},
            {"boyut", 1'400'000},
            {"urls",
             {fmt::format("{}net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar",
                          kFabricAdresi)}},
            {"classpath", true},
            {"platform", nullptr}},
           {{"yol", "versions/1.21.1/log4j2.xml"},
            {"tur", "gunluk"},
            {"sha256", sahte_ozet("log4j2.xml")},
            {"boyut", 1'200},
            {"urls", {fmt::format("{}{}/client-1.12.xml", kOyunAdresi, sahte_ozet("log4j2"))}},
            {"classpath", false}},
       }},
      {"varlikDizini",
       {{"ad", "17"},
        {"sha1", sahte_ozet("17").substr(0, 40)},
        {"boyut", 450'000},
        {"url", fmt::format("{}{}/17.json", kMetaAdresi, sahte_ozet("17").substr(0, 40))}}},
      {"mods",
       {{{"id", "fabric-api"},
         {"kimlikler", {"fabric-api", "fabric-api-base"}},
         {"ad", "Fabric API"},
         {"surum", "0.110.0+1.21.1"},
         {"dosya", "fabric-api-0.110.0+1.21.1.jar"},
         {"urls", {fmt::format("{}P7dR8mSH/versions/abc/fabric-api.jar", kModAdresi)}},
         {"sha256", sahte_ozet("fabric-api")},
         {"boyut", 2'100'000},
         {"kategori", "temel"}},
        {{"id", "sodium"},
         {"kimlikler", {"sodium"}},
         {"ad", "Sodium"},
         {"surum", "0.6.0"},
         {"dosya", "sodium-fabric-0.6.0+mc1.21.1.jar"},
         {"urls", {fmt::format("{}AANobbMI/versions/def/sodium.jar", kModAdresi)}},
         {"sha256", sahte_ozet("sodium")},
         {"boyut", 1'000'000},
         {"kategori", "fps"}}}},
      {"ayarSetleri",
       {{"veriSurumu", 3955},
        {"maks", ayar_seti(16, "true")},
        {"dusuk",
         {{"options", nlohmann::json::object()}, {"sodiumExtra", nlohmann::json::object()}}},
        {"orta", ayar_seti(8, "false")},
        {"yuksek", ayar_seti(12, "fast")}}},
      {"yonetilenAyarlar",
       {{"entityCullingBeyazListe", {"minecraft:armor_stand", "create:contraption/belt"}},
        {"dynamicFpsYerelIndirme", false}}},
      {"bellek",
       {{"tablo",
         {{{"toplamEnCokMb", 8192}, {"yiginMb", 2048}, {"g1Mb", 4}},
          {{"toplamEnCokMb", 16384}, {"yiginMb", 4096}, {"g1Mb", 8}},
          {{"yiginMb", 6144}, {"g1Mb", 16}}}},
        {"enAz", 1024},
        {"enCok", 8192}}},
      {"server",
       {{"ad", "Tarvosen"},
        {"adres", "oyun.tarvosen.test"},
        {"port", 25565},
        {"eskiAdresler", {"eski.tarvosen.test:25566", "mc.tarvosen.test"}},
        {"acilis", "2026-06-01T18:00:00Z"}}},
      {"politika", {{"kullaniciModlari", true}, {"sesliSohbet", false}}},
      {"adKurallari", {{"yasakli", {"admin", "tarvosen_yetkili"}}}},
  };
}

Manifest ornek_manifest_kaydi(std::uint64_t build, std::string_view kanal) {
  // The record is read from serialised text, so it passes through the same parsing as a fetched
  // manifest.
  auto manifest = manifest_json_oku(json_baytlari(ornek_manifest(build, kanal)));
  if (!manifest) {
    throw std::logic_error("örnek manifest okunamadı: " + manifest.error().aciklama);
  }
  return std::move(*manifest);
}

nlohmann::json ornek_son(std::string_view manifest_baytlari, std::uint64_t build,
                         std::string_view kanal) {
  // The digest covers the bytes as given, so the caller must pass the very text that is published,
  // including its final line feed.
  const std::string ozet = sha256_hex(manifest_baytlari);
  return {
      {"sema", 2},
      {"kanal", kanal},
      {"build", build},
      {"uretildi", "2026-05-30T12:00:00Z"},
      {"manifest",
       {{"ad", fmt::format("manifest/{}.json", ozet)},
        {"sha256", ozet},
        {"boyut", manifest_baytlari.size()}}},
      {"launcher",
       {{"surum", "1.0.4"},
        {"enAz", "1.0.0"},
        {"dosya", "Tarvosen-1.0.4.exe"},
        {"sha256", sha256_hex("Tarvosen-1.0.4.exe")},
        {"boyut", 95'000'000}}},
  };
}

// nlohmann::json keeps object keys sorted by default, so equal documents give equal bytes and
// therefore equal digests.
std::string json_baytlari(const nlohmann::json& belge) { return belge.dump(2) + "\n"; }

void ImzaliYayin::son_imzala(const YayinAnahtari& anahtar) {
  // The context line is part of what is signed, so a signature made for the pointer does not fit
  // the same bytes used as a manifest.
  son_imzasi = imza_dosyasi(anahtar, kSonBaglamSatiri, son);
}

void ImzaliYayin::manifest_imzala(const YayinAnahtari& anahtar) {
  // Only the signature changes. After an edit of the manifest the pointer still names the old
  // digest and size, until it is rebuilt and signed too.
  manifest_imzasi = imza_dosyasi(anahtar, kManifestBaglamSatiri, manifest);
}

ImzaliYayin yayin_olustur(const nlohmann::json& manifest, const YayinAnahtari& anahtar) {
  // The empty callback leaves the pointer as built. Three arguments select the template, so this
  // overload does not call itself.
  return yayin_olustur(
      manifest, [](nlohmann::json&) {}, anahtar);
}

}  // namespace dogrula::deneme
