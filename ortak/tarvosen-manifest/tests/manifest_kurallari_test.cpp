/*
 * Checks the value rules applied to a manifest that has already been read. Each case takes a new
 * copy of a valid sample, changes it through a small function, and passes it to
 * manifest_alanlari_dogrula with the allow list of the test hosts. The validator reports a single
 * error, the first one it finds, so the refusal tables compare field and message exactly. One
 * table holds values right at their limits, which must pass, and another puts several faults into
 * one manifest to fix the order of the rules. The last tests cover the case-collision search and
 * the preset error on their own.
 */
#include "tarvosen/manifest/manifest_kurallari.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "destek/imzali_yayin.hpp"

namespace dogrula {
namespace {

using H = DogrulamaHatasi;
using Bozucu = std::function<void(Manifest&)>;

// Shared by archives, game files and mods. Files inside a runtime do not use it: they report their
// own path as the message. The comparison is byte for byte, so the dash has to stay the same
// character.
const std::string kBoyut = "boyut 1 bayt – 300 MiB arasında olmalı";
// The message for lists of addresses. The single address of varlikDizini has a shorter text of its
// own.
const std::string kAdresKuralDisi = "adres beyaz listede değil ya da kural dışı";
// The .invalid domain is reserved and never resolves, so the address is well formed but its host
// cannot belong to a real allow list.
const std::string kKotuAdres = "https://ornek.invalid/dosya.jar";
// Has the form of a SHA-256 digest and passes that rule, so added entries fail only for the reason
// under test. As a sha1 it is refused, since 40 characters are wanted there.
const std::string kSahteOzet = std::string(64, 'a');

// Returns a separate record for each case, so a change made by one case cannot reach the next.
Manifest temel() { return deneme::ornek_manifest_kaydi(); }

// at() throws when the platform is absent, where operator[] would quietly add an empty runtime and
// change what the case tests.
Java& windows(Manifest& m) { return m.java.at("windows-x64"); }
Java& linux(Manifest& m) { return m.java.at("linux-x64"); }

// Fills a list up to or past its count limit with one valid text. This works because the lists it
// is used for do not object to repeated entries, as the table of passing values shows.
std::vector<std::string> kopyalar(std::size_t sayi, const std::string& metin) {
  return std::vector<std::string>(sayi, metin);
}

// Shortens the expected errors. alan is the dotted path of the field without a list index, so a
// fault in the second mod is still reported under mods.id.
H kd(std::string_view alan, std::string_view ileti) { return H::kural_disi(alan, ileti); }

// boz damages a valid manifest in place, and beklenen is the whole error, so a right refusal with
// the wrong field or text still fails.
struct Durum {
  std::string_view ad;
  Bozucu boz;
  H beklenen;
};

// Stops at the first manifest that is accepted by mistake, because error() may not be called then.
// A wrong error is only recorded, and the remaining cases still run.
void durumlari_dene(std::span<const Durum> durumlar) {
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Manifest m = temel();
    d.boz(m);
    const auto sonuc = manifest_alanlari_dogrula(m, deneme::test_adres_izinleri());
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), d.beklenen) << sonuc.error().ileti();
  }
}

// The other tables depend on this one: they change one thing in the sample and assume that nothing
// else in it breaks a rule.
TEST(ManifestAlanlari, TheSampleManifestPasses) {
  const Manifest m = temel();
  const auto sonuc = manifest_alanlari_dogrula(m, deneme::test_adres_izinleri());
  EXPECT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
}

TEST(ManifestAlanlari, AddressesAreHeldToTheGivenAllowList) {
  // The sample's hosts are test hosts: the build's own table does not hold them.
  const auto sonuc = manifest_alanlari_dogrula(temel());
  // Called without an allow list, the validator falls back on its built-in table, which has to
  // refuse the sample.
  ASSERT_FALSE(sonuc.has_value());
  // The archive of linux-x64 holds the first address checked: runtimes come before game files and
  // mods, and linux-x64 sorts before windows-x64.
  EXPECT_EQ(sonuc.error(), kd("java.linux-x64.arsiv.urls", kAdresKuralDisi));
}

