#pragma once

// A fresh folder under the system's temporary folder for one test, removed with
// everything in it when the test ends.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace destek {

class GeciciKlasor {
 public:
  GeciciKlasor();
  ~GeciciKlasor();
  GeciciKlasor(const GeciciKlasor&) = delete;
  GeciciKlasor& operator=(const GeciciKlasor&) = delete;

  [[nodiscard]] const std::filesystem::path& yol() const { return yol_; }
  std::filesystem::path operator/(const std::filesystem::path& ad) const { return yol_ / ad; }

 private:
  std::filesystem::path yol_;
};

// Writes the text to the file, creating its folders; fails the test on error.
void dosya_yaz(const std::filesystem::path& yol, std::string_view icerik);

// The whole file as text ("" when it cannot be read; the test compares it anyway).
std::string dosya_oku(const std::filesystem::path& yol);

// Bytes that look random, the same for the same length and seed (an xorshift stream).
std::string belirli_icerik(std::size_t boyut, std::uint32_t tohum);

}  // namespace destek
