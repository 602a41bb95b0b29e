/*
 * Drives the two release checks, son_dogrula for the pointer and manifest_dogrula for the manifest
 * it names, with releases that are built and signed in memory. A pointer is checked first, and its
 * record then binds the manifest by size, digest, channel and build. Most cases carry two faults
 * at once, so the error that comes back proves which check runs first. The last tests check the
 * helpers themselves, since a wrong key ring or a badly bound pointer would make the refusals
 * above meaningless.
 */
#include "tarvosen/manifest/dogrulama.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "destek/imzali_yayin.hpp"

namespace dogrula {
namespace {

using H = DogrulamaHatasi;
using deneme::ImzaliYayin;
using nlohmann::json;

// Has to be the channel ornek_manifest uses by default, or the releases meant to pass would be
// refused for their channel.
constexpr std::string_view kKanal = "canli";

const AdresIzinleri& izin() { return deneme::test_adres_izinleri(); }

// Holds the two-key test ring and short forms of the calls under test. son() and manifest() pass
// the ring, channel and address permissions that stay the same, so a test names only what it
// varies.
class Dogrulama : public ::testing::Test {
 protected:
  static ImzaliYayin yayin(std::uint64_t build = 12) {
    return deneme::yayin_olustur(deneme::ornek_manifest(build));
  }

  std::expected<DogrulanmisSon, H> son(const ImzaliYayin& y,
                                       const std::optional<Guven>& guven = std::nullopt) const {
    // With no trust record given, the rollback comparison has nothing to compare with, so a
    // well-signed pointer of whatever build passes.
    return son_dogrula(y.son, y.son_imzasi, anahtarlik_, kKanal, guven);
  }

  // The pointer record the manifest is checked against, read without the rules so
  // that a test can bind a manifest to any pointer it likes.
  static SonJson son_kaydi(const ImzaliYayin& y) { return *son_json_oku(y.son); }

  std::expected<Manifest, H> manifest(const ImzaliYayin& y) const {
    // The pointer record is read from the same release without checking its signature or rules, so
    // a failure here concerns the manifest alone.
    return manifest_dogrula(y.manifest, y.manifest_imzasi, anahtarlik_, son_kaydi(y), izin());
  }

  Anahtarlik anahtarlik_ = deneme::test_anahtarligi();
};

// The plain success path: pointer, then manifest checked against the record the pointer check
// returned. The digest in the result is that of the raw pointer bytes, and `yeni` is true because
// there is no earlier trust record.
TEST_F(Dogrulama, AcceptsASignedRelease) {
  const auto y = yayin();
  const auto s = son(y);
  ASSERT_TRUE(s.has_value()) << s.error().ileti();
  EXPECT_EQ(s->son, son_kaydi(y));
  EXPECT_EQ(s->sha256, deneme::sha256_hex(y.son));
  EXPECT_EQ(s->anahtar, "t1");
  EXPECT_TRUE(s->yeni);

  const auto m = manifest_dogrula(y.manifest, y.manifest_imzasi, anahtarlik_, s->son, izin());
  ASSERT_TRUE(m.has_value()) << m.error().ileti();
  EXPECT_EQ(*m, deneme::ornek_manifest_kaydi());

  // The byte-span doors answer the same.
  const std::vector<std::uint8_t> son_baytlari(y.son.begin(), y.son.end());
  const std::vector<std::uint8_t> manifest_baytlari(y.manifest.begin(), y.manifest.end());
  // Compares whole results, so the span overloads must agree on each field and not just on
  // success.
  EXPECT_EQ(son_dogrula(son_baytlari, y.son_imzasi, anahtarlik_, kKanal, std::nullopt), s);
  EXPECT_EQ(manifest_dogrula(manifest_baytlari, y.manifest_imzasi, anahtarlik_, s->son, izin()), m);
}

// The pointer is signed again with the second key while the manifest keeps its first signature,
// which gives one release signed by two ring keys.
TEST_F(Dogrulama, TheSecondRingKeyVerifiesToo) {
  auto y = yayin();
  y.son_imzala(deneme::ikinci_anahtar());
  const auto s = son(y);
  ASSERT_TRUE(s.has_value()) << s.error().ileti();
  EXPECT_EQ(s->anahtar, "t2");
  // A manifest may be signed by any ring key, not necessarily the pointer's.
  EXPECT_TRUE(manifest(y).has_value());
}

TEST_F(Dogrulama, PointerSizeCapComesBeforeTheSignature) {
  // The published cap, written out so that a wrong constant cannot pass.
  constexpr std::size_t k64KiB = 65'536;  // bytes
  const std::string bos;
  const std::string buyuk(k64KiB + 1, ' ');
  // Empty input and one byte above the cap share the same error, so the lower bound is part of the
  // size check too.
  for (const std::string* bayt : {&bos, &buyuk}) {
    SCOPED_TRACE(bayt->size());
    // The signature file is garbage: a cap checked later would report it instead.
    const auto sonuc = son_dogrula(*bayt, "x", anahtarlik_, kKanal, std::nullopt);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), H(H::BoyutSinirDisi{"son.json"}));
    EXPECT_EQ(sonuc.error().ileti(), "son.json boyutu izin verilen sınırın dışında");
  }
  // The cap is inclusive: a valid pointer padded to exactly 64 KiB passes.
  auto y = yayin();
  // Blanks after a JSON value are allowed, so padding changes the size without breaking the
  // document. The signature covers the padding, hence the new signature after each change.
  y.son.resize(k64KiB, ' ');
  y.son_imzala();
  EXPECT_TRUE(son(y).has_value());
  y.son.push_back(' ');
  y.son_imzala();
  EXPECT_EQ(son(y).error(), H(H::BoyutSinirDisi{"son.json"}));
}

