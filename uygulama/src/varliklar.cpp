/*
 * Builds the table of files the page is served from, renaming assets after their content, and
 * checks which addresses may be asked for. sunulan_agac_kur walks the references from three root
 * files through AgacKurucu, which rewrites each text file once the files it names have their
 * served paths. The finished names then pass tablo_denetle, and bitir hands out the sorted list.
 * At request time, sunulan_yol and dosya_turu judge an address by its form, without consulting
 * that list.
 */
#include "tarvosen/uygulama/varliklar.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "tarvosen/cekirdek/ozet.hpp"
#include "tarvosen/uygulama/gezinme.hpp"

namespace tarvosen::main {
namespace {

constexpr std::array<DosyaTuru, 6> kTurler = {{
    {".html", "text/html; charset=utf-8", true, true},
    {".js", "text/javascript; charset=utf-8", true, true},
    {".css", "text/css; charset=utf-8", true, true},
    {".svg", "image/svg+xml", false, true},
    {".png", "image/png", false, false},
    {".woff2", "font/woff2", false, false},
}};

// A slash, a quote, a question mark and a percent sign all end a name, so asset names are flat and
// carry no query or escapes.
bool ad_karakteri_mi(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The name without its extension and the extension with its dot.
std::pair<std::string_view, std::string_view> ad_parcala(std::string_view ad) {
  // The last dot splits: "a.b.js" gives "a.b" and ".js". Without a dot the extension is empty,
  // which matches no entry in kTurler.
  const auto nokta = ad.rfind('.');
  if (nokta == std::string_view::npos) return {ad, {}};
  return {ad.substr(0, nokta), ad.substr(nokta)};
}

// The digest goes between stem and extension, so "x.png" becomes "x-", the first kOzetOnekUzunlugu
// digest characters, then ".png".
std::string ozetli_yol(std::string_view ad, std::string_view icerik) {
  auto h = ozet::hesaplayici_olustur(OzetTuru::Sha256);
  ozet::ozet_guncelle(h, icerik);
  const auto ozet = ozet::ozet_bitir(std::move(h));
  const auto [kok, uzanti] = ad_parcala(ad);
  return fmt::format("{}{}-{}{}", kVarlikOneki, kok, ozet.substr(0, kOzetOnekUzunlugu), uzanti);
}

// Walks the references depth first and serves each file after everything it leads to.
class AgacKurucu {
 public:
  explicit AgacKurucu(const KaynakOkuyucu& oku) : oku_(oku) {}

  // Files are hashed after their references are rewritten, so a changed image alters the name of
  // the stylesheet that uses it, and so on up to the page.
  std::expected<void, std::string> ziyaret(const std::string& ad, std::string_view basvuran) {
    // A file that several others share is processed once; later visits find its path here.
    if (const auto s = sunulan_.find(ad); s != sunulan_.end()) return {};
    // The name is still being worked on further up the walk. If a.js names b.js and b.js names
    // a.js, neither digest could be computed first.
    if (yolda_.contains(ad)) {
      return std::unexpected(
          fmt::format("page assets: {} refers back to {} (a cycle)", basvuran, ad));
    }
    const auto tur = dosya_turu(ad);
    if (!tur) {
      return std::unexpected(fmt::format("page assets: {} refers to {}{}, not a page file kind",
                                         basvuran, kVarlikOneki, ad));
    }
    auto icerik = oku_(ad);
    if (!icerik) {
      return std::unexpected(
          basvuran.empty()
              ? fmt::format("page assets: missing file {}", ad)
              : fmt::format("page assets: missing file {} (named by {})", ad, basvuran));
    }
    yolda_.insert(ad);
    // Files of other kinds are taken byte for byte, and a prefix that occurs in them is not
    // followed.
    if (tur->metin) {
      std::string yeni;
      std::size_t konum = 0;
      while (true) {
        const auto bas = icerik->find(kVarlikOneki, konum);
        if (bas == std::string::npos) break;
        const auto ad_basi = bas + kVarlikOneki.size();
        auto son = ad_basi;
        while (son < icerik->size() && ad_karakteri_mi((*icerik)[son])) ++son;
        // Dots at the end count as punctuation: "a.js." refers to a.js, and the last dot stays in
        // the text because copying resumes at ad_sonu.
        auto ad_sonu = son;
        while (ad_sonu > ad_basi && (*icerik)[ad_sonu - 1] == '.') --ad_sonu;
        yeni.append(*icerik, konum, bas - konum);
        const std::string hedef = icerik->substr(ad_basi, ad_sonu - ad_basi);
        if (auto r = ziyaret(hedef, ad); !r) return r;
        // A successful visit has put `hedef` into sunulan_, so at() finds it.
        yeni += sunulan_.at(hedef);
        konum = ad_sonu;
      }
      yeni.append(*icerik, konum);
      icerik = std::move(yeni);
    }
    yolda_.erase(ad);
    // The page keeps its fixed path because it is opened by a known address; the other files get a
    // digest in theirs.
    std::string yol = ad == kSayfaDosyasi ? std::string(kSayfaYolu) : ozetli_yol(ad, *icerik);
    // Stores a copy, since the next line moves `yol` away.
    sunulan_.emplace(ad, yol);
    dosyalar_.push_back({std::move(yol), ad, std::move(*icerik)});
    return {};
  }

  // Empties the builder, hence the && qualifier. The page sorts first and the rest follow by path,
  // so the order does not depend on the walk.
  std::vector<SunulanDosya> bitir() && {
    std::ranges::sort(dosyalar_, [](const SunulanDosya& a, const SunulanDosya& b) {
      if ((a.yol == kSayfaYolu) != (b.yol == kSayfaYolu)) return a.yol == kSayfaYolu;
      return a.yol < b.yol;
    });
    return std::move(dosyalar_);
  }

  [[nodiscard]] const std::map<std::string, std::string>& sunulan() const { return sunulan_; }

 private:
  // Held by reference: the reader must outlive the builder.
  const KaynakOkuyucu& oku_;
  std::map<std::string, std::string> sunulan_;  // source name -> served path
  std::set<std::string> yolda_;                 // names on the current walk
  std::vector<SunulanDosya> dosyalar_;
};

// Compares the names reached by the walk with the expected set. Named images and icons come first,
// so a missing one is reported by name before the counts are compared.
std::expected<void, std::string> tablo_denetle(const std::map<std::string, std::string>& adlar) {
  std::map<std::string_view, std::vector<std::string_view>> uzantiya_gore;
  for (const auto& [ad, yol] : adlar) uzantiya_gore[ad_parcala(ad).second].push_back(ad);
  const auto say = [&](std::string_view uzanti,
                       std::size_t beklenen) -> std::expected<void, std::string> {
    // operator[] creates an empty list for an extension that did not occur, which is then reported
    // as 0 found.
    const auto& bulunan = uzantiya_gore[uzanti];
    if (bulunan.size() == beklenen) return {};
    return std::unexpected(fmt::format("page assets: expected {} {} file(s), found {} ({})",
                                       beklenen, uzanti, bulunan.size(), fmt::join(bulunan, ", ")));
  };
  const auto gerekli = [&](std::string ad) -> std::expected<void, std::string> {
    if (adlar.contains(ad)) return {};
    return std::unexpected(fmt::format("page assets: {} is never referenced", ad));
  };
  for (const auto r : kResimler) {
    if (auto s = gerekli(fmt::format("{}.png", r)); !s) return s;
  }
  for (const auto s : kSimgeler) {
    if (auto d = gerekli(fmt::format("{}.svg", s)); !d) return d;
  }
  for (const auto& [uzanti, sayi] : std::initializer_list<std::pair<std::string_view, std::size_t>>{
           {".html", 1},
           {".js", kBetikSayisi},
           {".css", kStilSayisi},
           {".woff2", kYazitipiSayisi},
           {".png", kResimler.size()},
           {".svg", kSimgeler.size()}}) {
    if (auto s = say(uzanti, sayi); !s) return s;
  }
  if (adlar.size() != kVarlikSayisi) {
    return std::unexpected(
        fmt::format("page assets: {} files instead of {}", adlar.size(), kVarlikSayisi));
  }
  return {};
}

}  // namespace

// The comparison is exact, so "a.PNG" has no kind.
std::optional<DosyaTuru> dosya_turu(std::string_view ad) {
  const auto uzanti = ad_parcala(ad).second;
  for (const auto& t : kTurler) {
    if (t.uzanti == uzanti) return t;
  }
  return std::nullopt;
}

// Returns the path below kSayfaKoku if it is the page or a well-formed asset name. It says nothing
// about whether the file exists; the resource lookup settles that.
std::optional<std::string> sunulan_yol(std::string_view adres) {
  if (!adres.starts_with(kSayfaKoku)) return std::nullopt;
  const auto yol = adres.substr(kSayfaKoku.size());
  if (yol == kSayfaYolu) return std::string(yol);
  if (!yol.starts_with(kVarlikOneki)) return std::nullopt;
  const auto ad = yol.substr(kVarlikOneki.size());
  // Refusing a leading dot rules out "..", hidden names and names that are just an extension.
  if (ad.empty() || ad.starts_with('.') || !std::ranges::all_of(ad, ad_karakteri_mi)) {
    return std::nullopt;
  }
  return std::string(yol);
}

// Lists names by the same scanning rule as ziyaret, in order of appearance. Repeats are kept, and
// a prefix with no name after it gives an empty string.
std::vector<std::string> basvurular(std::string_view metin) {
  std::vector<std::string> adlar;
  std::size_t konum = 0;
  while ((konum = metin.find(kVarlikOneki, konum)) != std::string_view::npos) {
    auto son = konum + kVarlikOneki.size();
    while (son < metin.size() && ad_karakteri_mi(metin[son])) ++son;
    auto ad = metin.substr(konum + kVarlikOneki.size(), son - konum - kVarlikOneki.size());
    while (ad.ends_with('.')) ad.remove_suffix(1);
    adlar.emplace_back(ad);
    konum = son;
  }
  return adlar;
}

// The two scripts are roots of their own, so they are included even if the page does not name
// them; if it does, the second visit returns at once.
std::expected<std::vector<SunulanDosya>, std::string> sunulan_agac_kur(const KaynakOkuyucu& oku) {
  AgacKurucu kurucu(oku);
  for (const auto kok : {kSayfaDosyasi, kKanalBetigi, kPencereBetigi}) {
    if (auto r = kurucu.ziyaret(std::string(kok), {}); !r) return std::unexpected(r.error());
  }
  if (auto r = tablo_denetle(kurucu.sunulan()); !r) return std::unexpected(r.error());
  return std::move(kurucu).bitir();
}

}  // namespace tarvosen::main
