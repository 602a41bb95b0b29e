/*
 * Reads zip archives through libzip from a file that is already open. ZipArsivi::ac() checks the
 * file, wraps it in a callback source and opens it read-only; entries are then addressed by index,
 * for their metadata or for a GirdiOkuyucu. Its oku() returns decompressed bytes, and libzip
 * fetches the raw ones through komut_isle(). A failed file read is kept in the archive's Ic so
 * that hata_metni() can tell the system's reason. Each reader points into that Ic, so the archive
 * must outlive its readers.
 */
#include "tarvosen/cekirdek/zip_arsivi.hpp"

#include <zip.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace zip_arsivi {

namespace {

// libzip's texts are English; the ones a player can meet with a damaged or foreign
// download are said in the launcher's language, the rest pass as libzip gives them.
std::string hata_metni(zip_error_t* hata, const std::optional<hata::GcHatasi>& okuma_hatasi) {
  switch (zip_error_code_zip(hata)) {
    case ZIP_ER_NOZIP:
      return "zip arşivi değil";
    case ZIP_ER_INCONS:
      return "arşiv tutarsız";
    case ZIP_ER_MULTIDISK:
      return "çok parçalı arşiv desteklenmez";
    case ZIP_ER_EOF:
      return "arşiv beklenenden önce bitiyor";
    case ZIP_ER_CRC:
      return "CRC tutmadı";
    case ZIP_ER_COMPNOTSUPP:
      return "sıkıştırma yöntemi desteklenmiyor";
    // No password is given to libzip here, so a missing password and an unsupported cipher come to
    // the same thing for the caller.
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "şifreli giriş desteklenmiyor";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return "sıkıştırılmış veri bozuk";
    case ZIP_ER_MEMORY:
      return "bellek yetmedi";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
      // The recorded error is there only if the callback itself failed; without it these codes end
      // in libzip's own text.
      if (okuma_hatasi) {
        return fmt::format("dosya okunamadı: {}", okuma_hatasi->metin());
      }
      break;
    default:
      break;
  }
  return zip_error_strerror(hata);
}

}  // namespace

// The open file as a libzip source: positioned reads, so the archive needs no file
// position of its own and is never opened again by name.
struct ZipArsivi::Ic {
  platform::Dosya dosya;
  std::uint64_t boyut = 0;
  std::uint64_t konum = 0;
  zip_error_t hata{};
  std::optional<hata::GcHatasi> okuma_hatasi;  // the last failed read of the file
  zip_t* arsiv = nullptr;

  Ic() { zip_error_init(&hata); }
  // This body runs before the members are destroyed, so the file and the error are still alive
  // when zip_discard sends its last commands to the callback.
  ~Ic() {
    if (arsiv != nullptr) {
      zip_discard(arsiv);
    }
    zip_error_fini(&hata);
  }
  // libzip holds the raw address of this object, so it must neither be copied nor change place;
  // the unique_ptr around it keeps the address when a ZipArsivi is moved.
  Ic(const Ic&) = delete;
  Ic& operator=(const Ic&) = delete;

  static zip_int64_t geri_cagri(void* veri, void* hedef, zip_uint64_t uzunluk,
                                zip_source_cmd_t komut) {
    return static_cast<Ic*>(veri)->komut_isle(hedef, uzunluk, komut);
  }

