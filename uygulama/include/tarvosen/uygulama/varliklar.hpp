#pragma once

// The page that window "ana" shows, as the program embeds it: the table of its 34
// files, the content type and content policy of every answer, and the build step's
// core, which turns the page's source files into the served tree.
//
// In the sources a file refers to another as "/assets/<name>.<ext>". The served tree
// holds "/index.html" and, for every other file, "/assets/<name>-<h>.<ext>", where <h>
// is the first 8 hex digits of the SHA-256 of the served bytes; every reference is
// rewritten to that name. A file is hashed after the files it refers to, so a change
// anywhere changes the name of every file that leads to it, and a cached old file can
// never be served under a new page.

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvosen::main {

// Sent with every answer of the window's scheme: the page loads only its own files,
// reaches nothing on the network and talks to the launcher only by script message.
inline constexpr std::string_view kIcerikPolitikasi =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "font-src 'self'; connect-src 'none'; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'; form-action 'none'";

inline constexpr std::string_view kSayfaYolu = "/index.html";
inline constexpr std::string_view kVarlikOneki = "/assets/";
inline constexpr std::size_t kOzetOnekUzunlugu = 8;  // hex digits of the SHA-256 in a name

// The page's files by kind, fixed by name where the page's design names them.
inline constexpr std::string_view kSayfaDosyasi = "index.html";
inline constexpr std::string_view kKanalBetigi = "kanal.js";
inline constexpr std::string_view kPencereBetigi = "pencere.js";
inline constexpr std::array<std::string_view, 5> kResimler = {"sahne", "logo", "simge", "maskot",
                                                              "kar-ust"};  // .png
inline constexpr std::array<std::string_view, 20> kSimgeler = {
    "arti",   "ayarlar", "baglan", "bellek", "bilgi", "cop",    "dis",
    "ekran",  "kapat",   "klasor", "kucult", "ok",    "onar",   "onay",
    "oyuncu", "pencere", "ses",    "simsek", "uyari", "yenile",
};                                                 // .svg, used as masks
inline constexpr std::size_t kBetikSayisi = 3;     // the page's script and the two frame scripts
inline constexpr std::size_t kStilSayisi = 1;      // one style sheet
inline constexpr std::size_t kYazitipiSayisi = 4;  // two families, Latin and Latin-extended
inline constexpr std::size_t kVarlikSayisi = 34;

// One kind of file, by extension.
struct DosyaTuru {
  std::string_view uzanti;       // ".css"
  std::string_view icerik_turu;  // the Content-Type of its answers
  bool metin = false;            // references inside it are rewritten
  bool sikistir = false;         // worth compressing in the program
};

// The kind of a file name or served path by its extension; none for any other.
[[nodiscard]] std::optional<DosyaTuru> dosya_turu(std::string_view ad);

// The served path that a tarvosen:// address asks for: "/index.html" or
// "/assets/<file name>". Anything else gives none: another scheme or host, a query, a
// fragment, an empty or nested name, a dot segment, a byte outside [A-Za-z0-9._-].
[[nodiscard]] std::optional<std::string> sunulan_yol(std::string_view adres);

// The names that "/assets/<name>" references in a text file, in order, repeats kept.
// A name is the longest run of [A-Za-z0-9._-] after the prefix, less trailing dots.
[[nodiscard]] std::vector<std::string> basvurular(std::string_view metin);

// One file of the served tree.
struct SunulanDosya {
  std::string yol;     // "/index.html", "/assets/stil-0123abcd.css"
  std::string kaynak;  // the source file's name, "stil.css"
  std::string icerik;  // the served bytes
  bool operator==(const SunulanDosya&) const = default;
};

// Gives the bytes of a source file by its name, or none when it is missing.
using KaynakOkuyucu = std::function<std::optional<std::string>(std::string_view ad)>;

// Builds the served tree from index.html and the two frame scripts and every file they
// lead to, then checks it against the table: exactly 34 files, one page, three scripts
// with both frame scripts, one style sheet, four fonts, the five images and twenty
// icons by name, nothing else. Refuses, naming the file: a missing source file, a
// reference to an unknown kind of file, a reference cycle, and any mismatch with the
// table. The tree is "/index.html" first, then by served path.
[[nodiscard]] std::expected<std::vector<SunulanDosya>, std::string> sunulan_agac_kur(
    const KaynakOkuyucu& oku);

}  // namespace tarvosen::main
