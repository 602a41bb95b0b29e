/*
 * Reads JSON text in one forward pass, handing the caller a type, key, element or value at a time
 * and building a tree only on request. konum_, satir_ and sutun_ are the shared position: al()
 * moves them together and hata() stamps errors with them. The usual path is sonraki_tur() to look
 * at the next value, then the reader for that kind. Containers are opened with nesne_ac() or
 * dizi_ac(), then stepped with sonraki_anahtar() or sonraki_oge() until these report the close.
 * The value must be read between two such steps, and bitir() comes last to refuse leftover text.
 */
#include "tarvosen/manifest/json_okuyucu.hpp"

#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "tarvosen/manifest/ascii.hpp"
#include "tarvosen/manifest/sonuc.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace dogrula {

namespace {

// An exponent text longer than this is saturated while judging overflow; the
// double range ends far below it.
constexpr std::int64_t kAzamiUsTahmini = 1'000'000'000;  // decimal exponent

// Whether a decimal that the double conversion called out of range is too large
// (rather than too small): judged from the position of its first non-zero digit and
// its exponent, which is plenty since the double range spans about 10^±308.
bool buyukluk_tasiyor_mu(std::string_view sayi) {
  std::size_t i = 0;
  if (i < sayi.size() && sayi[i] == '-') ++i;
  std::int64_t tam_basamak = 0;
  std::int64_t ilk_anlamli = -1;  // index of the first non-zero digit among all digits
  std::int64_t basamak_no = 0;
  for (; i < sayi.size() && sayi[i] >= '0' && sayi[i] <= '9'; ++i, ++tam_basamak, ++basamak_no) {
    if (ilk_anlamli < 0 && sayi[i] != '0') ilk_anlamli = basamak_no;
  }
  if (i < sayi.size() && sayi[i] == '.') {
    // Fraction digits advance basamak_no but not tam_basamak, so ilk_anlamli can pass tam_basamak
    // and make the sum below negative for small values.
    for (++i; i < sayi.size() && sayi[i] >= '0' && sayi[i] <= '9'; ++i, ++basamak_no) {
      if (ilk_anlamli < 0 && sayi[i] != '0') ilk_anlamli = basamak_no;
    }
  }
  std::int64_t us = 0;
  if (i < sayi.size() && (sayi[i] == 'e' || sayi[i] == 'E')) {
    ++i;
    bool eksi = false;
    if (i < sayi.size() && (sayi[i] == '+' || sayi[i] == '-')) eksi = sayi[i++] == '-';
    for (; i < sayi.size(); ++i) {
      // Clamping at each digit keeps us * 10 within 64 bits however long the exponent text is.
      us = std::min<std::int64_t>(us * 10 + (sayi[i] - '0'), kAzamiUsTahmini);
    }
    if (eksi) us = -us;
  }
  // A mantissa of zeros is zero whatever its exponent, so it cannot be too large.
  if (ilk_anlamli < 0) return false;
  // The sum is the decimal position of the leading digit. "1e400" gives 400 + 1 - 0 = 401, too
  // large; "0.001e-400" gives -400 + 1 - 3 = -402, too small.
  return us + tam_basamak - ilk_anlamli > 0;
}

}  // namespace

// Consumes one byte; the caller must know that one is left. As a line feed resets sutun_ to 0, the
// column on later lines is the 1-based number of the last byte consumed, counted in bytes and not
// characters.
unsigned char JsonOkuyucu::al() {
  const unsigned char c = bak();
  ++konum_;
  if (c == '\n') {
    ++satir_;
    sutun_ = 0;
  } else {
    ++sutun_;
  }
  return c;
}

void JsonOkuyucu::bosluk_atla() {
  while (!bitti_mi()) {
    const unsigned char c = bak();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    al();
  }
}

// Reports the current position, which is that of the last consumed byte. Callers therefore consume
// the offending byte or token first.
JsonHatasi JsonOkuyucu::hata(std::string aciklama) const {
  return JsonHatasi{std::move(aciklama), satir_, sutun_};
}

