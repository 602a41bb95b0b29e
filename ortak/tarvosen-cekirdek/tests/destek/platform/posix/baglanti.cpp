#include "destek/baglanti.hpp"

#include <sys/stat.h>

#include <system_error>

namespace destek {

bool klasor_baglantisi_olustur(const std::filesystem::path& hedef,
                               const std::filesystem::path& ad) {
  std::error_code hata;
  std::filesystem::create_directory_symlink(hedef, ad, hata);
  return !hata;
}

bool dosya_baglantisi_olustur(const std::filesystem::path& hedef, const std::filesystem::path& ad) {
  std::error_code hata;
  std::filesystem::create_symlink(hedef, ad, hata);
  return !hata;
}

void salt_okunur_yap(const std::filesystem::path& yol) { ::chmod(yol.c_str(), 0444); }

}  // namespace destek
