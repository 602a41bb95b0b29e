/*
 * Lets tests use the system's own registry while staying inside a random subkey. AltAnahtarDefteri
 * puts its root before each key path and hands the call to win::yerel_sistem(), so results and
 * errors are the real ones. KayitOrtami owns that object, and destroying the environment therefore
 * deletes the whole subtree.
 */
#include <windows.h>

#include <random>
#include <string>

#include <fmt/format.h>

#include "destek/sistem_defteri.hpp"

namespace destek {

namespace {

// Every key path of the test lives below this one, which is deleted afterwards.
class AltAnahtarDefteri final : public win::KayitDefteri {
 public:
  AltAnahtarDefteri() {
    std::random_device kaynak;
    // Two draws padded to eight digits each (0x1a2b becomes 00001a2b) give 16 digits, so test runs
    // side by side hardly ever share a root.
    kok_ = fmt::format("Software\\TarvosenTest\\{:08x}{:08x}", kaynak(), kaynak());
  }
  ~AltAnahtarDefteri() override {
    // Widening char by char is right only because the root is ASCII. The delete result is ignored,
    // since a test that wrote nothing has no key to remove.
    const std::wstring kok(kok_.begin(), kok_.end());
    (void)::RegDeleteTreeW(HKEY_CURRENT_USER, kok.c_str());
  }
  // A copy would share the root, and whichever object died first would delete the other's keys.
  AltAnahtarDefteri(const AltAnahtarDefteri&) = delete;
  AltAnahtarDefteri& operator=(const AltAnahtarDefteri&) = delete;

  win::GcSonucu<std::optional<std::string>> deger_oku(std::string_view anahtar,
                                                      std::string_view ad) const override {
    return gercek().deger_oku(yol(anahtar), ad);
  }
  win::GcSonucu<void> deger_yaz(std::string_view anahtar, std::string_view ad,
                                std::string_view metin) const override {
    return gercek().deger_yaz(yol(anahtar), ad, metin);
  }
  win::GcSonucu<void> deger_sil(std::string_view anahtar, std::string_view ad) const override {
    return gercek().deger_sil(yol(anahtar), ad);
  }
  win::GcSonucu<std::vector<win::AdDeger>> degerleri_listele(
      std::string_view anahtar) const override {
    return gercek().degerleri_listele(yol(anahtar));
  }

 private:
  static const win::KayitDefteri& gercek() { return win::yerel_sistem().kayit_defteri(); }
  // The key "A" becomes the root, one backslash and "A"; callers pass paths without a leading
  // backslash.
  [[nodiscard]] std::string yol(std::string_view anahtar) const {
    return kok_ + "\\" + std::string(anahtar);
  }
  std::string kok_;  // ASCII only
};

struct KayitOrtami final : DefterOrtami {
  AltAnahtarDefteri alt;
  [[nodiscard]] const win::KayitDefteri& defter() const override { return alt; }
};

}  // namespace

std::unique_ptr<DefterOrtami> sistem_defteri_ortami() { return std::make_unique<KayitOrtami>(); }

}  // namespace destek
