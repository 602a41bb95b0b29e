/*
 * Builds NBT files byte by byte with small string helpers and checks how the server list functions
 * rewrite or refuse them. The content tests hand such bytes to `icerik`, which fixes the name, the
 * address and the old addresses, and compare the returned bytes and outcome with expected ones.
 * The disk tests run the same logic through `sunucu_listesi_guncelle` on a temporary folder and
 * use an injector to count or fail file operations. Since the helpers write both the input and the
 * expected output, the first content test spells its bytes out by hand and so checks the helpers
 * too.
 */
#include "tarvosen/cekirdek/sunucular.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "destek/gecici_klasor.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using sunucular::Guncellendi;

// --- A small NBT writer for fixtures --------------------------------------------------

std::string u16(std::size_t n) { return {static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)}; }

// Big-endian, as NBT stores its numbers. The value goes through an unsigned type so that the
// shifts are plain bit moves for negative counts too: `i32(-2)` gives FF FF FF FE.
std::string i32(std::int32_t n) {
  const auto u = static_cast<std::uint32_t>(n);
  return {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
          static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
}

// A named tag is the type byte, a two-byte name length, the name and the payload: `bayt("a", 1)`
// gives 01 00 01 61 01. The payload is taken as it is, so a test can pass one that does not fit
// its type.
std::string cocuk(std::uint8_t etiket, std::string_view ad, std::string_view yuk) {
  return static_cast<char>(etiket) + u16(ad.size()) + std::string(ad) + std::string(yuk);
}

// A String payload carries its own two-byte length, apart from the length of the tag's name. The
// text must stay below 65536 bytes, because `u16` keeps just the low 16 bits.
std::string metin(std::string_view ad, std::string_view deger) {
  return cocuk(8, ad, u16(deger.size()) + std::string(deger));
}

std::string bayt(std::string_view ad, std::uint8_t deger) {
  return cocuk(1, ad, std::string(1, static_cast<char>(deger)));
}

std::string birlestir(std::initializer_list<std::string> parcalar) {
  std::string s;
  for (const auto& p : parcalar) {
    s += p;
  }
  return s;
}

// A compound payload: the children and the End tag.
std::string bilesik(std::initializer_list<std::string> cocuklar) {
  // The End tag is added as a char. A "\0" literal would count as an empty C string and add
  // nothing.
  return birlestir(cocuklar) + '\0';
}

// List elements have neither a type byte nor a name, so `ogeler` takes bare payloads. `sayi`
// replaces the written count without touching the elements, which lets a test announce -1
// elements, or one element where none follows.
std::string liste(std::string_view ad, std::uint8_t oge_turu,
                  const std::vector<std::string>& ogeler,
                  std::optional<std::int32_t> sayi = std::nullopt) {
  std::string yuk =
      static_cast<char>(oge_turu) + i32(sayi.value_or(static_cast<std::int32_t>(ogeler.size())));
  for (const auto& o : ogeler) {
    yuk += o;
  }
  return cocuk(9, ad, yuk);
}

// Type 10 is Compound, so each element must come from `bilesik` or `girdi`, which close it with
// its End tag.
std::string servers(const std::vector<std::string>& ogeler) { return liste("servers", 10, ogeler); }

// A whole file: the root compound with an empty name.
std::string dosya(std::initializer_list<std::string> cocuklar) {
  return "\x0a"s + u16(0) + bilesik(cocuklar);
}

// A server entry as the launcher writes it.
std::string girdi(std::string_view ad, std::string_view ip) {
  // The order of the three children matters: expected files are compared byte for byte, and a
  // newly added entry has this same order.
  return bilesik({metin("name", ad), metin("ip", ip), bayt("acceptTextures", 1)});
}

constexpr std::string_view kAd = "Tarvosen";
constexpr std::string_view kAdres = "oyun.tarvosen.test";
// One old address has a port and one has none, so both spellings are matched against the `ip`
// text.
const std::vector<std::string> kEskiler = {"eski.tarvosen.test", "eski2.tarvosen.test:25570"};

// `std::nullopt` stands for a file that does not exist and leads to a new list. An empty string is
// an existing file of zero bytes and is refused as cut short.
std::expected<sunucular::Icerik, CekirdekHatasi> icerik(const std::optional<std::string>& mevcut,
                                                        std::string_view ad = kAd,
                                                        std::string_view adres = kAdres) {
  return sunucular::servers_dat_icerigi(mevcut, ad, adres, kEskiler);
}

// --- Content --------------------------------------------------------------------------

TEST(Sunucular, ANewFileIsTheRootHeaderTheOneEntryListAndTheEnd) {
  const auto sonuc = icerik(std::nullopt, "Ad", "a.test").value();
  // The literal is split after some lengths because a hex escape takes every hex digit that
  // follows: "\x02Ad" would swallow the "Ad". The `s` suffix covers the whole joined literal and
  // keeps its zero bytes. The 0x0e is 14, the length of "acceptTextures".
  const std::string beklenen =
      "\x0a\x00\x00"
      "\x09\x00\x07servers\x0a\x00\x00\x00\x01"
      "\x08\x00\x04name\x00\x02"
      "Ad"
      "\x08\x00\x02ip\x00\x06"
      "a.test"
      "\x01\x00\x0e"
      "acceptTextures\x01"
      "\x00"
      "\x00"s;
  EXPECT_EQ(sonuc.baytlar, beklenen);
  EXPECT_EQ(sonuc.sonuc, SunucuListesiSonucu(sunucular::Eklendi{}));
}

TEST(Sunucular, UpdatesKeepForeignEntriesAndChildrenByteForByte) {
  // The foreign entries hold things a new entry never has, such as a `hidden` byte and a nested
  // compound with an int array of one element, 7. Code that rebuilt entries from known fields
  // would lose them and fail the comparison.
  const std::string yabanci1 = girdi("Hypixel", "mc.hypixel.test");
  const std::string yabanci2 =
      bilesik({metin("name", "Yerel"), metin("ip", "192.168.1.5"), bayt("hidden", 0),
               cocuk(10, "ek", bilesik({cocuk(11, "ints", i32(1) + i32(7))}))});
  const std::string adsiz = bilesik({bayt("acceptTextures", 1)});  // no address at all
  const std::string onde = cocuk(3, "surum", i32(3));
  const std::string arkada = metin("son", "x");

  struct Durum {
    std::string ad;
    std::string mevcut;
    std::optional<std::string> beklenen;  // none: nothing to write
    SunucuListesiSonucu sonuc;
  };
  // The fields of `Guncellendi` are, in order, the number of removed copies, whether the entry
  // moved, whether its name changed and whether its address changed. An old address in third place
  // with no copies therefore gives {0, true, true, true}. Dropping a stray `name` of another type
  // rewrites the file though none of the four is set.
  const Durum durumlar[] = {
      {"already first, same name and address, no copies",
       dosya({servers({girdi(kAd, kAdres), yabanci1})}), std::nullopt, sunucular::Degismedi{}},
      {"the player's acceptTextures 0 survives a name change",
       dosya({servers(
           {bilesik({metin("name", "Eski ad"), metin("ip", kAdres), bayt("acceptTextures", 0)})})}),
       dosya({servers(
           {bilesik({metin("name", kAd), metin("ip", kAdres), bayt("acceptTextures", 0)})})}),
       Guncellendi{0, false, true, false}},
      {"old address third: new address and name, moved first, the others keep their order",
       dosya({servers({yabanci1, yabanci2, girdi("Eski", "eski.tarvosen.test"), adsiz})}),
       dosya({servers({girdi(kAd, kAdres), yabanci1, yabanci2, adsiz})}),
       Guncellendi{0, true, true, true}},
      {"the new address further down wins over an old one, which is removed",
       dosya(
           {servers({yabanci1, girdi("Eski", "eski.tarvosen.test"), adsiz,
                     bilesik({metin("name", "Kopya"), metin("ip", kAdres), bayt("hidden", 1)})})}),
       dosya({servers({bilesik({metin("name", kAd), metin("ip", kAdres), bayt("hidden", 1)}),
                       yabanci1, adsiz})}),
       Guncellendi{1, true, true, false}},
      {"two old addresses: the earlier one is kept, the later removed",
       dosya({servers(
           {yabanci1, girdi("B", "eski2.tarvosen.test:25570"), girdi("A", "eski.tarvosen.test")})}),
       dosya({servers({girdi(kAd, kAdres), yabanci1})}), Guncellendi{1, true, true, true}},
      {"children of the root around the list are copied around the new list",
       dosya({onde, servers({yabanci1}), arkada}),
       dosya({onde, servers({girdi(kAd, kAdres), yabanci1}), arkada}), sunucular::Eklendi{}},
      {"no list in the root: it follows the other children", dosya({onde, arkada}),
       dosya({onde, arkada, servers({girdi(kAd, kAdres)})}), sunucular::Eklendi{}},
      {"an empty list of End elements is a list", dosya({liste("servers", 0, {})}),
       dosya({servers({girdi(kAd, kAdres)})}), sunucular::Eklendi{}},
      {"a second String name after the first is dropped and changes the name",
       dosya({servers({bilesik({metin("name", kAd), metin("ip", kAdres), bayt("acceptTextures", 1),
                                metin("name", "Gizli")})})}),
       dosya({servers({girdi(kAd, kAdres)})}), Guncellendi{0, false, true, false}},
      {"a non-String name before the String one is dropped, the name text stays",
       dosya({servers({bilesik({bayt("name", 1), metin("name", kAd), metin("ip", kAdres),
                                bayt("acceptTextures", 1)})})}),
       dosya({servers({girdi(kAd, kAdres)})}), Guncellendi{0, false, false, false}},
      {"a missing name, then a missing address, go after the copied children",
       dosya({servers({bilesik({bayt("acceptTextures", 1), metin("ip", "eski.tarvosen.test")})})}),
       dosya({servers(
           {bilesik({bayt("acceptTextures", 1), metin("ip", kAdres), metin("name", kAd)})})}),
       Guncellendi{0, false, true, true}},
      {"an address that is no String does not match and is kept",
       dosya({servers({bilesik({metin("name", kAd), cocuk(3, "ip", i32(1))})})}),
       dosya(
           {servers({girdi(kAd, kAdres), bilesik({metin("name", kAd), cocuk(3, "ip", i32(1))})})}),
       sunucular::Eklendi{}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = icerik(d.mevcut);
    // An assertion that ends the test is needed here, because the lines below read the value
    // through `->`, which is undefined when an error is held.
    ASSERT_TRUE(sonuc) << sonuc.error().ileti();
    // For an unchanged list both sides are empty optionals, so this also checks that no bytes are
    // offered for writing.
    EXPECT_EQ(sonuc->baytlar, d.beklenen);
    EXPECT_EQ(sonuc->sonuc, d.sonuc);
  }
}

TEST(Sunucular, AFileThatIsNoServerListIsRefusedWithItsDetail) {
  // A compound nested so that its innermost value lies `n` levels below the root.
  std::function<std::string(int)> ic_ice = [&](int n) {
    // Each step down wraps the rest in one more compound: `ic_ice(1)` is a bare byte at level 1,
    // and `ic_ice(16)` is 15 compounds with the byte at level 16, the deepest level accepted. The
    // lambda captures its own `std::function` by reference so that it can call itself.
    return n == 1 ? bayt("b", 1) : cocuk(10, "k", bilesik({ic_ice(n - 1)}));
  };
  struct Durum {
    std::string ad;
    std::string mevcut;
    std::string_view ayrinti;  // empty: read
  };
  // The list counts as level 1 and its entry as level 2, so `ic_ice(15)` inside an entry ends at
  // level 17 and is refused like `ic_ice(17)` in the root. The long array announces 0x10000000
  // elements of 8 bytes, which is 2^31 bytes: a product kept in a signed 32-bit number would
  // overflow before it could be compared with what is left of the file.
  const Durum durumlar[] = {
      {"gzip", "\x1f\x8b\x08\x00"s, "kök bileşik değil (sıkıştırılmış ya da başka bir dosya)"},
      {"empty", "", "dosya beklenmedik yerde bitiyor"},
      {"root tag alone", "\x0a", "dosya beklenmedik yerde bitiyor"},
      {"root name cut",
       "\x0a\x00\x05"
       "ab",
       "dosya beklenmedik yerde bitiyor"},
      {"no root End", "\x0a\x00\x00"s + bayt("a", 1), "dosya beklenmedik yerde bitiyor"},
      {"bytes after the root", dosya({}) + '\0', "kök kapanışından sonra fazla bayt"},
      {"servers not a list", dosya({metin("servers", "x")}), "`servers` liste değil"},
      {"servers of Int", dosya({liste("servers", 3, {i32(1)})}),
       "`servers` listesi beklenen biçimde değil"},
      {"servers above 4096", dosya({liste("servers", 1, std::vector<std::string>(4097, "\x01"))}),
       "`servers` listesi beklenen biçimde değil"},
      {"negative list count", dosya({liste("l", 1, {}, -1)}), "negatif uzunluk"},
      {"negative byte array", dosya({cocuk(7, "a", i32(-2))}), "negatif uzunluk"},
      {"tag 13", dosya({cocuk(13, "a", "")}), "bilinmeyen etiket türü"},
      {"list of tag 13", dosya({liste("l", 13, {"\x00"s}, 1)}), "bilinmeyen etiket türü"},
      {"full list of End", dosya({liste("l", 0, {}, 1)}), "boş türlü dolu liste"},
      {"string past the end", "\x0a\x00\x00"s + cocuk(8, "s", u16(9) + "abc"),
       "dosya beklenmedik yerde bitiyor"},
      {"long array past the end", dosya({cocuk(12, "a", i32(0x10000000))}),
       "dosya beklenmedik yerde bitiyor"},
      {"16 levels", dosya({ic_ice(16)}), ""},
      {"17 levels", dosya({ic_ice(17)}), "iç içelik sınırı aşıldı"},
      {"17 levels inside an entry",
       dosya({servers({bilesik({metin("ip", "x.test"), ic_ice(15)})})}), "iç içelik sınırı aşıldı"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto sonuc = icerik(d.mevcut);
    if (d.ayrinti.empty()) {
      // The message after `<<` is evaluated just when the check fails, so `error()` is not called
      // on a result that holds a value.
      EXPECT_TRUE(sonuc) << sonuc.error().ileti();
    } else {
      ASSERT_FALSE(sonuc);
      EXPECT_EQ(sonuc.error(), sunucular::bicim_hatasi(d.ayrinti));
      // The full text is checked as well, which pins the prefix and the file name that surround
      // the detail.
      EXPECT_EQ(sonuc.error().ileti(),
                fmt::format("dosya biçimi okunamadı: servers.dat: {}", d.ayrinti));
    }
  }
}

// The limit of 4096 applies to adding, not to rewriting: a match reuses its own place, so the
// count does not grow.
TEST(Sunucular, AFullListTakesNoNewEntryButUpdatesAMatch) {
  std::vector<std::string> ogeler;
  for (int i = 0; i < 4096; ++i) {
    ogeler.push_back(girdi("s", fmt::format("s{}.test", i)));
  }
  // None of the addresses s0.test to s4095.test matches, so an entry would have to be added as
  // number 4097.
  const auto sonuc = icerik(dosya({servers(ogeler)}));
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error(),
            CekirdekHatasi(CekirdekHatasi::SinirAsildi{sunucular::kListeDoluSiniri}));
  EXPECT_EQ(sonuc.error().ileti(), "sınır aşıldı: sunucu listesi (4096 girdi dolu)");

  auto guncel = ogeler;
  // The match sits in the last place, so the search has to go through the whole full list to find
  // it.
  guncel.back() = girdi("eski", "eski.tarvosen.test");
  const auto eslesen = icerik(dosya({servers(guncel)})).value();
  EXPECT_EQ(eslesen.sonuc, SunucuListesiSonucu(Guncellendi{0, true, true, true}));
  // The expected file has the last entry taken out and the updated one put in front, with the
  // other 4095 in their old order.
  guncel.pop_back();
  guncel.insert(guncel.begin(), girdi(kAd, kAdres));
  EXPECT_EQ(eslesen.baytlar, dosya({servers(guncel)}));
}

TEST(Sunucular, TheNameAndTheAddressMustFollowTheRule) {
  const std::string uzun(256, 'a');
  // In order: empty, one byte too long, a tab, DEL, the control character U+0085, a character
  // outside the BMP, a byte that UTF-8 never uses, and a two-byte sequence cut after its first
  // byte.
  const std::string_view adlar[] = {
      "", uzun, "a\tb", "a\x7f", "a\xc2\x85", "a\xf0\x9f\x98\x80", "a\xff", "a\xc3",
  };
  const auto kural = CekirdekHatasi(CekirdekHatasi::Manifest{"sunucu adı ya da adresi kural dışı"});
  // The second call passes a file that would be refused for its format. Getting the rule error
  // instead shows which check comes first.
  for (auto ad : adlar) {
    SCOPED_TRACE(testing::PrintToString(std::string(ad)));
    EXPECT_EQ(icerik(std::nullopt, ad).error(), kural);
    // Checked before the file is looked at.
    EXPECT_EQ(icerik("\x1f"s, ad).error(), kural);
  }
  // Port 0 and a space inside the address break the rule although the name is good.
  EXPECT_EQ(icerik(std::nullopt, kAd, "a.test:0").error(), kural);
  EXPECT_EQ(icerik(std::nullopt, kAd, "a b").error(), kural);
  // The edges that pass: 255 bytes, U+FFFD written as such, the last BMP character.
  EXPECT_TRUE(icerik(std::nullopt, std::string(255, 'a')));
  // U+FFFD is also what decoders put in place of broken bytes, so a check that looked for it in
  // decoded text would wrongly refuse this valid name.
  EXPECT_TRUE(icerik(std::nullopt, "a\xef\xbf\xbd \xef\xbf\xbf"));
  EXPECT_TRUE(icerik(std::nullopt, sunucular::kSunucuAdi));
}

// Turkey is three hours ahead of UTC, so the shift can change the day, the month and the year:
// 21:00 UTC on 31 December becomes 1 OCAK 00.00.
TEST(Sunucular, TheDisplayNameAnnouncesTheOpeningInTurkeyTime) {
  constexpr std::uint64_t k15Ocak17 = 1'768'496'400;  // 2026-01-15T17:00:00Z
  struct Durum {
    std::optional<std::string> acilis;
    std::uint64_t simdi;
    std::string beklenen;
  };
  const std::string marka(sunucular::kSunucuAdi);
  // The announcement ends at the opening second itself: one second before it is shown, at the
  // exact time the plain name returns. Seconds are cut, not rounded, so 20:59:59 UTC reads 23.59.
  // The day has no leading zero but the hour has one. A time without the T and Z form gives the
  // plain name, as does no time.
  const Durum durumlar[] = {
      {"2026-01-15T17:00:00Z", k15Ocak17 - 1, "§e§l15 OCAK 20.00 AKTİF"},
      {"2026-01-15T17:00:00Z", k15Ocak17, marka},
      {"2026-01-31T21:05:00Z", 0, "§e§l1 ŞUBAT 00.05 AKTİF"},
      {"2026-12-31T20:59:59Z", 0, "§e§l31 ARALIK 23.59 AKTİF"},
      {"2026-12-31T21:00:00Z", 0, "§e§l1 OCAK 00.00 AKTİF"},
      {"2028-02-28T22:00:00Z", 0, "§e§l29 ŞUBAT 01.00 AKTİF"},
      {"2026-08-05T06:07:00Z", 0, "§e§l5 AĞUSTOS 09.07 AKTİF"},
      {"2026-01-15 17:00:00", 0, marka},
      {std::nullopt, 0, marka},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.acilis.value_or("none"));
    EXPECT_EQ(sunucular::sunucu_adi(d.acilis, d.simdi), d.beklenen);
  }
  // The size is in bytes of UTF-8, the unit the 255 limit of the name rule counts in.
  EXPECT_EQ(marka.size(), 32U);
}

// --- The file on disk -----------------------------------------------------------------

class SunucuDosyasi : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so the folder must come before the
  // paths built from it. Nothing here creates `kok`, and a test below relies on its absence.
  destek::GeciciKlasor klasor;
  fs::path kok = klasor / "Tarvosen";
  fs::path yol = kok / "oyun" / "servers.dat";
  // The opening time is empty, so entries are written under `marka` and not under the "Tarvosen"
  // given here. Port 25565 is left out of the written address; another one is appended, as in
  // "oyun.tarvosen.test:25570".
  dogrula::Sunucu sunucu{
      "Tarvosen", "oyun.tarvosen.test", 25565, {"eski.tarvosen.test"}, std::nullopt};
  const std::string marka{sunucular::kSunucuAdi};
};

