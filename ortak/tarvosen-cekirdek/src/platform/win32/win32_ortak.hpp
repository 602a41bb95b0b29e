#pragma once

// What the Win32 files of the platform layer share: text between UTF-8 and the
// system's UTF-16, the last error as an I/O error, and an owned handle.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tarvosen/cekirdek/gc_hatasi.hpp"

namespace platform::win32 {

// UTF-8 text as UTF-16 (bytes that do not decode become U+FFFD), no terminator added
// beyond std::wstring's own.
std::wstring genis(std::string_view utf8_metin);
std::wstring genis(std::u16string_view birimler);
std::u16string birimler(std::wstring_view genis_metin);

// UTF-16 as UTF-8: with U+FFFD for a lone surrogate, or none when there is one.
std::string dar(std::wstring_view genis_metin);
std::optional<std::string> kesin_dar(std::wstring_view genis_metin);

// The calling thread's last error as an I/O error.
hata::GcHatasi son_hata();

// A FILETIME (100-nanosecond intervals since 1601) as one number.
inline std::uint64_t filetime_degeri(const FILETIME& zaman) {
  return (std::uint64_t{zaman.dwHighDateTime} << 32) | zaman.dwLowDateTime;
}

// Closes the handle when it goes out of scope.
class Tutamac {
 public:
  Tutamac() = default;
  explicit Tutamac(HANDLE h) : h_(h) {}
  ~Tutamac() { kapat(); }
  Tutamac(Tutamac&& diger) noexcept : h_(std::exchange(diger.h_, INVALID_HANDLE_VALUE)) {}
  Tutamac& operator=(Tutamac&& diger) noexcept {
    if (this != &diger) {
      kapat();
      h_ = std::exchange(diger.h_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Tutamac(const Tutamac&) = delete;
  Tutamac& operator=(const Tutamac&) = delete;

  [[nodiscard]] bool gecerli() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  [[nodiscard]] HANDLE al() const { return h_; }
  HANDLE birak() { return std::exchange(h_, INVALID_HANDLE_VALUE); }

 private:
  void kapat() {
    if (gecerli()) {
      ::CloseHandle(h_);
    }
    h_ = INVALID_HANDLE_VALUE;
  }
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace platform::win32
