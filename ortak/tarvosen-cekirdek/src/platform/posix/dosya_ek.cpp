// POSIX: positioned reads and execute bits of an open file.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os.hpp"

namespace platform::os {

Sonuc<std::size_t> konumdan_oku(std::intptr_t tutamac, std::uint64_t konum,
                                std::span<std::byte> tampon) {
  const int fd = static_cast<int>(tutamac);
  std::size_t okunan = 0;
  while (okunan < tampon.size()) {
    const auto yer = static_cast<off_t>(konum + okunan);
    if (yer < 0) {
      return std::unexpected(sistem_hatasi(EOVERFLOW));
    }
    const ssize_t n = ::pread(fd, tampon.data() + okunan, tampon.size() - okunan, yer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(sistem_hatasi(errno));
    }
    if (n == 0) {
      break;
    }
    okunan += static_cast<std::size_t>(n);
  }
  return okunan;
}

Sonuc<void> calistirilabilir_yap(std::intptr_t tutamac) {
  const int fd = static_cast<int>(tutamac);
  struct stat bilgi {};
  if (::fstat(fd, &bilgi) != 0) {
    return std::unexpected(sistem_hatasi(errno));
  }
  // The read bits the file was created with (the process's umask applied) decide
  // who may run it, so a private file stays private.
  mode_t kip = bilgi.st_mode & 07777;
  kip |= (kip & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
  if (::fchmod(fd, kip) != 0) {
    return std::unexpected(sistem_hatasi(errno));
  }
  return {};
}

}  // namespace platform::os
