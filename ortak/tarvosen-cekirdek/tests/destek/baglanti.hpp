#pragma once

// Entries that only the system's own calls make: links and the read-only state.

#include <filesystem>

namespace destek {

// Makes `ad` a symbolic link to the folder or file `hedef`. False where the system
// makes none (wine reports success and creates nothing): the test then skips what
// needs a link.
[[nodiscard]] bool klasor_baglantisi_olustur(const std::filesystem::path& hedef,
                                             const std::filesystem::path& ad);
[[nodiscard]] bool dosya_baglantisi_olustur(const std::filesystem::path& hedef,
                                            const std::filesystem::path& ad);

// Makes the file read-only as the system knows it: no write bits on POSIX, the
// read-only attribute on Windows.
void salt_okunur_yap(const std::filesystem::path& yol);

}  // namespace destek
