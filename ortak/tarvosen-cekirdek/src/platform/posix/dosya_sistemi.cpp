// POSIX implementation of the platform layer.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/os.hpp"

namespace platform {

// Implements file, folder, random-byte and processor-count access on Linux system calls. An open
// file travels as an integer handle: ac creates it, oku, yaz, diske_yaz and ozellik work on it,
// and kapat must end it. Metadata handed to callers passes through ozellik_cevir, whether it was
// found by path, by handle or while listing a folder. Failed system calls become a GcHatasi in
// sistem_hatasi, which keeps the errno value and adds a portable class for callers to branch on.
const char kAyirici = '/';
const bool kWindowsYolBicimi = false;
const bool kAsciiHarfFarkiYok = false;

namespace os {

namespace {

// Reads errno, so it must run before any cleanup call that could overwrite it; the error paths
// below build the error first and close the descriptor after.
std::unexpected<hata::GcHatasi> son_hata() { return std::unexpected(sistem_hatasi(errno)); }

Ozellikler ozellik_cevir(const struct stat& bilgi) {
  Ozellikler oz;
  oz.baglanti = S_ISLNK(bilgi.st_mode);
  oz.klasor = S_ISDIR(bilgi.st_mode);
  oz.duzenli = S_ISREG(bilgi.st_mode);
  // True only when nobody has a write bit: 0444 counts as read-only, 0464 does not. It does not
  // tell whether this process may write.
  oz.salt_okunur = (bilgi.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  oz.boyut = bilgi.st_size > 0 ? static_cast<std::uint64_t>(bilgi.st_size) : 0;
  oz.bag_sayisi = static_cast<std::uint64_t>(bilgi.st_nlink);
  // st_mtim counts from the Unix epoch; the file clock's own range is narrower.
  oz.degisme_saniye = static_cast<std::int64_t>(bilgi.st_mtim.tv_sec);
  oz.degisme_nanosaniye =
      static_cast<std::uint32_t>(std::clamp<long>(bilgi.st_mtim.tv_nsec, 0, 999'999'999));
  oz.degisme = dosya_zamani(oz.degisme_saniye, oz.degisme_nanosaniye);
  return oz;
}

int tanitici(std::intptr_t tutamac) { return static_cast<int>(tutamac); }

}  // namespace

// Splits by text alone, without touching the disk: "/a//b/../c" gives the root, "a", "b", ".." and
// "c". The ".." is kept as Ust, because after a symbolic link it need not lead back to the
// preceding name. An empty path gives an empty list.
std::vector<Bilesen> bilesenler(const std::filesystem::path& yol) {
  const std::string& ham = yol.native();
  std::vector<Bilesen> cikti;
  std::size_t i = 0;
  if (!ham.empty() && ham[0] == '/') {
    cikti.push_back({BilesenTuru::Kok, "/"});
    while (i < ham.size() && ham[i] == '/') {
      ++i;
    }
  }
  // Fixed before the loop, so a "." is kept only at the very start of a relative path: "./a" gives
  // "." and "a", while "a/./b" gives "a" and "b".
  const bool goreli = cikti.empty();
  while (i < ham.size()) {
    std::size_t son = ham.find('/', i);
    if (son == std::string::npos) {
      son = ham.size();
    }
    std::string ad = ham.substr(i, son - i);
    i = son;
    while (i < ham.size() && ham[i] == '/') {
      ++i;
    }
    if (ad.empty()) {
      continue;
    }
    if (ad == ".") {
      if (goreli && cikti.empty()) {
        cikti.push_back({BilesenTuru::Gecerli, "."});
      }
      continue;
    }
    // Braced initialisers run left to right, so the comparison reads ad before its text is moved
    // out.
    cikti.push_back({ad == ".." ? BilesenTuru::Ust : BilesenTuru::Ad, std::move(ad)});
  }
  return cikti;
}

// Describes a symbolic link itself, so a dangling link still succeeds here, while
// hedef_ozellik_oku follows it and reports Bulunamadi.
Sonuc<Ozellikler> ozellik_oku(const std::filesystem::path& yol) {
  struct stat bilgi {};
  if (::lstat(yol.c_str(), &bilgi) != 0) {
    return son_hata();
  }
  return ozellik_cevir(bilgi);
}

Sonuc<Ozellikler> hedef_ozellik_oku(const std::filesystem::path& yol) {
  struct stat bilgi {};
  if (::stat(yol.c_str(), &bilgi) != 0) {
    return son_hata();
  }
  return ozellik_cevir(bilgi);
}

Sonuc<std::intptr_t> ac(const std::filesystem::path& yol, AcmaKipi kip) {
  // O_NOFOLLOW refuses a link only as the last component; links in parent folders are still
  // followed.
  int bayrak = O_CLOEXEC | O_NOFOLLOW;
  switch (kip) {
    case AcmaKipi::Okuma:
      // O_NONBLOCK keeps a FIFO from blocking the open and every read after it; it
      // changes nothing for a regular file, which is all the core means to read.
      bayrak |= O_RDONLY | O_NONBLOCK;
      break;
    case AcmaKipi::YeniYazma:
      // O_EXCL makes the existence check and the creation one step; an existing entry fails as
      // ZatenVar.
      bayrak |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case AcmaKipi::KesYazma:
      bayrak |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case AcmaKipi::EkleYazma:
      // Without O_CREAT a missing file fails as Bulunamadi. O_APPEND moves each write to the
      // current end of the file.
      bayrak |= O_RDWR | O_APPEND;
      break;
  }
  int fd = -1;
  do {
    fd = ::open(yol.c_str(), bayrak, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return son_hata();
  }
  return static_cast<std::intptr_t>(fd);
}

// Makes one successful read, which may return fewer bytes than asked; konumdan_oku instead loops
// until its buffer is full or the file ends. Zero for a non-empty buffer means end of file.
Sonuc<std::size_t> oku(std::intptr_t tutamac, std::span<std::byte> tampon) {
  for (;;) {
    const ssize_t n = ::read(tanitici(tutamac), tampon.data(), tampon.size());
    if (n >= 0) {
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) {
      return son_hata();
    }
  }
}

// Loops over short writes: if 4 of 10 bytes are taken, the next call gets the other 6. On an
// error, bytes already written stay in the file.
Sonuc<void> yaz(std::intptr_t tutamac, std::span<const std::byte> veri) {
  while (!veri.empty()) {
    const ssize_t n = ::write(tanitici(tutamac), veri.data(), veri.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return son_hata();
    }
    // Without this exit, a write that makes no progress would repeat forever.
    if (n == 0) {
      return std::unexpected(hata::GcHatasi::aciklamali("dosyaya yazılamadı (0 bayt yazıldı)"));
    }
    veri = veri.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Sonuc<void> diske_yaz(std::intptr_t tutamac) {
  if (::fsync(tanitici(tutamac)) != 0) {
    return son_hata();
  }
  return {};
}

Sonuc<void> dosyalari_diske_yaz(std::span<const std::filesystem::path> dosyalar) {
  // One flush per file system: the first file found on each device stands for it.
  std::vector<dev_t> esitlenen;
  for (const auto& d : dosyalar) {
    const int fd = ::open(d.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      return son_hata();
    }
    struct stat bilgi {};
    if (::fstat(fd, &bilgi) != 0) {
      auto h = son_hata();
      ::close(fd);
      return h;
    }
    // syncfs flushes the whole file system behind the descriptor, so three files on two devices
    // need two calls.
    if (std::ranges::find(esitlenen, bilgi.st_dev) == esitlenen.end()) {
      if (::syncfs(fd) != 0) {
        auto h = son_hata();
        ::close(fd);
        return h;
      }
      esitlenen.push_back(bilgi.st_dev);
    }
    ::close(fd);
  }
  return {};
}

Sonuc<Ozellikler> ozellik(std::intptr_t tutamac) {
  struct stat bilgi {};
  if (::fstat(tanitici(tutamac), &bilgi) != 0) {
    return son_hata();
  }
  return ozellik_cevir(bilgi);
}

Sonuc<void> kapat(std::intptr_t tutamac) {
  // A close interrupted by a signal has released the descriptor on Linux: no retry.
  if (::close(tanitici(tutamac)) != 0 && errno != EINTR) {
    return son_hata();
  }
  return {};
}

// Replaces an existing target file silently; ezmeden_adlandir is the variant that refuses. A move
// across file systems fails with EXDEV, classed as Diger.
Sonuc<void> yeniden_adlandir(const std::filesystem::path& kaynak,
                             const std::filesystem::path& hedef) {
  if (::rename(kaynak.c_str(), hedef.c_str()) != 0) {
    return son_hata();
  }
  return {};
}

Sonuc<void> sil(const std::filesystem::path& yol) {
  if (::unlink(yol.c_str()) != 0) {
    return son_hata();
  }
  return {};
}

// Creates one level: a missing parent gives Bulunamadi, an existing entry ZatenVar.
Sonuc<void> klasor_olustur(const std::filesystem::path& yol) {
  if (::mkdir(yol.c_str(), 0777) != 0) {
    return son_hata();
  }
  return {};
}

Sonuc<void> klasor_kaldir(const std::filesystem::path& yol) {
  if (::rmdir(yol.c_str()) != 0) {
    return son_hata();
  }
  return {};
}

Sonuc<std::vector<KlasorGirdisi>> klasor_listele(const std::filesystem::path& yol) {
  int fd = ::open(yol.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return son_hata();
  }
  DIR* akis = ::fdopendir(fd);
  // A failed fdopendir leaves the descriptor with the caller, hence the close here. After success
  // the stream owns it and closedir releases it.
  if (akis == nullptr) {
    auto hata = son_hata();
    ::close(fd);
    return hata;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> kapatici(akis, &::closedir);
  std::vector<KlasorGirdisi> girdiler;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* girdi = ::readdir(akis);
    if (girdi == nullptr) {
      if (errno != 0) {
        return son_hata();
      }
      break;
    }
    const std::string_view ad = girdi->d_name;
    if (ad == "." || ad == "..") {
      continue;
    }
    struct stat bilgi {};
    // Looked up relative to the open folder, so renaming the folder meanwhile does no harm; links
    // are described, not followed.
    if (::fstatat(::dirfd(akis), girdi->d_name, &bilgi, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        continue;  // deleted after the folder was read: it is no longer there to list
      }
      return son_hata();
    }
    girdiler.push_back({std::filesystem::path(std::string(ad)), ozellik_cevir(bilgi)});
  }
  return girdiler;
}

// POSIX deletion depends on the folder's permissions, not the file's write bits, so there is
// nothing to clear.
Sonuc<void> salt_okunur_kaldir(const std::filesystem::path&) { return {}; }

Sonuc<void> rastgele_doldur(std::span<std::byte> tampon) {
  while (!tampon.empty()) {
    const ssize_t n = ::getrandom(tampon.data(), tampon.size(), 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return son_hata();
    }
    tampon = tampon.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::optional<unsigned> islemci_sayisi() {
  cpu_set_t kume;
  CPU_ZERO(&kume);
  // The affinity mask comes first: a process pinned to 2 of 8 processors gets 2. The online count
  // is the fallback.
  if (::sched_getaffinity(0, sizeof(kume), &kume) == 0) {
    const int n = CPU_COUNT(&kume);
    if (n > 0) {
      return static_cast<unsigned>(n);
    }
  }
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (n > 0) {
    return static_cast<unsigned>(n);
  }
  return std::nullopt;
}

std::string sistem_iletisi(int kod) {
  char tampon[256] = {};
  // The GNU strerror_r returns the text, which may or may not live in the buffer.
  return std::string(::strerror_r(kod, tampon, sizeof(tampon)));
}

hata::GcHatasi sistem_hatasi(int kod) {
  hata::GcSinifi sinif = hata::GcSinifi::Diger;
  switch (kod) {
    case ENOENT:
    // A path that runs through a regular file cannot exist, so it counts as not found.
    case ENOTDIR:
      sinif = hata::GcSinifi::Bulunamadi;
      break;
    case EACCES:
      sinif = hata::GcSinifi::ErisimEngellendi;
      break;
    case EBUSY:
    case ETXTBSY:
      sinif = hata::GcSinifi::PaylasimIhlali;
      break;
    case EEXIST:
      sinif = hata::GcSinifi::ZatenVar;
      break;
    default:
      break;
  }
  return hata::GcHatasi::sistem(kod, sinif, sistem_iletisi(kod));
}

// Inverse of sistem_hatasi: each code chosen here maps back to the requested class, with EIO
// reaching Diger through the default case.
hata::GcHatasi ornek_hata(hata::GcSinifi sinif) {
  switch (sinif) {
    case hata::GcSinifi::Bulunamadi:
      return sistem_hatasi(ENOENT);
    case hata::GcSinifi::ErisimEngellendi:
      return sistem_hatasi(EACCES);
    case hata::GcSinifi::PaylasimIhlali:
      return sistem_hatasi(EBUSY);
    case hata::GcSinifi::ZatenVar:
      return sistem_hatasi(EEXIST);
    case hata::GcSinifi::Diger:
      break;
  }
  return sistem_hatasi(EIO);
}

}  // namespace os
}  // namespace platform
