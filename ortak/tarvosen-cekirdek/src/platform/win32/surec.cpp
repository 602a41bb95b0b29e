// Starting a program on Windows: CreateProcessW with the program as the application
// name (never a search), the command line as given, a Unicode environment block of
// exactly the given pairs, no window, a process group of its own, the null device as
// standard input, the given files as standard output and error, and no other handle
// of ours: only those three are inherited.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_ortak.hpp"
#include "tarvosen/cekirdek/platform.hpp"

namespace platform {

const bool kExeGerekli = true;

namespace {

constexpr DWORD kOlusturmaBayraklari = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                                       CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
constexpr std::size_t kStandartTutamac = 3;  // input, output, error

std::unexpected<hata::GcHatasi> hata_kodu(DWORD kod) {
  return std::unexpected(sistem_hatasi(static_cast<int>(kod)));
}

HANDLE tutamac_al(std::intptr_t t) { return reinterpret_cast<HANDLE>(t); }

// An inheritable copy of one of our handles, for the child alone.
Sonuc<win32::Tutamac> miras_kopyasi(HANDLE kaynak) {
  HANDLE kopya = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), kaynak, ::GetCurrentProcess(), &kopya, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return std::unexpected(win32::son_hata());
  }
  return win32::Tutamac(kopya);
}

// The environment block: "NAME=value" entries, each ending in a NUL, then one more.
// A NUL inside a text, or an '=' in a name past its first character, would make the
// child read other variables than these; such a pair is refused.
Sonuc<std::wstring> ortam_blogu(const std::vector<std::pair<std::string, std::string>>& ortam) {
  std::wstring blok;
  for (const auto& [ad, deger] : ortam) {
    if (ad.empty() || ad.find('\0') != std::string::npos || ad.find('=', 1) != std::string::npos ||
        deger.find('\0') != std::string::npos) {
      return hata_kodu(ERROR_INVALID_PARAMETER);
    }
    blok += win32::genis(ad);
    blok += L'=';
    blok += win32::genis(deger);
    blok += L'\0';
  }
  if (blok.empty()) {
    blok += L'\0';
  }
  blok += L'\0';
  return blok;
}

struct NitelikListesi {
  std::vector<std::byte> bellek;
  LPPROC_THREAD_ATTRIBUTE_LIST liste = nullptr;
  NitelikListesi() = default;
  NitelikListesi(const NitelikListesi&) = delete;
  NitelikListesi& operator=(const NitelikListesi&) = delete;
  ~NitelikListesi() {
    if (liste != nullptr) {
      ::DeleteProcThreadAttributeList(liste);
    }
  }
};

}  // namespace

Sonuc<Dosya> Dosya::cogalt() const {
  HANDLE kopya = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), tutamac_al(tutamac_), ::GetCurrentProcess(), &kopya,
                         0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return std::unexpected(win32::son_hata());
  }
  return Dosya(reinterpret_cast<std::intptr_t>(kopya), yol_);
}

Surec::~Surec() {
  // Closing the handle lets the program run on; it never ends it.
  if (tutamac_ != kYok) {
    ::CloseHandle(tutamac_al(tutamac_));
  }
}

Surec::Surec(Surec&& diger) noexcept
    : tutamac_(std::exchange(diger.tutamac_, kYok)), pid_(std::exchange(diger.pid_, 0)) {}

Surec& Surec::operator=(Surec&& diger) noexcept {
  if (this != &diger) {
    if (tutamac_ != kYok) {
      ::CloseHandle(tutamac_al(tutamac_));
    }
    tutamac_ = std::exchange(diger.tutamac_, kYok);
    pid_ = std::exchange(diger.pid_, 0);
  }
  return *this;
}

Sonuc<int> Surec::bekle() {
  if (tutamac_ == kYok) {
    return hata_kodu(ERROR_INVALID_HANDLE);
  }
  win32::Tutamac surec(tutamac_al(std::exchange(tutamac_, kYok)));
  if (::WaitForSingleObject(surec.al(), INFINITE) != WAIT_OBJECT_0) {
    return std::unexpected(win32::son_hata());
  }
  DWORD kod = 0;
  if (!::GetExitCodeProcess(surec.al(), &kod)) {
    return std::unexpected(win32::son_hata());
  }
  return static_cast<int>(kod);
}

Sonuc<Surec> Surec::baslat(const SurecIstegi& istek) {
  if (istek.standart_cikti == nullptr || istek.standart_hata == nullptr ||
      !istek.standart_cikti->acik_mi() || !istek.standart_hata->acik_mi() ||
      !istek.program.is_absolute() || istek.komut_satiri.find('\0') != std::string::npos) {
    return hata_kodu(ERROR_INVALID_PARAMETER);
  }
  auto ortam = ortam_blogu(istek.ortam);
  if (!ortam) {
    return std::unexpected(std::move(ortam).error());
  }

  SECURITY_ATTRIBUTES miras{};
  miras.nLength = sizeof(miras);
  miras.bInheritHandle = TRUE;
  win32::Tutamac girdi(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &miras, OPEN_EXISTING, 0, nullptr));
  if (!girdi.gecerli()) {
    return std::unexpected(win32::son_hata());
  }
  auto cikti = miras_kopyasi(tutamac_al(istek.standart_cikti->tutamac_));
  if (!cikti) {
    return std::unexpected(std::move(cikti).error());
  }
  auto hata = miras_kopyasi(tutamac_al(istek.standart_hata->tutamac_));
  if (!hata) {
    return std::unexpected(std::move(hata).error());
  }
  HANDLE miraslar[kStandartTutamac] = {girdi.al(), cikti->al(), hata->al()};

  // Of every inheritable handle in the process, the child gets these three only.
  NitelikListesi nitelikler;
  SIZE_T boyut = 0;
  (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &boyut);
  nitelikler.bellek.resize(boyut);
  auto* liste = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(nitelikler.bellek.data());
  if (!::InitializeProcThreadAttributeList(liste, 1, 0, &boyut)) {
    return std::unexpected(win32::son_hata());
  }
  nitelikler.liste = liste;
  if (!::UpdateProcThreadAttribute(liste, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, miraslar,
                                   sizeof(miraslar), nullptr, nullptr)) {
    return std::unexpected(win32::son_hata());
  }

  STARTUPINFOEXW baslangic{};
  baslangic.StartupInfo.cb = sizeof(baslangic);
  baslangic.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  baslangic.StartupInfo.hStdInput = girdi.al();
  baslangic.StartupInfo.hStdOutput = cikti->al();
  baslangic.StartupInfo.hStdError = hata->al();
  baslangic.lpAttributeList = liste;

  std::wstring satir = win32::genis(istek.komut_satiri);  // CreateProcessW may write to it
  const std::wstring klasor = istek.calisma_klasoru.native();
  PROCESS_INFORMATION bilgi{};
  if (!::CreateProcessW(istek.program.c_str(), satir.data(), nullptr, nullptr, TRUE,
                        kOlusturmaBayraklari, ortam->data(),
                        klasor.empty() ? nullptr : klasor.c_str(), &baslangic.StartupInfo,
                        &bilgi)) {
    return std::unexpected(win32::son_hata());
  }
  ::CloseHandle(bilgi.hThread);
  return Surec(reinterpret_cast<std::intptr_t>(bilgi.hProcess),
               static_cast<std::uint32_t>(bilgi.dwProcessId));
}

}  // namespace platform
