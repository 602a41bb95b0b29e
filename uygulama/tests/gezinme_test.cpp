/*
 * Checks that navigation is allowed to one exact address, and only in the main frame.
 */
#include "tarvosen/uygulama/gezinme.hpp"

#include <gtest/gtest.h>

namespace tarvosen::main {
namespace {

TEST(Gezinme, OnlyTheAppAddressInTheMainFrame) {
  EXPECT_TRUE(gezinme_izinli_mi("tarvosen://app/index.html", true));
  EXPECT_FALSE(gezinme_izinli_mi("tarvosen://app/index.html", false));  // a sub-frame

  // Each of these is asked for as the main frame, so the address alone must cause the refusal.
  // Near misses count as well: another letter case, a query, a fragment, a doubled slash or
  // another page under the same host.
  const std::string_view reddedilen[] = {
      "tarvosen://app/",
      "tarvosen://app/assets/stil-0123abcd.css",
      "tarvosen://app/index.html?x=1",
      "tarvosen://app/index.html#kok",
      "tarvosen://App/index.html",
      "TARVOSEN://app/index.html",
      "tarvosen://app/index.html/",
      "tarvosen://app//index.html",
      "http://app/index.html",
      "https://tarvosen.invalid/index.html",
      "file:///index.html",
      "data:text/html,<p>x</p>",
      "about:blank",
      "javascript:alert(1)",
      "",
  };
  for (const auto adres : reddedilen) {
    SCOPED_TRACE(adres);
    EXPECT_FALSE(gezinme_izinli_mi(adres, true));
  }
}

}  // namespace
}  // namespace tarvosen::main
