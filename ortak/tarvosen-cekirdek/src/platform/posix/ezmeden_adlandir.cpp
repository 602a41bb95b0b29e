// POSIX: a rename that never replaces an existing entry. rename(2) replaces its
// target silently, so a file that appears between a look and the rename would be
// lost; renameat2 with RENAME_NOREPLACE makes the check and the rename one step.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os.hpp"

namespace platform::os {

Sonuc<void> baglayarak_adlandir(const std::filesystem::path& kaynak,
                                const std::filesystem::path& hedef) {
  // link(2) refuses an existing target as one step too. Until the source name is
  // gone the file has two names; should removing it fail, the new name goes again
  // and the file is left as it was.
  if (::link(kaynak.c_str(), hedef.c_str()) != 0) {
    return std::unexpected(sistem_hatasi(errno));
  }
  if (::unlink(kaynak.c_str()) != 0) {
    const int kod = errno;
    (void)::unlink(hedef.c_str());
    return std::unexpected(sistem_hatasi(kod));
  }
  return {};
}

Sonuc<void> ezmeden_adlandir(const std::filesystem::path& kaynak,
                             const std::filesystem::path& hedef) {
  if (::renameat2(AT_FDCWD, kaynak.c_str(), AT_FDCWD, hedef.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  const int kod = errno;
  // A file system without the flag answers EINVAL (ENOSYS on kernels without the
  // call); only then the slower way is taken.
  if (kod == EINVAL || kod == ENOSYS || kod == EOPNOTSUPP) {
    return baglayarak_adlandir(kaynak, hedef);
  }
  return std::unexpected(sistem_hatasi(kod));
}

}  // namespace platform::os
