// Canonicalisation of component values through the URL parser, and "process a URLPatternInit",
// which fills a pattern's or an input's components from a base URL.
#include "url/basic_parser.h"
#include "url/percent_encoding.h"
#include "url/url_pattern_internal.h"

namespace pellora::url::pattern {

namespace {

// Normalises component values with the URL parser itself, so that a pattern's fixed text and an
// input's values take the form they have in a parsed URL. Several of the functions put the value
// through basic_parse from one given state on a scratch Url and read the component back.
// process_init merges a dictionary with its optional base URL. For an input it canonicalises at
// once; for a pattern it keeps the text, and from_init hands the same functions to
// compile_component as encoders.
Result<std::string> invalid(std::string_view what, std::string_view value) {
  return fail("URL pattern: invalid " + std::string(what) + " \"" + std::string(value) + "\"");
}

// "https://dummy.invalid/", the URL that component setters run against.
Url dummy_url() {
  Url url;
  url.scheme_ = "https";
  url.host_ = "dummy.invalid";
  url.path_.assign(1, '/');  // one empty segment
  return url;
}

std::string serialize_path(const Url& url) { return url.pathname(); }

bool is_special_scheme_or_empty(std::string_view scheme) {
  // process_init passes "" when no protocol is known; the pathname is then treated as a path of
  // segments, not as an opaque one.
  return scheme.empty() || detail::is_special_scheme(scheme);
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = parse(std::string(value) + "://dummy.invalid/");
  if (!parsed.ok()) return invalid("protocol", value);
  return parsed->scheme();
}

Result<std::string> canonicalize_username(std::string_view value) {
  std::string out;
  append_encoded<USERINFO_SET>(out, value);
  return out;
}

Result<std::string> canonicalize_password(std::string_view value) {
  return canonicalize_username(value);
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // basic_parse returns null on success. Its error text is replaced by one that names the
  // component and the value.
  if (detail::basic_parse(value, nullptr, url, detail::State::hostname) != nullptr) {
    return invalid("hostname", value);
  }
  return url.hostname();
}

// Checks characters one by one instead of parsing, because a pattern may hand over just a piece of
// an address, such as "[2001:". Adding 32 turns 'A' (65) into 'a' (97), so "[::AB]" becomes
// "[::ab]".
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (!is_ascii_hex(c) && c != '[' && c != ']' && c != ':')
      return invalid("IPv6 hostname", value);
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return out;
}

Result<std::string> canonicalize_port_for_scheme(std::string_view value, std::string_view scheme) {
  if (value.empty()) return std::string();
  // A blank URL: a default port is dropped only for the scheme given, never for a dummy one.
  Url url;
  // The scheme decides whether a port disappears: "443" gives "" under "https", but "443" under an
  // empty scheme.
  url.scheme_ = scheme;
  if (detail::basic_parse(value, nullptr, url, detail::State::port) != nullptr) {
    return invalid("port", value);
  }
  return url.port();
}

Result<std::string> canonicalize_port(std::string_view value) {
  // The encoder of a pattern knows no scheme, so a default port is kept here; from_init has
  // already blanked it where the protocol is a literal special scheme.
  return canonicalize_port_for_scheme(value, {});
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The parser would put a "/" before a piece such as "b". The added "/-" takes that place and is
  // cut off again below: "b" is parsed as "/-b" and comes back as "b". The "-" also keeps a
  // leading ".." from being read as a dot segment, as "-.." is an ordinary name.
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  Url url = dummy_url();
  // Drops the dummy's own "/", so that only the value's path is read back.
  url.path_.clear();
  if (detail::basic_parse(modified, nullptr, url, detail::State::path_start) != nullptr) {
    return invalid("pathname", value);
  }
  std::string result = serialize_path(url);
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url;
  url.opaque_path_ = true;
  url.path_.clear();
  if (detail::basic_parse(value, nullptr, url, detail::State::opaque_path) != nullptr) {
    return invalid("pathname", value);
  }
  return serialize_path(url);
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // The parser starts inside the query here, past the "?" that would have created it, so an empty
  // query has to exist already.
  url.query_.emplace();
  if (detail::basic_parse(value, nullptr, url, detail::State::query) != nullptr) {
    return invalid("search", value);
  }
  return url.query_.value_or(std::string());
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.fragment_.emplace();
  if (detail::basic_parse(value, nullptr, url, detail::State::fragment) != nullptr) {
    return invalid("hash", value);
  }
  return url.fragment_.value_or(std::string());
}

namespace {

bool is_absolute_pathname(std::string_view input, InitType type) {
  // In a pattern an escaped slash "\/" or a group that opens with one, "{/", is absolute too. In
  // an input those characters are plain text and only a real "/" counts.
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string process_base_string(std::string_view input, InitType type) {
  // A base is literal text: unescaped, a "*" in its path would become a wildcard of the pattern.
  return type == InitType::pattern ? escape_pattern_string(input) : std::string(input);
}

// Applies a canonicaliser to a value of an input (not of a pattern, whose text is canonicalised
// piece by piece when it is compiled).
Result<std::string> process(const std::string& value, InitType type,
                            Result<std::string> (*canonicalize)(std::string_view)) {
  if (type == InitType::pattern) return value;
  return canonicalize(value);
}

}  // namespace

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  // Missing components of an input are "", while those of a pattern stay unset and become "*" in
  // from_init.
  if (type == InitType::url) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string();
  }
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed.ok()) return fail("URL pattern: invalid base URL \"" + *init.base_url + "\"");
    base = std::move(*parsed);
    const bool has_protocol = init.protocol.has_value();
    const bool has_hostname = init.hostname.has_value();
    const bool has_port = init.port.has_value();
    const bool has_pathname = init.pathname.has_value();
    const bool has_search = init.search.has_value();
    if (!has_protocol) result.protocol = process_base_string(base->scheme(), type);
    // A pattern takes no credentials from its base; unless it names them itself they end up as
    // "*".
    if (type != InitType::pattern && !has_protocol && !has_hostname && !has_port &&
        !init.username) {
      result.username = process_base_string(base->username(), type);
    }
    if (type != InitType::pattern && !has_protocol && !has_hostname && !has_port &&
        !init.username && !init.password) {
      result.password = process_base_string(base->password(), type);
    }
    if (!has_protocol && !has_hostname) {
      result.hostname = process_base_string(base->hostname(), type);
    }
    // Digits or nothing, so there is no text to escape.
    if (!has_protocol && !has_hostname && !has_port) result.port = base->port();
    if (!has_protocol && !has_hostname && !has_port && !has_pathname) {
      result.pathname = process_base_string(base->pathname(), type);
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search) {
      result.search = process_base_string(base->query().value_or(""), type);
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search && !init.hash) {
      result.hash = process_base_string(base->fragment().value_or(""), type);
    }
  }
  // Given components now replace inherited ones. The protocol has to come first, because the port
  // and pathname steps read result.protocol.
  if (init.protocol) {
    std::string stripped = *init.protocol;
    if (!stripped.empty() && stripped.back() == ':') stripped.pop_back();
    auto value = process(stripped, type, canonicalize_protocol);
    if (!value.ok()) return fail(value.error());
    result.protocol = std::move(*value);
  }
  if (init.username) {
    auto value = process(*init.username, type, canonicalize_username);
    if (!value.ok()) return fail(value.error());
    result.username = std::move(*value);
  }
  if (init.password) {
    auto value = process(*init.password, type, canonicalize_password);
    if (!value.ok()) return fail(value.error());
    result.password = std::move(*value);
  }
  if (init.hostname) {
    auto value = process(*init.hostname, type, canonicalize_hostname);
    if (!value.ok()) return fail(value.error());
    result.hostname = std::move(*value);
  }
  if (init.port) {
    Result<std::string> value = *init.port;
    if (type == InitType::url) {
      value = canonicalize_port_for_scheme(*init.port, result.protocol.value_or(""));
    }
    if (!value.ok()) return fail(value.error());
    result.port = std::move(*value);
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // Resolves a relative pathname against the base's directory: base path "/a/b" and "c" give
    // "/a/" + "c" = "/a/c". In a pattern only the base part is escaped, so the given part keeps
    // its wildcards.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_string(base->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (type == InitType::url) {
      auto value = is_special_scheme_or_empty(result.protocol.value_or(""))
                       ? canonicalize_pathname(pathname)
                       : canonicalize_opaque_pathname(pathname);
      if (!value.ok()) return fail(value.error());
      pathname = std::move(*value);
    }
    result.pathname = std::move(pathname);
  }
  if (init.search) {
    std::string stripped = *init.search;
    if (!stripped.empty() && stripped.front() == '?') stripped.erase(0, 1);
    auto value = process(stripped, type, canonicalize_search);
    if (!value.ok()) return fail(value.error());
    result.search = std::move(*value);
  }
  if (init.hash) {
    std::string stripped = *init.hash;
    if (!stripped.empty() && stripped.front() == '#') stripped.erase(0, 1);
    auto value = process(stripped, type, canonicalize_hash);
    if (!value.ok()) return fail(value.error());
    result.hash = std::move(*value);
  }
  return result;
}

}  // namespace pellora::url::pattern