TEST(ManifestAlanlari, HeaderAndCommandLineRulesFailAlone) {
  // The lengths and counts are one past their limits: 33 for 32 bytes, 201 for 200, 65 for 64
  // arguments and 401 for 400 bytes. The java launcher expands an argument that starts with @ into
  // the contents of a file, so such an entry could bring in flags that are not in the list; it is
  // refused under the same message as unprintable text. The flag with braces shows that an
  // argument is inserted into the message as data and is not treated as a format string. An
  // unknown sema has an error kind of its own that carries the number.
  const Durum durumlar[] = {
      {"sema", [](Manifest& m) { m.sema = 1; }, H::SemaTaninmiyor{1}},
      {"build", [](Manifest& m) { m.build = 0; }, kd("build", "1 ya da daha büyük olmalı")},
      {"minecraft empty", [](Manifest& m) { m.minecraft = ""; },
       kd("minecraft", "sürüm metni olmalı")},
      {"minecraft blank", [](Manifest& m) { m.minecraft = "1.21 1"; },
       kd("minecraft", "sürüm metni olmalı")},
      {"minecraft 33 bytes", [](Manifest& m) { m.minecraft = std::string(33, '1'); },
       kd("minecraft", "sürüm metni olmalı")},
      {"fabricLoader", [](Manifest& m) { m.fabricLoader = "0.16/9"; },
       kd("fabricLoader", "sürüm metni olmalı")},
      {"anaSinif leading dot", [](Manifest& m) { m.anaSinif = ".a.B"; },
       kd("anaSinif", "Java sınıf adı olmalı")},
      {"anaSinif trailing dot", [](Manifest& m) { m.anaSinif = "a.B."; },
       kd("anaSinif", "Java sınıf adı olmalı")},
      {"anaSinif double dot", [](Manifest& m) { m.anaSinif = "a..B"; },
       kd("anaSinif", "Java sınıf adı olmalı")},
      {"anaSinif dash", [](Manifest& m) { m.anaSinif = "a-b.C"; },
       kd("anaSinif", "Java sınıf adı olmalı")},
      {"anaSinif 201 bytes", [](Manifest& m) { m.anaSinif = std::string(201, 'a'); },
       kd("anaSinif", "Java sınıf adı olmalı")},
      {"jvmArgs count", [](Manifest& m) { m.jvmArgs = kopyalar(65, "-Xss1M"); },
       kd("jvmArgs", "en çok 64 argüman")},
      {"jvmArgs @file", [](Manifest& m) { m.jvmArgs.push_back("@args.txt"); },
       kd("jvmArgs", "yazdırılabilir ASCII olmalı")},
      {"jvmArgs empty entry", [](Manifest& m) { m.jvmArgs.push_back(""); },
       kd("jvmArgs", "yazdırılabilir ASCII olmalı")},
      {"jvmArgs non-ASCII", [](Manifest& m) { m.jvmArgs.push_back("-Dad=çay"); },
       kd("jvmArgs", "yazdırılabilir ASCII olmalı")},
      {"jvmArgs line feed", [](Manifest& m) { m.jvmArgs.push_back("-Da=b\n"); },
       kd("jvmArgs", "yazdırılabilir ASCII olmalı")},
      {"jvmArgs 401 bytes", [](Manifest& m) { m.jvmArgs.push_back(std::string(401, 'x')); },
       kd("jvmArgs", "yazdırılabilir ASCII olmalı")},
      {"oyunArgs count", [](Manifest& m) { m.oyunArgs = kopyalar(65, "--demo"); },
       kd("oyunArgs", "en çok 64 argüman")},
      {"oyunArgs @file", [](Manifest& m) { m.oyunArgs.push_back("@x"); },
       kd("oyunArgs", "yazdırılabilir ASCII olmalı")},
      {"forbidden flag", [](Manifest& m) { m.jvmArgs.push_back("-javaagent:x.jar"); },
       kd("jvmArgs", "yasak bayrak: -javaagent:x.jar")},
      {"forbidden flag, braces kept", [](Manifest& m) { m.jvmArgs.push_back("-XX:OnError={}"); },
       kd("jvmArgs", "yasak bayrak: -XX:OnError={}")},
  };
  durumlari_dene(durumlar);
}

TEST(ManifestAlanlari, JavaRuntimeRulesFailAlone) {
  // Faults inside a runtime name the platform in the field path, so equal faults in two runtimes
  // can be told apart.
  const std::string w = "java.windows-x64.";
  // 300 MiB is 300 * 1024 * 1024 = 314572800 bytes, and 314572801 is the first size refused. The
  // unknown platform gets a copy of a valid runtime, so that only its name is wrong. The 4097
  // files are copies of one entry, and the count is still what gets reported, so it is checked
  // before collisions. exe must match an entry of the file list exactly, upper and lower case
  // included. Digest and size faults of a runtime file give its path as the message.
  const Durum durumlar[] = {
      {"no runtime", [](Manifest& m) { m.java.clear(); }, kd("java", "en az bir platform olmalı")},
      {"canli without windows", [](Manifest& m) { m.java.erase("windows-x64"); },
       kd("java", "canlı kanalda windows-x64 zorunlu")},
      {"unknown platform", [](Manifest& m) { m.java["macos-x64"] = linux(m); },
       kd("java", "bilinmeyen platform")},
      {"archive without an address", [](Manifest& m) { windows(m).arsiv.urls.clear(); },
       kd(w + "arsiv.urls", "1–4 adres olmalı")},
      {"archive with five addresses",
       [](Manifest& m) { windows(m).arsiv.urls = kopyalar(5, windows(m).arsiv.urls[0]); },
       kd(w + "arsiv.urls", "1–4 adres olmalı")},
      {"archive address off the list",
       [](Manifest& m) { windows(m).arsiv.urls.push_back(kKotuAdres); },
       kd(w + "arsiv.urls", kAdresKuralDisi)},
      {"archive digest upper case",
       [](Manifest& m) { windows(m).arsiv.sha256 = std::string(64, 'A'); },
       kd(w + "arsiv.sha256", "64 karakterlik özet olmalı")},
      {"archive size 0", [](Manifest& m) { windows(m).arsiv.boyut = 0; },
       kd(w + "arsiv.boyut", kBoyut)},
      {"archive size 300 MiB + 1", [](Manifest& m) { windows(m).arsiv.boyut = 314'572'801; },
       kd(w + "arsiv.boyut", kBoyut)},
      {"kok leading dot", [](Manifest& m) { windows(m).kok = ".jdk"; },
       kd(w + "kok", "tek parça güvenli ad olmalı (noktayla başlayamaz)")},
      {"kok path", [](Manifest& m) { windows(m).kok = "jdk/bin"; },
       kd(w + "kok", "tek parça güvenli ad olmalı (noktayla başlayamaz)")},
      {"kok device name", [](Manifest& m) { windows(m).kok = "con"; },
       kd(w + "kok", "tek parça güvenli ad olmalı (noktayla başlayamaz)")},
      {"exe escapes", [](Manifest& m) { windows(m).exe = "../java.exe"; },
       kd(w + "exe", "güvenli yol olmalı")},
      {"runtime without files", [](Manifest& m) { windows(m).dosyalar.clear(); },
       kd(w + "dosyalar", "1–4096 dosya olmalı")},
      {"4097 files", [](Manifest& m) { windows(m).dosyalar.resize(4097, windows(m).dosyalar[0]); },
       kd(w + "dosyalar", "1–4096 dosya olmalı")},
      {"file path", [](Manifest& m) { windows(m).dosyalar[1].yol = "lib//modules"; },
       kd(w + "dosyalar.yol", "lib//modules")},
      {"file digest", [](Manifest& m) { windows(m).dosyalar[1].sha256 = ""; },
       kd(w + "dosyalar.sha256", "lib/modules")},
      {"file size", [](Manifest& m) { windows(m).dosyalar[1].boyut = 314'572'801; },
       kd(w + "dosyalar.boyut", "lib/modules")},
      {"exe differs in case only",
       [](Manifest& m) { windows(m).dosyalar[0].yol = "bin/Javaw.exe"; },
       kd(w + "exe", "dosya listesinde yok")},
      {"runtime files collide in case",
       [](Manifest& m) {
         // The two colliding paths have another entry between them, so comparing neighbours only
         // would not find them. The later one is reported in its own spelling.
         auto& d = windows(m).dosyalar;
         d.push_back({"bin/a", kSahteOzet, 1});
         d.push_back({"lib/b", kSahteOzet, 1});
         d.push_back({"BIN/A", kSahteOzet, 1});
       },
       kd(w + "dosyalar.yol", "harf çakışması: BIN/A")},
  };
  durumlari_dene(durumlar);
}

