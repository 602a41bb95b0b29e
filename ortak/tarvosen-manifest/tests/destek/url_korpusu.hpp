#pragma once

// The URL corpus: address texts with a WHATWG parser's answers, made by
// scripts/url_korpusu.mjs into tests/data/url_korpusu.json.

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_destek {

struct UrlBeklentisi {
  std::string href;
  std::string protocol;  // with the ":"
  std::string username;
  std::string password;
  std::string host;  // host name and, when there is one, ":" and the port
  std::string hostname;
  std::string port;  // empty when none
  std::string pathname;
  std::string search;  // empty for no query and for a bare "?"
  bool parca = false;  // a fragment, empty or not
};

struct UrlDurumu {
  std::string girdi;
  std::optional<std::string> taban;
  std::optional<UrlBeklentisi> sonuc;  // none when the reference parser refused it
};

inline std::vector<UrlDurumu> url_korpusu_yukle() {
  std::ifstream dosya(TARVOSEN_TEST_VERI "/url_korpusu.json", std::ios::binary);
  std::stringstream icerik;
  icerik << dosya.rdbuf();
  auto json = nlohmann::json::parse(icerik.str());
  std::vector<UrlDurumu> durumlar;
  for (const auto& d : json) {
    UrlDurumu durum;
    durum.girdi = d.at("girdi").get<std::string>();
    if (!d.at("taban").is_null()) {
      durum.taban = d.at("taban").get<std::string>();
    }
    if (const auto& s = d.at("sonuc"); !s.is_null()) {
      durum.sonuc = UrlBeklentisi{
          s.at("href"),     s.at("protocol"), s.at("username"), s.at("password"), s.at("host"),
          s.at("hostname"), s.at("port"),     s.at("pathname"), s.at("search"),   s.at("parca"),
      };
    }
    durumlar.push_back(std::move(durum));
  }
  return durumlar;
}

}  // namespace test_destek
