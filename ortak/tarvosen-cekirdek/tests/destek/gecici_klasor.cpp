#include "destek/gecici_klasor.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace destek {

GeciciKlasor::GeciciKlasor() {
  std::string sablon = (std::filesystem::temp_directory_path() / "tarvosen-test-XXXXXX").string();
  if (::mkdtemp(sablon.data()) == nullptr) {
    ADD_FAILURE() << "geçici klasör açılamadı: " << sablon;
  }
  // The canonical form, so that paths the code builds compare equal to ours.
  yol_ = std::filesystem::weakly_canonical(sablon);
}

GeciciKlasor::~GeciciKlasor() {
  std::error_code hata;
  std::filesystem::remove_all(yol_, hata);
}

void dosya_yaz(const std::filesystem::path& yol, std::string_view icerik) {
  std::error_code hata;
  std::filesystem::create_directories(yol.parent_path(), hata);
  std::ofstream akis(yol, std::ios::binary | std::ios::trunc);
  akis.write(icerik.data(), static_cast<std::streamsize>(icerik.size()));
  ASSERT_TRUE(akis.good()) << yol;
}

std::string dosya_oku(const std::filesystem::path& yol) {
  std::ifstream akis(yol, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(akis), std::istreambuf_iterator<char>());
}

}  // namespace destek