// Steps over the offending byte so that the error points at it; at the end of the text there is
// nothing to step over and the position stays.
std::unexpected<JsonHatasi> JsonOkuyucu::bu_bayt_hatali(std::string aciklama) {
  if (!bitti_mi()) al();
  return std::unexpected(hata(std::move(aciklama)));
}

// Skips white space and a pending colon but leaves the value's first byte unread. A second call
// thus gives the same answer, which lets the readers and tur_hatasi() ask again. The type is
// judged from that one byte: "nope" still counts as Bos and fails later in sozcuk_oku().
std::expected<JsonTuru, JsonHatasi> JsonOkuyucu::sonraki_tur() {
  if (iki_nokta_bekleniyor_) {
    bosluk_atla();
    if (bitti_mi()) return std::unexpected(hata("EOF while parsing an object"));
    if (bak() != ':') return bu_bayt_hatali("expected `:`");
    al();
    // Cleared once the colon is consumed; otherwise the next call would demand a second one.
    iki_nokta_bekleniyor_ = false;
  }
  bosluk_atla();
  if (bitti_mi()) return std::unexpected(hata("EOF while parsing a value"));
  switch (bak()) {
    case 'n':
      return JsonTuru::Bos;
    case 't':
    case 'f':
      return JsonTuru::Mantiksal;
    case '"':
      return JsonTuru::Metin;
    case '[':
      return JsonTuru::Dizi;
    case '{':
      return JsonTuru::Nesne;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return JsonTuru::Sayi;
    default:
      break;
  }
  // A byte-order mark is not white space; say so, since editors add it unseen.
  if (konum_ == 0 && metin_.starts_with("\xEF\xBB\xBF")) {
    return bu_bayt_hatali("byte-order mark is not allowed");
  }
  return bu_bayt_hatali("expected value");
}

// Called after the opening bracket is consumed. The check comes before the increment, so the index
// into ilk_uye_ stays at or below kAzamiIcIceDerinlik; the same limit bounds the recursion of
// serbest_deger_oku().
std::expected<void, JsonHatasi> JsonOkuyucu::derinlik_artir() {
  if (derinlik_ >= kAzamiIcIceDerinlik) {
    return std::unexpected(hata("recursion limit exceeded"));
  }
  ++derinlik_;
  ilk_uye_[derinlik_] = true;
  return {};
}

std::expected<void, JsonHatasi> JsonOkuyucu::nesne_ac(std::string_view beklenen) {
  // On a mismatch the value is still unread, so tur_hatasi() can read it and quote it in the
  // message.
  if (TRY(sonraki_tur()) != JsonTuru::Nesne) return tur_hatasi(beklenen);
  al();
  return derinlik_artir();
}

// Returns the next key, or nullopt once the closing brace is consumed. For {"a":1} the first call
// gives a, the caller reads 1, and the second call gives nullopt. Repeated keys are not detected
// here.
std::expected<std::optional<std::string>, JsonHatasi> JsonOkuyucu::sonraki_anahtar() {
  bosluk_atla();
  if (bitti_mi()) return std::unexpected(hata("EOF while parsing an object"));
  // The first member has no comma before it. The flag is kept per depth, so closing an inner
  // container brings back the outer one's flag, already false by then.
  if (ilk_uye_[derinlik_]) {
    ilk_uye_[derinlik_] = false;
  } else if (bak() != '}') {
    if (bak() != ',') return bu_bayt_hatali("expected `,` or `}`");
    al();
    bosluk_atla();
    if (bitti_mi()) return std::unexpected(hata("EOF while parsing a value"));
    if (bak() == '}') return bu_bayt_hatali("trailing comma");
  }
  if (bak() == '}') {
    al();
    --derinlik_;
    return std::nullopt;
  }
  if (bak() != '"') return bu_bayt_hatali("key must be a string");
  auto anahtar = TRY(metin_belirteci_oku());
  // The colon is left to the next sonraki_tur(), so the value has to be read through a method that
  // starts there.
  iki_nokta_bekleniyor_ = true;
  return anahtar;
}

std::expected<void, JsonHatasi> JsonOkuyucu::dizi_ac(std::string_view beklenen) {
  if (TRY(sonraki_tur()) != JsonTuru::Dizi) return tur_hatasi(beklenen);
  al();
  return derinlik_artir();
}

