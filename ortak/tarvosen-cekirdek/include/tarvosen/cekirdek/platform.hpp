#pragma once

// The file-system primitives of the core, behind one interface. Everything the core
// asks of the operating system about files goes through here; src/platform/<os>/
// holds the only code that speaks to it. Every call first consults the fault seam
// (see HataEnjektoru below), so tests can make any step fail with any error class.
//
// Error classes on POSIX (hata::GcSinifi):
//   Bulunamadi        ENOENT, ENOTDIR
//   ErisimEngellendi  EACCES
//   PaylasimIhlali    EBUSY, ETXTBSY
//   ZatenVar          EEXIST
//   Diger             everything else (EPERM included: on Linux it means an
//                     immutable file or a sticky folder, which waiting never cures)
// ErisimEngellendi and PaylasimIhlali together are the transient-lock class that the
// retrying operations wait out: on Windows a virus scanner or the running game holds
// a file (system errors 5 and 32); on Linux the nearest counterparts are a refused
// permission, a busy mount point or a running executable.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvosen/cekirdek/gc_hatasi.hpp"

namespace platform {

template <typename T>
using Sonuc = std::expected<T, hata::GcHatasi>;

// The separator the platform writes between path components.
extern const char kAyirici;

// Whether folder paths the player gives are in the Windows form (a drive letter,
// backslashes) rather than the POSIX form (absolute, '/').
extern const bool kWindowsYolBicimi;

// Whether the platform's file systems take two names that differ only in the case of
// ASCII letters for one file (Windows) rather than for two (Linux).
extern const bool kAsciiHarfFarkiYok;

// Attributes of one entry, read without following links.
struct Ozellikler {
  bool klasor = false;       // a plain folder (never true for a link)
  bool duzenli = false;      // a plain file (never true for a link)
  bool baglanti = false;     // a reparse point: symbolic link, junction or the like
  bool salt_okunur = false;  // Windows: the read-only attribute; POSIX: no write bit at all
  bool gizli = false;        // Windows: the hidden attribute; POSIX has none (only the dot names)
  std::uint64_t boyut = 0;   // bytes
  // The last modification on the file clock, held to the clock's range (dosya_zamani).
  std::filesystem::file_time_type degisme{};
  // The same moment exactly: whole seconds since 1970-01-01 UTC (negative before it)
  // and the nanoseconds beyond them (0 to 999,999,999).
  std::int64_t degisme_saniye = 0;
  std::uint32_t degisme_nanosaniye = 0;

  // Names the file has (hard links); 1 where the system does not tell.
  std::uint64_t bag_sayisi = 1;
};

// One entry of a folder listing.
struct KlasorGirdisi {
  std::filesystem::path ad;  // the entry's own name, without the folder
  Ozellikler ozellik;
};

// How a file is opened. Every mode refuses to follow a link at the last component,
// is not inherited by child processes, and lets others read, write and delete.
enum class AcmaKipi {
  Okuma,      // existing file, read only; never blocks on a FIFO or a device
  YeniYazma,  // create a new file for writing; an existing entry gives ZatenVar
  KesYazma,   // read and write; created if missing, cut to zero length if present
  EkleYazma,  // existing file, read and append
};

// An open file. Moving hands the handle over; the destructor closes it, ignoring
// errors (use kapat() where a failed close must be seen, as after writing).
class Dosya {
 public:
  Dosya() = default;
  ~Dosya();
  Dosya(Dosya&& diger) noexcept;
  Dosya& operator=(Dosya&& diger) noexcept;
  Dosya(const Dosya&) = delete;
  Dosya& operator=(const Dosya&) = delete;

  [[nodiscard]] bool acik_mi() const { return tutamac_ != kKapali; }

  // Reads up to the buffer's size; 0 means end of file. Interrupted reads are resumed.
  [[nodiscard]] Sonuc<std::size_t> oku(std::span<std::byte> tampon);
  // Reads from the byte offset without moving the file position; fills the buffer
  // unless the file ends first.
  [[nodiscard]] Sonuc<std::size_t> konumdan_oku(std::uint64_t konum, std::span<std::byte> tampon);
  // Writes every byte or fails.
  [[nodiscard]] Sonuc<void> yaz(std::span<const std::byte> veri);
  // Puts the file's data on the medium before returning.
  [[nodiscard]] Sonuc<void> diske_yaz();
  // Attributes of the open file itself (not of whatever the path names now).
  [[nodiscard]] Sonuc<Ozellikler> ozellik();
  // Closes the handle and reports a failed close.
  [[nodiscard]] Sonuc<void> kapat();
  // Lets everyone who may read the file also run it: on POSIX each read bit gains
  // its execute bit. Windows runs files by their name, so there it does nothing.
  [[nodiscard]] Sonuc<void> calistirilabilir_yap();
  // A second handle to the same open file (sharing its position), not inherited by
  // child processes either.
  [[nodiscard]] Sonuc<Dosya> cogalt() const;

