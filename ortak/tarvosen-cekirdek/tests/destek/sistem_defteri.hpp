#pragma once

// This system's own registry for tests of the registry contract, kept apart from the
// user's values: on Linux the file store in a fresh folder, on Windows the real
// registry under a test key of its own that goes again with the environment.

#include <memory>

#include "tarvosen/cekirdek/win.hpp"

namespace destek {

// One registry under test, with whatever it needs alive beside it.
struct DefterOrtami {
  virtual ~DefterOrtami() = default;
  [[nodiscard]] virtual const win::KayitDefteri& defter() const = 0;
};

[[nodiscard]] std::unique_ptr<DefterOrtami> sistem_defteri_ortami();

}  // namespace destek
