/*
 * Reads a zip's central directory and extracts single entries with zlib, working on absolute
 * positions through an Okuyucu. merkez_dizini_oku() finds the end record, bounds and loads the
 * directory and walks it once; dizin_girdisi_coz() decodes one record and tells where the next
 * begins. girdi_oku() takes such a record, with the ZipDizini it came from, to size-checked and
 * CRC-checked bytes. Two values tie these steps together: konum_farki corrects the stored offsets
 * when data precedes the archive, and dizin_konumu is the limit that entry data may not cross.
 * Zip64, multi-part and encrypted input is refused.
 */
#include "tarvosen/cekirdek/zip_dizini.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <zlib.h>

#include "tarvosen/manifest/sonuc.hpp"

namespace zip_dizini {

namespace {

// Signatures are compared as u32() assembles them, lowest byte first, so this one lies in the file
// as 50 4B 05 06.
constexpr std::uint32_t kDizinSonuImzasi = 0x06054B50;
constexpr std::uint32_t kZip64BulucuImzasi = 0x07064B50;
constexpr std::uint32_t kMerkezBaslikImzasi = 0x02014B50;
constexpr std::uint32_t kYerelBaslikImzasi = 0x04034B50;
// A field with all bits set means that the real value is in a zip64 record.
constexpr std::uint16_t kZip64Sayisi = 0xFFFF;
constexpr std::uint32_t kZip64Degeri = 0xFFFFFFFF;
constexpr std::uint16_t kSifreliBayragi = 0x0001;
constexpr std::uint16_t kYontemSaklanmis = 0;
constexpr std::uint16_t kYontemDeflate = 8;
// zlib counts in 32-bit units; larger buffers are fed in slices of this size.
constexpr std::size_t kZlibDilimi = 1u << 30;  // bytes

// Neither this nor u32() checks bounds; the caller must have shown that the bytes from i on exist.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t i) {
  return static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8));
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t i) {
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  return static_cast<std::uint32_t>(b[i]) | (static_cast<std::uint32_t>(b[i + 1]) << 8) |
         (static_cast<std::uint32_t>(b[i + 2]) << 16) |
         (static_cast<std::uint32_t>(b[i + 3]) << 24);
}

// Fills the whole buffer from `konum`; an I/O error or a short read is a text.
[[nodiscard]] std::expected<void, std::string> tam_oku(Okuyucu& okuyucu, std::uint64_t konum,
                                                       std::span<std::uint8_t> hedef) {
  auto okunan = okuyucu.oku(konum, hedef);
  if (!okunan) {
    return std::unexpected(okunan.error().metin());
  }
  // Okuyucu may return fewer bytes at the end of the data; here that is a failure, so callers
  // never parse a partly filled buffer.
  if (*okunan != hedef.size()) {
    return std::unexpected(hata::GcHatasi::aciklamali("dosya beklenenden kısa").metin());
  }
  return {};
}

std::uint32_t crc_hesapla(std::span<const std::uint8_t> veri) {
  // This call yields the starting value. Each slice continues from the last result, so 2.5 GiB
  // goes through as 1, 1 and 0.5 GiB with the same CRC as in one piece.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!veri.empty()) {
    const std::size_t dilim = std::min(veri.size(), kZlibDilimi);
    crc = crc32(crc, veri.data(), static_cast<uInt>(dilim));
    veri = veri.subspan(dilim);
  }
  return static_cast<std::uint32_t>(crc);
}