TEST_F(SunucuDosyasi, AMissingFileIsWrittenAndAnUnchangedOneIsNotTouched) {
  sunucu.port = 25570;
  EXPECT_EQ(sunucular::sunucu_listesi_guncelle(kok, sunucu, 100).value(),
            SunucuListesiSonucu(sunucular::Eklendi{}));
  EXPECT_EQ(destek::dosya_oku(yol), dosya({servers({girdi(marka, "oyun.tarvosen.test:25570")})}));

  int yazma = 0;
  // The injector is set up after the first call, so it counts just the second one. Returning an
  // empty optional lets each operation go ahead.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    yazma += islem == platform::Islem::Yaz || islem == platform::Islem::YenidenAdlandir ||
             islem == platform::Islem::KlasorOlustur;
    return std::optional<hata::GcHatasi>();
  });
  // The later time must make no difference, because without an opening time the name does not
  // depend on it.
  EXPECT_EQ(sunucular::sunucu_listesi_guncelle(kok, sunucu, 200).value(),
            SunucuListesiSonucu(sunucular::Degismedi{}));
  EXPECT_EQ(yazma, 0);
}

TEST_F(SunucuDosyasi, AServerWithoutAnAddressReadsAndWritesNothing) {
  sunucu.adres.reset();
  EXPECT_EQ(sunucular::sunucu_listesi_guncelle(kok, sunucu, 100).value(),
            SunucuListesiSonucu(sunucular::AdresYok{}));
  // Even the game folder must not appear, so the missing address has to be noticed before any
  // folder is made.
  EXPECT_FALSE(fs::exists(kok));
}

