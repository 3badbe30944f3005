#pragma once
// A parsed URL by the WHATWG URL Standard. Every host and scheme comparison of the shell is made on
// these parsed parts: the parser lower-cases the scheme and domain hosts, and ports are kept apart.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pellora::url {

class Url {
 public:
  // Serialisation and the URL Standard's API accessors (the forms of the URL class of the web).
  std::string href() const;      // full serialisation, with fragment
  std::string protocol() const;  // scheme + ":"
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;      // hostname, plus ":" + port when a port is set; "" without host
  std::string hostname() const;  // serialised host ("[::1]" for IPv6); "" without host
  std::string port() const;      // "" when no port
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment
  std::string origin() const;  // ASCII serialisation of the origin ("null" for opaque origins)

  bool has_host() const { return host_.has_value(); }
  // The serialised host without port, when the URL has one (possibly empty for "file:///").
  const std::optional<std::string>& host_serialized() const { return host_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool is_special() const;

  // Replaces the query as it is (already percent-encoded); nullopt removes it.
  void set_query(std::optional<std::string> query) { query_ = std::move(query); }
  void set_fragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

  // Parser internals fill these; readers use the accessors above.
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host
  std::optional<std::uint16_t> port_;
  // The serialised path in one string, so a path costs one allocation however many segments it
  // has: "/" before each segment ("/a/b", "/" for one empty segment, "" for none), or the opaque
  // path as it is.
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The basic URL parser. Input is UTF-8. The error text describes the fault (for example
// "Invalid URL: relative URL without a base", "Invalid URL: invalid port"). Never throws.
Result<Url> parse(std::string_view input, const Url* base = nullptr);
Result<Url> parse(std::string_view input, std::string_view base);

}  // namespace pellora::url
