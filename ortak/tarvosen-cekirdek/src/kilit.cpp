#include "tarvosen/cekirdek/kilit.hpp"

#include <algorithm>
#include <utility>

#include "tarvosen/cekirdek/klasorler.hpp"

namespace kilit {

namespace {

// Two spellings of one folder that differ in separators or letter case share a key.
std::string anahtar_olustur(const std::filesystem::path& yol) {
  return klasorler::yol_anahtari(yol, true);
}

}  // namespace

IslemKaydi::IslemKaydi(Anahtar, IslemDefteri& defter, std::string anahtar, IslemTuru tur,
                       std::function<void()> birakma_eylemi, std::uint64_t no)
    : defter_(defter),
      anahtar_(std::move(anahtar)),
      tur_(tur),
      birakma_eylemi_(std::move(birakma_eylemi)),
      no_(no) {}

IslemKaydi::~IslemKaydi() { defter_.birak(*this); }

IslemDefteri::IslemDefteri(std::function<void(const IslemKaydi&)> birakmadan_once)
    : birakmadan_once_(std::move(birakmadan_once)) {}

IslemDefteri& IslemDefteri::surec() {
  // Deliberately never destroyed: a record released during static destruction
  // still finds its registry.
  static auto* defter = new IslemDefteri();
  return *defter;
}

// Liveness is read with expired(), never by taking a reference: a reference taken
// under the lock could turn out to be the last one, and dropping it would release
// the record, which locks again.
std::shared_ptr<IslemKaydi> IslemDefteri::kaydet(IslemTuru tur, const std::filesystem::path& yol,
                                                 std::function<void()> birakma_eylemi) {
  std::string anahtar = anahtar_olustur(yol);
  std::shared_ptr<IslemKaydi> kayit;
  {
    std::lock_guard kilit(kilit_);
    const auto ayni = [&](const Oge& oge) { return oge.tur == tur && oge.anahtar == anahtar; };
    const bool canli_var = std::any_of(ogeler_.begin(), ogeler_.end(), [&](const Oge& oge) {
      return ayni(oge) && !oge.kayit.expired();
    });
    if (!canli_var) {
      std::erase_if(ogeler_, ayni);  // all of them are dead here
      // Reserved first: a failed append would drop the new record under the lock.
      ogeler_.reserve(ogeler_.size() + 1);
      const std::uint64_t no = sonraki_no_++;
      kayit = std::make_shared<IslemKaydi>(IslemKaydi::Anahtar{}, *this, anahtar, tur,
                                           std::move(birakma_eylemi), no);
      ogeler_.push_back(Oge{std::move(anahtar), tur, kayit, no});
    }
  }
  // A refused action is dropped here, outside the lock, without running.
  return kayit;
}

std::vector<std::shared_ptr<IslemKaydi>> IslemDefteri::bul(const std::filesystem::path& yol) {
  const std::string anahtar = anahtar_olustur(yol);
  std::vector<std::shared_ptr<IslemKaydi>> bulunanlar;
  std::lock_guard kilit(kilit_);
  // Reserved first, so that no append can fail while a reference is in hand.
  bulunanlar.reserve(ogeler_.size());
  for (const auto& oge : ogeler_) {
    if (oge.anahtar == anahtar) {
      // lock() raises the count only from a non-zero value; the references taken
      // are handed to the caller, so none is dropped under the lock.
      if (auto kayit = oge.kayit.lock()) {
        bulunanlar.push_back(std::move(kayit));
      }
    }
  }
  return bulunanlar;
}

void IslemDefteri::birak(IslemKaydi& kayit) {
  if (birakmadan_once_) {
    birakmadan_once_(kayit);
  }
  std::lock_guard kilit(kilit_);
  const bool halef_var = std::any_of(ogeler_.begin(), ogeler_.end(), [&](const Oge& oge) {
    return oge.no != kayit.no_ && oge.tur == kayit.tur_ && oge.anahtar == kayit.anahtar_ &&
           !oge.kayit.expired();
  });
  if (!halef_var && kayit.birakma_eylemi_) {
    try {
      kayit.birakma_eylemi_();
    } catch (...) {
      // A failing action must not keep the registration alive.
    }
  }
  std::erase_if(ogeler_, [&](const Oge& oge) { return oge.no == kayit.no_; });
}

std::shared_ptr<IslemKaydi> islem_kaydet(IslemTuru tur, const std::filesystem::path& yol,
                                         std::function<void()> birakma_eylemi) {
  return IslemDefteri::surec().kaydet(tur, yol, std::move(birakma_eylemi));
}

std::vector<std::shared_ptr<IslemKaydi>> islemleri_bul(const std::filesystem::path& yol) {
  return IslemDefteri::surec().bul(yol);
}

std::expected<IslemYuvasi, CekirdekHatasi> islem_yuvasi_al(const std::filesystem::path& kok,
                                                           std::function<void()> birakma_eylemi) {
  auto yuva = islem_kaydet(IslemTuru::Akis, kok, std::move(birakma_eylemi));
  if (!yuva) {
    return std::unexpected(CekirdekHatasi::ZatenSuruyor{"açılış"});
  }
  return yuva;
}

}  // namespace kilit