// Raw deflate into a buffer of exactly `sinir` bytes: the output can never grow
// past it. Returns the bytes produced, or the decoder's error text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> deflate_ac(
    std::span<const std::uint8_t> girdi, std::size_t sinir) {
  std::vector<std::uint8_t> cikti(sinir);
  z_stream akis{};
  // Negative window bits select raw deflate, as zip stores it, with no zlib header or trailer; 15
  // allows the largest window.
  if (inflateInit2(&akis, -15) != Z_OK) {
    return std::unexpected(std::string(akis.msg != nullptr ? akis.msg : "açıcı başlatılamadı"));
  }
  // These count the bytes not yet offered to zlib, while avail_in and avail_out count what is left
  // of the current slice.
  std::size_t kalan_girdi = girdi.size();
  std::size_t kalan_cikti = cikti.size();
  // zlib declares the input pointer non-const by default, but inflate does not write through it.
  akis.next_in = const_cast<Bytef*>(girdi.data());
  akis.next_out = cikti.data();
  std::string hata_metni;
  for (;;) {
    // Only the counters need refilling: inflate moves next_in and next_out itself, and the slices
    // lie one after another in the same buffers.
    if (akis.avail_in == 0) {
      akis.avail_in = static_cast<uInt>(std::min(kalan_girdi, kZlibDilimi));
      kalan_girdi -= akis.avail_in;
    }
    if (akis.avail_out == 0) {
      akis.avail_out = static_cast<uInt>(std::min(kalan_cikti, kZlibDilimi));
      kalan_cikti -= akis.avail_out;
    }
    if (akis.avail_out == 0) {
      break;  // the buffer is full; the caller's size check tells the rest
    }
    const uInt onceki_girdi = akis.avail_in;
    const uInt onceki_cikti = akis.avail_out;
    const int sonuc = inflate(&akis, Z_NO_FLUSH);
    if (sonuc == Z_STREAM_END) {
      break;
    }
    // Z_OK with neither counter changed would repeat forever, so only a call that used input or
    // made output goes round again.
    if (sonuc == Z_OK && (akis.avail_in != onceki_girdi || akis.avail_out != onceki_cikti)) {
      continue;
    }
    if (sonuc == Z_OK || sonuc == Z_BUF_ERROR) {
      // No progress: every input byte is used and the stream has not ended.
      hata_metni = "sıkıştırılmış veri yarıda bitiyor";
    } else if (akis.msg != nullptr) {
      hata_metni = akis.msg;
    } else {
      hata_metni = fmt::format("zlib hatası {}", sonuc);
    }
    break;
  }
  // Subtracts what was never offered and what is left of the current slice: a 101-byte buffer with
  // 1 byte unused gives 100.
  const std::size_t uretilen = cikti.size() - kalan_cikti - akis.avail_out;
  inflateEnd(&akis);
  if (!hata_metni.empty()) {
    return std::unexpected(std::move(hata_metni));
  }
  cikti.resize(uretilen);
  return cikti;
}

}  // namespace

std::expected<std::size_t, hata::GcHatasi> BellekOkuyucu::oku(std::uint64_t konum,
                                                              std::span<std::uint8_t> hedef) {
  // A position at or past the end is an empty read, not an error. The check also keeps the cast
  // below in range where size_t is 32 bits.
  if (konum >= baytlar_.size()) {
    return 0;
  }
  const auto kaynak = baytlar_.subspan(static_cast<std::size_t>(konum));
  const std::size_t adet = std::min(kaynak.size(), hedef.size());
  // memcpy must not be given a null pointer even for zero bytes, and an empty span may have one.
  if (adet != 0) {
    std::memcpy(hedef.data(), kaynak.data(), adet);
  }
  return adet;
}

// `kuyruk` must end where the file ends. The comment length at offset 20 then has to equal the
// bytes after the record, which rules out a signature that merely occurs inside other data.
bool dizin_sonu_dogrula(std::span<const std::uint8_t> kuyruk, std::size_t konum) {
  // Subtracting after the first comparison avoids the overflow that konum plus the record size
  // could give.
  if (konum > kuyruk.size() || kuyruk.size() - konum < kDizinSonuBoyutu) {
    return false;
  }
  return u32(kuyruk, konum) == kDizinSonuImzasi &&
         u16(kuyruk, konum + 20) == kuyruk.size() - konum - kDizinSonuBoyutu;
}

// Gives nullopt for a cut-off record or a wrong signature. The name is kept as raw bytes, and the
// local header offset as stored, without konum_farki.
std::optional<ZipGirdisi> dizin_girdisi_coz(std::span<const std::uint8_t> dizin,
                                            std::size_t konum) {
  if (konum > dizin.size() || dizin.size() - konum < kMerkezBaslikBoyutu) {
    return std::nullopt;
  }
  if (u32(dizin, konum) != kMerkezBaslikImzasi) {
    return std::nullopt;
  }
  const std::size_t ad_boyu = u16(dizin, konum + 28);
  const std::size_t ek_boyu = u16(dizin, konum + 30);
  const std::size_t yorum_boyu = u16(dizin, konum + 32);
  const std::size_t ad_basi = konum + kMerkezBaslikBoyutu;
  const std::size_t sonraki = ad_basi + ad_boyu + ek_boyu + yorum_boyu;
  // Must come before the name is copied, since the three lengths are the file's own claims.
  // Equality is allowed: the last record ends exactly at the end of the directory.
  if (sonraki > dizin.size()) {
    return std::nullopt;
  }
  ZipGirdisi girdi;
  girdi.ad.assign(reinterpret_cast<const char*>(dizin.data() + ad_basi), ad_boyu);
  girdi.bayraklar = u16(dizin, konum + 8);
  girdi.yontem = u16(dizin, konum + 10);
  girdi.crc32 = u32(dizin, konum + 16);
  girdi.sikistirilmis_boyut = u32(dizin, konum + 20);
  girdi.acik_boyut = u32(dizin, konum + 24);
  girdi.yerel_baslik_konumu = u32(dizin, konum + 42);
  girdi.sonraki_konum = sonraki;
  return girdi;
}

