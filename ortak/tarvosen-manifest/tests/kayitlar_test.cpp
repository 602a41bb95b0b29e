/*
 * Drives the JSON readers and writers of the manifest records through tables of documents and
 * compares the outcome word for word. The sample functions build complete records; ham_ile and
 * eksik turn one into text with a single value replaced or a single key taken out, and
 * durumlari_dene hands each text to a reader. A reader stops at its first fault, so a case also
 * fixes which fault is met first when a document holds several. Only the shape of a document is
 * judged here: empty digests and empty address lists read without error.
 */
#include "tarvosen/manifest/kayitlar.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "destek/kayit_json.hpp"
#include "tarvosen/manifest/sonuc.hpp"

namespace dogrula {
namespace {

// 64 lower-case hex digits, the length of a SHA-256 digest in text form. It is shared by the
// records below, so a mix-up between two digest members would not show through this value.
constexpr std::string_view kOzet =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Builds a new record on each call, so a test can compare a value it has read with a second,
// untouched copy.
SonJson ornek_son() {
  return SonJson{
      .sema = 2,
      .kanal = "canli",
      .build = 42,
      .uretildi = "2026-12-21T17:00:00Z",
      .manifest = {.ad = "manifest/" + std::string(kOzet) + ".json",
                   .sha256 = std::string(kOzet),
                   .boyut = 1234},
      .launcher = {.surum = "1.0.4",
                   .enAz = "1.0.0",
                   .dosya = "Tarvosen-1.0.4.exe",
                   .sha256 = std::string(kOzet),
                   .boyut = 5678},
  };
}

// The one value a caller chooses is kok, which lets a test tell otherwise equal runtimes apart:
// the repeated-key case below passes "ilk" and "son" and looks at which of them survived.
Java ornek_java(std::string kok) {
  return Java{
      .arsiv = {.tur = ArsivTuru::Targz,
                .urls = {"https://example.org/jre.tar.gz"},
                .sha256 = std::string(kOzet),
                .boyut = 100},
      .kok = std::move(kok),
      .exe = "bin/java",
      .dosyalar = {{.yol = "bin/java", .sha256 = std::string(kOzet), .boyut = 7},
                   {.yol = "lib/modules", .sha256 = std::string(kOzet), .boyut = 0}},
  };
}

// Every field set to a value of its own, so a value landing in the wrong member shows.
Manifest ornek_manifest() {
  // Option values keep their JSON type. With the text and integer here and the booleans and the
  // decimal 1.25 in other presets, one round trip covers four kinds of value.
  AyarSeti maks{.options = {{"graphicsPreset", "custom"}, {"renderDistance", 16}},
                .sodiumExtra = {{"detail_settings.sky", true}}};
  // The repeated "-Xss2M" would be lost by a reader that dropped duplicates. The optional members
  // platform and toplamEnCokMb occur both filled and empty, so both forms are written and read
  // back. Designated initializers have to follow the order in which the members are declared, so
  // moving a member in a record means moving it here.
  return Manifest{
      .sema = 2,
      .kanal = "canli",
      .build = 42,
      .minecraft = "1.21.1",
      .fabricLoader = "0.16.9",
      .anaSinif = "net.fabricmc.loader.impl.launch.knot.KnotClient",
      .jvmArgs = {"-Xss2M", "-Xss2M"},
      .oyunArgs = {"--username", "${oyuncu}"},
      .java = {{"linux-x64", ornek_java("jre-linux")}, {"windows-x64", ornek_java("jre-win")}},
      .dosyalar = {{.yol = "libraries/a.jar",
                    .tur = DosyaTuru::Kitaplik,
                    .sha256 = std::string(kOzet),
                    .boyut = 11,
                    .urls = {"https://example.org/a.jar", "https://example.net/a.jar"},
                    .classpath = true,
                    .platform = "windows-x64"},
                   {.yol = "versions/log4j.xml",
                    .tur = DosyaTuru::Gunluk,
                    .sha256 = std::string(kOzet),
                    .boyut = 12,
                    .urls = {"https://example.org/log4j.xml"},
                    .classpath = false,
                    .platform = std::nullopt}},
      .varlikDizini = {.ad = "17",
                       .sha1 = "0123456789abcdef0123456789abcdef01234567",
                       .boyut = 13,
                       .url = "https://example.org/17.json"},
      .mods = {{.id = "sodium",
                .kimlikler = {"sodium", "sodium-api"},
                .ad = "Sodium",
                .surum = "0.6.0",
                .dosya = "sodium.jar",
                .urls = {"https://example.org/sodium.jar"},
                .sha256 = std::string(kOzet),
                .boyut = 14,
                .kategori = ModKategorisi::Fps}},
      .ayarSetleri = {.veriSurumu = 3955,
                      .maks = maks,
                      .dusuk = {.options = {{"ao", false}}, .sodiumExtra = {}},
                      .orta = {},
                      .yuksek = {.options = {{"entityDistanceScaling", 1.25}}, .sodiumExtra = {}}},
      .yonetilenAyarlar = {.entityCullingBeyazListe = {"minecraft:item_frame"},
                           .dynamicFpsYerelIndirme = false},
      .bellek = {.tablo = {{.toplamEnCokMb = 8192, .yiginMb = 3072, .g1Mb = 8},
                           {.toplamEnCokMb = std::nullopt, .yiginMb = 4096, .g1Mb = 16}},
                 .enAz = 1024,
                 .enCok = 8192},
      .server = {.ad = "Tarvosen",
                 .adres = "oyna.example.org",
                 .port = 25566,
                 .eskiAdresler = {"eski.example.org:25565"},
                 .acilis = "2026-12-24T18:00:00Z"},
      .politika = {.kullaniciModlari = true, .sesliSohbet = false},
      .adKurallari = {.yasakli = {"admin", "tarvosen"}},
  };
}

// The document text of `belge` with the value at `isaretci` replaced by raw JSON text,
// for the shapes nlohmann cannot write (repeated keys, escapes, odd numbers).
std::string ham_ile(nlohmann::json belge, const std::string& isaretci, std::string_view ham) {
  // The quotes belong to the search text, so they disappear with it. With "null" as the raw text,
  // "kanal":"@@ham@@" becomes "kanal":null and not "kanal":"null".
  constexpr std::string_view kYerTutucu = "\"@@ham@@\"";
  // Assignment through the pointer adds a key that is not there yet. The unknown-key cases rely on
  // this: "/fazla" puts a new member into the root object.
  belge[nlohmann::json::json_pointer(isaretci)] = "@@ham@@";
  std::string metin = belge.dump();
  // The search cannot come up empty, because the line above has just stored the placeholder and
  // dump() writes its characters unescaped. The raw text may hold more than one value:
  // null,"adres":null in place of the value of adres yields the same key twice.
  metin.replace(metin.find(kYerTutucu), kYerTutucu.size(), ham);
  return metin;
}

// The document text of `belge` with one key removed.
std::string eksik(nlohmann::json belge, const std::string& ust, const std::string& anahtar) {
  // An empty ust points at the root object, and "/manifest" at a nested one. Erasing a key that
  // does not exist changes nothing, so a misspelt anahtar would leave the document complete.
  belge[nlohmann::json::json_pointer(ust)].erase(anahtar);
  return belge.dump();
}

// One document and the outcome expected from it. The text is kept as a std::string because some
// cases hold bytes that are not valid UTF-8 or not valid JSON.
struct HataDurumu {
  std::string ad;
  std::string metin;
  std::string aciklama;  // the reader's description; empty: read
};

// Runs each text through okuma, which may be any callable that returns an expected whose error has
// aciklama and satir. The trace adds the case name to a failure, since all cases share the same
// lines.
template <typename Okuma>
void durumlari_dene(const std::vector<HataDurumu>& durumlar, Okuma okuma) {
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = okuma(d.metin);
    if (d.aciklama.empty()) {
      // The streamed part is evaluated only when the check fails, so error() is not touched while
      // a value is present.
      EXPECT_TRUE(sonuc.has_value()) << sonuc.error().aciklama;
    } else {
      // This has to be an ASSERT, because error() may not be called on a result that holds a
      // value. It leaves the function, so a document accepted by mistake also ends the cases after
      // it.
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_EQ(sonuc.error().aciklama, d.aciklama);
      // Lines are counted from 1, so 0 would mean that the reader gave its error no position.
      EXPECT_NE(sonuc.error().satir, 0u);
    }
  }
}

// Compares whole records, so a member that the writer leaves out or the reader puts elsewhere
// makes the two sides differ.
TEST(Kayitlar, RecordsWrittenOutReadBackUnchanged) {
  const auto son = son_json_oku(json_yaz(ornek_son()));
  ASSERT_TRUE(son.has_value()) << son.error().aciklama;
  EXPECT_EQ(*son, ornek_son());

  const auto manifest = manifest_json_oku(json_yaz(ornek_manifest()));
  ASSERT_TRUE(manifest.has_value()) << manifest.error().aciklama;
  EXPECT_EQ(*manifest, ornek_manifest());

  // The same text goes in a second time as raw bytes, to show that the byte form of the reader
  // gives the same record as the text form. value() throws if the read failed, which fails the
  // test.
  const std::string metin = json_yaz(ornek_son());
  const std::vector<std::uint8_t> bayt(metin.begin(), metin.end());
  EXPECT_EQ(son_json_oku(std::span<const std::uint8_t>(bayt)).value(), ornek_son());
}

// Each expected message names the fault that comes first while reading from left to right. A key
// is judged as soon as it has been read, before its value, and absent keys are looked for only at
// the closing brace.
TEST(Kayitlar, SonJsonRefusalsFollowDocumentOrder) {
  const nlohmann::json son = ornek_son();
  const std::string s = son.dump();
  // The list of keys is the same for each unknown key, and the braces take the offending one.
  // fmt::runtime is needed below because this string is not a compile-time constant.
  const std::string bilinmeyen =
      "unknown field `{}`, expected one of `sema`, `kanal`, `build`, `uretildi`, `manifest`, "
      "`launcher`";
  // With two keys gone, only kanal may be reported, since it is declared before launcher.
  nlohmann::json iki_eksik = son;
  iki_eksik.erase("kanal");
  iki_eksik.erase("launcher");
  const std::vector<HataDurumu> durumlar = {
      {"byte-order mark", "\xEF\xBB\xBF" + s, "byte-order mark is not allowed"},
      {"trailing white space", s + " \t\r\n", ""},
      {"trailing object", s + " {}", "trailing characters"},
      {"white space only", " \n\t ", "EOF while parsing a value"},
      {"not an object", "[1]", "invalid type: sequence, expected struct SonJson"},
      {"null document", "null", "invalid type: null, expected struct SonJson"},
      {"unknown key lists all six", ham_ile(son, "/fazla", "1"),
       fmt::format(fmt::runtime(bilinmeyen), "fazla")},
      {"key case counts", "{\"Sema\":2}", fmt::format(fmt::runtime(bilinmeyen), "Sema")},
      {"escaped key is the key", eksik(son, "", "sema").insert(1, "\"s\\u0065ma\":2,"), ""},
      {"unknown key before its malformed value", "{\"x\": ]",
       fmt::format(fmt::runtime(bilinmeyen), "x")},
      {"duplicate with equal values", R"({"sema":2,"sema":2})", "duplicate field `sema`"},
      {"duplicate before its malformed value", R"({"sema":2,"sema":])", "duplicate field `sema`"},
      {"duplicate before missing", R"({"build":1,"build":1})", "duplicate field `build`"},
      {"missing in declared order", iki_eksik.dump(), "missing field `kanal`"},
      {"nested missing", eksik(son, "/manifest", "boyut"), "missing field `boyut`"},
      {"nested not an object", ham_ile(son, "/launcher", "\"1.0.4\""),
       "invalid type: string \"1.0.4\", expected struct LauncherSurumu"},
      {"sema at u32 max", ham_ile(son, "/sema", "4294967295"), ""},
      {"sema past u32", ham_ile(son, "/sema", "4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {"sema 2.0", ham_ile(son, "/sema", "2.0"),
       "invalid type: floating point `2.0`, expected u32"},
      {"sema -1", ham_ile(son, "/sema", "-1"), "invalid value: integer `-1`, expected u32"},
      {"sema as text", ham_ile(son, "/sema", "\"2\""), "invalid type: string \"2\", expected u32"},
      {"build at u64 max", ham_ile(son, "/build", "18446744073709551615"), ""},
      {"build past u64", ham_ile(son, "/build", "18446744073709551616"),
       "invalid value: integer `18446744073709551616`, expected u64"},
      {"required null", ham_ile(son, "/kanal", "null"), "invalid type: null, expected a string"},
      {"empty text passes", ham_ile(son, "/kanal", "\"\""), ""},
      {"raw control character", ham_ile(son, "/kanal", "\"can\tli\""),
       "control character (\\u0000-\\u001F) found while parsing a string"},
      {"invalid UTF-8", ham_ile(son, "/kanal", "\"can\xFFli\""), "invalid UTF-8 in string"},
  };
  // son_json_oku takes text as well as a byte span, so the lambda settles on the text form.
  durumlari_dene(durumlar, [](const std::string& m) { return son_json_oku(m); });

  // The reader's position follows every text; a missing field is met at its closing brace.
  const auto eksik_kanal = son_json_oku("{\n\"sema\": 2\n}");
  ASSERT_FALSE(eksik_kanal.has_value());
  EXPECT_EQ(eksik_kanal.error().satir, 3u);
  EXPECT_EQ(eksik_kanal.error().sutun, 1u);
  // Converting the error keeps the description and appends the position, so the user sees the same
  // line and column as satir and sutun hold.
  EXPECT_EQ(DogrulamaHatasi::json_hatasi_cevir(eksik_kanal.error()).ileti(),
            "dosya okunamadı: missing field `kanal` at line 3 column 1");
}

// Reads a document that consists of a single record, so that a sub-record can be tested without a
// whole manifest around it. TRY hands an error straight to the caller and otherwise yields the
// value.
template <typename Kayit>
std::expected<Kayit, JsonHatasi> tek_kayit_oku(const std::string& metin) {
  JsonOkuyucu okuyucu(metin);
  auto kayit = TRY(kayit_oku<Kayit>(okuyucu));
  // Called after the record is complete, because ending the document is a step of its own that can
  // still fail.
  TRY(okuyucu.bitir());
  return kayit;
}

// The wording of an unknown-key message depends on the number of keys: one is named alone, two are
// joined with "or", and longer lists start with "one of". The three records used here have one,
// two and seven keys.
TEST(Kayitlar, SubRecordRefusalsNameTheirExpectedKeys) {
  durumlari_dene(
      {
          {"one key", R"({"yasakli":[],"x":1})", "unknown field `x`, expected `yasakli`"},
          {"list of texts", R"({"yasakli":"admin"})",
           "invalid type: string \"admin\", expected a sequence"},
          {"list element type", R"({"yasakli":["a",2]})",
           "invalid type: integer `2`, expected a string"},
          {"repeated entries kept", R"({"yasakli":["a","a"]})", ""},
      },
      tek_kayit_oku<AdKurallari>);
  // In the boolean case sesliSohbet is absent too, yet the wrong type is reported, since it is met
  // before the closing brace.
  durumlari_dene(
      {
          {"two keys", R"({"kullaniciModlari":true,"Ses":1})",
           "unknown field `Ses`, expected `kullaniciModlari` or `sesliSohbet`"},
          {"bool only true or false", R"({"kullaniciModlari":1})",
           "invalid type: integer `1`, expected a boolean"},
          {"missing second", R"({"kullaniciModlari":true})", "missing field `sesliSohbet`"},
      },
      tek_kayit_oku<Politika>);
  // A null platform and an absent one are both accepted. In the last case the capital letter is
  // reported although most required keys are absent, again because the value comes first.
  durumlari_dene(
      {
          {"platform null",
           R"({"yol":"a","tur":"oyun","sha256":"","boyut":0,"urls":[],"classpath":false,"platform":null})",
           ""},
          {"platform absent",
           R"({"yol":"a","tur":"oyun","sha256":"","boyut":0,"urls":[],"classpath":false})", ""},
          {"file kind in capitals", R"({"yol":"a","tur":"Oyun"})",
           "unknown variant `Oyun`, expected one of `oyun`, `kitaplik`, `gunluk`"},
      },
      tek_kayit_oku<Dosya>);
  // Lists keep their order and their repeated entries; nothing is sorted or merged.
  EXPECT_EQ(tek_kayit_oku<AdKurallari>(R"({"yasakli":["b","a","b"]})").value().yasakli,
            (std::vector<std::string>{"b", "a", "b"}));
}

// Every record's key table: its name in type faults, its keys in declared order and
// the first of them that is required.
TEST(Kayitlar, EveryRecordNamesItsKeysInDeclaredOrder) {
  // One row for each record type. The types differ, so oku is a plain function pointer that gives
  // back only success or the error, which lets all rows share one array.
  struct Durum {
    std::string_view ad;
    std::expected<void, JsonHatasi> (*oku)(const std::string&);
    std::string_view beklenenler;
    std::string_view ilk_zorunlu;
  };
  // The pointer argument serves only to deduce Kayit. Callers pass a null pointer, and it is never
  // dereferenced.
  const auto okuyan = []<typename Kayit>(Kayit*) {
    // The unary plus converts the lambda to a function pointer. That works only while the lambda
    // captures nothing.
    return +[](const std::string& metin) -> std::expected<void, JsonHatasi> {
      TRY(tek_kayit_oku<Kayit>(metin));
      return {};
    };
  };
// #Kayit turns the type name into text, so the name expected in a type fault is spelled exactly
// like the C++ type. Renaming a record therefore changes the message expected here.
#define DURUM(Kayit, beklenenler, ilk) \
  Durum { #Kayit, okuyan(static_cast <Kayit*>(nullptr)), beklenenler, ilk }
  // In BellekSatiri the first required key is yiginMb, the second in the list, because
  // toplamEnCokMb may be absent. In the other rows the first key listed is also the first one
  // required.
  const Durum durumlar[] = {
      DURUM(Arsiv, "one of `tur`, `urls`, `sha256`, `boyut`", "tur"),
      DURUM(JavaDosyasi, "one of `yol`, `sha256`, `boyut`", "yol"),
      DURUM(Java, "one of `arsiv`, `kok`, `exe`, `dosyalar`", "arsiv"),
      DURUM(Dosya, "one of `yol`, `tur`, `sha256`, `boyut`, `urls`, `classpath`, `platform`",
            "yol"),
      DURUM(VarlikDizini, "one of `ad`, `sha1`, `boyut`, `url`", "ad"),
      DURUM(Mod,
            "one of `id`, `kimlikler`, `ad`, `surum`, `dosya`, `urls`, `sha256`, `boyut`, "
            "`kategori`",
            "id"),
      DURUM(AyarSeti, "`options` or `sodiumExtra`", "options"),
      DURUM(AyarSetleri, "one of `veriSurumu`, `maks`, `dusuk`, `orta`, `yuksek`", "veriSurumu"),
      DURUM(YonetilenAyarlar, "`entityCullingBeyazListe` or `dynamicFpsYerelIndirme`",
            "entityCullingBeyazListe"),
      DURUM(BellekSatiri, "one of `toplamEnCokMb`, `yiginMb`, `g1Mb`", "yiginMb"),
      DURUM(Bellek, "one of `tablo`, `enAz`, `enCok`", "tablo"),
      DURUM(Sunucu, "one of `ad`, `adres`, `port`, `eskiAdresler`, `acilis`", "ad"),
      DURUM(Politika, "`kullaniciModlari` or `sesliSohbet`", "kullaniciModlari"),
      DURUM(AdKurallari, "`yasakli`", "yasakli"),
      DURUM(ManifestIsareti, "one of `ad`, `sha256`, `boyut`", "ad"),
      DURUM(LauncherSurumu, "one of `surum`, `enAz`, `dosya`, `sha256`, `boyut`", "surum"),
      DURUM(SonJson, "one of `sema`, `kanal`, `build`, `uretildi`, `manifest`, `launcher`", "sema"),
  };
#undef DURUM
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // None of the records has a key "@", so it is refused before its value matters and before
    // absent keys are looked for.
    EXPECT_EQ(d.oku(R"({"@":0})").error().aciklama,
              fmt::format("unknown field `@`, expected {}", d.beklenenler));
    // An empty object reaches its closing brace at once, so the first required key in declared
    // order is the one reported.
    EXPECT_EQ(d.oku("{}").error().aciklama, fmt::format("missing field `{}`", d.ilk_zorunlu));
    // A bare number is valid JSON but no object, so this message carries the record's type name.
    EXPECT_EQ(d.oku("7").error().aciklama,
              fmt::format("invalid type: integer `7`, expected struct {}", d.ad));
    EXPECT_EQ(d.oku("").error().aciklama, "EOF while parsing a value");
  }
}

TEST(Kayitlar, ManifestShapesAtTheirEdges) {
  const nlohmann::json m = ornek_manifest();
  // Written by hand because a JSON object in nlohmann holds one value per key. windows-x64 stands
  // first and last with linux-x64 between them, so both the repeated key and the sorting can be
  // seen in the result.
  const std::string java_ikili = R"({"windows-x64":)" + nlohmann::json(ornek_java("ilk")).dump() +
                                 R"(,"linux-x64":)" + nlohmann::json(ornek_java("linux")).dump() +
                                 R"(,"windows-x64":)" + nlohmann::json(ornek_java("son")).dump() +
                                 "}";
  // The record's own object is level 1; `options` is level 4.
  const auto derin_secenek = [&](std::size_t seviye) {
    // The manifest, ayarSetleri, maks and options take levels 1 to 4, so seviye - 4 nested arrays
    // end exactly at level seviye: 6 gives [[]], whose arrays are levels 5 and 6. seviye must be
    // at least 4, since the subtraction is unsigned.
    return ham_ile(m, "/ayarSetleri/maks/options/derin",
                   std::string(seviye - 4, '[') + std::string(seviye - 4, ']'));
  };
  // A repeated key means different things in the two kinds of object: in the java map it is
  // accepted, while a repeated field of a record is refused even if both values are null. So the
  // reader has to remember that a field was seen, not whether it holds a value. 65535 is the
  // largest u16. 1e999 is well-formed JSON, but larger than a double can hold.
  const std::vector<HataDurumu> durumlar = {
      {"depth at the cap", derin_secenek(kAzamiIcIceDerinlik), ""},
      {"one past the cap", derin_secenek(kAzamiIcIceDerinlik + 1), "recursion limit exceeded"},
      {"repeated java key", ham_ile(m, "/java", java_ikili), ""},
      {"empty java map", ham_ile(m, "/java", "{}"), ""},
      {"java map of non-records", ham_ile(m, "/java", R"({"linux-x64":1})"),
       "invalid type: integer `1`, expected struct Java"},
      {"java not a map", ham_ile(m, "/java", "[]"), "invalid type: sequence, expected a map"},
      {"empty jvmArgs", ham_ile(m, "/jvmArgs", "[]"), ""},
      {"port at u16 max", ham_ile(m, "/server/port", "65535"), ""},
      {"port past u16", ham_ile(m, "/server/port", "65536"),
       "invalid value: integer `65536`, expected u16"},
      {"optional null", ham_ile(m, "/server/adres", "null"), ""},
      {"optional absent", eksik(m, "/server", "acilis"), ""},
      {"optional of wrong type", ham_ile(m, "/server/acilis", "1"),
       "invalid type: integer `1`, expected a string"},
      {"optional repeated", ham_ile(m, "/server/adres", R"(null,"adres":null)"),
       "duplicate field `adres`"},
      {"required in sub-record", eksik(m, "/server", "port"), "missing field `port`"},
      {"optional u32 null", ham_ile(m, "/bellek/tablo/0/toplamEnCokMb", "null"), ""},
      {"memory keys in any order",
       ham_ile(m, "/bellek", R"({"enAz":1024,"enCok":8192,"tablo":[]})"), ""},
      {"archive kind in capitals", ham_ile(m, "/java/linux-x64/arsiv/tur", "\"Zip\""),
       "unknown variant `Zip`, expected `zip` or `targz`"},
      {"mod category in capitals", ham_ile(m, "/mods/0/kategori", "\"FPS\""),
       "unknown variant `FPS`, expected one of `temel`, `fps`, `ses`, `tarvosen`"},
      {"file kind not a text", ham_ile(m, "/dosyalar/0/tur", "0"),
       "invalid type: integer `0`, expected enum DosyaTuru"},
      {"option decimal out of range", ham_ile(m, "/ayarSetleri/orta/options/x", "1e999"),
       "number out of range"},
      {"unknown manifest key", ham_ile(m, "/Server", "{}"),
       "unknown field `Server`, expected one of `sema`, `kanal`, `build`, `minecraft`, "
       "`fabricLoader`, `anaSinif`, `jvmArgs`, `oyunArgs`, `java`, `dosyalar`, `varlikDizini`, "
       "`mods`, `ayarSetleri`, `yonetilenAyarlar`, `bellek`, `server`, `politika`, `adKurallari`"},
  };
  durumlari_dene(durumlar, [](const std::string& t) { return manifest_json_oku(t); });

  // The later windows-x64 entry replaces the earlier one, so "son" remains and "ilk" is gone.
  // linux-x64 comes first because the map is ordered by key, not by position in the document.
  const auto ikili = manifest_json_oku(ham_ile(m, "/java", java_ikili)).value();
  ASSERT_EQ(ikili.java.size(), 2u);
  EXPECT_EQ(ikili.java.begin()->first, "linux-x64");
  EXPECT_EQ(ikili.java.at("windows-x64").kok, "son");

  // The keys arrive in another order than the declared one, with 1 and 2 as distinct values, so a
  // reader that went by position would swap or misplace them.
  const auto bellek =
      manifest_json_oku(ham_ile(m, "/bellek", R"({"enAz":1,"enCok":2,"tablo":[]})"));
  EXPECT_EQ(bellek.value().bellek, (Bellek{.tablo = {}, .enAz = 1, .enCok = 2}));

  // An explicit null reads as an empty optional, not as an empty text.
  const auto bos = manifest_json_oku(ham_ile(m, "/server/adres", "null")).value();
  EXPECT_EQ(bos.server.adres, std::nullopt);
}

// Option objects are free-form, so the reader must keep what the record readers never deal with:
// arbitrary keys, nested values and the exact number type.
TEST(Kayitlar, OptionObjectsKeepLastValueInByteOrder) {
  const nlohmann::json m = ornek_manifest();
  // The keys are deliberately out of order, and "ao" occurs twice with different values.
  const auto okunan = manifest_json_oku(ham_ile(
      m, "/ayarSetleri/dusuk/options",
      R"({"cloudRange":8,"biomeBlendRadius":2,"ao":true,"AO":1,"ao":false,"n":{"b":1,"a":[1.0,10,-1]}})"));
  ASSERT_TRUE(okunan.has_value()) << okunan.error().aciklama;
  // A reference into okunan, which therefore has to stay a named variable for the rest of the
  // test.
  const auto& secenekler = okunan->ayarSetleri.dusuk.options;
  std::vector<std::string> anahtarlar;
  for (const auto& [anahtar, deger] : secenekler) anahtarlar.push_back(anahtar);
  // Upper-case letters have smaller byte values than lower-case ones, so "AO" comes before "ao",
  // and the two are separate keys.
  EXPECT_EQ(anahtarlar,
            (std::vector<std::string>{"AO", "ao", "biomeBlendRadius", "cloudRange", "n"}));
  // true came first and false second; the later value is kept.
  EXPECT_EQ(secenekler.at("ao"), false);
  EXPECT_TRUE(secenekler.at("cloudRange").is_number_unsigned());
  const auto& dizi = secenekler.at("n").at("a");
  // 1.0 stays a decimal and is not reduced to the integer 1. For nlohmann, is_number_integer is
  // also true of unsigned values, but -1 can only be a signed one.
  EXPECT_TRUE(dizi[0].is_number_float());
  EXPECT_TRUE(dizi[1].is_number_unsigned());
  EXPECT_TRUE(dizi[2].is_number_integer());
}

// 25565 is the default port, which clients assume when none is given, so it is left out of the
// text. Without a host there is no address, whatever the port.
TEST(Sunucu, ConnectAddressNamesThePortOnlyWhenNotDefault) {
  struct Durum {
    std::optional<std::string> adres;
    std::uint16_t port;
    std::optional<std::string> beklenen;
  };
  const Durum durumlar[] = {
      {"oyna.example.org", 25565, "oyna.example.org"},
      {"oyna.example.org", 25566, "oyna.example.org:25566"},
      {"oyna.example.org", 1, "oyna.example.org:1"},
      {"oyna.example.org", 65535, "oyna.example.org:65535"},
      {std::nullopt, 25565, std::nullopt},
      {std::nullopt, 25566, std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.port);
    const Sunucu sunucu{
        .ad = "T", .adres = d.adres, .port = d.port, .eskiAdresler = {}, .acilis = {}};
    EXPECT_EQ(sunucu.baglanti_adresi(), d.beklenen);
  }
}

// An address is needed in any case. With one, the server is open if no opening is set, or from the
// opening second onwards.
TEST(Sunucu, OpensAtItsOpeningSecond) {
  // 2026 starts at 1767225600; 357 days of 86400 seconds and 18 hours of 3600 seconds bring it to
  // 1798135200.
  constexpr std::uint64_t kAcilis = 1798135200;  // 2026-12-24T18:00:00Z
  struct Durum {
    std::string_view ad;
    std::optional<std::string> adres;
    std::optional<std::string> acilis;
    std::uint64_t simdi;
    bool acik;
  };
  // An opening text that cannot be parsed keeps the server closed even at the largest possible
  // time, and a fraction of a second counts as unparsable. Zero is an ordinary time: an opening at
  // the epoch is reached at second 0 and does not mean that no opening is set.
  const Durum durumlar[] = {
      {"no address, opening passed", std::nullopt, "2026-12-24T18:00:00Z", kAcilis + 1000, false},
      {"no address, no opening", std::nullopt, std::nullopt, kAcilis, false},
      {"address, no opening", "a.example.org", std::nullopt, 0, true},
      {"one second early", "a.example.org", "2026-12-24T18:00:00Z", kAcilis - 1, false},
      {"at the second", "a.example.org", "2026-12-24T18:00:00Z", kAcilis, true},
      {"after", "a.example.org", "2026-12-24T18:00:00Z", kAcilis + 1, true},
      {"long after", "a.example.org", "2026-12-24T18:00:00Z", UINT64_MAX, true},
      {"epoch opening at zero", "a.example.org", "1970-01-01T00:00:00Z", 0, true},
      {"unparsable opening", "a.example.org", "2026-12-24 18:00:00", UINT64_MAX, false},
      {"fraction of a second", "a.example.org", "2026-12-24T18:00:00.000Z", UINT64_MAX, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const Sunucu sunucu{
        .ad = "T", .adres = d.adres, .port = 25565, .eskiAdresler = {}, .acilis = d.acilis};
    EXPECT_EQ(sunucu.acildi_mi(d.simdi), d.acik);
  }
}

// The texts are lower case, in the spelling that the unknown-variant messages above list as
// accepted.
TEST(Kayitlar, EnumerationTextsRoundTrip) {
  EXPECT_EQ(json_metni(ArsivTuru::Targz), "targz");
  EXPECT_EQ(json_metni(DosyaTuru::Gunluk), "gunluk");
  EXPECT_EQ(json_metni(ModKategorisi::Tarvosen), "tarvosen");
}

}  // namespace
}  // namespace dogrula