  zip_int64_t komut_isle(void* hedef, zip_uint64_t uzunluk, zip_source_cmd_t komut) {
    switch (komut) {
      case ZIP_SOURCE_OPEN:
        // libzip may open the source more than once, and each pass expects to start at the first
        // byte.
        konum = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // Reads stop at the size taken on opening: with 100 bytes and the position at 90, a
        // request for 64 becomes 10, and at 100 it becomes 0, which libzip takes as the end. The
        // inner min keeps the subtraction from wrapping.
        const std::uint64_t istek =
            std::min<std::uint64_t>(uzunluk, boyut - std::min(konum, boyut));
        auto n = dosya.konumdan_oku(
            konum, std::span(static_cast<std::byte*>(hedef), static_cast<std::size_t>(istek)));
        if (!n) {
          okuma_hatasi = std::move(n).error();
          zip_error_set(&hata, ZIP_ER_READ, okuma_hatasi->os_kodu);
          return -1;
        }
        konum += *n;
        return static_cast<zip_int64_t>(*n);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        if (uzunluk < sizeof(zip_stat_t)) {
          zip_error_set(&hata, ZIP_ER_INVAL, 0);
          return -1;
        }
        auto* bilgi = static_cast<zip_stat_t*>(hedef);
        zip_stat_init(bilgi);
        bilgi->size = boyut;
        // libzip ignores a field whose bit is not set here.
        bilgi->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&hata, hedef, uzunluk);
      case ZIP_SOURCE_SEEK: {
        // Resolves the start, current or end base and refuses a target outside the file, leaving
        // the reason in hata; the position moves only on success.
        const zip_int64_t yeni =
            zip_source_seek_compute_offset(konum, boyut, hedef, uzunluk, &hata);
        if (yeni < 0) {
          return -1;
        }
        konum = static_cast<std::uint64_t>(yeni);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(konum);
      case ZIP_SOURCE_SUPPORTS:
        // Announces the reading and seeking commands alone, which is why anything else may end in
        // the default branch.
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
      default:
        zip_error_set(&hata, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

struct GirdiOkuyucu::Ic {
  zip_file_t* dosya = nullptr;
  const std::optional<hata::GcHatasi>* okuma_hatasi = nullptr;  // the archive's
  ~Ic() {
    if (dosya != nullptr) {
      zip_fclose(dosya);
    }
  }
};

GirdiOkuyucu::GirdiOkuyucu(std::unique_ptr<Ic> ic) : ic_(std::move(ic)) {}
GirdiOkuyucu::GirdiOkuyucu(GirdiOkuyucu&&) noexcept = default;
GirdiOkuyucu& GirdiOkuyucu::operator=(GirdiOkuyucu&&) noexcept = default;
// The special members are defaulted here because unique_ptr needs the complete Ic to delete it.
GirdiOkuyucu::~GirdiOkuyucu() = default;

// Returns 0 at the end of the entry. libzip compares the CRC only when that end is reached, so
// bytes from earlier calls are unverified until then.
std::expected<std::size_t, hata::GcHatasi> GirdiOkuyucu::oku(std::span<std::byte> tampon) {
  const zip_int64_t n = zip_fread(ic_->dosya, tampon.data(), tampon.size());
  if (n < 0) {
    return std::unexpected(
        hata::GcHatasi::aciklamali(hata_metni(zip_file_get_error(ic_->dosya), *ic_->okuma_hatasi)));
  }
  return static_cast<std::size_t>(n);
}

ZipArsivi::ZipArsivi(std::unique_ptr<Ic> ic) : ic_(std::move(ic)) {}
ZipArsivi::ZipArsivi(ZipArsivi&&) noexcept = default;
ZipArsivi& ZipArsivi::operator=(ZipArsivi&&) noexcept = default;
ZipArsivi::~ZipArsivi() = default;

std::expected<ZipArsivi, std::string> ZipArsivi::ac(platform::Dosya dosya) {
  auto ozellik = dosya.ozellik();
  if (!ozellik) {
    return std::unexpected(fmt::format("dosya okunamadı: {}", ozellik.error().metin()));
  }
  if (!ozellik->duzenli) {
    return std::unexpected(std::string("düz bir dosya değil"));
  }
  // libzip takes an empty file for an empty archive; a download cut to nothing is none.
  if (ozellik->boyut == 0) {
    return std::unexpected(std::string("zip arşivi değil"));
  }
  auto ic = std::make_unique<Ic>();
  ic->dosya = std::move(dosya);
  ic->boyut = ozellik->boyut;

  // Receives the failures of creating and opening; the one inside Ic belongs to the callback's own
  // commands.
  zip_error_t hata;
  zip_error_init(&hata);
  zip_source_t* kaynak = zip_source_function_create(&Ic::geri_cagri, ic.get(), &hata);
  if (kaynak == nullptr) {
    std::string metin = hata_metni(&hata, std::nullopt);
    zip_error_fini(&hata);
    return std::unexpected(std::move(metin));
  }
  ic->arsiv = zip_open_from_source(kaynak, ZIP_RDONLY, &hata);
  if (ic->arsiv == nullptr) {
    // A failed open leaves the source with the caller. Freeing it calls back into ic, which
    // therefore has to be alive still.
    zip_source_free(kaynak);
    std::string metin = hata_metni(&hata, ic->okuma_hatasi);
    zip_error_fini(&hata);
    return std::unexpected(std::move(metin));
  }
  zip_error_fini(&hata);
  return ZipArsivi(std::move(ic));
}

std::uint64_t ZipArsivi::girdi_sayisi() const {
  const zip_int64_t n = zip_get_num_entries(ic_->arsiv, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::expected<GirdiBilgisi, std::string> ZipArsivi::bilgi(std::uint64_t sira) const {
  zip_stat_t durum;
  zip_stat_init(&durum);
  // The raw flag returns the name's bytes as stored, without conversion, so they need not be
  // UTF-8.
  if (zip_stat_index(ic_->arsiv, sira, ZIP_FL_ENC_RAW, &durum) != 0 ||
      (durum.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE)) {
    return std::unexpected(hata_metni(zip_get_error(ic_->arsiv), ic_->okuma_hatasi));
  }
  GirdiBilgisi bilgi{.ad = durum.name, .boyut = durum.size, .unix_kipi = std::nullopt};
  zip_uint8_t sistem = 0;
  zip_uint32_t ozellikler = 0;
  if (zip_file_get_external_attributes(ic_->arsiv, sira, 0, &sistem, &ozellikler) != 0) {
    return std::unexpected(hata_metni(zip_get_error(ic_->arsiv), ic_->okuma_hatasi));
  }
  // Unix keeps the mode in the upper half; an archive writer that had none leaves it 0.
  if (sistem == ZIP_OPSYS_UNIX && (ozellikler >> 16) != 0) {
    // For example 0x81A40000 gives 0x81A4, octal 100644: a regular file with mode 644. The file
    // type bits stay in the value.
    bilgi.unix_kipi = ozellikler >> 16;
  }
  return bilgi;
}

std::expected<GirdiOkuyucu, std::string> ZipArsivi::girdi_ac(std::uint64_t sira) {
  zip_file_t* dosya = zip_fopen_index(ic_->arsiv, sira, 0);
  if (dosya == nullptr) {
    return std::unexpected(hata_metni(zip_get_error(ic_->arsiv), ic_->okuma_hatasi));
  }
  auto ic = std::make_unique<GirdiOkuyucu::Ic>();
  ic->dosya = dosya;
  // Points into the heap object, so moving the ZipArsivi leaves it valid, while destroying or
  // assigning over the archive does not.
  ic->okuma_hatasi = &ic_->okuma_hatasi;
  return GirdiOkuyucu(std::move(ic));
}

}  // namespace zip_arsivi
