// A stand-in for the launcher installer. It writes into its working folder what it
// was started with: its arguments, its working folder, where its standard streams
// lead, whether it leads a session of its own, and the SHA-256 of the program file it
// runs from. Then it exits.

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string sha256_hex(const std::string& veri) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> ozet{};
  unsigned int uzunluk = 0;
  EVP_Digest(veri.data(), veri.size(), ozet.data(), &uzunluk, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < uzunluk; ++i) {
    char parca[3];
    std::snprintf(parca, sizeof parca, "%02x", ozet[i]);
    hex += parca;
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  std::ofstream kayit("kayit.txt");
  for (int i = 1; i < argc; ++i) kayit << "arguman " << argv[i] << '\n';
  kayit << "klasor " << std::filesystem::current_path().string() << '\n';
  for (int t = 0; t < 3; ++t) {
    std::error_code hata;
    kayit << "akis" << t << ' '
          << std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(t), hata).string()
          << '\n';
  }
  kayit << "oturum " << (::getsid(0) == ::getpid() ? "kendi" : "baska") << '\n';
  std::ifstream program("/proc/self/exe", std::ios::binary);
  const std::string icerik((std::istreambuf_iterator<char>(program)),
                           std::istreambuf_iterator<char>());
  kayit << "ozet " << sha256_hex(icerik) << '\n';
  return 0;
}
