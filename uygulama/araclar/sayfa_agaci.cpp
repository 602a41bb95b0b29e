// Build step of the embedded page: writes the served tree of the page's source files
// (see tarvosen/uygulama/varliklar.hpp) into a folder, and the GResource description
// that compiles the tree into the program.
//
//   sayfa_agaci <tree folder> <gresource xml> <window icon> <source folder>...
//
// A source file is looked up in the source folders in order. The tree folder is
// emptied first, so it holds exactly the served files. Any failure names the file
// and ends with status 1.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "tarvosen/uygulama/varliklar.hpp"

namespace fs = std::filesystem;
using namespace tarvosen::main;

namespace {

constexpr std::string_view kKaynakOneki = "/com/tarvosen/launcher";

std::optional<std::string> dosya_oku(const fs::path& yol) {
  std::error_code hk;
  if (!fs::is_regular_file(yol, hk)) return std::nullopt;
  std::ifstream f(yol, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  if (!f) return std::nullopt;
  return std::move(s).str();
}

bool dosya_yaz(const fs::path& yol, std::string_view icerik) {
  std::ofstream f(yol, std::ios::binary | std::ios::trunc);
  f.write(icerik.data(), static_cast<std::streamsize>(icerik.size()));
  f.close();
  return static_cast<bool>(f);
}

std::string xml_kacir(std::string_view metin) {
  std::string s;
  for (const char c : metin) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      default:
        s += c;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs(
        "usage: sayfa_agaci <tree folder> <gresource xml> <window icon> <source folder>...\n",
        stderr);
    return 1;
  }
  const fs::path agac_klasoru = argv[1];
  const fs::path xml_yolu = argv[2];
  const fs::path simge = argv[3];
  std::vector<fs::path> kaynaklar(argv + 4, argv + argc);

  const auto agac = sunulan_agac_kur([&](std::string_view ad) -> std::optional<std::string> {
    for (const auto& k : kaynaklar) {
      if (auto icerik = dosya_oku(k / ad)) return icerik;
    }
    return std::nullopt;
  });
  if (!agac) {
    std::string klasorler;
    for (const auto& k : kaynaklar) klasorler += (klasorler.empty() ? "" : ", ") + k.string();
    fmt::print(stderr, "{} (looked in {})\n", agac.error(), klasorler);
    return 1;
  }
  if (!fs::is_regular_file(simge)) {
    fmt::print(stderr, "page assets: missing window icon {}\n", simge.string());
    return 1;
  }

  std::error_code hk;
  fs::remove_all(agac_klasoru, hk);
  fs::create_directories(agac_klasoru / "assets", hk);
  if (hk) {
    fmt::print(stderr, "page assets: cannot create {}: {}\n", agac_klasoru.string(), hk.message());
    return 1;
  }
  std::string xml = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"{}\">\n",
      kKaynakOneki);
  xml += fmt::format("    <file alias=\"simge-128.png\">{}</file>\n",
                     xml_kacir(fs::absolute(simge).string()));
  for (const auto& d : *agac) {
    const auto goreli = std::string_view(d.yol).substr(1);  // without the leading "/"
    if (!dosya_yaz(agac_klasoru / goreli, d.icerik)) {
      fmt::print(stderr, "page assets: cannot write {}\n", (agac_klasoru / goreli).string());
      return 1;
    }
    const bool sikistir = dosya_turu(d.yol)->sikistir;
    xml += fmt::format("    <file alias=\"sayfa{}\"{}>{}</file>\n", xml_kacir(d.yol),
                       sikistir ? " compressed=\"true\"" : "",
                       xml_kacir(fs::absolute(agac_klasoru / goreli).string()));
  }
  xml += "  </gresource>\n</gresources>\n";
  if (!dosya_yaz(xml_yolu, xml)) {
    fmt::print(stderr, "page assets: cannot write {}\n", xml_yolu.string());
    return 1;
  }
  return 0;
}