std::expected<ZipDizini, std::string> merkez_dizini_oku(Okuyucu& okuyucu,
                                                        std::uint64_t dosya_boyutu) {
  if (dosya_boyutu < kDizinSonuBoyutu) {
    return std::unexpected("zip dosyası değil");
  }
  const std::size_t kuyruk_boyu =
      static_cast<std::size_t>(std::min<std::uint64_t>(dosya_boyutu, kKuyrukBoyutu));
  const std::uint64_t kuyruk_konumu = dosya_boyutu - kuyruk_boyu;
  std::vector<std::uint8_t> kuyruk(kuyruk_boyu);
  TRY(tam_oku(okuyucu, kuyruk_konumu, kuyruk));

  // Highest position first: a comment may itself hold the signature, but only the
  // record whose comment length reaches the end of the file counts.
  const std::size_t en_alt = kuyruk_boyu > kDizinSonuBoyutu + kAzamiYorumBoyutu
                                 ? kuyruk_boyu - kDizinSonuBoyutu - kAzamiYorumBoyutu
                                 : 0;
  std::optional<std::size_t> son;
  // The decrement happens before the body, so en_alt itself is tried and the unsigned index never
  // wraps at 0. A file of just the end record starts with p at 1 and tests position 0.
  for (std::size_t p = kuyruk_boyu - kDizinSonuBoyutu + 1; p-- > en_alt;) {
    if (dizin_sonu_dogrula(kuyruk, p)) {
      son = p;
      break;
    }
  }
  if (!son) {
    return std::unexpected("zip dosyası değil (dizin sonu kaydı yok)");
  }
  const std::span<const std::uint8_t> kayit(kuyruk.data() + *son, kDizinSonuBoyutu);
  const std::uint16_t bu_disk = u16(kayit, 4);
  const std::uint16_t dizin_diski = u16(kayit, 6);
  const std::uint16_t bu_diskteki = u16(kayit, 8);
  const std::uint16_t toplam = u16(kayit, 10);
  const std::uint32_t dizin_boyutu = u32(kayit, 12);
  const std::uint32_t bildirilen_konum = u32(kayit, 16);
  if (bu_disk != 0 || dizin_diski != 0 || bu_diskteki != toplam) {
    return std::unexpected("çok parçalı zip taranmaz");
  }
  // A zip64 locator sits directly before the end record and counts even when no field holds the
  // marker value. The size comparison keeps the index from going below zero.
  if (toplam == kZip64Sayisi || dizin_boyutu == kZip64Degeri || bildirilen_konum == kZip64Degeri ||
      (*son >= kZip64BulucuBoyutu &&
       u32(kuyruk, *son - kZip64BulucuBoyutu) == kZip64BulucuImzasi)) {
    return std::unexpected("zip64 biçimi taranmaz");
  }
  // Bounds the allocation made further down from this declared size.
  if (dizin_boyutu > kAzamiDizinBoyutu) {
    return std::unexpected("zip dizini 16 MiB'tan büyük");
  }
  const std::uint64_t son_konumu = kuyruk_konumu + *son;
  if (dizin_boyutu > son_konumu) {
    return std::unexpected("zip dizini dosyaya sığmıyor");
  }
  // The directory is found by counting back from the end record, not from the declared offset.
  // With 1000 bytes put before the archive, a declared 5000 is found at 6000, and konum_farki
  // becomes 1000. A start below the declared offset would make that difference negative.
  const std::uint64_t baslangic = son_konumu - dizin_boyutu;
  if (baslangic < bildirilen_konum) {
    return std::unexpected("zip dizini tutarsız (dizin sonu kaydıyla çakışıyor)");
  }
  // Every record takes at least the fixed header, so an impossible count is refused before the
  // directory is read.
  if (dizin_boyutu < std::uint64_t{kMerkezBaslikBoyutu} * toplam) {
    return std::unexpected("zip dizini tutarsız (giriş sayısı dizine sığmıyor)");
  }

  ZipDizini dizin;
  dizin.baytlar.resize(dizin_boyutu);
  TRY(tam_oku(okuyucu, baslangic, dizin.baytlar));
  dizin.girdi_sayisi = toplam;
  dizin.dizin_konumu = baslangic;
  dizin.konum_farki = baslangic - bildirilen_konum;

  // Walks all records once, so that a later walk of girdi_sayisi records from 0 over the same
  // bytes cannot fail. An empty archive skips the loop and passes with both sizes 0.
  std::size_t konum = 0;
  for (std::uint32_t no = 1; no <= toplam; ++no) {
    const auto girdi = dizin_girdisi_coz(dizin.baytlar, konum);
    if (!girdi) {
      return std::unexpected(fmt::format("zip dizini bozuk ({}. giriş)", no));
    }
    konum = girdi->sonraki_konum;
  }
  if (konum != dizin.baytlar.size()) {
    return std::unexpected("zip dizini tutarsız (giriş sayısı ile boyut uyuşmuyor)");
  }
  return dizin;
}