// Returns true with the element still unread, or false once the closing bracket is consumed. A
// missing element, as in [,1], also gives true and then fails with "expected value" when the
// caller reads it.
std::expected<bool, JsonHatasi> JsonOkuyucu::sonraki_oge() {
  bosluk_atla();
  if (bitti_mi()) return std::unexpected(hata("EOF while parsing a list"));
  if (ilk_uye_[derinlik_]) {
    ilk_uye_[derinlik_] = false;
  } else if (bak() != ']') {
    if (bak() != ',') return bu_bayt_hatali("expected `,` or `]`");
    al();
    bosluk_atla();
    if (bitti_mi()) return std::unexpected(hata("EOF while parsing a value"));
    if (bak() == ']') return bu_bayt_hatali("trailing comma");
    return true;
  }
  if (bak() == ']') {
    al();
    --derinlik_;
    return false;
  }
  return true;
}

// Matches the word byte by byte and does not look past it: for "truex" the x stays unread and
// fails at whatever step comes next.
std::expected<void, JsonHatasi> JsonOkuyucu::sozcuk_oku(std::string_view sozcuk) {
  for (const char beklenen : sozcuk) {
    if (bitti_mi()) return std::unexpected(hata("EOF while parsing a value"));
    if (bak() != static_cast<unsigned char>(beklenen)) return bu_bayt_hatali("expected ident");
    al();
  }
  return {};
}

std::expected<std::string, JsonHatasi> JsonOkuyucu::metin_oku() {
  if (TRY(sonraki_tur()) != JsonTuru::Metin) return tur_hatasi("a string");
  return metin_belirteci_oku();
}

std::expected<bool, JsonHatasi> JsonOkuyucu::mantiksal_oku() {
  if (TRY(sonraki_tur()) != JsonTuru::Mantiksal) return tur_hatasi("a boolean");
  if (bak() == 't') {
    TRY(sozcuk_oku("true"));
    return true;
  }
  TRY(sozcuk_oku("false"));
  return false;
}

// False leaves the value itself unread, so the caller can go on to read it as usual.
std::expected<bool, JsonHatasi> JsonOkuyucu::bos_ise_atla() {
  if (TRY(sonraki_tur()) != JsonTuru::Bos) return false;
  TRY(sozcuk_oku("null"));
  return true;
}

std::expected<std::uint64_t, JsonHatasi> JsonOkuyucu::tamsayi_oku(std::uint64_t azami,
                                                                  std::string_view beklenen) {
  if (TRY(sonraki_tur()) != JsonTuru::Sayi) return tur_hatasi(beklenen);
  const auto sayi = TRY(sayi_belirteci_oku());
  // Judged by spelling and not by value: 1.0 and 1e3 are refused although they are whole numbers.
  if (sayi.kesirli) {
    return std::unexpected(
        hata(fmt::format("invalid type: floating point `{}`, expected {}", sayi.metin, beklenen)));
  }
  std::uint64_t deger = 0;
  const auto [son, ec] =
      std::from_chars(sayi.metin.data(), sayi.metin.data() + sayi.metin.size(), deger);
  // The sign is tested by itself, so -0 is refused too. A text such as 18446744073709551616, one
  // above the 64-bit maximum, fails through ec before deger is compared with azami.
  if (sayi.eksi || ec != std::errc{} || deger > azami) {
    return std::unexpected(
        hata(fmt::format("invalid value: integer `{}`, expected {}", sayi.metin, beklenen)));
  }
  return deger;
}

