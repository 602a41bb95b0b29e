// Win32 implementation of the platform layer's file primitives. Every path is used
// as the UTF-16 the caller built; nothing here follows a reparse point at the last
// component: opens ask for the entry itself and refuse it when it is a link, and
// attributes come from the entry, never from its target.

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "platform/os.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform {

const char kAyirici = '\\';
const bool kWindowsYolBicimi = true;

namespace win32 {

hata::GcHatasi son_hata() { return os::sistem_hatasi(static_cast<int>(::GetLastError())); }

}  // namespace win32

namespace os {

namespace {

// The most one ReadFile or WriteFile call is asked to move.
constexpr DWORD kAzamiParca = 1U << 30;  // bytes
// The attributes SetFileAttributesW accepts; the rest belong to the system.
constexpr DWORD kAyarlanabilirOzellikler = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                           FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
// FILETIME of 1970-01-01 UTC: 100-nanosecond intervals since 1601.
constexpr std::uint64_t kUnixBaslangici = 116'444'736'000'000'000ULL;

std::unexpected<hata::GcHatasi> son_hata() { return std::unexpected(win32::son_hata()); }
std::unexpected<hata::GcHatasi> hata_kodu(DWORD kod) {
  return std::unexpected(sistem_hatasi(static_cast<int>(kod)));
}

HANDLE tutamac_al(std::intptr_t tutamac) { return reinterpret_cast<HANDLE>(tutamac); }

// Whole seconds since 1970 and the nanoseconds beyond them, of a FILETIME (which
// counts 100-nanosecond intervals since 1601, so every value it holds fits).
std::pair<std::int64_t, std::uint32_t> unix_zamani(const FILETIME& zaman) {
  constexpr std::int64_t kSaniyedeAralik = 10'000'000;
  const auto aralik = static_cast<std::int64_t>(win32::filetime_degeri(zaman)) -
                      static_cast<std::int64_t>(kUnixBaslangici);
  std::int64_t saniye = aralik / kSaniyedeAralik;
  std::int64_t kalan = aralik % kSaniyedeAralik;
  if (kalan < 0) {
    --saniye;
    kalan += kSaniyedeAralik;
  }
  return {saniye, static_cast<std::uint32_t>(kalan * 100)};
}

Ozellikler ozellik_cevir(DWORD nitelik, std::uint64_t boyut, const FILETIME& yazma,
                         std::uint64_t bag_sayisi) {
  Ozellikler oz;
  oz.baglanti = (nitelik & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  oz.klasor = !oz.baglanti && (nitelik & FILE_ATTRIBUTE_DIRECTORY) != 0;
  oz.duzenli = !oz.baglanti && (nitelik & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  oz.salt_okunur = (nitelik & FILE_ATTRIBUTE_READONLY) != 0;
  oz.gizli = (nitelik & FILE_ATTRIBUTE_HIDDEN) != 0;
  oz.boyut = (nitelik & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : boyut;
  std::tie(oz.degisme_saniye, oz.degisme_nanosaniye) = unix_zamani(yazma);
  oz.degisme = dosya_zamani(oz.degisme_saniye, oz.degisme_nanosaniye);
  oz.bag_sayisi = bag_sayisi;
  return oz;
}

std::uint64_t birlestir(DWORD yuksek, DWORD alcak) { return (std::uint64_t{yuksek} << 32) | alcak; }

Sonuc<Ozellikler> tutamac_ozelligi(HANDLE h) {
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    return Ozellikler{};  // a pipe or a device: neither file nor folder
  }
  BY_HANDLE_FILE_INFORMATION bilgi{};
  if (!::GetFileInformationByHandle(h, &bilgi)) {
    return son_hata();
  }
  return ozellik_cevir(bilgi.dwFileAttributes, birlestir(bilgi.nFileSizeHigh, bilgi.nFileSizeLow),
                       bilgi.ftLastWriteTime, bilgi.nNumberOfLinks);
}

bool ayirici_mi(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the component that begins at `bas` ends: the next separator or the end.
std::size_t bilesen_sonu(const std::wstring& ham, std::size_t bas) {
  while (bas < ham.size() && !ayirici_mi(ham[bas])) {
    ++bas;
  }
  return bas;
}

// The length of the prefix the path begins with: a drive ("C:"), a share
// ("\\server\share"), a device or verbatim form ("\\.\COM1", "\\?\C:",
// "\\?\UNC\server\share"); 0 for none.
std::size_t onek_uzunlugu(const std::wstring& ham) {
  if (ham.size() >= 2 && ham[1] == L':' &&
      ((ham[0] >= L'A' && ham[0] <= L'Z') || (ham[0] >= L'a' && ham[0] <= L'z'))) {
    return 2;
  }
  if (ham.size() < 3 || !ayirici_mi(ham[0]) || !ayirici_mi(ham[1])) {
    return 0;
  }
  if (ham.size() >= 4 && (ham[2] == L'?' || ham[2] == L'.') && ayirici_mi(ham[3])) {
    std::size_t son = bilesen_sonu(ham, 4);
    std::wstring ilk = ham.substr(4, son - 4);
    std::ranges::transform(ilk, ilk.begin(), [](wchar_t c) {
      return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    });
    if (ilk == L"UNC") {
      for (int i = 0; i < 2 && son < ham.size(); ++i) {
        son = bilesen_sonu(ham, son + 1);
      }
    }
    return son;
  }
  std::size_t son = bilesen_sonu(ham, 2);
  if (son < ham.size()) {
    son = bilesen_sonu(ham, son + 1);
  }
  return son;
}

}  // namespace

std::vector<Bilesen> bilesenler(const std::filesystem::path& yol) {
  const std::wstring& ham = yol.native();
  std::vector<Bilesen> cikti;
  std::size_t i = onek_uzunlugu(ham);
  const bool onekli = i > 0;
  if (onekli) {
    cikti.push_back({BilesenTuru::Onek, std::filesystem::path(ham.substr(0, i))});
  }
  bool kokte = false;
  if (i < ham.size() && ayirici_mi(ham[i])) {
    cikti.push_back({BilesenTuru::Kok, std::filesystem::path(std::wstring(1, ham[i]))});
    kokte = true;
  }
  bool ilk = true;
  while (i < ham.size()) {
    while (i < ham.size() && ayirici_mi(ham[i])) {
      ++i;
    }
    const std::size_t son = bilesen_sonu(ham, i);
    std::wstring ad = ham.substr(i, son - i);
    i = son;
    if (ad.empty()) {
      continue;
    }
    const bool bastaki = std::exchange(ilk, false);
    if (ad == L".") {
      if (bastaki && !onekli && !kokte) {
        cikti.push_back({BilesenTuru::Gecerli, "."});
      }
      continue;
    }
    cikti.push_back(
        {ad == L".." ? BilesenTuru::Ust : BilesenTuru::Ad, std::filesystem::path(std::move(ad))});
  }
  return cikti;
}

Sonuc<Ozellikler> ozellik_oku(const std::filesystem::path& yol) {
  // GetFileAttributesExW describes the entry itself: a link or junction is reported
  // with its reparse-point attribute, never as what it leads to.
  WIN32_FILE_ATTRIBUTE_DATA veri{};
  if (!::GetFileAttributesExW(yol.c_str(), GetFileExInfoStandard, &veri)) {
    return son_hata();
  }
  return ozellik_cevir(veri.dwFileAttributes, birlestir(veri.nFileSizeHigh, veri.nFileSizeLow),
                       veri.ftLastWriteTime, 1);
}

Sonuc<Ozellikler> hedef_ozellik_oku(const std::filesystem::path& yol) {
  win32::Tutamac h(::CreateFileW(yol.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.gecerli()) {
    return son_hata();
  }
  return tutamac_ozelligi(h.al());
}

Sonuc<std::intptr_t> ac(const std::filesystem::path& yol, AcmaKipi kip) {
  DWORD erisim = 0;
  DWORD olusturma = 0;
  switch (kip) {
    case AcmaKipi::Okuma:
      erisim = GENERIC_READ;
      olusturma = OPEN_EXISTING;
      break;
    case AcmaKipi::YeniYazma:
      erisim = GENERIC_WRITE;
      olusturma = CREATE_NEW;
      break;
    case AcmaKipi::KesYazma:
      erisim = GENERIC_READ | GENERIC_WRITE;
      olusturma = OPEN_ALWAYS;  // cut below, once it is known to be no link
      break;
    case AcmaKipi::EkleYazma:
      // Append access without write access: every write goes to the end.
      erisim = GENERIC_READ | FILE_APPEND_DATA;
      olusturma = OPEN_EXISTING;
      break;
  }
  // No security attributes: the handle is not inherited by child processes.
  win32::Tutamac h(::CreateFileW(
      yol.c_str(), erisim, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      olusturma, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.gecerli()) {
    return son_hata();
  }
  if (::GetFileType(h.al()) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION bilgi{};
    if (!::GetFileInformationByHandle(h.al(), &bilgi)) {
      return son_hata();
    }
    if ((bilgi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // The entry is a link: what it leads to is never opened through it.
      return hata_kodu(ERROR_CANT_RESOLVE_FILENAME);
    }
  }
  if (kip == AcmaKipi::KesYazma && !::SetEndOfFile(h.al())) {
    return son_hata();
  }
  return reinterpret_cast<std::intptr_t>(h.birak());
}

Sonuc<std::size_t> oku(std::intptr_t tutamac, std::span<std::byte> tampon) {
  DWORD okunan = 0;
  const auto istenen = static_cast<DWORD>(std::min<std::size_t>(tampon.size(), kAzamiParca));
  if (!::ReadFile(tutamac_al(tutamac), tampon.data(), istenen, &okunan, nullptr)) {
    const DWORD kod = ::GetLastError();
    if (kod == ERROR_BROKEN_PIPE || kod == ERROR_HANDLE_EOF) {
      return 0;
    }
    return hata_kodu(kod);
  }
  return okunan;
}

Sonuc<void> yaz(std::intptr_t tutamac, std::span<const std::byte> veri) {
  while (!veri.empty()) {
    DWORD yazilan = 0;
    const auto istenen = static_cast<DWORD>(std::min<std::size_t>(veri.size(), kAzamiParca));
    if (!::WriteFile(tutamac_al(tutamac), veri.data(), istenen, &yazilan, nullptr)) {
      return son_hata();
    }
    if (yazilan == 0) {
      return std::unexpected(hata::GcHatasi::aciklamali("dosyaya yazılamadı (0 bayt yazıldı)"));
    }
    veri = veri.subspan(yazilan);
  }
  return {};
}

Sonuc<void> diske_yaz(std::intptr_t tutamac) {
  if (!::FlushFileBuffers(tutamac_al(tutamac))) {
    return son_hata();
  }
  return {};
}

Sonuc<void> dosyalari_diske_yaz(std::span<const std::filesystem::path> dosyalar) {
  // Windows flushes one file at a time, through a handle with write access; a link is
  // never flushed through.
  for (const auto& d : dosyalar) {
    win32::Tutamac h(::CreateFileW(d.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.gecerli()) {
      return son_hata();
    }
    BY_HANDLE_FILE_INFORMATION bilgi{};
    if (!::GetFileInformationByHandle(h.al(), &bilgi)) {
      return son_hata();
    }
    if ((bilgi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return hata_kodu(ERROR_CANT_RESOLVE_FILENAME);
    }
    if (!::FlushFileBuffers(h.al())) {
      return son_hata();
    }
  }
  return {};
}

Sonuc<Ozellikler> ozellik(std::intptr_t tutamac) { return tutamac_ozelligi(tutamac_al(tutamac)); }

Sonuc<void> kapat(std::intptr_t tutamac) {
  if (!::CloseHandle(tutamac_al(tutamac))) {
    return son_hata();
  }
  return {};
}

Sonuc<void> yeniden_adlandir(const std::filesystem::path& kaynak,
                             const std::filesystem::path& hedef) {
  // A rename within a volume that replaces the target: readers see one file or the
  // other. A read-only target is refused (access denied); the caller clears it.
  if (!::MoveFileExW(kaynak.c_str(), hedef.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return son_hata();
  }
  return {};
}

Sonuc<void> sil(const std::filesystem::path& yol) {
  if (::DeleteFileW(yol.c_str())) {
    return {};
  }
  const DWORD kod = ::GetLastError();
  // A link to a folder is removed as a folder, which removes the link alone.
  const DWORD nitelik = ::GetFileAttributesW(yol.c_str());
  constexpr DWORD kKlasorBaglantisi = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (kod == ERROR_ACCESS_DENIED && nitelik != INVALID_FILE_ATTRIBUTES &&
      (nitelik & kKlasorBaglantisi) == kKlasorBaglantisi) {
    if (::RemoveDirectoryW(yol.c_str())) {
      return {};
    }
    return son_hata();
  }
  return hata_kodu(kod);
}

Sonuc<void> klasor_olustur(const std::filesystem::path& yol) {
  if (!::CreateDirectoryW(yol.c_str(), nullptr)) {
    return son_hata();
  }
  return {};
}

Sonuc<void> klasor_kaldir(const std::filesystem::path& yol) {
  if (!::RemoveDirectoryW(yol.c_str())) {
    return son_hata();
  }
  return {};
}

Sonuc<std::vector<KlasorGirdisi>> klasor_listele(const std::filesystem::path& yol) {
  // FindFirstFileW would list through a link to a folder; the folder itself is looked
  // at first.
  const DWORD nitelik = ::GetFileAttributesW(yol.c_str());
  if (nitelik == INVALID_FILE_ATTRIBUTES) {
    return son_hata();
  }
  if ((nitelik & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return hata_kodu(ERROR_CANT_RESOLVE_FILENAME);
  }
  if ((nitelik & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return hata_kodu(ERROR_DIRECTORY);
  }
  std::wstring desen = yol.native();
  if (desen.empty() || !ayirici_mi(desen.back())) {
    desen += L'\\';
  }
  desen += L'*';
  WIN32_FIND_DATAW veri{};
  HANDLE arama = ::FindFirstFileExW(desen.c_str(), FindExInfoBasic, &veri, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<KlasorGirdisi> girdiler;
  if (arama == INVALID_HANDLE_VALUE) {
    const DWORD kod = ::GetLastError();
    if (kod == ERROR_FILE_NOT_FOUND) {
      return girdiler;  // not even "." : the root of a volume with nothing on it
    }
    return hata_kodu(kod);
  }
  std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> kapatici(arama, &::FindClose);
  for (;;) {
    const std::wstring_view ad = veri.cFileName;
    if (ad != L"." && ad != L"..") {
      girdiler.push_back(
          {std::filesystem::path(std::wstring(ad)),
           ozellik_cevir(veri.dwFileAttributes, birlestir(veri.nFileSizeHigh, veri.nFileSizeLow),
                         veri.ftLastWriteTime, 1)});
    }
    if (!::FindNextFileW(arama, &veri)) {
      const DWORD kod = ::GetLastError();
      if (kod == ERROR_NO_MORE_FILES) {
        break;
      }
      return hata_kodu(kod);
    }
  }
  return girdiler;
}

Sonuc<void> salt_okunur_kaldir(const std::filesystem::path& yol) {
  const DWORD nitelik = ::GetFileAttributesW(yol.c_str());
  if (nitelik == INVALID_FILE_ATTRIBUTES) {
    return son_hata();
  }
  if ((nitelik & FILE_ATTRIBUTE_READONLY) == 0) {
    return {};
  }
  DWORD yeni = nitelik & kAyarlanabilirOzellikler & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (yeni == 0) {
    yeni = FILE_ATTRIBUTE_NORMAL;
  }
  if (!::SetFileAttributesW(yol.c_str(), yeni)) {
    return son_hata();
  }
  return {};
}

Sonuc<void> rastgele_doldur(std::span<std::byte> tampon) {
  while (!tampon.empty()) {
    const auto parca = static_cast<ULONG>(std::min<std::size_t>(tampon.size(), kAzamiParca));
    const NTSTATUS durum = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(tampon.data()),
                                             parca, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (durum != 0) {
      return std::unexpected(hata::GcHatasi::aciklamali(fmt::format(
          "sistemin rastgele kaynağı okunamadı (NTSTATUS 0x{:08X})", static_cast<ULONG>(durum))));
    }
    tampon = tampon.subspan(parca);
  }
  return {};
}

std::optional<unsigned> islemci_sayisi() {
  DWORD_PTR surec = 0;
  DWORD_PTR sistem = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &surec, &sistem) && surec != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(surec)));
  }
  const DWORD n = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (n > 0) {
    return static_cast<unsigned>(n);
  }
  return std::nullopt;
}

std::string sistem_iletisi(int kod) {
  wchar_t* tampon = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(kod), 0, reinterpret_cast<wchar_t*>(&tampon), 0, nullptr);
  if (n == 0 || tampon == nullptr) {
    return fmt::format("bilinmeyen sistem hatası {}", kod);
  }
  std::wstring metin(tampon, n);
  ::LocalFree(tampon);
  while (!metin.empty() &&
         (metin.back() == L'\r' || metin.back() == L'\n' || metin.back() == L' ')) {
    metin.pop_back();
  }
  return win32::dar(metin);
}

hata::GcHatasi sistem_hatasi(int kod) {
  hata::GcSinifi sinif = hata::GcSinifi::Diger;
  switch (static_cast<DWORD>(kod)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      sinif = hata::GcSinifi::Bulunamadi;
      break;
    case ERROR_ACCESS_DENIED:
      sinif = hata::GcSinifi::ErisimEngellendi;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      sinif = hata::GcSinifi::PaylasimIhlali;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      sinif = hata::GcSinifi::ZatenVar;
      break;
    default:
      break;
  }
  return hata::GcHatasi::sistem(kod, sinif, sistem_iletisi(kod));
}

hata::GcHatasi ornek_hata(hata::GcSinifi sinif) {
  switch (sinif) {
    case hata::GcSinifi::Bulunamadi:
      return sistem_hatasi(ERROR_FILE_NOT_FOUND);
    case hata::GcSinifi::ErisimEngellendi:
      return sistem_hatasi(ERROR_ACCESS_DENIED);
    case hata::GcSinifi::PaylasimIhlali:
      return sistem_hatasi(ERROR_SHARING_VIOLATION);
    case hata::GcSinifi::ZatenVar:
      return sistem_hatasi(ERROR_FILE_EXISTS);
    case hata::GcSinifi::Diger:
      break;
  }
  return sistem_hatasi(ERROR_IO_DEVICE);
}

}  // namespace os
}  // namespace platform