TEST(ManifestAlanlari, GameFileAndAssetIndexRulesFailAlone) {
  // The directory test includes the slash, so librariesx/a.jar does not count as lying under
  // libraries/. A game file of 0 bytes is refused, whereas a runtime file may be empty. The asset
  // index has a smaller limit, 16 * 1024 * 1024 = 16777216 bytes, and the case uses one byte more.
  // Entry 3 is the log configuration, which must stay off the class path.
  const Durum durumlar[] = {
      {"no game files", [](Manifest& m) { m.dosyalar.clear(); },
       kd("dosyalar", "1–2000 dosya olmalı")},
      {"2001 files", [](Manifest& m) { m.dosyalar.resize(2001, m.dosyalar[0]); },
       kd("dosyalar", "1–2000 dosya olmalı")},
      {"unsafe path", [](Manifest& m) { m.dosyalar[1].yol = "libraries/../x.jar"; },
       kd("dosyalar.yol", "libraries/../x.jar")},
      {"outside versions/ and libraries/", [](Manifest& m) { m.dosyalar[1].yol = "assets/x.json"; },
       kd("dosyalar.yol", "versions/ ya da libraries/ altında olmalı")},
      {"prefix without its slash", [](Manifest& m) { m.dosyalar[1].yol = "librariesx/a.jar"; },
       kd("dosyalar.yol", "versions/ ya da libraries/ altında olmalı")},
      {"game file digest", [](Manifest& m) { m.dosyalar[1].sha256 = std::string(63, 'a'); },
       kd("dosyalar.sha256", "libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar")},
      {"empty file", [](Manifest& m) { m.dosyalar[1].boyut = 0; }, kd("dosyalar.boyut", kBoyut)},
      {"game file without an address", [](Manifest& m) { m.dosyalar[1].urls.clear(); },
       kd("dosyalar.urls", "1–4 adres olmalı")},
      {"game file address off the list", [](Manifest& m) { m.dosyalar[1].urls = {kKotuAdres}; },
       kd("dosyalar.urls", kAdresKuralDisi)},
      {"platform", [](Manifest& m) { m.dosyalar[1].platform = "macos-x64"; },
       kd("dosyalar.platform", "macos-x64")},
      {"log configuration on the class path", [](Manifest& m) { m.dosyalar[3].classpath = true; },
       kd("dosyalar.classpath", "günlük yapılandırması classpath'e girmez")},
      {"game files collide in case",
       [](Manifest& m) {
         // Copied by value, so that the original keeps its spelling. Only the letter case of the
         // file name differs, which leaves the copy valid in every other respect.
         auto kopya = m.dosyalar[2];
         kopya.yol = "libraries/net/fabricmc/fabric-loader/0.16.9/Fabric-Loader-0.16.9.jar";
         m.dosyalar.push_back(kopya);
       },
       kd("dosyalar.yol",
          "harf çakışması: libraries/net/fabricmc/fabric-loader/0.16.9/Fabric-Loader-0.16.9.jar")},
      {"asset index name with a blank", [](Manifest& m) { m.varlikDizini.ad = "1 7"; },
       kd("varlikDizini.ad", "kısa ad olmalı")},
      {"asset index name 33 bytes", [](Manifest& m) { m.varlikDizini.ad = std::string(33, 'a'); },
       kd("varlikDizini.ad", "kısa ad olmalı")},
      {"asset index name a device", [](Manifest& m) { m.varlikDizini.ad = "aux"; },
       kd("varlikDizini.ad", "kısa ad olmalı")},
      {"asset index name dot dot", [](Manifest& m) { m.varlikDizini.ad = ".."; },
       kd("varlikDizini.ad", "kısa ad olmalı")},
      {"sha1", [](Manifest& m) { m.varlikDizini.sha1 = kSahteOzet; },
       kd("varlikDizini.sha1", "40 karakterlik özet olmalı")},
      {"size 0", [](Manifest& m) { m.varlikDizini.boyut = 0; },
       kd("varlikDizini.boyut", "1 bayt – 16 MiB")},
      {"size 16 MiB + 1", [](Manifest& m) { m.varlikDizini.boyut = 16'777'217; },
       kd("varlikDizini.boyut", "1 bayt – 16 MiB")},
      {"address", [](Manifest& m) { m.varlikDizini.url = kKotuAdres; },
       kd("varlikDizini.url", "adres kural dışı")},
  };
  durumlari_dene(durumlar);
}

