// A stand-in for java.exe in the Windows start tests. It writes to standard output,
// one line each, every argument after its own name as CommandLineToArgvW splits
// GetCommandLineW ("arg <hex of the UTF-8 text>"), its working folder ("cwd ..."),
// every entry of its environment block ("env <hex>") and the file type of its
// standard input ("stdin <n>"); then "hata-akisi" to standard error. Exits with 0.

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <string_view>

namespace {

std::string utf8(std::wstring_view metin) {
  if (metin.empty()) {
    return {};
  }
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, metin.data(), static_cast<int>(metin.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string cikti(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, metin.data(), static_cast<int>(metin.size()), cikti.data(), n,
                        nullptr, nullptr);
  return cikti;
}

std::string onaltilik(std::string_view metin) {
  constexpr char kRakam[] = "0123456789abcdef";
  std::string cikti;
  for (const char c : metin) {
    const auto b = static_cast<unsigned char>(c);
    cikti += kRakam[b >> 4];
    cikti += kRakam[b & 0xF];
  }
  return cikti;
}

void yaz(DWORD akis, const std::string& satir) {
  DWORD yazilan = 0;
  const std::string tam = satir + "\n";
  ::WriteFile(::GetStdHandle(akis), tam.data(), static_cast<DWORD>(tam.size()), &yazilan, nullptr);
}

}  // namespace

int main() {
  int sayi = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &sayi);
  for (int i = 1; argv != nullptr && i < sayi; ++i) {
    yaz(STD_OUTPUT_HANDLE, "arg " + onaltilik(utf8(argv[i])));
  }
  ::LocalFree(argv);
  wchar_t klasor[MAX_PATH * 4] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 4, klasor);
  yaz(STD_OUTPUT_HANDLE, "cwd " + utf8(klasor));
  wchar_t* blok = ::GetEnvironmentStringsW();
  for (const wchar_t* g = blok; g != nullptr && *g != L'\0'; g += std::wstring_view(g).size() + 1) {
    yaz(STD_OUTPUT_HANDLE, "env " + onaltilik(utf8(g)));
  }
  ::FreeEnvironmentStringsW(blok);
  yaz(STD_OUTPUT_HANDLE,
      "stdin " + std::to_string(::GetFileType(::GetStdHandle(STD_INPUT_HANDLE))));
  yaz(STD_ERROR_HANDLE, "hata-akisi");
  return 0;
}
