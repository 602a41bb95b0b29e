#pragma once

// The process-wide registry of long operations that are running, each under a kind
// and the path key of the game root it works on. A flow claims a root exclusively
// through its slot; an install run marks the root it installs into; anyone may ask
// what runs on a path. A registration lives as long as someone holds its record and
// ends, running its release action once, when the last holder lets go.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvosen/cekirdek/hata.hpp"

namespace kilit {

enum class IslemTuru : std::uint8_t {
  Akis = 0,     // the exclusive flow slot of a game root
  Kurulum = 1,  // an install run on a game root
};

class IslemDefteri;

// One registration, shared by everyone who holds it. When the last holder lets go,
// the registration ends and its release action runs, unless a successor of the same
// kind and key has already claimed the slot.
class IslemKaydi {
  struct Anahtar {};  // only the registry creates records

 public:
  IslemKaydi(Anahtar, IslemDefteri& defter, std::string anahtar, IslemTuru tur,
             std::function<void()> birakma_eylemi, std::uint64_t no);
  IslemKaydi(const IslemKaydi&) = delete;
  IslemKaydi& operator=(const IslemKaydi&) = delete;
  ~IslemKaydi();

  [[nodiscard]] const std::string& anahtar() const { return anahtar_; }
  [[nodiscard]] IslemTuru tur() const { return tur_; }

 private:
  friend class IslemDefteri;
  IslemDefteri& defter_;
  std::string anahtar_;
  IslemTuru tur_;
  std::function<void()> birakma_eylemi_;
  std::uint64_t no_;  // identity of the record inside its registry
};

// The registry: one list behind one mutex. Items hold only weak references, so a
// registration ends when its holders let go, not when the registry forgets it.
// The process uses one (`surec`); tests make their own.
class IslemDefteri {
 public:
  // `birakmadan_once` runs at the start of every release, before the registry is
  // locked: a seam for tests that must act between a record's last holder letting go
  // and its release.
  explicit IslemDefteri(std::function<void(const IslemKaydi&)> birakmadan_once = {});
  IslemDefteri(const IslemDefteri&) = delete;
  IslemDefteri& operator=(const IslemDefteri&) = delete;

  // The registry of the process. It is never destroyed, so records still held when
  // the program ends release safely.
  static IslemDefteri& surec();

  // A new registration of `tur` on the key of `yol`, or nullptr (and the action
  // dropped unrun) when a live one of the same kind and key exists. Kinds never
  // conflict with each other.
  std::shared_ptr<IslemKaydi> kaydet(IslemTuru tur, const std::filesystem::path& yol,
                                     std::function<void()> birakma_eylemi = {});

  // Every live registration on the key of `yol`, of any kind, in the order they were
  // made. Holding one keeps it registered.
  std::vector<std::shared_ptr<IslemKaydi>> bul(const std::filesystem::path& yol);

 private:
  friend class IslemKaydi;
  struct Oge {
    std::string anahtar;
    IslemTuru tur;
    std::weak_ptr<IslemKaydi> kayit;
    std::uint64_t no;
  };
  void birak(IslemKaydi& kayit);

  std::function<void(const IslemKaydi&)> birakmadan_once_;
  std::mutex kilit_;
  std::vector<Oge> ogeler_;
  std::uint64_t sonraki_no_ = 0;
};

// The exclusive flow slot of a game root, held for as long as the flow runs.
using IslemYuvasi = std::shared_ptr<IslemKaydi>;

// Registers `tur` on `yol` in the process's registry; nullptr when one runs already.
// The release action runs with the registry locked: it must not call into it.
std::shared_ptr<IslemKaydi> islem_kaydet(IslemTuru tur, const std::filesystem::path& yol,
                                         std::function<void()> birakma_eylemi = {});

// Every live registration on `yol` in the process's registry, of any kind.
std::vector<std::shared_ptr<IslemKaydi>> islemleri_bul(const std::filesystem::path& yol);

// Claims the flow slot of the game root `kok`; a slot already held gives
// ZatenSuruyor "açılış".
[[nodiscard]] std::expected<IslemYuvasi, CekirdekHatasi> islem_yuvasi_al(
    const std::filesystem::path& kok, std::function<void()> birakma_eylemi = {});

}  // namespace kilit
