/*
 * Makes links, FIFOs, odd names and read-only files for tests through std::filesystem and POSIX
 * calls.
 */
#include "destek/baglanti.hpp"

#include <sys/stat.h>

#include <system_error>

namespace destek {

bool klasor_baglantisi_olustur(const std::filesystem::path& hedef,
                               const std::filesystem::path& ad) {
  // The error_code overload turns a failure into false instead of an exception.
  std::error_code hata;
  std::filesystem::create_directory_symlink(hedef, ad, hata);
  return !hata;
}

bool dosya_baglantisi_olustur(const std::filesystem::path& hedef, const std::filesystem::path& ad) {
  std::error_code hata;
  std::filesystem::create_symlink(hedef, ad, hata);
  return !hata;
}

bool baglanti_yapilabilir() { return true; }

bool fifo_olustur(const std::filesystem::path& yol) { return ::mkfifo(yol.c_str(), 0600) == 0; }

// The byte 0xFF occurs in no valid UTF-8, and a POSIX path keeps it unconverted.
std::filesystem::path metin_olmayan_ad() { return std::filesystem::path("k\xff"); }

// Sets the whole mode: write and execute bits go for everyone, though root can still write.
void salt_okunur_yap(const std::filesystem::path& yol) { ::chmod(yol.c_str(), 0444); }

}  // namespace destek
