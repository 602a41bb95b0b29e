// Win32: positioned reads and execute rights of an open file.

#include <windows.h>

#include <algorithm>

#include "platform/os.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform::os {

namespace {

constexpr DWORD kAzamiParca = 1U << 30;  // bytes per ReadFile call

}  // namespace

Sonuc<std::size_t> konumdan_oku(std::intptr_t tutamac, std::uint64_t konum,
                                std::span<std::byte> tampon) {
  HANDLE h = reinterpret_cast<HANDLE>(tutamac);
  // A read at an offset moves the position of a synchronous handle; it is put back.
  LARGE_INTEGER simdiki{};
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, &simdiki, FILE_CURRENT)) {
    return std::unexpected(win32::son_hata());
  }
  std::size_t okunan = 0;
  std::optional<hata::GcHatasi> hata;
  while (okunan < tampon.size()) {
    const std::uint64_t yer = konum + okunan;
    OVERLAPPED konumu{};
    konumu.Offset = static_cast<DWORD>(yer & 0xFFFF'FFFFU);
    konumu.OffsetHigh = static_cast<DWORD>(yer >> 32);
    DWORD n = 0;
    const auto istenen =
        static_cast<DWORD>(std::min<std::size_t>(tampon.size() - okunan, kAzamiParca));
    if (!::ReadFile(h, tampon.data() + okunan, istenen, &n, &konumu)) {
      if (::GetLastError() != ERROR_HANDLE_EOF) {
        hata = win32::son_hata();
      }
      break;
    }
    if (n == 0) {
      break;
    }
    okunan += n;
  }
  if (!::SetFilePointerEx(h, simdiki, nullptr, FILE_BEGIN) && !hata) {
    hata = win32::son_hata();
  }
  if (hata) {
    return std::unexpected(std::move(*hata));
  }
  return okunan;
}

Sonuc<void> calistirilabilir_yap(std::intptr_t) {
  return {};  // Windows runs a file by its name; there is no bit to set
}

}  // namespace platform::os
