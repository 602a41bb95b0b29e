#pragma once

// A WHATWG URL parser, cut down to what the launcher's downloads need: the special
// schemes http, https, ws, wss and ftp, with user info, host (domain, IPv4 or IPv6),
// port, path, query and fragment, and resolution of a relative reference against a
// base. What it accepts it reads exactly as a WHATWG parser does; what lies outside
// the subset it refuses rather than guesses:
// - "file:" and every non-special scheme;
// - hosts that are not ASCII after percent-decoding, and labels starting "xn--":
//   these would need IDNA mapping, and no address the launcher trusts has one;
// - input that is not valid UTF-8.
//
// A parsed `Url` cannot be changed: its serialisation (`href`) is fixed when it is
// built, so the text a caller checked is the text it later requests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

enum class HostTuru : std::uint8_t { AlanAdi, Ipv4, Ipv6 };

class Url {
 public:
  // The serialisation: the one text to request and to compare.
  [[nodiscard]] const std::string& href() const { return href_; }
  // Lower-case, without the ":".
  [[nodiscard]] const std::string& sema() const { return sema_; }
  // Percent-encoded as in the serialisation; empty when absent.
  [[nodiscard]] const std::string& kullanici_adi() const { return kullanici_; }
  [[nodiscard]] const std::string& parola() const { return parola_; }
  // The serialised host: "a.b", "127.0.0.1" or "[::1]".
  [[nodiscard]] const std::string& host() const { return host_; }
  [[nodiscard]] HostTuru host_turu() const { return host_turu_; }
  // Absent when none was given or when it was the scheme's default port.
  [[nodiscard]] std::optional<std::uint16_t> port() const { return port_; }
  // The path as serialised, from its first "/", without query and fragment.
  [[nodiscard]] std::string yol() const;
  // Without the leading "?" / "#"; an empty value means a bare "?" / "#".
  [[nodiscard]] const std::optional<std::string>& sorgu() const { return sorgu_; }
  [[nodiscard]] const std::optional<std::string>& parca() const { return parca_; }

  bool operator==(const Url& diger) const { return href_ == diger.href_; }

 private:
  friend struct UrlYapici;
  Url() = default;

  std::string sema_;
  std::string kullanici_;
  std::string parola_;
  std::string host_;
  HostTuru host_turu_ = HostTuru::AlanAdi;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> yol_parcalari_;
  std::optional<std::string> sorgu_;
  std::optional<std::string> parca_;
  std::string href_;
};

// Parses an absolute URL. None when the text is not one, or lies outside the subset.
[[nodiscard]] std::optional<Url> ayristir(std::string_view metin);

// Parses `metin` as a reference relative to `taban` (an HTTP `Location`, say): an
// absolute URL stands on its own; "//h/p", "/p", "p", "?q" and "#f" resolve against
// the base. None when the result is not a URL of the subset.
[[nodiscard]] std::optional<Url> ayristir(std::string_view metin, const Url& taban);

}  // namespace url
