// Whether a process still runs, and which process it is: its creation time, which
// another process that later gets the same number cannot share.

#include <windows.h>

#include "platform/sistem.hpp"
#include "platform/win32/win32_ortak.hpp"

namespace platform {

std::optional<std::uint64_t> surec_baslangici(std::uint32_t pid) {
  if (pid == 0) {
    return std::nullopt;
  }
  win32::Tutamac surec(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!surec.gecerli()) {
    return std::nullopt;
  }
  // A handle opens for an ended process as long as anyone holds one; only a process
  // that has not yet signalled its end is running.
  if (::WaitForSingleObject(surec.al(), 0) != WAIT_TIMEOUT) {
    return std::nullopt;
  }
  FILETIME olusma{};
  FILETIME bitis{};
  FILETIME cekirdek{};
  FILETIME kullanici{};
  if (!::GetProcessTimes(surec.al(), &olusma, &bitis, &cekirdek, &kullanici)) {
    return std::nullopt;
  }
  return win32::filetime_degeri(olusma);
}

}  // namespace platform
