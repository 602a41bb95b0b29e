#include "tarvosen/cekirdek/ozet.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>
#include <thread>

#include "tarvosen/cekirdek/platform.hpp"

namespace {

// The digest algorithms are fetched once: a fetch per file costs a property lookup
// under a lock, which shows when thousands of small files are verified.
const EVP_MD* algoritma(OzetTuru tur) {
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return tur == OzetTuru::Sha1 ? sha1 : sha256;
}

// The read buffer of a digest: 256 KiB, kept per thread so that verifying thousands
// of small files does not allocate and clear it for each. A reader that digests
// something itself while it is asked to read gets a buffer of its own.
class Tampon {
 public:
  Tampon() : ortak_(!kullanimda_) {
    if (ortak_) {
      kullanimda_ = true;
      if (ortak_tampon_.empty()) {
        ortak_tampon_.resize(ozet::kTamponBoyutu);
      }
    } else {
      kendi_.resize(ozet::kTamponBoyutu);
    }
  }
  ~Tampon() {
    if (ortak_) {
      kullanimda_ = false;
    }
  }
  Tampon(const Tampon&) = delete;
  Tampon& operator=(const Tampon&) = delete;

  std::span<std::byte> alan() { return ortak_ ? std::span(ortak_tampon_) : std::span(kendi_); }

 private:
  static thread_local std::vector<std::byte> ortak_tampon_;
  static thread_local bool kullanimda_;
  bool ortak_;
  std::vector<std::byte> kendi_;
};

thread_local std::vector<std::byte> Tampon::ortak_tampon_;
thread_local bool Tampon::kullanimda_ = false;

}  // namespace

struct OzetHesaplayici::Durum {
  EVP_MD_CTX* baglam = nullptr;
};

void OzetHesaplayici::Silici::operator()(Durum* durum) const {
  EVP_MD_CTX_free(durum->baglam);
  delete durum;
}

struct OzetErisimi {
  // Null for a moved-from state or one the library could not make.
  static EVP_MD_CTX* baglam(OzetHesaplayici& h) { return h.durum_ ? h.durum_->baglam : nullptr; }
};

