/*
 * Parses http, https, ws, wss and ftp URLs, absolute or relative to a base, into parts and one
 * normalised text. UrlYapici::ayristir cleans the input and walks it with a state machine that may
 * step back to read a character again. The host text goes to host_ayristir, which settles whether
 * it is IPv6, IPv4 or a domain name; credentials, path, query and fragment are percent-encoded by
 * kodla. serilestir runs last, because it composes the full text from the finished parts. A
 * failure at any stage gives std::nullopt and no partial Url.
 */
#include "tarvosen/manifest/url.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "tarvosen/manifest/ascii.hpp"
#include "tarvosen/manifest/utf8.hpp"

namespace url {

namespace {

constexpr std::uint32_t kAzamiPort = 65'535;
constexpr std::size_t kIpv4ParcaSayisi = 4;
constexpr std::size_t kIpv6ParcaSayisi = 8;  // 16-bit pieces

// Code-point classes of the percent-encode sets. Every byte of a multi-byte UTF-8
// sequence is above 0x7E and so encoded by each of them.
enum class KodlamaKumesi : std::uint8_t { Sorgu, OzelSorgu, Parca, Yol, KullaniciBilgisi };

// The query set is contained in the path set, and that one in the credentials set, so each test
// builds on the one before. The fragment set stands apart, as it leaves '#' alone. '%' is in none
// of them.
bool kumede_mi(unsigned char c, KodlamaKumesi kume) {
  if (c < 0x20 || c > 0x7E) {
    return true;  // C0 controls, DEL and everything beyond ASCII
  }
  if (kume == KodlamaKumesi::Parca) {
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  }
  bool sorgu = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  if (kume == KodlamaKumesi::Sorgu) {
    return sorgu;
  }
  if (kume == KodlamaKumesi::OzelSorgu) {
    return sorgu || c == '\'';
  }
  // "^" stays raw in a path, as the reference parser keeps it.
  bool yol = sorgu || c == '?' || c == '`' || c == '{' || c == '}';
  if (kume == KodlamaKumesi::Yol) {
    return yol;
  }
  return yol || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' ||
         c == ']' || c == '^' || c == '|';
}

// Writes one byte either raw or as '%' and two capital hex digits: a space (0x20) becomes "%20".
// An existing '%' stays raw, so "%20" in the input is not turned into "%2520".
void kodla(std::string& hedef, unsigned char c, KodlamaKumesi kume) {
  static constexpr char kOnaltilik[] = "0123456789ABCDEF";
  if (kumede_mi(c, kume)) {
    hedef += '%';
    hedef += kOnaltilik[c >> 4];
    hedef += kOnaltilik[c & 0x0F];
  } else {
    hedef += static_cast<char>(c);
  }
}

using ascii::harf_mi;
using ascii::kucult;
using ascii::onaltilik_degeri;
using ascii::onaltilik_mi;
using ascii::rakam_mi;

// Serves two purposes: it tells the parser which port to leave out, and through ozel_sema_mi it is
// the list of accepted schemes. A scheme added here becomes parsable at once.
std::optional<std::uint16_t> varsayilan_port(std::string_view sema) {
  if (sema == "http" || sema == "ws") {
    return 80;
  }
  if (sema == "https" || sema == "wss") {
    return 443;
  }
  if (sema == "ftp") {
    return 21;
  }
  return std::nullopt;
}

// Escaped dots count as dots. Path segments reach this test already encoded, but kodla keeps '%'
// raw, so "%2e" arrives unchanged.
bool tek_nokta_mi(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool cift_nokta_mi(std::string_view s) {
  if (s.size() == 2) {
    return s == "..";
  }
  // What remains is a mix of plain and escaped dots, lowered so that "%2E" and "%2e" compare
  // alike.
  std::string k;
  for (char c : s) {
    k += kucult(c);
  }
  return k == ".%2e" || k == "%2e." || k == "%2e%2e";
}

// --- IPv4 -------------------------------------------------------------------------

// One dotted part: decimal, "0x" hex or leading-zero octal. Saturates far above any
// value the caller accepts, so long digit runs cannot overflow.
std::optional<std::uint64_t> ipv4_sayisi(std::string_view s) {
  if (s.empty()) {
    return std::nullopt;
  }
  unsigned taban = 10;
  // "0x10" is read as 16 and "010" as 8. A lone "0" is too short for either prefix and stays
  // decimal, while "0x" without digits yields 0.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    taban = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    taban = 8;
  }
  // 2^40 lies above the largest limit of the caller, 2^32, so a saturated value is still refused.
  // One more step from there, times 16 plus 15, fits easily into 64 bits.
  constexpr std::uint64_t kDoyma = std::uint64_t{1} << 40;
  std::uint64_t deger = 0;
  for (char c : s) {
    unsigned rakam = 0;
    if (taban == 16 && onaltilik_mi(c)) {
      // In base 8 the digits 8 and 9 fail both conditions, so "08" is no number.
      rakam = static_cast<unsigned>(onaltilik_degeri(c));
    } else if (rakam_mi(c) && static_cast<unsigned>(c - '0') < taban) {
      rakam = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    deger = deger * taban + rakam;
    if (deger > kDoyma) {
      deger = kDoyma;
    }
  }
  return deger;
}

// Keeps empty parts: "a." gives "a" and "", and an empty text gives one empty part. The result
// thus has at least one entry, and callers may use back() without a test.
std::vector<std::string_view> noktadan_bol(std::string_view s) {
  std::vector<std::string_view> parcalar;
  std::size_t bas = 0;
  while (true) {
    auto nokta = s.find('.', bas);
    if (nokta == std::string_view::npos) {
      parcalar.push_back(s.substr(bas));
      return parcalar;
    }
    parcalar.push_back(s.substr(bas, nokta - bas));
    bas = nokta + 1;
  }
}

// Whether the host must be read as IPv4: its last label (a final empty one aside) is
// all digits or a valid "0x" number.
bool sayiyla_bitiyor_mu(std::string_view alan) {
  auto parcalar = noktadan_bol(alan);
  // One trailing dot is allowed and ignored. If the whole text was empty, there is no label left
  // to look at.
  if (parcalar.back().empty()) {
    if (parcalar.size() == 1) {
      return false;
    }
    parcalar.pop_back();
  }
  auto son = parcalar.back();
  if (!son.empty()) {
    bool hepsi_rakam = true;
    for (char c : son) {
      // Digits are enough here, valid or not. A last label of "09" therefore sends the host to
      // ipv4_ayristir, which refuses it, and it does not pass as a domain name.
      hepsi_rakam = hepsi_rakam && rakam_mi(c);
    }
    if (hepsi_rakam) {
      return true;
    }
  }
  return son.size() >= 2 && son[0] == '0' && (son[1] == 'x' || son[1] == 'X') &&
         ipv4_sayisi(son).has_value();
}

// Reads one to four numbers and writes them back as four decimal bytes. The last number fills the
// bytes that the others leave open, so the two parts 1 and 2 give the bytes 1, 0, 0 and 2.
std::optional<std::string> ipv4_ayristir(std::string_view alan) {
  auto parcalar = noktadan_bol(alan);
  if (parcalar.back().empty() && parcalar.size() > 1) {
    parcalar.pop_back();
  }
  if (parcalar.size() > kIpv4ParcaSayisi) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> sayilar;
  for (auto p : parcalar) {
    auto n = ipv4_sayisi(p);
    if (!n) {
      return std::nullopt;
    }
    sayilar.push_back(*n);
  }
  // Each number but the last stands for a single byte.
  for (std::size_t i = 0; i + 1 < sayilar.size(); ++i) {
    if (sayilar[i] > 255) {
      return std::nullopt;
    }
  }
  // The last number covers 5 - n bytes for n parts: four parts leave it below 256, two parts below
  // 2^24, one part below 2^32.
  std::uint64_t ust_sinir = std::uint64_t{1} << (8 * (5 - sayilar.size()));
  if (sayilar.back() >= ust_sinir) {
    return std::nullopt;
  }
  std::uint64_t adres = sayilar.back();
  // Puts the leading numbers at the top bytes: the first is shifted by 24 bits, the second by 16,
  // the third by 8.
  for (std::size_t i = 0; i + 1 < sayilar.size(); ++i) {
    adres += sayilar[i] << (8 * (3 - i));
  }
  std::string metin;
  for (int k = 3; k >= 0; --k) {
    metin += std::to_string((adres >> (8 * k)) & 0xFF);
    if (k != 0) {
      metin += '.';
    }
  }
  return metin;
}

// --- IPv6 -------------------------------------------------------------------------

std::optional<std::array<std::uint16_t, kIpv6ParcaSayisi>> ipv6_ayristir(std::string_view s) {
  std::array<std::uint16_t, kIpv6ParcaSayisi> adres{};
  std::size_t parca = 0;
  std::optional<std::size_t> sikistir;
  std::size_t i = 0;
  // Gives -1 past the end, so the code can look ahead without a separate length test.
  auto c = [&](std::size_t k) -> int {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : -1;
  };
  // A leading colon is valid only as part of "::".
  if (c(i) == ':') {
    if (c(i + 1) != ':') {
      return std::nullopt;
    }
    i += 2;
    ++parca;
    sikistir = parca;
  }
  while (c(i) != -1) {
    if (parca == kIpv6ParcaSayisi) {
      return std::nullopt;
    }
    if (c(i) == ':') {
      // "::" may appear once; a second one would leave open how many zeros each stands for.
      if (sikistir) {
        return std::nullopt;
      }
      ++i;
      // The counter moves on by one, so "::" takes up at least one zero piece. With eight pieces
      // written out there is no room left for it.
      ++parca;
      sikistir = parca;
      continue;
    }
    unsigned deger = 0;
    std::size_t uzunluk = 0;
    while (uzunluk < 4 && c(i) != -1 && onaltilik_mi(static_cast<char>(c(i)))) {
      deger = deger * 0x10 + static_cast<unsigned>(onaltilik_degeri(static_cast<char>(c(i))));
      ++i;
      ++uzunluk;
    }
    if (c(i) == '.') {
      if (uzunluk == 0) {
        return std::nullopt;
      }
      // The digits just read belong to a dotted IPv4 tail and were taken as hex, so the position
      // goes back to their start and they are read again as decimal.
      i -= uzunluk;
      // The tail fills two pieces, so it must start at piece 6 or earlier.
      if (parca > kIpv6ParcaSayisi - 2) {
        return std::nullopt;
      }
      std::size_t gorulen = 0;
      while (c(i) != -1) {
        std::optional<unsigned> ipv4_parcasi;
        if (gorulen > 0) {
          if (c(i) == '.' && gorulen < 4) {
            ++i;
          } else {
            return std::nullopt;
          }
        }
        if (c(i) == -1 || !rakam_mi(static_cast<char>(c(i)))) {
          return std::nullopt;
        }
        while (c(i) != -1 && rakam_mi(static_cast<char>(c(i)))) {
          unsigned n = static_cast<unsigned>(c(i) - '0');
          if (!ipv4_parcasi) {
            ipv4_parcasi = n;
          } else if (*ipv4_parcasi == 0) {
            return std::nullopt;
          } else {
            ipv4_parcasi = *ipv4_parcasi * 10 + n;
          }
          // Tested after each digit, so the number cannot grow large enough to overflow.
          if (*ipv4_parcasi > 255) {
            return std::nullopt;
          }
          ++i;
        }
        // Two decimal bytes share one piece: 1 and then 2 give 1 * 0x100 + 2 = 0x0102. The counter
        // moves on after the second and the fourth.
        adres[parca] = static_cast<std::uint16_t>(adres[parca] * 0x100 + *ipv4_parcasi);
        ++gorulen;
        if (gorulen == 2 || gorulen == 4) {
          ++parca;
        }
      }
      if (gorulen != 4) {
        return std::nullopt;
      }
      break;
    }
    if (c(i) == ':') {
      ++i;
      // A single colon at the end promises another piece, so "1:" fails, while "1::" passes
      // because a second colon follows.
      if (c(i) == -1) {
        return std::nullopt;
      }
    } else if (c(i) != -1) {
      return std::nullopt;
    }
    adres[parca] = static_cast<std::uint16_t>(deger);
    ++parca;
  }
  if (sikistir) {
    // Moves the pieces behind "::" to the end, last one first. For "1::2", piece 0 is 1, sikistir
    // is 2, piece 2 holds 2 and parca is 3. One swap exchanges pieces 7 and 2, which leaves zeros
    // in between.
    std::size_t takas = parca - *sikistir;
    parca = kIpv6ParcaSayisi - 1;
    while (parca != 0 && takas > 0) {
      std::swap(adres[parca], adres[*sikistir + takas - 1]);
      --parca;
      --takas;
    }
  } else if (parca != kIpv6ParcaSayisi) {
    return std::nullopt;
  }
  return adres;
}

std::string ipv6_metni(const std::array<std::uint16_t, kIpv6ParcaSayisi>& adres) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> sikistir;
  // Starting at 1 means that a single zero piece is not shortened. The strict comparison below
  // keeps the first of two equally long runs.
  std::size_t en_uzun = 1;
  for (std::size_t i = 0; i < kIpv6ParcaSayisi;) {
    if (adres[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < kIpv6ParcaSayisi && adres[j] == 0) {
      ++j;
    }
    if (j - i > en_uzun) {
      en_uzun = j - i;
      sikistir = i;
    }
    i = j;
  }
  static constexpr char kOnaltilik[] = "0123456789abcdef";
  std::string metin = "[";
  bool sifirlari_atla = false;
  for (std::size_t i = 0; i < kIpv6ParcaSayisi; ++i) {
    if (sifirlari_atla && adres[i] == 0) {
      continue;
    }
    sifirlari_atla = false;
    if (sikistir == i) {
      // After an earlier piece one colon has been written already, so a second one completes "::".
      // At the very start both are needed.
      metin += i == 0 ? "::" : ":";
      sifirlari_atla = true;
      continue;
    }
    bool basladi = false;
    for (int k = 12; k >= 0; k -= 4) {
      unsigned hane = (adres[i] >> k) & 0xF;
      // Leading zeros are dropped, but the last digit is written in all cases, so a zero piece
      // shows as "0".
      if (hane != 0 || basladi || k == 0) {
        metin += kOnaltilik[hane];
        basladi = true;
      }
    }
    if (i != kIpv6ParcaSayisi - 1) {
      metin += ':';
    }
  }
  metin += ']';
  return metin;
}

// --- Host -------------------------------------------------------------------------

struct Host {
  std::string metin;
  HostTuru tur;
};

// These characters would end the host or change its meaning if they turned up in the finished URL.
// '%' is among them, so an escape that remains after decoding is refused too.
bool yasak_alan_karakteri_mi(unsigned char c) {
  switch (c) {
    case ' ':
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

// Decodes escapes first and judges the result afterwards. "%2F" becomes '/' and is refused, and a
// number written with escaped digits is still recognised as IPv4. Decoding happens once, so
// "%2541" leaves "%41" and fails on the '%'.
std::optional<Host> host_ayristir(std::string_view girdi) {
  if (!girdi.empty() && girdi.front() == '[') {
    // An opening bracket commits the host to IPv6; there is no way back to reading it as a name.
    if (girdi.back() != ']' || girdi.size() < 2) {
      return std::nullopt;
    }
    auto adres = ipv6_ayristir(girdi.substr(1, girdi.size() - 2));
    if (!adres) {
      return std::nullopt;
    }
    return Host{ipv6_metni(*adres), HostTuru::Ipv6};
  }
  std::string alan;
  for (std::size_t i = 0; i < girdi.size(); ++i) {
    if (girdi[i] == '%' && i + 2 < girdi.size() && onaltilik_mi(girdi[i + 1]) &&
        onaltilik_mi(girdi[i + 2])) {
      alan +=
          static_cast<char>(onaltilik_degeri(girdi[i + 1]) * 16 + onaltilik_degeri(girdi[i + 2]));
      i += 2;
    } else {
      alan += girdi[i];
    }
  }
  // ASCII only: anything else would need IDNA mapping, which this parser leaves out.
  for (char& c : alan) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || yasak_alan_karakteri_mi(b)) {
      return std::nullopt;
    }
    c = kucult(c);
  }
  if (alan.empty()) {
    return std::nullopt;
  }
  // Runs after the lowering above, so "XN--" is caught as well. The prefix marks an encoded
  // international name, which is refused in each label, not just the first.
  for (auto etiket : noktadan_bol(alan)) {
    if (etiket.starts_with("xn--")) {
      return std::nullopt;
    }
  }
  // A host that ends like a number must be valid IPv4. Falling back to a name would give the same
  // text two readings.
  if (sayiyla_bitiyor_mu(alan)) {
    auto ipv4 = ipv4_ayristir(alan);
    if (!ipv4) {
      return std::nullopt;
    }
    return Host{std::move(*ipv4), HostTuru::Ipv4};
  }
  return Host{std::move(alan), HostTuru::AlanAdi};
}

}  // namespace

// Builds `Url` values; the parser's state machine lives here so `Url` stays closed.
struct UrlYapici {
  static std::optional<Url> ayristir(std::string_view ham, const Url* taban);
  static void serilestir(Url& u);
};

// Composes href_ from the stored parts, so it has to run again if a part changes. An empty user
// name and password leave out the '@' altogether.
void UrlYapici::serilestir(Url& u) {
  std::string& h = u.href_;
  h = u.sema_;
  h += "://";
  if (!u.kullanici_.empty() || !u.parola_.empty()) {
    h += u.kullanici_;
    if (!u.parola_.empty()) {
      h += ':';
      h += u.parola_;
    }
    h += '@';
  }
  h += u.host_;
  if (u.port_) {
    h += ':';
    h += std::to_string(*u.port_);
  }
  for (const auto& p : u.yol_parcalari_) {
    h += '/';
    h += p;
  }
  // Query and fragment are optionals, so a present but empty one still writes its sign: "/a?"
  // keeps the question mark.
  if (u.sorgu_) {
    h += '?';
    h += *u.sorgu_;
  }
  if (u.parca_) {
    h += '#';
    h += *u.parca_;
  }
}

namespace {

// States of the loop in UrlYapici::ayristir, which starts in SemaBasi. A state either uses up the
// current character or hands it to the next state by moving the index back.
enum class Durum : std::uint8_t {
  SemaBasi,
  Sema,
  SemasizAdres,
  OzelGoreliYaDaYetki,
  Goreli,
  GoreliEgik,
  OzelYetkiEgikleri,
  OzelYetkiEgikleriniAtla,
  Yetki,
  Host,
  Port,
  YolBasi,
  Yol,
  Sorgu,
  Parca,
};

bool ozel_sema_mi(std::string_view s) { return varsayilan_port(s).has_value(); }

}  // namespace

std::optional<Url> UrlYapici::ayristir(std::string_view ham, const Url* taban) {
  // Checked up front because the rest works byte by byte and encodes non-ASCII bytes one at a
  // time.
  if (!utf8::gecerli_mi(ham)) {
    return std::nullopt;
  }
  // Leading and trailing C0 controls and blanks go; tabs and line breaks go anywhere.
  std::size_t bas = 0;
  std::size_t son = ham.size();
  while (bas < son && static_cast<unsigned char>(ham[bas]) <= 0x20) {
    ++bas;
  }
  while (son > bas && static_cast<unsigned char>(ham[son - 1]) <= 0x20) {
    --son;
  }
  std::string girdi;
  for (char c : ham.substr(bas, son - bas)) {
    if (c != '\t' && c != '\n' && c != '\r') {
      girdi += c;
    }
  }

  Url u;
  Durum durum = Durum::SemaBasi;
  std::string tampon;
  bool at_goruldu = false;
  bool koseli_icinde = false;
  bool parola_goruldu = false;
  std::uint32_t port_degeri = 0;
  bool port_rakami_var = false;
  const auto n = static_cast<std::ptrdiff_t>(girdi.size());
  constexpr int kSon = -1;  // end of input

  // The end of input is handled as a character of its own. A state that does not use it steps
  // back, so the next state sees it again, and the loop stops after a state has let it stand.
  for (std::ptrdiff_t i = 0;; ++i) {
    const int c = i < n ? static_cast<unsigned char>(girdi[static_cast<std::size_t>(i)]) : kSon;
    auto kalan_baslar = [&](char k) {
      return i + 1 < n && girdi[static_cast<std::size_t>(i + 1)] == k;
    };
    auto egik_mi = [&](int k) { return k == '/' || k == '\\'; };  // special schemes only

    switch (durum) {
      case Durum::SemaBasi:
        if (c != kSon && harf_mi(static_cast<char>(c))) {
          tampon += kucult(static_cast<char>(c));
          durum = Durum::Sema;
        } else {
          durum = Durum::SemasizAdres;
          --i;
        }
        break;

      case Durum::Sema:
        if (c != kSon && (harf_mi(static_cast<char>(c)) || rakam_mi(static_cast<char>(c)) ||
                          c == '+' || c == '-' || c == '.')) {
          tampon += kucult(static_cast<char>(c));
        } else if (c == ':') {
          if (!ozel_sema_mi(tampon)) {
            return std::nullopt;  // file: and non-special schemes lie outside the subset
          }
          // The content of a moved-from string is unspecified, so clear() is needed before tampon
          // is used again.
          u.sema_ = std::move(tampon);
          tampon.clear();
          // With a base of the same scheme, text without "//" after the colon is relative. Without
          // one, the slashes are optional and a host follows.
          if (taban != nullptr && taban->sema_ == u.sema_) {
            durum = Durum::OzelGoreliYaDaYetki;
          } else {
            durum = Durum::OzelYetkiEgikleri;
          }
        } else {
          tampon.clear();
          durum = Durum::SemasizAdres;
          // The text had no scheme after all, as with "img/a.png", where the letters are collected
          // up to the slash. Reading starts again from the first character, against the base.
          i = -1;
        }
        break;

      case Durum::SemasizAdres:
        if (taban == nullptr) {
          return std::nullopt;
        }
        durum = Durum::Goreli;
        --i;
        break;

      case Durum::OzelGoreliYaDaYetki:
        if (c == '/' && kalan_baslar('/')) {
          durum = Durum::OzelYetkiEgikleriniAtla;
          ++i;
        } else {
          durum = Durum::Goreli;
          --i;
        }
        break;

      case Durum::Goreli:
        // taban is not null here: one way in tests it, the other has compared its scheme already.
        u.sema_ = taban->sema_;
        if (egik_mi(c)) {
          durum = Durum::GoreliEgik;
        } else {
          u.kullanici_ = taban->kullanici_;
          u.parola_ = taban->parola_;
          u.host_ = taban->host_;
          u.host_turu_ = taban->host_turu_;
          u.port_ = taban->port_;
          u.yol_parcalari_ = taban->yol_parcalari_;
          // The query of the base survives only for an empty or fragment-only reference; '?' and a
          // new path replace it. The base's fragment is not taken over.
          u.sorgu_ = taban->sorgu_;
          if (c == '?') {
            u.sorgu_ = std::string();
            durum = Durum::Sorgu;
          } else if (c == '#') {
            u.parca_ = std::string();
            durum = Durum::Parca;
          } else if (c != kSon) {
            u.sorgu_.reset();
            // The new path replaces the last part of the base path: "c" against "/a/b" gives
            // "/a/c".
            if (!u.yol_parcalari_.empty()) {
              u.yol_parcalari_.pop_back();
            }
            durum = Durum::Yol;
            --i;
          }
        }
        break;

      case Durum::GoreliEgik:
        // Two slashes introduce a new host. A single one keeps the host, credentials and port of
        // the base and starts the path afresh.
        if (egik_mi(c)) {
          durum = Durum::OzelYetkiEgikleriniAtla;
        } else {
          u.kullanici_ = taban->kullanici_;
          u.parola_ = taban->parola_;
          u.host_ = taban->host_;
          u.host_turu_ = taban->host_turu_;
          u.port_ = taban->port_;
          durum = Durum::Yol;
          --i;
        }
        break;

      case Durum::OzelYetkiEgikleri:
        durum = Durum::OzelYetkiEgikleriniAtla;
        if (c == '/' && kalan_baslar('/')) {
          ++i;
        } else {
          --i;
        }
        break;

      case Durum::OzelYetkiEgikleriniAtla:
        // Skips slashes and backslashes in any number before the host.
        if (!egik_mi(c)) {
          durum = Durum::Yetki;
          --i;
        }
        break;

      case Durum::Yetki:
        if (c == '@') {
          // An earlier '@' turns out to be part of the credentials, so it is put back in escaped
          // form: "a@b@host" gives the user name "a%40b".
          if (at_goruldu) {
            tampon.insert(0, "%40");
          }
          at_goruldu = true;
          for (char k : tampon) {
            // The first colon separates user name and password and is dropped; later ones belong
            // to the password and are encoded.
            if (k == ':' && !parola_goruldu) {
              parola_goruldu = true;
              continue;
            }
            kodla(parola_goruldu ? u.parola_ : u.kullanici_, static_cast<unsigned char>(k),
                  KodlamaKumesi::KullaniciBilgisi);
          }
          tampon.clear();
        } else if (c == kSon || egik_mi(c) || c == '?' || c == '#') {
          // Credentials without a host behind them are refused.
          if (at_goruldu && tampon.empty()) {
            return std::nullopt;
          }
          // What was collected since the last '@' is the host and port, so the index goes back to
          // its first character. The extra 1 makes up for the loop's own increment.
          i -= static_cast<std::ptrdiff_t>(tampon.size()) + 1;
          tampon.clear();
          durum = Durum::Host;
        } else {
          tampon += static_cast<char>(c);
        }
        break;

      case Durum::Host:
        // A colon inside brackets belongs to an IPv6 address and does not start the port.
        if ((c == ':' && !koseli_icinde) || c == kSon || egik_mi(c) || c == '?' || c == '#') {
          // The host ends here: a port follows, or the path (the character is read again).
          if (tampon.empty()) {
            return std::nullopt;
          }
          auto host = host_ayristir(tampon);
          if (!host) {
            return std::nullopt;
          }
          u.host_ = std::move(host->metin);
          u.host_turu_ = host->tur;
          tampon.clear();
          if (c == ':') {
            durum = Durum::Port;
          } else {
            --i;
            durum = Durum::YolBasi;
          }
        } else {
          if (c == '[') {
            koseli_icinde = true;
          } else if (c == ']') {
            koseli_icinde = false;
          }
          tampon += static_cast<char>(c);
        }
        break;

      case Durum::Port:
        if (c != kSon && rakam_mi(static_cast<char>(c))) {
          // Checked as it grows, so a long run of digits cannot overflow.
          port_degeri = port_degeri * 10 + static_cast<std::uint32_t>(c - '0');
          port_rakami_var = true;
          if (port_degeri > kAzamiPort) {
            return std::nullopt;
          }
        } else if (c == kSon || egik_mi(c) || c == '?' || c == '#') {
          // A colon with no digits after it leaves the port unset. A port equal to the scheme's
          // default is dropped as well, so https with 443 and https without a port give the same
          // text.
          if (port_rakami_var) {
            auto port = static_cast<std::uint16_t>(port_degeri);
            if (varsayilan_port(u.sema_) == port) {
              u.port_.reset();
            } else {
              u.port_ = port;
            }
          }
          durum = Durum::YolBasi;
          --i;
        } else {
          return std::nullopt;
        }
        break;

      case Durum::YolBasi:
        durum = Durum::Yol;
        if (!egik_mi(c)) {
          --i;
        }
        break;

      case Durum::Yol:
        // A segment ends here and is judged as a whole, already encoded. An empty one is kept, so
        // a URL without a path gets "/".
        if (c == kSon || egik_mi(c) || c == '?' || c == '#') {
          if (cift_nokta_mi(tampon)) {
            // ".." at the top has nothing to remove, so a path cannot climb above its root.
            if (!u.yol_parcalari_.empty()) {
              u.yol_parcalari_.pop_back();
            }
            // A dot segment at the end still leaves a trailing slash: "/a/b/.." becomes "/a/",
            // while "/a/b/../c" becomes "/a/c".
            if (!egik_mi(c)) {
              u.yol_parcalari_.emplace_back();
            }
          } else if (tek_nokta_mi(tampon)) {
            if (!egik_mi(c)) {
              u.yol_parcalari_.emplace_back();
            }
          } else {
            u.yol_parcalari_.push_back(tampon);
          }
          tampon.clear();
          if (c == '?') {
            u.sorgu_ = std::string();
            durum = Durum::Sorgu;
          } else if (c == '#') {
            u.parca_ = std::string();
            durum = Durum::Parca;
          }
        } else {
          kodla(tampon, static_cast<unsigned char>(c), KodlamaKumesi::Yol);
        }
        break;

      case Durum::Sorgu:
        if (c == kSon || c == '#') {
          // The query is gathered raw and encoded when it ends, with the set that also covers the
          // apostrophe.
          for (char k : tampon) {
            kodla(*u.sorgu_, static_cast<unsigned char>(k), KodlamaKumesi::OzelSorgu);
          }
          tampon.clear();
          if (c == '#') {
            u.parca_ = std::string();
            durum = Durum::Parca;
          }
        } else {
          tampon += static_cast<char>(c);
        }
        break;

      case Durum::Parca:
        if (c != kSon) {
          kodla(*u.parca_, static_cast<unsigned char>(c), KodlamaKumesi::Parca);
        }
        break;
    }
    // Tested after the switch, so the end of input passes through the current state once before
    // the loop stops.
    if (i >= n) {
      break;
    }
  }
  if (u.host_.empty()) {
    return std::nullopt;  // a special URL always has a host
  }
  serilestir(u);
  return u;
}

// Joins the encoded parts with a slash before each, without query or fragment. A single empty part
// gives "/".
std::string Url::yol() const {
  std::string metin;
  for (const auto& p : yol_parcalari_) {
    metin += '/';
    metin += p;
  }
  return metin;
}

// Without a base, a text that has no scheme yields std::nullopt.
std::optional<Url> ayristir(std::string_view metin) { return UrlYapici::ayristir(metin, nullptr); }

std::optional<Url> ayristir(std::string_view metin, const Url& taban) {
  return UrlYapici::ayristir(metin, &taban);
}

}  // namespace url
