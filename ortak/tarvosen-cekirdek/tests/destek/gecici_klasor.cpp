/*
 * Gives a test a scratch folder of its own and helpers that write, read and make up file contents.
 * The constructor creates the folder and keeps its canonical path in yol_; the destructor removes
 * that path with what lies below it. The free functions hold no state and work on whatever path
 * they get.
 */
#include "destek/gecici_klasor.hpp"

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace destek {

GeciciKlasor::GeciciKlasor() {
  // create_directory reports whether it made the folder, so a name another test took
  // meanwhile is never shared.
  std::random_device kaynak;
  const auto gecici = std::filesystem::temp_directory_path();
  std::filesystem::path yol;
  for (int deneme = 0; deneme < 100 && yol.empty(); ++deneme) {
    const auto aday = gecici / fmt::format("tarvosen-test-{:08x}{:08x}", kaynak(), kaynak());
    std::error_code hata;
    if (std::filesystem::create_directory(aday, hata)) {
      yol = aday;
    }
  }
  if (yol.empty()) {
    ADD_FAILURE() << "geçici klasör açılamadı: " << gecici;
  }
  // The canonical form, so that paths the code builds compare equal to ours.
  yol_ = std::filesystem::weakly_canonical(yol);
}

GeciciKlasor::~GeciciKlasor() {
  // The error_code overload reports a failed removal instead of throwing, which in a destructor
  // would end the program.
  std::error_code hata;
  std::filesystem::remove_all(yol_, hata);
}

void dosya_yaz(const std::filesystem::path& yol, std::string_view icerik) {
  std::error_code hata;
  // An error here is dropped, because the stream then fails to open and the check below reports
  // it. ASSERT_TRUE leaves just this function, so the caller runs on after a failed write.
  std::filesystem::create_directories(yol.parent_path(), hata);
  std::ofstream akis(yol, std::ios::binary | std::ios::trunc);
  akis.write(icerik.data(), static_cast<std::streamsize>(icerik.size()));
  ASSERT_TRUE(akis.good()) << yol;
}

std::string dosya_oku(const std::filesystem::path& yol) {
  std::ifstream akis(yol, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(akis), std::istreambuf_iterator<char>());
}

std::string belirli_icerik(std::size_t boyut, std::uint32_t tohum) {
  std::string s(boyut, '\0');
  std::uint32_t x = 2'463'534'242u + tohum;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace destek
