#include "destek/zip_yazici.hpp"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

namespace destek {

namespace {

// MS-DOS "archive" attribute, what Windows tools set on a plain file.
constexpr std::uint32_t kDosArsivOzelligi = 0x20;

// A stand-in for the n-th repeated name: as long as the name, unlike any name or
// content a test writes (DEL bytes), and distinct per repeat.
std::string yer_tutucu(std::size_t uzunluk, std::size_t sira) {
  // With length 5 and index 12 this gives three DEL bytes and then "12". The index must not have
  // more digits than the name has bytes, or the subtraction wraps around.
  std::string ad(uzunluk, '\x7f');
  const std::string no = std::to_string(sira);
  ad.replace(uzunluk - no.size(), no.size(), no);
  return ad;
}

}  // namespace

ZipKaydi zip_dosyasi(std::string ad, std::string icerik) {
  return ZipKaydi{.ad = std::move(ad), .icerik = std::move(icerik)};
}

void zip_yaz(const std::filesystem::path& hedef, const std::vector<ZipKaydi>& girdiler) {
  std::error_code klasor_hatasi;
  std::filesystem::create_directories(hedef.parent_path(), klasor_hatasi);
  int kod = 0;
  zip_t* arsiv = zip_open(hedef.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &kod);
  ASSERT_NE(arsiv, nullptr) << "zip açılamadı: " << kod;

  std::set<std::string> gorulen;
  std::vector<std::pair<std::string, std::string>> degisimler;  // stand-in, real name
  for (const auto& girdi : girdiler) {
    std::string ad = girdi.ad;
    if (!gorulen.insert(girdi.ad).second) {
      // Three bytes leave room for the repeat indexes 0 to 999.
      ASSERT_GE(ad.size(), 3u) << "tekrarlanan ad çok kısa: " << ad;
      ad = yer_tutucu(ad.size(), degisimler.size());
      degisimler.emplace_back(ad, girdi.ad);
    }
    // The source only points at the caller's bytes, which libzip reads in zip_close, so the
    // entries must stay alive until then.
    zip_source_t* kaynak = zip_source_buffer(arsiv, girdi.icerik.data(), girdi.icerik.size(), 0);
    ASSERT_NE(kaynak, nullptr);
    const zip_int64_t sira = zip_file_add(arsiv, ad.c_str(), kaynak, ZIP_FL_ENC_GUESS);
    if (sira < 0) {
      const std::string neden = zip_strerror(arsiv);
      // A source belongs to the archive only after a successful add, so here it is freed by hand.
      zip_source_free(kaynak);
      zip_discard(arsiv);
      FAIL() << "giriş eklenemedi: " << girdi.ad << ": " << neden;
    }
    const auto i = static_cast<zip_uint64_t>(sira);
    ASSERT_EQ(zip_set_file_compression(arsiv, i, girdi.sikistir ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0),
              0);
    // A Unix mode sits in the upper 16 bits of the attributes: 0100644 becomes 0x81A40000.
    const int ozellik =
        girdi.unix_kipi
            ? zip_file_set_external_attributes(arsiv, i, 0, ZIP_OPSYS_UNIX, *girdi.unix_kipi << 16)
            : zip_file_set_external_attributes(arsiv, i, 0, ZIP_OPSYS_DOS, kDosArsivOzelligi);
    ASSERT_EQ(ozellik, 0);
    if (girdi.zaman) {
      ASSERT_EQ(zip_file_set_mtime(arsiv, i, *girdi.zaman, 0), 0) << zip_strerror(arsiv);
    }
    if (girdi.sifre) {
      ASSERT_EQ(zip_file_set_encryption(arsiv, i, ZIP_EM_AES_256, girdi.sifre->c_str()), 0)
          << zip_strerror(arsiv);
    }
  }
  if (zip_close(arsiv) != 0) {
    const std::string neden = zip_strerror(arsiv);
    // A failed close leaves the archive open, so it still has to be released.
    zip_discard(arsiv);
    FAIL() << "zip yazılamadı: " << neden;
  }
  if (degisimler.empty()) {
    return;
  }

  std::string baytlar;
  {
    std::ifstream giris(hedef, std::ios::binary);
    baytlar.assign(std::istreambuf_iterator<char>(giris), std::istreambuf_iterator<char>());
  }
  for (const auto& [tutucu, gercek] : degisimler) {
    // Once in the local header, once in the central directory.
    int bulunan = 0;
    for (auto konum = baytlar.find(tutucu); konum != std::string::npos;
         konum = baytlar.find(tutucu, konum + tutucu.size())) {
      baytlar.replace(konum, tutucu.size(), gercek);
      ++bulunan;
    }
    ASSERT_EQ(bulunan, 2) << gercek;
  }
  std::ofstream cikis(hedef, std::ios::binary | std::ios::trunc);
  cikis.write(baytlar.data(), static_cast<std::streamsize>(baytlar.size()));
  ASSERT_TRUE(cikis.good());
}

}  // namespace destek