// Each row is faulty at one step, and some are faulty at a later step as well; the expected error
// is that of the earliest step. The order shown is signature format, key lookup and signature,
// JSON reading, field rules, and last the trust record.
TEST_F(Dogrulama, PointerChecksRunInOrder) {
  using deneme::imza_dosyasi;
  const std::string bozuk_json = "{\"sema\": 2,";
  struct Durum {
    std::string_view ad;
    std::string bayt;
    std::string imza;
    std::optional<Guven> guven;
    H beklenen;
  };
  const auto y = yayin();
  // Wrong in two ways for the last row: the channel is not the expected one, and build 11 is below
  // the trusted build 12. The channel error has to win.
  const auto eski_kanal = deneme::yayin_olustur(deneme::ornek_manifest(11, "beta"));
  const Durum durumlar[] = {
      {"bad signature before bad JSON", bozuk_json, "v2.t1.x\n", std::nullopt,
       H::ImzaBicimiGecersiz{}},
      {"signed under the manifest context", y.son,
       imza_dosyasi(deneme::birinci_anahtar(), kManifestBaglamSatiri, y.son), std::nullopt,
       H::ImzaGecersiz{}},
      {"signed over the document alone", y.son, imza_dosyasi(deneme::birinci_anahtar(), "", y.son),
       std::nullopt, H::ImzaGecersiz{}},
      {"signed by a key outside the ring", y.son,
       imza_dosyasi(deneme::halka_disi_anahtar(), kSonBaglamSatiri, y.son), std::nullopt,
       H::BilinmeyenAnahtar{"t9"}},
      {"signed but not JSON", bozuk_json,
       imza_dosyasi(deneme::birinci_anahtar(), kSonBaglamSatiri, bozuk_json), std::nullopt,
       H::Okunamadi{""}},
      {"the rules before the trust record", eski_kanal.son, eski_kanal.son_imzasi,
       Guven{12, "", ""}, H::KanalBeklenmedik{}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = son_dogrula(d.bayt, d.imza, anahtarlik_, kKanal, d.guven);
    ASSERT_FALSE(sonuc.has_value());
    // The Okunamadi row leaves its payload empty because only the kind and the message prefix are
    // compared, never the parser's text.
    if (d.beklenen.tur_mu<H::Okunamadi>()) {
      // The reader's own words are its business; the kind and the prefix are ours.
      EXPECT_TRUE(sonuc.error().tur_mu<H::Okunamadi>()) << sonuc.error().ileti();
      EXPECT_TRUE(sonuc.error().ileti().starts_with("dosya okunamadı: ")) << sonuc.error().ileti();
    } else {
      EXPECT_EQ(sonuc.error(), d.beklenen) << sonuc.error().ileti();
    }
  }
}

// Runs pointers against a trust record for build 12. A lower build is refused, a higher one
// accepted as new, and an equal one accepted only when both the pointer digest and the manifest
// digest match the record.
TEST_F(Dogrulama, AntiRollbackTableAndTheTrustRecordItLeaves) {
  const auto y12 = yayin(12);
  const auto kayitli = guven_olustur(*son(y12));
  ASSERT_EQ(kayitli.enYuksekBuild, 12u);

  // Build 12 again with one byte of the pointer changed, and signed again.
  auto degisik = y12;
  ASSERT_EQ(degisik.son.back(), '\n');
  // Swapping the final line feed for a blank leaves the JSON value the same but changes the
  // SHA-256 of the bytes. This shows that the comparison is on bytes, not on parsed fields.
  degisik.son.back() = ' ';
  degisik.son_imzala();

  auto baska_manifest = kayitli;
  // Here the record is altered instead of the release: the pointer digest still matches, so only
  // the manifest digest can cause the refusal.
  baska_manifest.manifestSha256 = std::string(64, 'f');

  struct Durum {
    std::string_view ad;
    ImzaliYayin yayin;
    std::optional<Guven> guven;
    std::optional<H> hata;  // none: accepted
    bool yeni = false;
  };
  const Durum durumlar[] = {
      {"no record", yayin(3), std::nullopt, std::nullopt, true},
      {"older build", yayin(11), kayitli, H::EskiSurum{11, 12}},
      {"the recorded release", y12, kayitli, std::nullopt, false},
      {"same build, other pointer bytes", degisik, kayitli, H::AyniBuildFarkliIcerik{}},
      {"same build, other manifest digest", y12, baska_manifest, H::AyniBuildFarkliIcerik{}},
      {"newer build", yayin(13), kayitli, std::nullopt, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = son(d.yayin, d.guven);
    if (d.hata) {
      ASSERT_FALSE(sonuc.has_value());
      EXPECT_EQ(sonuc.error(), *d.hata) << sonuc.error().ileti();
      // A refused pointer yields no result, so the trust record checks below apply to accepted
      // rows only.
      continue;
    }
    ASSERT_TRUE(sonuc.has_value()) << sonuc.error().ileti();
    EXPECT_EQ(sonuc->yeni, d.yeni);
    const auto pointer = son_kaydi(d.yayin);
    // The expected record is rebuilt from the raw release bytes, so it does not depend on what
    // son_dogrula reported. After build 13 is accepted it names 13, which is what makes 12 an old
    // build from then on.
    const Guven beklenen{pointer.build, deneme::sha256_hex(d.yayin.son),
                         deneme::sha256_hex(d.yayin.manifest)};
    EXPECT_EQ(guven_olustur(*sonuc), beklenen);
    if (!d.yeni) {
      EXPECT_EQ(guven_olustur(*sonuc), *d.guven);  // nothing to store
    }
  }
  EXPECT_EQ(H(H::EskiSurum{11, 12}).ileti(), "eski sürüm listesi sunuldu (build 11, bilinen 12)");
}

// Shows the order size cap, named length and digest, then signature. Rows with the same wrong
// bytes come once with a valid signature and once with a garbage one, and both must give the
// digest error.
TEST_F(Dogrulama, ManifestLengthThenDigestThenSignature) {
  const auto y = yayin();
  const SonJson s = son_kaydi(y);
  const std::string gecersiz_imza = deneme::imza_dosyasi(
      deneme::birinci_anahtar(), kSonBaglamSatiri, y.manifest);  // wrong context

  std::string uzun = y.manifest + "\n";
  std::string ayni_boy = y.manifest;
  // Keeps the length equal to the one the pointer names, so the length comparison passes and the
  // digest has to catch the change.
  ayni_boy.back() = ' ';
  const std::string asiri(kAzamiManifestBoyutu + 1, ' ');
  struct Durum {
    std::string_view ad;
    std::string bayt;
    std::string imza;
    H beklenen;
  };
  const Durum durumlar[] = {
      {"empty", "", "x", H::BoyutSinirDisi{"manifest"}},
      {"above 2 MiB", asiri, "x", H::BoyutSinirDisi{"manifest"}},
      {"one byte longer, validly signed", uzun,
       deneme::imza_dosyasi(deneme::birinci_anahtar(), kManifestBaglamSatiri, uzun),
       H::ManifestOzetiTutmuyor{}},
      {"one byte longer, bad signature file", uzun, "x", H::ManifestOzetiTutmuyor{}},
      {"same length, other bytes, validly signed", ayni_boy,
       deneme::imza_dosyasi(deneme::birinci_anahtar(), kManifestBaglamSatiri, ayni_boy),
       H::ManifestOzetiTutmuyor{}},
      {"same length, other bytes, bad signature file", ayni_boy, "x", H::ManifestOzetiTutmuyor{}},
      {"named bytes, signed under the pointer's context", y.manifest, gecersiz_imza,
       H::ImzaGecersiz{}},
      {"named bytes, key outside the ring", y.manifest,
       deneme::imza_dosyasi(deneme::halka_disi_anahtar(), kManifestBaglamSatiri, y.manifest),
       H::BilinmeyenAnahtar{"t9"}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = manifest_dogrula(d.bayt, d.imza, anahtarlik_, s, izin());
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), d.beklenen) << sonuc.error().ileti();
  }

  // The cap holds even when a pointer record names a larger size.
  SonJson buyuk = s;
  // The pointer now names exactly these bytes by size and digest, which leaves the fixed cap as
  // the only reason to refuse them.
  buyuk.manifest.boyut = asiri.size();
  buyuk.manifest.sha256 = sha256_hesapla(asiri);
  EXPECT_EQ(manifest_dogrula(asiri, "x", anahtarlik_, buyuk, izin()).error(),
            H(H::BoyutSinirDisi{"manifest"}));
}

// Channel and build must agree with the pointer before the schema and field rules are looked at.
// The first two rows combine a binding fault with a field fault; the last two keep the same field
// faults without the binding fault, which proves that those faults are real and were only
// outranked.
TEST_F(Dogrulama, ManifestBindingBeforeTheFieldRules) {
  // Each manifest is bound to a pointer that names its exact bytes but whose own
  // channel or build is that of `son_duzelt`.
  struct Durum {
    std::string_view ad;
    std::function<void(json&)> manifest_duzelt;
    std::function<void(json&)> son_duzelt;
    H beklenen;
  };
  const Durum durumlar[] = {
      {"another build, and a broken field", [](json& m) { m["minecraft"] = ""; },
       [](json& s) { s["build"] = 11; }, H::ManifestKanaliTutmuyor{}},
      {"another channel, and a broken schema", [](json& m) { m["sema"] = 3; },
       [](json& s) { s["kanal"] = "beta"; }, H::ManifestKanaliTutmuyor{}},
      {"matching channel and build, wrong schema", [](json& m) { m["sema"] = 3; }, [](json&) {},
       H::SemaTaninmiyor{3}},
      {"matching channel and build, broken field", [](json& m) { m["minecraft"] = ""; },
       [](json&) {}, H::kural_disi("minecraft", "sürüm metni olmalı")},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    json m = deneme::ornek_manifest();
    d.manifest_duzelt(m);
    // The manifest is edited before the release is built, so the pointer carries the digest of the
    // edited bytes and the digest check passes.
    const auto y = deneme::yayin_olustur(m, d.son_duzelt);
    const auto sonuc = manifest(y);
    ASSERT_FALSE(sonuc.has_value());
    EXPECT_EQ(sonuc.error(), d.beklenen) << sonuc.error().ileti();
    // The same answer without the signature step.
    EXPECT_EQ(manifest_ayristir(y.manifest, son_kaydi(y), izin()).error(), d.beklenen);
  }

  // A manifest whose named bytes are not JSON is a reading fault.
  const std::string bozuk = "[1, 2";
  const auto y = deneme::yayin_olustur(deneme::ornek_manifest());
  SonJson s = son_kaydi(y);
  // Size 5 and the matching digest carry the broken text past the binding checks, so the JSON
  // reader is the step that fails. No signature is needed, as manifest_ayristir takes none.
  s.manifest.boyut = bozuk.size();
  s.manifest.sha256 = sha256_hesapla(bozuk);
  const auto sonuc = manifest_ayristir(bozuk, s, izin());
  ASSERT_FALSE(sonuc.has_value());
  EXPECT_TRUE(sonuc.error().tur_mu<H::Okunamadi>()) << sonuc.error().ileti();
}

// Offers parts that are each validly signed in places where they do not belong. A manifest of
// another release fails on the digest, a signature moved between the two roles fails on the
// context line, and a manifest in the pointer's place fails on its shape.
TEST_F(Dogrulama, MixAndMatchIsRefused) {
  const auto y12 = yayin(12);
  const auto y13 = yayin(13);
  const SonJson s12 = son_kaydi(y12);
  // A valid, validly signed manifest of another release.
  EXPECT_EQ(manifest_dogrula(y13.manifest, y13.manifest_imzasi, anahtarlik_, s12, izin()).error(),
            H(H::ManifestOzetiTutmuyor{}));
  // The pointer's signature file offered for its manifest.
  EXPECT_EQ(manifest_dogrula(y12.manifest, y12.son_imzasi, anahtarlik_, s12, izin()).error(),
            H(H::ImzaGecersiz{}));
  // The manifest's signature offered for the pointer.
  EXPECT_EQ(son_dogrula(y12.son, y12.manifest_imzasi, anahtarlik_, kKanal, std::nullopt).error(),
            H(H::ImzaGecersiz{}));
  // A manifest offered as a pointer, signed under the pointer's context.
  auto tersi = y12;
  tersi.son = y12.manifest;
  // Signed correctly for the pointer role, so the signature passes and the refusal comes from
  // reading the record.
  tersi.son_imzala();
  EXPECT_TRUE(son(tersi).error().tur_mu<H::Okunamadi>());
}

// manifest_ayristir checks size and digest itself and does not rely on a caller having done so:
// even one added blank is refused.
TEST_F(Dogrulama, ManifestAyristirRepeatsTheBindingOnItsOwn) {
  const auto y = yayin();
  const SonJson s = son_kaydi(y);
  EXPECT_TRUE(manifest_ayristir(y.manifest, s, izin()).has_value());
  EXPECT_EQ(manifest_ayristir("", s, izin()).error(), H(H::BoyutSinirDisi{"manifest"}));
  EXPECT_EQ(manifest_ayristir(y.manifest + " ", s, izin()).error(), H(H::ManifestOzetiTutmuyor{}));
}

TEST_F(Dogrulama, SonAyristirChecksWithoutTheSignature) {
  const auto y = yayin();
  const auto s = son_ayristir(y.son, kKanal);
  ASSERT_TRUE(s.has_value()) << s.error().ileti();
  EXPECT_EQ(*s, son_kaydi(y));
  EXPECT_EQ(son_ayristir(y.son, "beta").error(), H(H::KanalBeklenmedik{}));
  EXPECT_EQ(son_ayristir("", kKanal).error(), H(H::BoyutSinirDisi{"son.json"}));
  // An empty object is valid JSON, but the required fields are absent; that counts as a reading
  // fault, not as a broken field rule.
  EXPECT_TRUE(son_ayristir("{}", kKanal).error().tur_mu<H::Okunamadi>());
}

TEST(Sha256Hesapla, MatchesKnownDigests) {
  EXPECT_EQ(sha256_hesapla(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hesapla("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The explicit length 3 is needed: the text starts with a NUL, and building the string from the
  // pointer alone would leave it empty.
  const std::string ikili("\x00\xff\x10", 3);
  EXPECT_EQ(sha256_hesapla(ikili), deneme::sha256_hex(ikili));
}

// Keeps test keys and built-in keys apart by key and by id. A shared key would let releases signed
// by tests pass against the real ring.
TEST(ImzaliYayin, TestKeysAreNeverTheBuiltInKeys) {
  const deneme::YayinAnahtari* testler[] = {&deneme::birinci_anahtar(), &deneme::ikinci_anahtar(),
                                            &deneme::halka_disi_anahtar()};
  for (const auto& gomulu : gomulu_anahtarlar()) {
    for (const auto* test : testler) {
      EXPECT_NE(gomulu.anahtar, test->cift.acik_base64());
      EXPECT_NE(gomulu.kimlik, test->kimlik);
    }
  }
  EXPECT_NE(deneme::birinci_anahtar().cift.acik(), deneme::ikinci_anahtar().cift.acik());
  // Only the first two keys are in the test ring, in this order.
  const auto halka = deneme::test_anahtarligi();
  ASSERT_EQ(halka.girdiler().size(), 2u);
  EXPECT_EQ(halka.girdiler()[0].kimlik, "t1");
  EXPECT_EQ(halka.girdiler()[1].anahtar, deneme::ikinci_anahtar().cift.acik());
}

TEST(ImzaliYayin, BuildsABoundPointerAndWellFormedSignatureFiles) {
  const auto y = deneme::yayin_olustur(deneme::ornek_manifest());
  const auto son = json::parse(y.son);
  EXPECT_EQ(son["manifest"]["sha256"], deneme::sha256_hex(y.manifest));
  EXPECT_EQ(son["manifest"]["boyut"], y.manifest.size());
  EXPECT_EQ(son["manifest"]["ad"], fmt::format("manifest/{}.json", deneme::sha256_hex(y.manifest)));
  for (const auto* imza : {&y.son_imzasi, &y.manifest_imzasi}) {
    // 6 characters of prefix, 88 of Base64 for the 64 signature bytes and one line feed make 95.
    // Since 64 leaves a remainder of 1 when divided by 3, the Base64 ends in "==".
    EXPECT_EQ(imza->size(), std::string_view("v2.t1.").size() + 88 + 1);
    EXPECT_TRUE(imza->starts_with("v2.t1."));
    EXPECT_TRUE(imza->ends_with("==\n"));
  }
}

}  // namespace
}  // namespace dogrula