// Builds the error for a value of the wrong type. Scalars are read whole, so their text can be
// quoted and the position falls on their last byte; for a container just the opening bracket is
// taken. If the scalar is itself malformed, that error is returned instead.
std::unexpected<JsonHatasi> JsonOkuyucu::tur_hatasi(std::string_view beklenen) {
  const auto tur = sonraki_tur();
  if (!tur) return std::unexpected(tur.error());
  std::string bulunan;
  switch (*tur) {
    case JsonTuru::Bos: {
      if (auto s = sozcuk_oku("null"); !s) return std::unexpected(s.error());
      bulunan = "null";
      break;
    }
    case JsonTuru::Mantiksal: {
      const auto deger = mantiksal_oku();
      if (!deger) return std::unexpected(deger.error());
      bulunan = *deger ? "boolean `true`" : "boolean `false`";
      break;
    }
    case JsonTuru::Metin: {
      const auto deger = metin_belirteci_oku();
      if (!deger) return std::unexpected(deger.error());
      bulunan = fmt::format("string \"{}\"", *deger);
      break;
    }
    case JsonTuru::Sayi: {
      const auto sayi = sayi_belirteci_oku();
      if (!sayi) return std::unexpected(sayi.error());
      bulunan = fmt::format("{} `{}`", sayi->kesirli ? "floating point" : "integer", sayi->metin);
      break;
    }
    case JsonTuru::Dizi:
      al();
      bulunan = "sequence";
      break;
    case JsonTuru::Nesne:
      al();
      bulunan = "map";
      break;
  }
  return std::unexpected(hata(fmt::format("invalid type: {}, expected {}", bulunan, beklenen)));
}