namespace ozet {

OzetHesaplayici hesaplayici_olustur(OzetTuru tur) {
  std::unique_ptr<OzetHesaplayici::Durum, OzetHesaplayici::Silici> durum(
      new OzetHesaplayici::Durum{EVP_MD_CTX_new()});
  const EVP_MD* md = algoritma(tur);
  // Only an allocation failure or a library without the algorithm gets here. The
  // state then digests nothing and finishes as an empty text, which matches no
  // expected digest: files come out Bozuk rather than wrongly Tutuyor.
  if (durum->baglam != nullptr &&
      (md == nullptr || EVP_DigestInit_ex2(durum->baglam, md, nullptr) != 1)) {
    EVP_MD_CTX_free(durum->baglam);
    durum->baglam = nullptr;
  }
  return OzetHesaplayici(tur, std::move(durum));
}

void ozet_guncelle(OzetHesaplayici& hesaplayici, std::span<const std::byte> veri) {
  if (EVP_MD_CTX* baglam = OzetErisimi::baglam(hesaplayici); baglam != nullptr) {
    EVP_DigestUpdate(baglam, veri.data(), veri.size());
  }
}

void ozet_guncelle(OzetHesaplayici& hesaplayici, std::string_view veri) {
  ozet_guncelle(hesaplayici, std::as_bytes(std::span(veri.data(), veri.size())));
}

std::string ozet_bitir(OzetHesaplayici&& hesaplayici) {
  OzetHesaplayici bitecek = std::move(hesaplayici);
  std::array<unsigned char, EVP_MAX_MD_SIZE> ham{};
  unsigned int uzunluk = 0;
  EVP_MD_CTX* baglam = OzetErisimi::baglam(bitecek);
  if (baglam == nullptr || EVP_DigestFinal_ex(baglam, ham.data(), &uzunluk) != 1) {
    return {};
  }
  constexpr std::string_view kHaneler = "0123456789abcdef";
  std::string metin;
  metin.reserve(uzunluk * 2);
  for (unsigned int i = 0; i < uzunluk; ++i) {
    metin.push_back(kHaneler[ham[i] >> 4]);
    metin.push_back(kHaneler[ham[i] & 0x0F]);
  }
  return metin;
}

std::expected<OkunanOzet, hata::GcHatasi> okuyucu_ozetle(const Okuyucu& okuyucu,
                                                         OzetHesaplayici hesaplayici,
                                                         std::uint64_t sinir) {
  Tampon tampon;
  const auto tampon_ = tampon.alan();
  std::uint64_t kalan = sinir == std::numeric_limits<std::uint64_t>::max() ? sinir : sinir + 1;
  std::uint64_t okunan = 0;
  while (kalan > 0) {
    const auto istek = static_cast<std::size_t>(std::min<std::uint64_t>(kalan, tampon_.size()));
    auto n = okuyucu(tampon_.first(istek));
    if (!n) {
      return std::unexpected(std::move(n).error());
    }
    if (*n == 0) {
      break;
    }
    ozet_guncelle(hesaplayici, tampon_.first(*n));
    kalan -= *n;
    okunan += *n;
  }
  return OkunanOzet{ozet_bitir(std::move(hesaplayici)), okunan};
}

DenetimSonucu dosya_dogrula(const std::filesystem::path& yol, OzetTuru tur,
                            std::string_view beklenen, std::uint64_t boyut) {
  const auto ozellik = platform::ozellik_oku(yol);
  if (!ozellik) {
    return ozellik.error().sinif == hata::GcSinifi::Bulunamadi ? DenetimSonucu::Eksik
                                                               : DenetimSonucu::Bozuk;
  }
  if (!ozellik->duzenli || ozellik->boyut != boyut) {
    return DenetimSonucu::Bozuk;
  }
  auto dosya = platform::ac(yol, platform::AcmaKipi::Okuma);
  if (!dosya) {
    return DenetimSonucu::Bozuk;
  }
  // What was opened must be a plain file too (the entry may have been swapped).
  const auto acilan = dosya->ozellik();
  if (!acilan || !acilan->duzenli) {
    return DenetimSonucu::Bozuk;
  }
  const auto sonuc = okuyucu_ozetle([&](std::span<std::byte> t) { return dosya->oku(t); },
                                    hesaplayici_olustur(tur), boyut);
  if (!sonuc || sonuc->bayt != boyut || sonuc->ozet.empty() || sonuc->ozet != beklenen) {
    return DenetimSonucu::Bozuk;
  }
  return DenetimSonucu::Tutuyor;
}

unsigned isci_sayisi(std::optional<unsigned> islemci, std::size_t girdi_sayisi) {
  const unsigned uygun = std::min(islemci.value_or(kVarsayilanIslemciSayisi), kAzamiIsciSayisi);
  const auto n = std::min<std::size_t>(uygun, girdi_sayisi);
  return std::max<unsigned>(static_cast<unsigned>(n), 1);
}

std::vector<std::pair<std::size_t, DenetimSonucu>> denetim_iscisi(
    std::atomic<std::size_t>& sonraki, std::span<const DenetlenecekDosya> girdiler) {
  std::vector<std::pair<std::size_t, DenetimSonucu>> sonuclar;
  try {
    for (;;) {
      const std::size_t i = sonraki.fetch_add(1, std::memory_order_seq_cst);
      if (i >= girdiler.size()) {
        break;
      }
      const auto& g = girdiler[i];
      sonuclar.emplace_back(i, dosya_dogrula(g.yol, g.tur, g.ozet, g.boyut));
    }
  } catch (...) {
    // Out of memory or a digest state that could not be made: the entry in hand and
    // whatever this worker would have taken stay Bozuk; the other workers go on.
  }
  return sonuclar;
}

std::vector<DenetimSonucu> dosyalari_dogrula(std::span<const DenetlenecekDosya> girdiler) {
  std::vector<DenetimSonucu> sonuclar(girdiler.size(), DenetimSonucu::Bozuk);
  std::atomic<std::size_t> sonraki{0};
  const unsigned n = isci_sayisi(platform::islemci_sayisi(), girdiler.size());

  std::vector<std::vector<std::pair<std::size_t, DenetimSonucu>>> parcalar(n);
  std::vector<std::thread> isciler;
  isciler.reserve(n);
  for (unsigned k = 0; k < n; ++k) {
    try {
      isciler.emplace_back([&, k] { parcalar[k] = denetim_iscisi(sonraki, girdiler); });
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones started (or this thread) take the rest
    }
  }
  if (isciler.empty()) {
    parcalar[0] = denetim_iscisi(sonraki, girdiler);
  }
  for (auto& isci : isciler) {
    isci.join();
  }
  for (const auto& parca : parcalar) {
    for (const auto& [i, sonuc] : parca) {
      sonuclar[i] = sonuc;
    }
  }
  return sonuclar;
}

}  // namespace ozet
