#pragma once
// Host parsing of the URL Standard: domains (through IDNA), IPv4 in all its number forms, IPv6 and
// the opaque hosts of non-special schemes. Results are serialised hosts, ready to store in a Url.
#include <string>
#include <string_view>

#include "url/percent_encoding.h"

namespace pellora::url::detail {

// Parses input as a host. On success stores the serialised host in out and returns nullptr;
// otherwise returns the error text and leaves out unspecified.
const char* parse_host(std::string_view input, bool is_opaque, std::string& out);

// The "domain to ASCII" of the URL Standard (UTS #46 on our own Unicode tables), with the
// forbidden domain code point check. Input is UTF-8.
const char* domain_to_ascii(std::string_view domain, bool be_strict, std::string& out);

inline constexpr EncodeSet FORBIDDEN_HOST_SET =
    EncodeSet().with(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17));
inline constexpr EncodeSet FORBIDDEN_DOMAIN_SET = [] {
  EncodeSet set = FORBIDDEN_HOST_SET.with("%\x7F");
  for (char c = 1; c <= 0x1F; ++c) set = set.with(std::string_view(&c, 1));
  return set;
}();

constexpr bool is_forbidden_host_code_point(char c) { return FORBIDDEN_HOST_SET.contains(c); }
constexpr bool is_forbidden_domain_code_point(char c) { return FORBIDDEN_DOMAIN_SET.contains(c); }

}  // namespace pellora::url::detail