// Expects to stand on the opening quote, and returns the decoded text after consuming the closing
// one.
std::expected<std::string, JsonHatasi> JsonOkuyucu::metin_belirteci_oku() {
  al();  // the opening quote
  std::string sonuc;
  while (true) {
    // Plain bytes in one run: the common case of short ASCII texts.
    const std::size_t bas = konum_;
    while (!bitti_mi()) {
      const unsigned char c = bak();
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++konum_;
    }
    // The run above moved konum_ without al(), so the column is caught up here. satir_ needs no
    // change because a line feed is below 0x20 and ends the run.
    sutun_ += konum_ - bas;
    sonuc.append(metin_.substr(bas, konum_ - bas));
    if (bitti_mi()) return std::unexpected(hata("EOF while parsing a string"));
    if (bak() < 0x20) {
      // Counted on the line it stands on, even when it is a line feed.
      ++konum_;
      ++sutun_;
      return std::unexpected(
          hata("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    // What is left is a quote, a backslash or a byte from 0x80 up.
    const unsigned char c = al();
    if (c == '"') return sonuc;
    if (c == '\\') {
      TRY(kacis_oku(sonuc));
    } else {
      TRY(utf8_dizisi_oku(c, sonuc));
    }
  }
}

std::expected<void, JsonHatasi> JsonOkuyucu::utf8_dizisi_oku(unsigned char ilk,
                                                             std::string& hedef) {
  // Well-formed sequences only: no overlong forms, no surrogates, nothing above
  // U+10FFFF. The first continuation byte carries the narrowed range.
  std::size_t devam = 0;
  // The range narrows for four lead bytes: E0 80 would be overlong, ED A0 a surrogate, F0 80
  // overlong and F4 90 above U+10FFFF.
  unsigned char alt = 0x80;
  unsigned char ust = 0xBF;
  if (ilk >= 0xC2 && ilk <= 0xDF) {
    devam = 1;
  } else if (ilk == 0xE0) {
    devam = 2;
    alt = 0xA0;
  } else if (ilk == 0xED) {
    devam = 2;
    ust = 0x9F;
  } else if (ilk >= 0xE1 && ilk <= 0xEF) {
    devam = 2;
  } else if (ilk == 0xF0) {
    devam = 3;
    alt = 0x90;
  } else if (ilk >= 0xF1 && ilk <= 0xF3) {
    devam = 3;
  } else if (ilk == 0xF4) {
    devam = 3;
    ust = 0x8F;
  } else {
    // Reached for 80 to C1 and F5 to FF. The lead byte is already consumed, so plain hata() points
    // at it.
    return std::unexpected(hata("invalid UTF-8 in string"));
  }
  hedef.push_back(static_cast<char>(ilk));
  for (std::size_t i = 0; i < devam; ++i) {
    if (bitti_mi()) return std::unexpected(hata("EOF while parsing a string"));
    const unsigned char c = bak();
    if (c < alt || c > ust) return bu_bayt_hatali("invalid UTF-8 in string");
    al();
    hedef.push_back(static_cast<char>(c));
    // The narrowed range holds for the first continuation byte alone; later ones may be anything
    // from 80 to BF.
    alt = 0x80;
    ust = 0xBF;
  }
  return {};
}

// Reads exactly four hex digits, most significant first, so the result fits 16 bits: 00e9 gives 14
// * 16 + 9 = 233.
std::expected<std::uint32_t, JsonHatasi> JsonOkuyucu::onaltilik_dort_oku() {
  std::uint32_t kod = 0;
  for (int i = 0; i < 4; ++i) {
    if (bitti_mi()) return std::unexpected(hata("EOF while parsing a string"));
    const int basamak = ascii::onaltilik_degeri(static_cast<char>(bak()));
    if (basamak < 0) return bu_bayt_hatali("invalid escape");
    al();
    kod = kod * 16 + static_cast<std::uint32_t>(basamak);
  }
  return kod;
}

// Starts after the backslash and appends the decoded character to hedef as UTF-8.
std::expected<void, JsonHatasi> JsonOkuyucu::kacis_oku(std::string& hedef) {
  if (bitti_mi()) return std::unexpected(hata("EOF while parsing a string"));
  const unsigned char c = al();
  switch (c) {
    case '"':
    case '\\':
    case '/':
      hedef.push_back(static_cast<char>(c));
      return {};
    case 'b':
      hedef.push_back('\b');
      return {};
    case 'f':
      hedef.push_back('\f');
      return {};
    case 'n':
      hedef.push_back('\n');
      return {};
    case 'r':
      hedef.push_back('\r');
      return {};
    case 't':
      hedef.push_back('\t');
      return {};
    case 'u':
      break;
    default:
      return std::unexpected(hata("invalid escape"));
  }
  std::uint32_t kod = TRY(onaltilik_dort_oku());
  if (kod >= 0xDC00 && kod <= 0xDFFF) {
    return std::unexpected(hata("lone trailing surrogate in hex escape"));
  }
  if (kod >= 0xD800 && kod <= 0xDBFF) {
    // Only a following \u escape of a trailing surrogate completes the pair.
    if (metin_.substr(konum_, 2) != "\\u") {
      return std::unexpected(hata("lone leading surrogate in hex escape"));
    }
    al();
    al();
    const std::uint32_t ikinci = TRY(onaltilik_dort_oku());
    if (ikinci < 0xDC00 || ikinci > 0xDFFF) {
      return std::unexpected(hata("lone leading surrogate in hex escape"));
    }
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    kod = 0x10000 + ((kod - 0xD800) << 10) + (ikinci - 0xDC00);
  }
  utf8::ekle(hedef, kod);
  return {};
}

// Checks the JSON number grammar and cuts out the token without converting it. The caller must
// have seen a minus or a digit, as sonraki_tur() reports with Sayi.
std::expected<JsonOkuyucu::SayiBelirteci, JsonHatasi> JsonOkuyucu::sayi_belirteci_oku() {
  const std::size_t bas = konum_;
  SayiBelirteci sayi;
  const auto basamak_mi = [this] { return !bitti_mi() && bak() >= '0' && bak() <= '9'; };
  const auto basamak_gerek = [&]() -> std::expected<void, JsonHatasi> {
    if (bitti_mi()) return std::unexpected(hata("EOF while parsing a value"));
    if (!basamak_mi()) return bu_bayt_hatali("invalid number");
    return {};
  };
  if (bak() == '-') {
    sayi.eksi = true;
    al();
  }
  TRY(basamak_gerek());
  // Nothing may follow a leading zero in the integer part: 01 yields the token 0 and leaves the 1
  // to fail as unexpected text.
  if (al() != '0') {
    while (basamak_mi()) al();
  }
  if (!bitti_mi() && bak() == '.') {
    sayi.kesirli = true;
    al();
    TRY(basamak_gerek());
    while (basamak_mi()) al();
  }
  if (!bitti_mi() && (bak() == 'e' || bak() == 'E')) {
    sayi.kesirli = true;
    al();
    if (!bitti_mi() && (bak() == '+' || bak() == '-')) al();
    TRY(basamak_gerek());
    while (basamak_mi()) al();
  }
  sayi.metin = metin_.substr(bas, konum_ - bas);
  return sayi;
}

// Keeps integers exact where they fit: negative ones as int64, others as uint64. Beyond that they
// fall through to double, so 18446744073709551616 becomes an approximate floating-point value and
// not an error.
std::expected<nlohmann::json, JsonHatasi> JsonOkuyucu::sayi_degeri(const SayiBelirteci& sayi) {
  const char* bas = sayi.metin.data();
  const char* son = bas + sayi.metin.size();
  if (!sayi.kesirli) {
    if (sayi.eksi) {
      std::int64_t deger = 0;
      if (std::from_chars(bas, son, deger).ec == std::errc{}) return nlohmann::json(deger);
    } else {
      std::uint64_t deger = 0;
      if (std::from_chars(bas, son, deger).ec == std::errc{}) return nlohmann::json(deger);
    }
  }
  double deger = 0;
  const auto [bitis, ec] = std::from_chars(bas, son, deger);
  // from_chars reports too large and too small alike. 1e400 is an error, while 1e-400 becomes zero
  // with its sign kept.
  if (ec == std::errc::result_out_of_range) {
    if (buyukluk_tasiyor_mu(sayi.metin)) return std::unexpected(hata("number out of range"));
    deger = sayi.eksi ? -0.0 : 0.0;
  } else if (ec != std::errc{} || bitis != son) {
    return std::unexpected(hata("invalid number"));
  }
  return nlohmann::json(deger);
}

// Reads a value of whatever type into a tree, calling itself for nested ones. The readers called
// here may repeat sonraki_tur(), which consumes no part of the value.
std::expected<nlohmann::json, JsonHatasi> JsonOkuyucu::serbest_deger_oku() {
  switch (TRY(sonraki_tur())) {
    case JsonTuru::Bos:
      TRY(sozcuk_oku("null"));
      return nlohmann::json(nullptr);
    case JsonTuru::Mantiksal:
      return nlohmann::json(TRY(mantiksal_oku()));
    case JsonTuru::Metin:
      return nlohmann::json(TRY(metin_belirteci_oku()));
    case JsonTuru::Sayi:
      return sayi_degeri(TRY(sayi_belirteci_oku()));
    case JsonTuru::Dizi: {
      TRY(dizi_ac("a sequence"));
      auto dizi = nlohmann::json::array();
      while (TRY(sonraki_oge())) {
        dizi.push_back(TRY(serbest_deger_oku()));
      }
      return dizi;
    }
    case JsonTuru::Nesne: {
      TRY(nesne_ac("a map"));
      auto nesne = nlohmann::json::object();
      while (true) {
        auto anahtar = TRY(sonraki_anahtar());
        if (!anahtar) break;
        // Assigning by key means that the last of several equal keys wins.
        nesne[std::move(*anahtar)] = TRY(serbest_deger_oku());
      }
      return nesne;
    }
  }
  return std::unexpected(hata("expected value"));
}

std::expected<void, JsonHatasi> JsonOkuyucu::bitir() {
  bosluk_atla();
  if (!bitti_mi()) return bu_bayt_hatali("trailing characters");
  return {};
}

// Joins the names for an error message: two give `a` or `b`, three give one of `a`, `b`, `c`.
std::string beklenenler_metni(std::span<const std::string_view> adlar) {
  if (adlar.empty()) return "no fields";
  if (adlar.size() == 1) return fmt::format("`{}`", adlar[0]);
  if (adlar.size() == 2) return fmt::format("`{}` or `{}`", adlar[0], adlar[1]);
  std::string metin = "one of ";
  for (std::size_t i = 0; i < adlar.size(); ++i) {
    if (i != 0) metin += ", ";
    fmt::format_to(std::back_inserter(metin), "`{}`", adlar[i]);
  }
  return metin;
}

std::expected<nlohmann::json, JsonHatasi> json_degeri_oku(std::string_view metin) {
  JsonOkuyucu okuyucu(metin);
  auto deger = TRY(okuyucu.serbest_deger_oku());
  // Without this, text such as 1 2 would pass as the value 1.
  TRY(okuyucu.bitir());
  return deger;
}

}  // namespace dogrula
