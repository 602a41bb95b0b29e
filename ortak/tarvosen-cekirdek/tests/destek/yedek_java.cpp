/*
 * Stores a script through dosya_yaz and then gives it mode 0755, so a test can execute it.
 */
#include "destek/yedek_java.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "destek/gecici_klasor.hpp"

namespace destek {

void calistirilabilir_yaz(const std::filesystem::path& yol, std::string_view icerik) {
  dosya_yaz(yol, icerik);
  ASSERT_EQ(::chmod(yol.c_str(), 0755), 0) << yol;
}

}  // namespace destek