TEST_F(SunucuDosyasi, AnUnreadableFileIsSetAsideAndANewOneWritten) {
  const std::string sikistirilmis = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"s;
  destek::dosya_yaz(yol, sikistirilmis);
  // The time passed in becomes the suffix of the backup name, which keeps the name predictable
  // here.
  EXPECT_EQ(sunucular::sunucu_listesi_guncelle(kok, sunucu, 1'767'000'000).value(),
            SunucuListesiSonucu(sunucular::Yedeklendi{"servers.dat.bozuk-1767000000"}));
  EXPECT_EQ(destek::dosya_oku(kok / "oyun" / "servers.dat.bozuk-1767000000"), sikistirilmis);
  EXPECT_EQ(destek::dosya_oku(yol), dosya({servers({girdi(marka, "oyun.tarvosen.test")})}));
}

TEST_F(SunucuDosyasi, FailuresLeaveTheFileAsItWas) {
  // Too large to read: refused, not set aside.
  const std::string buyuk = dosya({cocuk(7, "b", i32(1 << 20) + std::string(1 << 20, 'x'))});
  // The file is well-formed NBT of 2^20 + 12 bytes, so its size is the sole reason to refuse it.
  // Setting it aside would take a good list away from the player.
  destek::dosya_yaz(yol, buyuk);
  const auto sonuc = sunucular::sunucu_listesi_guncelle(kok, sunucu, 5);
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().tur_mu<CekirdekHatasi::SinirAsildi>());
  EXPECT_EQ(destek::dosya_oku(yol), buyuk);
  EXPECT_FALSE(fs::exists(kok / "oyun" / "servers.dat.bozuk-5"));

  // The backup cannot be made: the unreadable file stays and nothing new is written.
  destek::dosya_yaz(yol, "bozuk");
  const auto engel = platform::ornek_hata(hata::GcSinifi::Diger);
  // Just the rename fails; other operations run normally. If the new list were written without
  // waiting for the backup to succeed, the old bytes would be lost and the last check would fail.
  platform::EnjektorKurulumu seam([&](platform::Islem islem, const fs::path&) {
    return islem == platform::Islem::YenidenAdlandir ? std::optional(engel) : std::nullopt;
  });
  // The error names the backup path, the target of the rename, and not `servers.dat`.
  EXPECT_EQ(sunucular::sunucu_listesi_guncelle(kok, sunucu, 5).error(),
            hata::dosya_hatasi(kok / "oyun" / "servers.dat.bozuk-5", engel));
  EXPECT_EQ(destek::dosya_oku(yol), "bozuk");
}

}  // namespace
