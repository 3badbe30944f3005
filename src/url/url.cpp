// The URL serialiser, the accessors of the URL class and the parse entry points.
#include "url/url.h"

#include <charconv>

#include "url/basic_parser.h"

namespace pellora::url {

namespace {

void append_port(std::string& out, std::uint16_t port) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, port);
  out.append(digits, result.ptr);
}

void append_path(std::string& out, const Url& url) { out += url.path_; }

std::size_t path_length(const Url& url) { return url.path_.size(); }

}  // namespace

bool Url::is_special() const { return detail::is_special_scheme(scheme_); }

std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + 16 +
              (host_ ? host_->size() : 0) + path_length(*this) + (query_ ? query_->size() : 0) +
              (fragment_ ? fragment_->size() : 0));
  out += scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += *host_;
    if (port_) {
      out.push_back(':');
      append_port(out, *port_);
    }
  } else if (!opaque_path_ && path_.starts_with("//")) {
    // Without the "/." a path beginning with an empty segment would read back as a host.
    out += "/.";
  }
  append_path(out, *this);
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
  if (!host_) return {};
  std::string out = *host_;
  if (port_) {
    out.push_back(':');
    append_port(out, *port_);
  }
  return out;
}

std::string Url::hostname() const { return host_ ? *host_ : std::string(); }

std::string Url::port() const {
  std::string out;
  if (port_) append_port(out, *port_);
  return out;
}

std::string Url::pathname() const {
  std::string out;
  out.reserve(path_length(*this));
  append_path(out, *this);
  return out;
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL has the origin of the URL inside its path when that is an http(s) URL.
    std::string inner;
    append_path(inner, *this);
    auto parsed = parse(inner);
    if (parsed.ok() && (parsed->scheme_ == "http" || parsed->scheme_ == "https")) {
      return parsed->origin();
    }
    return "null";
  }
  if (scheme_ == "file" || !is_special()) return "null";
  std::string out = scheme_;
  out += "://";
  if (host_) out += *host_;
  if (port_) {
    out.push_back(':');
    append_port(out, *port_);
  }
  return out;
}

Result<Url> parse(std::string_view input, const Url* base) {
  // Parsed in place in the result: moving a Url, even an empty one, copies every short component.
  // One return of one object, so the result is not moved on the way out either.
  Result<Url> result{std::in_place};
  if (const char* error = detail::basic_parse(input, base, *result)) result = fail(error);
  return result;
}

Result<Url> parse(std::string_view input, std::string_view base) {
  auto parsed_base = parse(base);
  if (!parsed_base.ok()) return fail("Invalid URL: invalid base URL");
  return parse(input, &parsed_base.value());
}

}  // namespace pellora::url
