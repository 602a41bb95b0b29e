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

// Whether this system makes symbolic links at all (asked once, in a folder of its own).
[[nodiscard]] bool baglanti_yapilabilir();

// Makes a named pipe at the path; false where the file system has none (Windows).
[[nodiscard]] bool fifo_olustur(const std::filesystem::path& yol);

// A file name the system keeps that is no text: a byte that is no UTF-8 on POSIX, a
// surrogate without its partner on Windows.
[[nodiscard]] std::filesystem::path metin_olmayan_ad();

// Makes the file read-only as the system knows it: no write bits on POSIX, the
// read-only attribute on Windows.
void salt_okunur_yap(const std::filesystem::path& yol);

}  // namespace destek
