// Opening a target with the handler Windows associates with it: ShellExecuteW with
// the "open" verb, on a short-lived thread of its own with its own single-threaded
// COM apartment, since the shell may start COM servers that want one.

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "platform/os.hpp"
#include "platform/sistem.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform {

namespace {

constexpr std::string_view kIsParcacigi = "kabukla-ac";
// ShellExecuteW reports success with a value above this one.
constexpr INT_PTR kEnBuyukHataKodu = 32;

INT_PTR ac(const std::wstring& hedef) {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto sonuc = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", hedef.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) {  // S_FALSE too: the apartment was there already
    ::CoUninitialize();
  }
  return sonuc;
}

}  // namespace

win::GcSonucu<void> kabukla_ac(std::string_view hedef) {
  auto genis = win::genis_metin(hedef);
  if (!genis) {
    return std::unexpected(std::move(genis).error());
  }
  genis->pop_back();
  const std::wstring hedef_metni = win32::genis(*genis);
  std::optional<INT_PTR> sonuc;
  try {
    std::thread is([&] {
      os::is_parcacigi_adlandir(kIsParcacigi);
      try {
        sonuc = ac(hedef_metni);
      } catch (...) {
        sonuc.reset();
      }
    });
    is.join();
  } catch (const std::system_error& hata) {
    return std::unexpected(os::sistem_hatasi(hata.code().value()));
  }
  if (!sonuc) {
    return std::unexpected(hata::GcHatasi::aciklamali(std::string(win::kKabukCoktu)));
  }
  if (*sonuc <= kEnBuyukHataKodu) {
    return std::unexpected(
        hata::GcHatasi::aciklamali(fmt::format("Windows hedefi açamadı (kod {})", *sonuc)));
  }
  return {};
}

}  // namespace platform
