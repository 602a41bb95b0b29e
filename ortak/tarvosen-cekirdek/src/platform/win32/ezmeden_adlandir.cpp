// Win32: a rename that never replaces an existing entry. MoveFileExW without
// MOVEFILE_REPLACE_EXISTING refuses an existing target in the same step as the rename.

#include <windows.h>

#include "platform/os.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform::os {

Sonuc<void> baglayarak_adlandir(const std::filesystem::path& kaynak,
                                const std::filesystem::path& hedef) {
  // CreateHardLinkW refuses an existing target as one step too. Should removing the
  // source name fail, the new name goes again and the file is left as it was.
  if (!::CreateHardLinkW(hedef.c_str(), kaynak.c_str(), nullptr)) {
    return std::unexpected(win32::son_hata());
  }
  if (!::DeleteFileW(kaynak.c_str())) {
    auto hata = win32::son_hata();
    (void)::DeleteFileW(hedef.c_str());
    return std::unexpected(std::move(hata));
  }
  return {};
}

Sonuc<void> ezmeden_adlandir(const std::filesystem::path& kaynak,
                             const std::filesystem::path& hedef) {
  if (!::MoveFileExW(kaynak.c_str(), hedef.c_str(), 0)) {
    return std::unexpected(win32::son_hata());
  }
  return {};
}

}  // namespace platform::os