TEST(ManifestAlanlari, ModRulesFailAlone) {
  // Most faults give the id of the mod as the message, file name faults give the file name, and an
  // empty surum is reported under mods.ad. 97 letters and ".jar" make 101 bytes, one more than
  // allowed. 201 equal mods are refused for their count and not for their shared id, so the count
  // comes first.
  const Durum durumlar[] = {
      {"201 mods", [](Manifest& m) { m.mods.resize(201, m.mods[0]); },
       kd("mods", "en çok 200 mod")},
      {"id too short", [](Manifest& m) { m.mods[1].id = "s"; }, kd("mods.id", "s")},
      {"no ids", [](Manifest& m) { m.mods[1].kimlikler.clear(); }, kd("mods.kimlikler", "sodium")},
      {"65 ids",
       [](Manifest& m) {
         // A valid mod already lists at least its own id, so 64 more take the list past its limit
         // of 64.
         for (int i = 0; i < 64; ++i) m.mods[1].kimlikler.push_back(fmt::format("sodium-{}", i));
       },
       kd("mods.kimlikler", "sodium")},
      {"bad id", [](Manifest& m) { m.mods[1].kimlikler.push_back("1x"); },
       kd("mods.kimlikler", "sodium")},
      {"own id missing", [](Manifest& m) { m.mods[1].kimlikler = {"sodium-extra"}; },
       kd("mods.kimlikler", "kendi kimliğini içermeli")},
      {"empty version", [](Manifest& m) { m.mods[1].surum = ""; }, kd("mods.ad", "sodium")},
      {"name 81 bytes", [](Manifest& m) { m.mods[1].ad = std::string(81, 'x'); },
       kd("mods.ad", "sodium")},
      {"upper-case extension", [](Manifest& m) { m.mods[1].dosya = "sodium.JAR"; },
       kd("mods.dosya", "sodium.JAR")},
      {"leading dot", [](Manifest& m) { m.mods[1].dosya = ".sodium.jar"; },
       kd("mods.dosya", ".sodium.jar")},
      {"blank", [](Manifest& m) { m.mods[1].dosya = "so dium.jar"; },
       kd("mods.dosya", "so dium.jar")},
      {"device name", [](Manifest& m) { m.mods[1].dosya = "con.jar"; },
       kd("mods.dosya", "con.jar")},
      {"path", [](Manifest& m) { m.mods[1].dosya = "a/sodium.jar"; },
       kd("mods.dosya", "a/sodium.jar")},
      {"name 101 bytes", [](Manifest& m) { m.mods[1].dosya = std::string(97, 'a') + ".jar"; },
       kd("mods.dosya", std::string(97, 'a') + ".jar")},
      {"mod digest", [](Manifest& m) { m.mods[1].sha256 = "x"; }, kd("mods.sha256", "sodium")},
      {"size", [](Manifest& m) { m.mods[1].boyut = 0; }, kd("mods.boyut", kBoyut)},
      {"mod with five addresses",
       [](Manifest& m) { m.mods[1].urls = kopyalar(5, m.mods[1].urls[0]); },
       kd("mods.urls", "1–4 adres olmalı")},
      {"mod address off the list", [](Manifest& m) { m.mods[1].urls.push_back(kKotuAdres); },
       kd("mods.urls", kAdresKuralDisi)},
      {"jar names collide in case",
       [](Manifest& m) { m.mods[1].dosya = "Fabric-API-0.110.0+1.21.1.jar"; },
       kd("mods.dosya", "harf çakışması: Fabric-API-0.110.0+1.21.1.jar")},
      {"an id twice in one mod",
       [](Manifest& m) {
         // id and kimlikler have to change together, otherwise the rule that a mod lists its own
         // id would fail first. A repeat within a single mod gets the same message as a clash
         // between two.
         m.mods[1].id = "ab";
         m.mods[1].kimlikler = {"ab", "ab"};
       },
       kd("mods.kimlikler", "iki mod aynı kimliği taşıyor: ab")},
      {"an id in two mods", [](Manifest& m) { m.mods[1].kimlikler.push_back("fabric-api-base"); },
       kd("mods.kimlikler", "iki mod aynı kimliği taşıyor: fabric-api-base")},
  };
  durumlari_dene(durumlar);
}