std::expected<std::vector<std::uint8_t>, std::string> girdi_oku(const ZipDizini& dizin,
                                                                Okuyucu& okuyucu,
                                                                const ZipGirdisi& girdi,
                                                                std::uint64_t azami_boyut) {
  if ((girdi.bayraklar & kSifreliBayragi) != 0) {
    return std::unexpected("şifreli giriş");
  }
  if (girdi.sikistirilmis_boyut == kZip64Degeri || girdi.acik_boyut == kZip64Degeri ||
      girdi.yerel_baslik_konumu == kZip64Degeri) {
    return std::unexpected("zip64 girişi taranmaz");
  }
  // Deflate may store incompressible data slightly larger than it is; the slack
  // (an eighth plus 64 bytes) saturates instead of wrapping for huge caps.
  constexpr std::uint64_t kEnBuyuk = std::numeric_limits<std::uint64_t>::max();
  // A cap of 1000 gives a slack of 189, so up to 1189 compressed bytes are accepted.
  const std::uint64_t pay = azami_boyut / 8 + 64;
  const std::uint64_t azami_sikistirilmis =
      azami_boyut > kEnBuyuk - pay ? kEnBuyuk : azami_boyut + pay;
  // Both declared sizes are checked before any buffer is sized from them.
  if (girdi.acik_boyut > azami_boyut || girdi.sikistirilmis_boyut > azami_sikistirilmis) {
    return std::unexpected("giriş izin verilen boyuttan büyük");
  }
  // Widened to 64 bits first, so adding the shift to a large 32-bit offset does not wrap.
  const std::uint64_t yerel = std::uint64_t{girdi.yerel_baslik_konumu} + dizin.konum_farki;
  if (yerel + kYerelBaslikBoyutu > dizin.dizin_konumu) {
    return std::unexpected("giriş merkez dizinin içini gösteriyor");
  }
  std::uint8_t baslik[kYerelBaslikBoyutu];
  TRY(tam_oku(okuyucu, yerel, baslik));
  if (u32(baslik, 0) != kYerelBaslikImzasi) {
    return std::unexpected("girişin yerel başlığı yok");
  }
  // The name and extra lengths come from the local header, because its extra field may differ in
  // length from the one in the central directory.
  const std::uint64_t veri_basi = yerel + kYerelBaslikBoyutu + u16(baslik, 26) + u16(baslik, 28);
  if (veri_basi + girdi.sikistirilmis_boyut > dizin.dizin_konumu) {
    return std::unexpected("giriş verisi merkez dizinle çakışıyor");
  }
  std::vector<std::uint8_t> sikistirilmis(girdi.sikistirilmis_boyut);
  TRY(tam_oku(okuyucu, veri_basi, sikistirilmis));

  std::vector<std::uint8_t> acik;
  if (girdi.yontem == kYontemSaklanmis) {
    acik = std::move(sikistirilmis);
  } else if (girdi.yontem == kYontemDeflate) {
    // The one spare byte exposes a stream longer than declared: 100 declared bytes get a buffer of
    // 101, and filling it fails the size check below. It also leaves room for inflate to reach the
    // end marker. The zip64 check above excludes the one value at which adding 1 could wrap a
    // 32-bit size_t.
    auto sonuc = deflate_ac(sikistirilmis, std::size_t{girdi.acik_boyut} + 1);
    if (!sonuc) {
      return std::unexpected(fmt::format("açılamadı: {}", sonuc.error()));
    }
    acik = std::move(*sonuc);
  } else {
    return std::unexpected(fmt::format("desteklenmeyen sıkıştırma yöntemi ({})", girdi.yontem));
  }
  // Also catches a stored entry whose two declared sizes differ, as its data was read by the
  // compressed size.
  if (acik.size() != girdi.acik_boyut) {
    return std::unexpected("giriş bildirdiği boyutta değil");
  }
  if (crc_hesapla(acik) != girdi.crc32) {
    return std::unexpected("giriş bozuk (CRC tutmuyor)");
  }
  return acik;
}

}  // namespace zip_dizini
