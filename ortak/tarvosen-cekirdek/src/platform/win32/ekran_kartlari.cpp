// Graphics adapters as DXGI lists them.

#include <windows.h>

#include <dxgi.h>

#include "platform/sistem.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform {

namespace {

// Bit 1 of DXGI_ADAPTER_DESC1::Flags: the adapter draws with the processor.
constexpr UINT kYazilimBayragi = DXGI_ADAPTER_FLAG_SOFTWARE;

template <typename Arayuz>
struct Birakici {
  Arayuz* p = nullptr;
  ~Birakici() {
    if (p != nullptr) {
      p->Release();
    }
  }
};

}  // namespace

// No factory gives none, while a factory that lists no adapter gives an empty list, so a caller
// can tell the two apart.
std::optional<std::vector<win::EkranKarti>> ekran_kartlari() {
  Birakici<IDXGIFactory1> fabrika;
  if (FAILED(::CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&fabrika.p))) ||
      fabrika.p == nullptr) {
    return std::nullopt;
  }
  std::vector<win::EkranKarti> liste;
  for (UINT i = 0; i < win::kAzamiEkranKarti; ++i) {
    Birakici<IDXGIAdapter1> kart;
    // Running past the last adapter fails here and ends the loop; any other failure does too,
    // keeping the adapters gathered so far.
    if (FAILED(fabrika.p->EnumAdapters1(i, &kart.p)) || kart.p == nullptr) {
      break;
    }
    DXGI_ADAPTER_DESC1 tanim{};
    if (FAILED(kart.p->GetDesc1(&tanim))) {
      continue;
    }
    std::wstring_view ad(tanim.Description, std::size(tanim.Description));
    ad = ad.substr(0, ad.find(L'\0'));
    // The shift turns bytes into whole MiB, rounding down: 8589934592 >> 20 is 8192.
    liste.push_back({win32::dar(ad), std::uint64_t{tanim.DedicatedVideoMemory} >> 20,
                     (tanim.Flags & kYazilimBayragi) != 0});
  }
  return liste;
}

}  // namespace platform
