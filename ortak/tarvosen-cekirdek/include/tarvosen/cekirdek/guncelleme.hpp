#pragma once

// Bringing a newer launcher onto the machine: given the verified release pointer,
// decide whether the running launcher is behind, check the pointer's installer entry,
// reuse a matching installer already downloaded or download it, verify the file again
// through the handle that is then kept open, and start exactly that file detached
// with "/S", "/R", "/UPDATE". The caller ends the application half a second later.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvosen/cekirdek/akis.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/cekirdek/platform.hpp"
#include "tarvosen/manifest/dogrulama.hpp"

class Indirici;

namespace guncelleme {

// The largest installer the pointer may name.
inline constexpr std::uint64_t kAzamiKurulumBoyutu = 314'572'800;  // bytes (300 MiB)
// The installer's switches: silent, restart the launcher, an update of an installation.
inline const std::vector<std::string> kKurulumArgumanlari{"/S", "/R", "/UPDATE"};

// `launcher/guncelleme/Tarvosen-{surum}.exe` of the root; a version that is no
// "sayı.sayı.sayı" gives Manifest "launcher sürümü `{}` `sayı.sayı.sayı` biçiminde değil".
[[nodiscard]] std::expected<std::filesystem::path, CekirdekHatasi> kurulum_dosyasi_yolu(
    const std::filesystem::path& kok, std::string_view surum);

// Starts the installer only if every check passes on one open handle: the safe-path
// rule, a plain file of the expected size (else OzetTutmadi "{}: boyut tutmuyor;
// çalıştırılmadı"), the expected digest read through the same handle (else "{}: özet
// tutmuyor; çalıştırılmadı"), then the starter given that open file. The handle is
// held until after the start, so the file that runs is the file that was verified.
[[nodiscard]] std::expected<std::uint32_t, CekirdekHatasi> kurulum_dosyasi_calistir(
    const std::filesystem::path& kok, const std::filesystem::path& yol, std::string_view sha256,
    std::uint64_t boyut, const akis::SurecBaslatici& baslatici);

// The detached start behind the shell's process starter: the open, verified program
// file with the arguments, the null device for its standard streams, its own folder
// as working folder; the launcher does not wait for it.
[[nodiscard]] std::expected<std::uint32_t, hata::GcHatasi> ayrik_surec_baslat(
    const std::filesystem::path& program, const std::vector<std::string>& argumanlar,
    const platform::Dosya& acik_dosya);

// The self-update: none when the running launcher is up to date (nothing checked,
// downloaded or started); otherwise the published version once its installer was
// started. The installer entry must be a safe name ending in ".exe" (not starting with
// "."), a 64-character lower-case digest and 1 to 300 MiB, else Manifest "son.json
// içindeki launcher kurulum dosyası tanımı kural dışı". The two file steps run on the
// blocking pool with the root's running-operation entries; a step that does not
// complete gives Ag "arka plan görevi çöktü: {}". Blocking.
[[nodiscard]] std::expected<std::optional<std::string>, CekirdekHatasi> guncelleme_kur(
    const std::filesystem::path& kok, const std::shared_ptr<Indirici>& indirici,
    std::string_view calisan_surum, std::string_view launcher_adresi,
    const akis::SurecBaslatici& baslatici, const dogrula::DogrulanmisSon& son);

}  // namespace guncelleme
