// Win32: thread names. SetThreadDescription came with Windows 10 1607 and the mingw
// headers do not declare it, so it is looked up in kernel32 at run time; without it
// the thread stays unnamed.

#include <windows.h>

#include "platform/os.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform::os {

namespace {

using Adlandirici = HRESULT(WINAPI*)(HANDLE, PCWSTR);

Adlandirici adlandirici() {
  static const Adlandirici islev = [] {
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr) {
      return Adlandirici{nullptr};
    }
    // Through a pointer to a function of no arguments, which the compiler lets any
    // function pointer become.
    return reinterpret_cast<Adlandirici>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel32, "SetThreadDescription")));
  }();
  return islev;
}

}  // namespace

void is_parcacigi_adlandir(std::string_view ad) {
  if (const auto islev = adlandirici()) {
    (void)islev(::GetCurrentThread(), win32::genis(ad).c_str());
  }
}

}  // namespace platform::os
