#pragma once

// Path work done on the system's own path text, for the hot loops of tree walks and
// the asset check: ordering the entries of a walk, keying folders, and joining ASCII
// names to a folder. Each gives what the component-by-component operation gives,
// without taking paths apart.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace platform {

// path::compare's order for the entries of one walk: paths built as a folder's path
// joined with one name at a time (no empty, "." or ".." component, no separator
// doubled), all starting with `baslangic`. From there the texts are compared character
// by character, a separator below every other character, so a name that is the start
// of another sorts first, as its component does.
class YolSirasi {
 public:
  explicit YolSirasi(const std::filesystem::path& baslangic) : ortak_(baslangic.native().size()) {}

  [[nodiscard]] bool operator()(const std::filesystem::path& a,
                                const std::filesystem::path& b) const {
    using Ozellik = std::char_traits<std::filesystem::path::value_type>;
    const auto& x = a.native();
    const auto& y = b.native();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = std::min(ortak_, n); i < n; ++i) {
      if (x[i] == y[i]) continue;
      const bool ax = ayirac_mi(x[i]);
      const bool ay = ayirac_mi(y[i]);
      if (ax || ay) {
        if (ax && ay) continue;
        return ax;
      }
      return Ozellik::lt(x[i], y[i]);
    }
    return x.size() < y.size();
  }

 private:
  static bool ayirac_mi(std::filesystem::path::value_type c) {
    return c == std::filesystem::path::preferred_separator ||
           c == std::filesystem::path::value_type{'/'};
  }
  std::size_t ortak_;
};

// Paths as set members by their exact text.
struct YolMetniKarmasi {
  [[nodiscard]] std::size_t operator()(const std::filesystem::path& yol) const noexcept {
    return std::hash<std::filesystem::path::string_type>{}(yol.native());
  }
};
struct YolMetniEsit {
  [[nodiscard]] bool operator()(const std::filesystem::path& a,
                                const std::filesystem::path& b) const noexcept {
    return a.native() == b.native();
  }
};
using YolMetniKumesi = std::unordered_set<std::filesystem::path, YolMetniKarmasi, YolMetniEsit>;

// A folder's path to which two ASCII names are joined as text: `taban`/a/b, what
// `taban / a / b` gives.
class AsciiYolu {
 public:
  explicit AsciiYolu(const std::filesystem::path& taban) : taban_(taban.native()) {
    taban_ += std::filesystem::path::preferred_separator;
  }

  [[nodiscard]] std::filesystem::path operator()(std::string_view a, std::string_view b) const {
    std::filesystem::path::string_type metin;
    metin.reserve(taban_.size() + a.size() + 1 + b.size());
    metin = taban_;
    metin.append(a.begin(), a.end());
    metin += std::filesystem::path::preferred_separator;
    metin.append(b.begin(), b.end());
    return std::filesystem::path(std::move(metin));
  }

 private:
  std::filesystem::path::string_type taban_;
};

}  // namespace platform