 private:
  friend Sonuc<Dosya> ac(const std::filesystem::path&, AcmaKipi);
  friend class Surec;
  static constexpr std::intptr_t kKapali = -1;
  Dosya(std::intptr_t tutamac, std::filesystem::path yol)
      : tutamac_(tutamac), yol_(std::move(yol)) {}
  std::intptr_t tutamac_ = kKapali;  // a descriptor on POSIX, a HANDLE on Windows
  std::filesystem::path yol_;        // for the fault seam only
};

// One component of a path as the platform's path parser yields it. Repeated
// separators and a "." inside a path yield nothing; only a "." that begins a
// relative path is a component of its own.
enum class BilesenTuru {
  Onek,     // a drive or network prefix (Windows only)
  Kok,      // the root separator
  Gecerli,  // "." at the start of a relative path
  Ust,      // ".."
  Ad,       // a plain name
};
struct Bilesen {
  BilesenTuru tur;
  std::filesystem::path metin;  // as written (the separator itself for Kok)
  bool operator==(const Bilesen&) const = default;
};
std::vector<Bilesen> bilesenler(const std::filesystem::path& yol);

// --- Path text -----------------------------------------------------------------------
// A path's native form is bytes on POSIX and UTF-16 on Windows; code outside the
// platform layer never reads it (`path::native()`, `path::string()`) nor builds a path
// from narrow text itself, but goes through these three.

// The path as display text: UTF-8, with U+FFFD for whatever does not convert (a byte
// that is no part of well-formed UTF-8 on POSIX, a lone surrogate on Windows).
[[nodiscard]] std::string yol_metni(const std::filesystem::path& yol);

// The path's exact UTF-8 form, or none when any part of it does not convert; for names
// that are compared, stored or sent, where a replaced character would name another file.
[[nodiscard]] std::optional<std::string> kesin_yol_metni(const std::filesystem::path& yol);

// The path that a UTF-8 text names (as a manifest or a stored record gives it). Text
// that is not well-formed UTF-8 is refused by the callers' own rules before it gets here.
[[nodiscard]] std::filesystem::path metinden_yol(std::string_view utf8_metin);

// The file clock's time of a moment given as whole seconds since 1970-01-01 UTC and
// the nanoseconds beyond them (below 1,000,000,000). The clock spans only some 584
// years, so a moment outside it, or in its first or last second, gives the clock's
// earliest or latest time instead of wrapping around.
[[nodiscard]] std::filesystem::file_time_type dosya_zamani(std::int64_t saniye,
                                                           std::uint32_t nanosaniye);

// Attributes of the entry at the path, the link itself when it is one.
[[nodiscard]] Sonuc<Ozellikler> ozellik_oku(const std::filesystem::path& yol);

// Attributes of what the path leads to, following links on the way and at its end
// (never baglanti). Only for places outside the game root that the system or the
// player names, such as the user's data folder; the fault seam sees it as OzellikOku.
[[nodiscard]] Sonuc<Ozellikler> hedef_ozellik_oku(const std::filesystem::path& yol);

// Opens the file at the path in the given mode.
[[nodiscard]] Sonuc<Dosya> ac(const std::filesystem::path& yol, AcmaKipi kip);

// Renames the source over the target, replacing an existing target atomically for
// readers (they see the old file or the new one, never neither).
[[nodiscard]] Sonuc<void> yeniden_adlandir(const std::filesystem::path& kaynak,
                                           const std::filesystem::path& hedef);

// Renames the source to the target only while no entry of the target's name
// exists; one that exists gives ZatenVar and stays as it was. The check and the
// rename are one step: an entry that appears meanwhile is never replaced. Where a
// file system cannot do it in one step, a second name is linked and the source
// name removed; a plain replacing rename is never the fallback.
[[nodiscard]] Sonuc<void> ezmeden_adlandir(const std::filesystem::path& kaynak,
                                           const std::filesystem::path& hedef);

// Deletes a file (or a link itself, never its target).
[[nodiscard]] Sonuc<void> sil(const std::filesystem::path& yol);

// Puts the data of every one of these closed files on the medium before returning, at
// one go where the system can: Linux flushes each file system they lie on once
// (syncfs), which also carries the folders' entries; Windows flushes each file. The
// first failure is returned (the files then count as not flushed).
[[nodiscard]] Sonuc<void> dosyalari_diske_yaz(std::span<const std::filesystem::path> dosyalar);

// Creates one folder; its parent must exist. An existing entry gives ZatenVar.
[[nodiscard]] Sonuc<void> klasor_olustur(const std::filesystem::path& yol);

// Removes one empty folder.
[[nodiscard]] Sonuc<void> klasor_kaldir(const std::filesystem::path& yol);

// Lists a folder's entries (without "." and ".."), each with its attributes read
// without following links, in the order the system gives them.
[[nodiscard]] Sonuc<std::vector<KlasorGirdisi>> klasor_listele(const std::filesystem::path& yol);

// Clears the read-only attribute, keeping all others. POSIX has no such attribute
// (a read-only file can be renamed over and deleted), so there it does nothing.
[[nodiscard]] Sonuc<void> salt_okunur_kaldir(const std::filesystem::path& yol);

// Fills the buffer from the system's random source.
[[nodiscard]] Sonuc<void> rastgele_doldur(std::span<std::byte> tampon);

// Names the calling thread for debuggers and system tools; a system that keeps
// shorter names keeps the start of it. Failures are ignored.
void is_parcacigi_adlandir(std::string_view ad);

// The number of processors the program may run on, when the system tells it.
std::optional<unsigned> islemci_sayisi();

// The I/O error of a system error code: its class and the system's text for it.
hata::GcHatasi sistem_hatasi(int kod);

// The system's message for an error code, without the code.
std::string sistem_iletisi(int kod);

// --- Processes ---------------------------------------------------------------------

// Whether a program must be named by a ".exe" file to be started (Windows) or any
// executable file will do (POSIX).
extern const bool kExeGerekli;

class Surec;

// What a started program gets. It runs in its own session (process group) without a
// console, with the null device as standard input, with exactly this environment and
// no other handle or descriptor of ours.
struct SurecIstegi {
  std::filesystem::path program;        // absolute; started as it is, never searched for
  std::vector<std::string> argumanlar;  // after the program, as the program receives them
  // The whole command line as Windows receives it (the program quoted, then the
  // arguments quoted); POSIX hands over the argument list instead.
  std::string komut_satiri;
  std::vector<std::pair<std::string, std::string>> ortam;  // (name, value), in order
  std::filesystem::path calisma_klasoru;
  const Dosya* standart_cikti = nullptr;  // must be open
  const Dosya* standart_hata = nullptr;   // must be open
};

// A started program. Dropping it does not end the program, nor wait for it.
class Surec {
 public:
  Surec() = default;
  ~Surec();
  Surec(Surec&& diger) noexcept;
  Surec& operator=(Surec&& diger) noexcept;
  Surec(const Surec&) = delete;
  Surec& operator=(const Surec&) = delete;