TEST(ManifestAlanlari, PresetSettingsMemoryServerAndNameRulesFailAlone) {
  // A fault in a preset is reported under that preset, with the message telling which option is
  // wrong. 255 lies within 10 to 260 for maxFps, but is no multiple of 10. In the case with enCok
  // 2047, enAz is 2048 and so above its own minimum, which leaves the order of the two as the only
  // fault. Row limits must rise strictly from above 0, and the last row, and no other, has none:
  // an equal limit, a first limit of 0, a bounded last row and an open middle row all end in the
  // same message.
  const Durum durumlar[] = {
      {"data version 0", [](Manifest& m) { m.ayarSetleri.veriSurumu = 0; },
       kd("ayarSetleri.veriSurumu", "1–99999 arasında olmalı")},
      {"data version 100000", [](Manifest& m) { m.ayarSetleri.veriSurumu = 100'000; },
       kd("ayarSetleri.veriSurumu", "1–99999 arasında olmalı")},
      {"preset maks", [](Manifest& m) { m.ayarSetleri.maks.options["ao"] = 1; },
       kd("ayarSetleri.maks", "`ao` yanlış türde")},
      {"preset dusuk", [](Manifest& m) { m.ayarSetleri.dusuk.options["ao"] = true; },
       kd("ayarSetleri.dusuk", "`graphicsPreset` eksik (\"custom\" olmalı)")},
      {"preset orta", [](Manifest& m) { m.ayarSetleri.orta.sodiumExtra["x"] = 1; },
       kd("ayarSetleri.orta", "`x` Sodium Extra beyaz listesinde değil")},
      {"preset yuksek", [](Manifest& m) { m.ayarSetleri.yuksek.options["maxFps"] = 255; },
       kd("ayarSetleri.yuksek", "`maxFps` 10–260 arasında, 10'un katı tamsayı olmalı")},
      {"33 entries",
       [](Manifest& m) {
         // Each entry is valid, so only the count of 33 against a limit of 32 can fail. A badly
         // formed entry gives the same message.
         m.yonetilenAyarlar.entityCullingBeyazListe = kopyalar(33, "minecraft:armor_stand");
       },
       kd("yonetilenAyarlar.entityCullingBeyazListe", "`ad_alani:tur` biçiminde en çok 32 girdi")},
      {"no colon",
       [](Manifest& m) { m.yonetilenAyarlar.entityCullingBeyazListe.push_back("armor_stand"); },
       kd("yonetilenAyarlar.entityCullingBeyazListe", "`ad_alani:tur` biçiminde en çok 32 girdi")},
      {"natives download", [](Manifest& m) { m.yonetilenAyarlar.dynamicFpsYerelIndirme = true; },
       kd("yonetilenAyarlar.dynamicFpsYerelIndirme", "yalnız false olabilir")},
      {"enAz 1023", [](Manifest& m) { m.bellek.enAz = 1023; },
       kd("bellek", "enAz 1024'ten küçük ya da enCok'tan büyük olamaz")},
      {"enCok below enAz", [](Manifest& m) { m.bellek.enCok = 2047, m.bellek.enAz = 2048; },
       kd("bellek", "enAz 1024'ten küçük ya da enCok'tan büyük olamaz")},
      {"enCok 32769", [](Manifest& m) { m.bellek.enCok = 32'769; },
       kd("bellek", "enAz 1024'ten küçük ya da enCok'tan büyük olamaz")},
      {"no rows", [](Manifest& m) { m.bellek.tablo.clear(); }, kd("bellek.tablo", "1–16 satır")},
      {"17 rows", [](Manifest& m) { m.bellek.tablo.resize(17); }, kd("bellek.tablo", "1–16 satır")},
      {"heap above enCok", [](Manifest& m) { m.bellek.tablo[1].yiginMb = 8193; },
       kd("bellek.tablo.yiginMb", "enAz–enCok arasında olmalı")},
      {"heap below enAz", [](Manifest& m) { m.bellek.tablo[0].yiginMb = 1023; },
       kd("bellek.tablo.yiginMb", "enAz–enCok arasında olmalı")},
      {"region 3", [](Manifest& m) { m.bellek.tablo[1].g1Mb = 3; },
       kd("bellek.tablo.g1Mb", "1, 2, 4, 8, 16 ya da 32 olmalı")},
      {"region 64", [](Manifest& m) { m.bellek.tablo[1].g1Mb = 64; },
       kd("bellek.tablo.g1Mb", "1, 2, 4, 8, 16 ya da 32 olmalı")},
      {"last row bounded", [](Manifest& m) { m.bellek.tablo[2].toplamEnCokMb = 65'536; },
       kd("bellek.tablo.toplamEnCokMb", "artan sırada olmalı; yalnız son satırda boş")},
      {"middle row unbounded", [](Manifest& m) { m.bellek.tablo[1].toplamEnCokMb.reset(); },
       kd("bellek.tablo.toplamEnCokMb", "artan sırada olmalı; yalnız son satırda boş")},
      {"equal limits", [](Manifest& m) { m.bellek.tablo[1].toplamEnCokMb = 8192; },
       kd("bellek.tablo.toplamEnCokMb", "artan sırada olmalı; yalnız son satırda boş")},
      {"first limit 0", [](Manifest& m) { m.bellek.tablo[0].toplamEnCokMb = 0; },
       kd("bellek.tablo.toplamEnCokMb", "artan sırada olmalı; yalnız son satırda boş")},
      {"empty server name", [](Manifest& m) { m.server.ad = ""; },
       kd("server.ad", "kısa ad olmalı")},
      {"server name 33 bytes", [](Manifest& m) { m.server.ad = std::string(33, 'x'); },
       kd("server.ad", "kısa ad olmalı")},
      {"upper-case host", [](Manifest& m) { m.server.adres = "Oyun.tarvosen.test"; },
       kd("server.adres", "küçük harfli alan adı olmalı")},
      {"IP address", [](Manifest& m) { m.server.adres = "10.0.0.1"; },
       kd("server.adres", "küçük harfli alan adı olmalı")},
      {"server port 0", [](Manifest& m) { m.server.port = 0; }, kd("server.port", "1–65535")},
      {"nine old addresses",
       [](Manifest& m) { m.server.eskiAdresler = kopyalar(9, "eski.tarvosen.test"); },
       kd("server.eskiAdresler", "en çok 8 `sunucu[:port]`")},
      {"old address port 0", [](Manifest& m) { m.server.eskiAdresler.push_back("a.b:0"); },
       kd("server.eskiAdresler", "en çok 8 `sunucu[:port]`")},
      {"opening with a fraction", [](Manifest& m) { m.server.acilis = "2026-06-01T18:00:00.000Z"; },
       kd("server.acilis", "UTC zaman damgası olmalı")},
      {"65 names", [](Manifest& m) { m.adKurallari.yasakli = kopyalar(65, "admin"); },
       kd("adKurallari.yasakli", "en çok 64 küçük harfli ad")},
      {"upper-case name", [](Manifest& m) { m.adKurallari.yasakli.push_back("Admin"); },
       kd("adKurallari.yasakli", "en çok 64 küçük harfli ad")},
  };
  durumlari_dene(durumlar);
}

// The counterpart of the refusal tables. Together they pin a limit from both sides: 32 bytes pass
// here and 33 are refused above, so a comparison that is off by one fails in one of the two.
TEST(ManifestAlanlari, ValuesAtTheirLimitsPass) {
  // Needs no expected value, since each of these manifests must be accepted.
  struct Gecen {
    std::string_view ad;
    Bozucu degistir;
  };
  // Cases that change several fields do so to keep the manifest valid elsewhere, for example an id
  // together with the list that has to contain it. Lists with a uniqueness rule are filled with
  // distinct names, while the others are filled with copies of one text.
  const Gecen durumlar[] = {
      {"version text characters", [](Manifest& m) { m.minecraft = "1.21.1+Build_x-Y"; }},
      {"version text 32 bytes", [](Manifest& m) { m.fabricLoader = std::string(32, '9'); }},
      {"class name characters", [](Manifest& m) { m.anaSinif = "a.B$C_d"; }},
      {"class name 200 bytes", [](Manifest& m) { m.anaSinif = std::string(200, 'a'); }},
      {"no JVM arguments", [](Manifest& m) { m.jvmArgs.clear(); }},
      {"64 JVM arguments", [](Manifest& m) { m.jvmArgs = kopyalar(64, "-XX:+UseG1GC"); }},
      {"64 game arguments", [](Manifest& m) { m.oyunArgs = kopyalar(64, "--demo"); }},
      {"argument of 400 bytes", [](Manifest& m) { m.oyunArgs = {std::string(400, '~')}; }},
      {"a flag that only looks forbidden", [](Manifest& m) { m.jvmArgs = {"-XX:OnErro"}; }},
      {"another channel without windows",
       [](Manifest& m) {
         // Removing windows-x64 is allowed only because the channel is no longer "canli"; the
         // linux-x64 runtime left over is enough for the rule that there must be one platform.
         m.kanal = "beta";
         m.java.erase("windows-x64");
       }},
      {"archive of 300 MiB", [](Manifest& m) { windows(m).arsiv.boyut = 314'572'800; }},
      {"four archive addresses",
       [](Manifest& m) { windows(m).arsiv.urls = kopyalar(4, windows(m).arsiv.urls[0]); }},
      {"empty runtime file", [](Manifest& m) { windows(m).dosyalar[1].boyut = 0; }},
      {"runtime file of 300 MiB", [](Manifest& m) { windows(m).dosyalar[1].boyut = 314'572'800; }},
      {"4096 runtime files",
       [](Manifest& m) {
         // The name comes from the current size, so each added path is new, as in lib/f10 and then
         // lib/f11. Copies of one path would run into the collision rule, which the full count of
         // 4096 does not shield them from.
         auto& d = windows(m).dosyalar;
         while (d.size() < 4096) d.push_back({fmt::format("lib/f{}", d.size()), kSahteOzet, 1});
       }},
      {"2000 game files",
       [](Manifest& m) {
         // One copy is reused as a template: its path is replaced before each push_back, so the
         // 2000 entries differ in their paths and share all else.
         auto kopya = m.dosyalar[2];
         while (m.dosyalar.size() < 2000) {
           kopya.yol = fmt::format("libraries/x/{}.jar", m.dosyalar.size());
           m.dosyalar.push_back(kopya);
         }
       }},
      {"game file and mod of 300 MiB",
       [](Manifest& m) { m.dosyalar[1].boyut = m.mods[1].boyut = 314'572'800; }},
      {"library under libraries/", [](Manifest& m) { m.dosyalar[1].yol = "libraries/x.jar"; }},
      {"no mods", [](Manifest& m) { m.mods.clear(); }},
      {"mod id a-", [](Manifest& m) { m.mods[1].id = "a-", m.mods[1].kimlikler = {"a-"}; }},
      {"200 mods",
       [](Manifest& m) {
         // Taken before the loop, because push_back may move the elements of m.mods and would
         // leave a reference into it dangling.
         auto kopya = m.mods[1];
         while (m.mods.size() < 200) {
           // The id, the id list and the jar name all have to be new for each mod. An id or a jar
           // name used twice is a collision, and a list without the mod's own id is refused.
           kopya.id = fmt::format("mod-{}", m.mods.size());
           kopya.kimlikler = {kopya.id};
           kopya.dosya = kopya.id + ".jar";
           m.mods.push_back(kopya);
         }
       }},
      {"64 ids of one mod",
       [](Manifest& m) {
         // Counts on the list itself and not on a fixed number of rounds, so it ends at exactly 64
         // however many ids the sample starts with.
         while (m.mods[1].kimlikler.size() < 64) {
           m.mods[1].kimlikler.push_back(fmt::format("sodium-{}", m.mods[1].kimlikler.size()));
         }
       }},
      {"mod name and version of 80 bytes",
       [](Manifest& m) { m.mods[1].ad = m.mods[1].surum = std::string(80, '~'); }},
      {"jar name of 100 bytes",
       [](Manifest& m) { m.mods[1].dosya = std::string(96, 'a') + ".jar"; }},
      {"asset index name of 32 bytes",
       [](Manifest& m) { m.varlikDizini.ad = std::string(32, 'a'); }},
      {"asset index of 16 MiB", [](Manifest& m) { m.varlikDizini.boyut = 16'777'216; }},
      {"build 1 and data version 1",
       [](Manifest& m) { m.build = 1, m.ayarSetleri.veriSurumu = 1; }},
      {"data version 99999", [](Manifest& m) { m.ayarSetleri.veriSurumu = 99'999; }},
      {"memory 1024 to 1024",
       [](Manifest& m) {
         // Equal bounds leave 1024 as the only heap size allowed, so the table is replaced as
         // well.
         m.bellek.enAz = m.bellek.enCok = 1024;
         // A single row is also the last one and therefore has no limit.
         m.bellek.tablo = {{std::nullopt, 1024, 1}};
       }},
      {"memory up to 32768", [](Manifest& m) { m.bellek.enCok = 32'768; }},
      {"regions of 2 and 32 MB",
       [](Manifest& m) { m.bellek.tablo[0].g1Mb = 2, m.bellek.tablo[2].g1Mb = 32; }},
      {"sixteen rows",
       [](Manifest& m) {
         // Fifteen rows with the limits 1 to 15 rise strictly, and one row without a limit ends
         // the table, which makes the sixteen rows allowed.
         m.bellek.tablo.clear();
         for (std::uint32_t i = 1; i <= 15; ++i) m.bellek.tablo.push_back({i, 2048, 4});
         m.bellek.tablo.push_back({std::nullopt, 2048, 4});
       }},
      {"server without an address or opening",
       [](Manifest& m) {
         // Both members are optional, and the name and port rules still apply to what remains.
         m.server.adres.reset();
         m.server.acilis.reset();
       }},
      {"server name of 32 bytes", [](Manifest& m) { m.server.ad = std::string(32, '~'); }},
      {"port 65535", [](Manifest& m) { m.server.port = 65'535; }},
      {"eight old addresses",
       [](Manifest& m) { m.server.eskiAdresler = kopyalar(8, "a.b:25565"); }},
      {"64 forbidden names", [](Manifest& m) { m.adKurallari.yasakli = kopyalar(64, "a_1"); }},
      {"32 entity entries",
       [](Manifest& m) {
         m.yonetilenAyarlar.entityCullingBeyazListe = kopyalar(32, "minecraft:armor_stand");
       }},
  };
  // Only an EXPECT is used, so a wrongly refused manifest does not keep the later cases from
  // running. The streamed message tells which rule refused it.
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    Manifest m = temel();
    d.degistir(m);
    const auto sonuc = manifest_alanlari_dogrula(m, deneme::test_adres_izinleri());
    EXPECT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
  }
}

TEST(ManifestAlanlari, TheFirstFailingRuleWins) {
  // Nearly every case breaks at least two rules and expects the one checked first. A change in the
  // order of the validator's steps shows up here even when each rule still works alone.
  const Durum durumlar[] = {
      {"schema before build", [](Manifest& m) { m.sema = 1, m.build = 0; }, H::SemaTaninmiyor{1}},
      {"every game argument before the forbidden flag",
       [](Manifest& m) {
         // Both argument lists go through the printable-text check before jvmArgs is searched for
         // forbidden flags, so the fault in oyunArgs wins.
         m.jvmArgs.push_back("-javaagent:x.jar");
         m.oyunArgs.push_back("@x");
       },
       kd("oyunArgs", "yazdırılabilir ASCII olmalı")},
      {"a later unprintable JVM argument before an earlier forbidden one",
       [](Manifest& m) {
         // Two passes run over jvmArgs. The first finds "@a" in second place before the second
         // pass would look at the forbidden flag in first place.
         m.jvmArgs = {"-javaagent:x.jar", "@a"};
       },
       kd("jvmArgs", "yazdırılabilir ASCII olmalı")},
      {"the first forbidden flag",
       [](Manifest& m) {
         // Both flags are forbidden, and the one earlier in the list is named.
         m.jvmArgs = {"-Xrunhprof", "-javaagent:x.jar"};
       },
       kd("jvmArgs", "yasak bayrak: -Xrunhprof")},
      {"linux-x64 before windows-x64",
       [](Manifest& m) {
         // Runtimes are visited in key order, so the fault in linux-x64 is found first, even
         // though a digest is checked before kok within a single runtime.
         windows(m).arsiv.sha256 = "";
         linux(m).kok = ".jdk";
       },
       kd("java.linux-x64.kok", "tek parça güvenli ad olmalı (noktayla başlayamaz)")},
      {"an unknown platform after linux-x64",
       [](Manifest& m) {
         // The copy is made before linux-x64 is damaged, so the macos-x64 entry has nothing wrong
         // but its name.
         m.java["macos-x64"] = linux(m);
         linux(m).arsiv.boyut = 0;
       },
       kd("java.linux-x64.arsiv.boyut", kBoyut)},
      {"an unknown platform before windows-x64",
       [](Manifest& m) {
         // A platform name is checked when its entry is reached, not for all entries in advance.
         // macos-x64 sorts between linux-x64 and windows-x64, so here it comes before the bad size
         // and in the case above after it.
         m.java["macos-x64"] = linux(m);
         windows(m).arsiv.boyut = 0;
       },
       kd("java", "bilinmeyen platform")},
      {"the runtime files one by one",
       [](Manifest& m) {
         // Each file has its path, digest and size checked before the next file is looked at, so
         // the digest of entry 1 comes before the path of entry 2.
         windows(m).dosyalar[1].sha256 = "";
         windows(m).dosyalar[2].yol = "a//b";
       },
       kd("java.windows-x64.dosyalar.sha256", "lib/modules")},
      {"a missing exe before a case collision",
       [](Manifest& m) {
         // The added path collides with lib/modules, but exe is looked up in the list before
         // collisions are searched for.
         windows(m).exe = "bin/yok.exe";
         windows(m).dosyalar.push_back({"LIB/MODULES", kSahteOzet, 1});
       },
       kd("java.windows-x64.exe", "dosya listesinde yok")},
      {"game files entry by entry",
       [](Manifest& m) {
         // Entry 1 is turned into a log configuration on the class path, and entry 2 gets a bad
         // directory. The checks finish one entry before starting the next.
         m.dosyalar[1].classpath = true, m.dosyalar[1].tur = DosyaTuru::Gunluk;
         m.dosyalar[2].yol = "assets/x";
       },
       kd("dosyalar.classpath", "günlük yapılandırması classpath'e girmez")},
      {"runtime rules before game files",
       [](Manifest& m) {
         // An empty game file list would be an immediate fault, but the runtimes are checked
         // first.
         m.dosyalar.clear();
         windows(m).exe = "bin/yok.exe";
       },
       kd("java.windows-x64.exe", "dosya listesinde yok")},
      {"mods one by one",
       [](Manifest& m) {
         // The size is a late check and the id an early one, yet the size is reported, because it
         // belongs to the first mod.
         m.mods[0].boyut = 0;
         m.mods[1].id = "s";
       },
       kd("mods.boyut", kBoyut)},
      {"the per-mod rules before a name collision",
       [](Manifest& m) {
         // Jar names are compared only after the rules for the single mods have passed, so the bad
         // digest wins over the shared name.
         m.mods[1].dosya = m.mods[0].dosya;
         m.mods[1].sha256 = "";
       },
       kd("mods.sha256", "sodium")},
      {"presets in the order maks, dusuk, orta, yuksek",
       [](Manifest& m) {
         // The later preset is damaged first, to show that the result follows the validator's
         // order and not the order of the changes.
         m.ayarSetleri.yuksek.options["fov"] = 1;
         m.ayarSetleri.orta.options["fov"] = 1;
       },
       kd("ayarSetleri.orta", "`fov` beyaz listede değil")},
      {"memory rows one by one",
       [](Manifest& m) {
         // The region size of row 0 comes before the heap of row 1, because each row is finished
         // before the next.
         m.bellek.tablo[0].g1Mb = 3;
         m.bellek.tablo[1].yiginMb = 1;
       },
       kd("bellek.tablo.g1Mb", "1, 2, 4, 8, 16 ya da 32 olmalı")},
      {"heap before region in one row",
       [](Manifest& m) {
         // Within one row the heap is checked before the region size, so the result is the reverse
         // of the case above.
         m.bellek.tablo[0].g1Mb = 3;
         m.bellek.tablo[0].yiginMb = 1;
       },
       kd("bellek.tablo.yiginMb", "enAz–enCok arasında olmalı")},
      {"the server after the memory",
       [](Manifest& m) {
         // A table without rows is refused before any rule of the server is tried.
         m.server.port = 0;
         m.bellek.tablo.clear();
       },
       kd("bellek.tablo", "1–16 satır")},
  };
  durumlari_dene(durumlar);
}

// The function returns the entry that collides with an earlier one, in its original spelling, or
// nothing when all differ.
TEST(HarfCakismasiBul, ReportsTheLaterEntryAsWritten) {
  struct Durum {
    std::vector<std::string_view> metinler;
    std::optional<std::string> beklenen;
  };
  // In the fourth case the texts fold to abc, x, abc, abc, so the search ends at the third and
  // returns "aBC", without reaching "ABC". Identical texts count as a collision too. The two
  // non-ASCII texts differ by 0x20 in their last byte, just as A and a do, so folding bytes beyond
  // A-Z would wrongly join them.
  const Durum durumlar[] = {
      {{}, std::nullopt},
      {{"a", "b", "c"}, std::nullopt},
      {{"bin/a", "BIN/A"}, "BIN/A"},
      {{"Abc", "x", "aBC", "ABC"}, "aBC"},
      {{"a", "a"}, "a"},
      // Only A-Z fold: non-ASCII bytes and other characters stay as they are.
      {{"\xc3\x87", "\xc3\xa7"}, std::nullopt},
      {{"a_", "A_", "a-"}, "A_"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metinler.size());
    EXPECT_EQ(harf_cakismasi_bul(d.metinler), d.beklenen);
  }
}

// Puts the preset name behind "ayarSetleri." and passes the message on as it is, which gives the
// field paths that the preset cases above expect.
TEST(AyarSetiHatasi, NamesThePresetAndKeepsTheMessage) {
  EXPECT_EQ(ayar_seti_hatasi("yuksek", "`fov` beyaz listede değil"),
            kd("ayarSetleri.yuksek", "`fov` beyaz listede değil"));
  // The braces must come through literally, so the message may be used only as an argument when
  // the text is formatted, never as the format itself.
  EXPECT_EQ(ayar_seti_hatasi("maks", "{}").ileti(), "kural dışı alan `ayarSetleri.maks`: {}");
}

}  // namespace
}  // namespace dogrula
