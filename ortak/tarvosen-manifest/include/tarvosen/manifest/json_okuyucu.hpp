#pragma once

// A small strict JSON (RFC 8259) pull reader for the signed release documents.
//
// The general-purpose library skips a byte-order mark, keeps the last of two equal
// keys, has no depth limit and reports no position for its events, so the release
// records are read through this reader instead: it hands out one token at a time
// with the line and column at which reading stopped, checks UTF-8 and escapes,
// keeps integers apart from decimals and caps the nesting depth. Free-form values
// (the option objects of a preset) are handed to nlohmann-json only after this
// reader has checked them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarvosen/manifest/hata.hpp"

namespace dogrula {

// Objects and arrays nest at most this many levels (the outermost counts as one).
inline constexpr std::size_t kAzamiIcIceDerinlik = 127;  // levels

// The kind of the next value, known from its first byte.
enum class JsonTuru { Bos, Mantiksal, Sayi, Metin, Dizi, Nesne };

// A pull reader over one JSON text. The caller drives it value by value:
//
//   TRY(okuyucu.nesne_ac("struct SonJson"));
//   while (true) {
//     auto anahtar = TRY(okuyucu.sonraki_anahtar());
//     if (!anahtar) break;               // closing brace read
//     ...read exactly one value...
//   }
//
// Every fault carries the line (from 1) and the column (in bytes, from 1) of the last
// byte read; the first fault ends the reading, and the reader must not be used
// after it. The reader never reads outside the text it was given; the text must
// outlive it.
class JsonOkuyucu {
 public:
  explicit JsonOkuyucu(std::string_view metin) : metin_(metin) {}

  // Skips white space (and the colon after a key) and tells the kind of the next
  // value without reading it. Refuses the end of the input ("EOF while parsing a
  // value") and a byte that cannot begin a value ("expected value").
  [[nodiscard]] std::expected<JsonTuru, JsonHatasi> sonraki_tur();

  // Enters an object. Anything else is a type fault naming `beklenen` ("struct
  // Manifest", "a map"); a level beyond the depth cap gives "recursion limit exceeded".
  [[nodiscard]] std::expected<void, JsonHatasi> nesne_ac(std::string_view beklenen);
  // The next key of the object entered last, decoded, or none once its closing brace
  // has been read. The colon and the value are read by the next value call.
  [[nodiscard]] std::expected<std::optional<std::string>, JsonHatasi> sonraki_anahtar();

  // Enters an array; anything else is a type fault naming `beklenen`.
  [[nodiscard]] std::expected<void, JsonHatasi> dizi_ac(std::string_view beklenen);
  // True when another element follows (the caller reads it), false once the closing
  // bracket has been read.
  [[nodiscard]] std::expected<bool, JsonHatasi> sonraki_oge();

  // A string with its escapes decoded; anything else is a type fault.
  [[nodiscard]] std::expected<std::string, JsonHatasi> metin_oku();
  // true or false; anything else is a type fault.
  [[nodiscard]] std::expected<bool, JsonHatasi> mantiksal_oku();
  // An unsigned integer not above `azami`: no minus sign, no fraction, no exponent.
  // A decimal or a non-number is a type fault, a negative or too large integer a
  // value fault; both name `beklenen` ("u16", "u32", "u64").
  [[nodiscard]] std::expected<std::uint64_t, JsonHatasi> tamsayi_oku(std::uint64_t azami,
                                                                     std::string_view beklenen);
  // Reads a null when one comes next and says so; any other value is left unread.
  [[nodiscard]] std::expected<bool, JsonHatasi> bos_ise_atla();

  // Any value, checked like every other, as a nlohmann-json value. Numbers keep the
  // kind they were written in: an integer without fraction and exponent within the
  // 64-bit range (unsigned, or signed when negative), otherwise a double; a decimal
  // beyond the double range is refused ("number out of range"). A key repeated in
  // an object keeps its last value.
  [[nodiscard]] std::expected<nlohmann::json, JsonHatasi> serbest_deger_oku();

  // Refuses the next value as "invalid type: {found}, expected {beklenen}", reading
  // it when that is needed to describe it (a malformed value gives its own fault).
  std::unexpected<JsonHatasi> tur_hatasi(std::string_view beklenen);
  // A fault with the given description at the position of the last byte read.
  [[nodiscard]] JsonHatasi hata(std::string aciklama) const;

  // Ends the document: only space, tab, line feed and carriage return may follow
  // the value, anything else gives "trailing characters".
  [[nodiscard]] std::expected<void, JsonHatasi> bitir();

 private:
  struct SayiBelirteci {
    std::string_view metin;
    bool eksi = false;
    bool kesirli = false;  // has a fraction part or an exponent
  };

  [[nodiscard]] bool bitti_mi() const { return konum_ >= metin_.size(); }
  [[nodiscard]] unsigned char bak() const { return static_cast<unsigned char>(metin_[konum_]); }
  unsigned char al();
  void bosluk_atla();
  std::unexpected<JsonHatasi> bu_bayt_hatali(std::string aciklama);
  [[nodiscard]] std::expected<void, JsonHatasi> derinlik_artir();
  [[nodiscard]] std::expected<void, JsonHatasi> sozcuk_oku(std::string_view sozcuk);
  [[nodiscard]] std::expected<std::string, JsonHatasi> metin_belirteci_oku();
  [[nodiscard]] std::expected<void, JsonHatasi> utf8_dizisi_oku(unsigned char ilk,
                                                                std::string& hedef);
  [[nodiscard]] std::expected<void, JsonHatasi> kacis_oku(std::string& hedef);
  [[nodiscard]] std::expected<std::uint32_t, JsonHatasi> onaltilik_dort_oku();
  [[nodiscard]] std::expected<SayiBelirteci, JsonHatasi> sayi_belirteci_oku();
  [[nodiscard]] std::expected<nlohmann::json, JsonHatasi> sayi_degeri(const SayiBelirteci& sayi);

  std::string_view metin_;
  std::size_t konum_ = 0;  // next byte to read
  std::size_t satir_ = 1;
  std::size_t sutun_ = 0;  // bytes read on the current line
  std::size_t derinlik_ = 0;
  bool iki_nokta_bekleniyor_ = false;  // a key was read, its colon not yet
  // Per open level: no member or element read yet.
  std::array<bool, kAzamiIcIceDerinlik + 1> ilk_uye_{};
};

// The "expected ..." list of a key or variant refusal: "`a`" for one name,
// "`a` or `b`" for two, "one of `a`, `b`, `c`" for three or more.
std::string beklenenler_metni(std::span<const std::string_view> adlar);

// Reads a whole document holding one value of any kind, under the document rules
// (depth cap, nothing but white space after the value).
[[nodiscard]] std::expected<nlohmann::json, JsonHatasi> json_degeri_oku(std::string_view metin);

}  // namespace dogrula