  [[nodiscard]] std::uint32_t pid() const { return pid_; }
  // Waits until the program ends and gives its exit status (128 plus the signal on
  // POSIX for a program a signal ended). Once only.
  [[nodiscard]] Sonuc<int> bekle();

  // Starts the program. On POSIX also keeps the dynamic loader's injection variables
  // (LD_PRELOAD, LD_LIBRARY_PATH, LD_AUDIT) out of its environment.
  [[nodiscard]] static Sonuc<Surec> baslat(const SurecIstegi& istek);

  // Starts exactly the program file that `program` holds open (the one the caller
  // verified through that handle), detached: its own session, the null device as
  // standard input, output and error, `klasor` as working folder, the arguments after
  // `yol` (its name for the program). The launcher does not wait for it, and it never
  // stays behind as a zombie of ours. Gives the process id.
  [[nodiscard]] static Sonuc<std::uint32_t> ayrik_baslat(const Dosya& program,
                                                         const std::filesystem::path& yol,
                                                         const std::vector<std::string>& argumanlar,
                                                         const std::filesystem::path& klasor);

 private:
  Surec(std::intptr_t tutamac, std::uint32_t pid) : tutamac_(tutamac), pid_(pid) {}
  static constexpr std::intptr_t kYok = -1;
  std::intptr_t tutamac_ = kYok;  // the process id on POSIX, a HANDLE on Windows
  std::uint32_t pid_ = 0;
};

// --- Fault seam for tests ----------------------------------------------------------

// The primitive about to run, as the fault seam sees it.
enum class Islem {
  OzellikOku,
  Ac,
  Oku,
  Yaz,
  DiskeYaz,
  Kapat,
  YenidenAdlandir,
  Sil,
  KlasorOlustur,
  KlasorKaldir,
  KlasorListele,
  SaltOkunurKaldir,
  CalistirilabilirYap,
  EzmedenAdlandir,
};

// Asked before every primitive with the primitive and its path (the source for a
// rename, the open file's path for calls on a Dosya; a positioned read is an Oku). An error
// returned is what the primitive then returns, without touching the system.
using HataEnjektoru =
    std::function<std::optional<hata::GcHatasi>(Islem islem, const std::filesystem::path& yol)>;

// Installs a fault seam for the guard's lifetime and restores the previous one
// after. Meant for tests: the seam is process-wide and the guard is not meant to be
// nested across threads.
class EnjektorKurulumu {
 public:
  explicit EnjektorKurulumu(HataEnjektoru enjektor);
  ~EnjektorKurulumu();
  EnjektorKurulumu(const EnjektorKurulumu&) = delete;
  EnjektorKurulumu& operator=(const EnjektorKurulumu&) = delete;

 private:
  HataEnjektoru onceki_;
};

// An error of the given class as the platform would report it (the platform's own
// code for that class, with its text), for seams that want realistic errors.
hata::GcHatasi ornek_hata(hata::GcSinifi sinif);

}  // namespace platform
