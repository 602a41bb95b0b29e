#pragma once

// Writes zip archives for tests through libzip's write API: plain and executable
// files, entries with or without a recorded Unix mode, folders, symbolic links,
// encrypted entries, and names that occur twice (which libzip itself refuses to
// write, so the writer stores a stand-in name and puts the real one in after).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace destek {

// Unix modes as a zip records them: file type and permission bits.
inline constexpr std::uint32_t kDuzKip = 0100644;
inline constexpr std::uint32_t kCalistirilabilirKip = 0100755;
inline constexpr std::uint32_t kKlasorKip = 0040755;
inline constexpr std::uint32_t kBaglantiKip = 0120777;

struct ZipKaydi {
  std::string ad{};
  std::string icerik{};  // a link's target for a link
  // The recorded Unix mode; none records the entry as a Windows tool does, with
  // MS-DOS attributes and no mode.
  std::optional<std::uint32_t> unix_kipi = kDuzKip;
  bool sikistir = true;                             // deflate, else stored
  std::optional<std::string> sifre = std::nullopt;  // AES-256 with this password
  // The entry's modification time; none takes the time of writing, so only a fixed
  // time gives the same archive bytes twice.
  std::optional<std::time_t> zaman = std::nullopt;
};

// Writes the entries in order into a new archive at the path (replacing a file
// there, creating its folders); fails the test when libzip refuses.
void zip_yaz(const std::filesystem::path& hedef, const std::vector<ZipKaydi>& girdiler);

// Only a name and a content, with the default mode.
ZipKaydi zip_dosyasi(std::string ad, std::string icerik);

}  // namespace destek
