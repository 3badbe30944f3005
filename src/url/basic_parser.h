#pragma once
// The basic URL parser with the state override that the URL Pattern canonicalisers need.
#include <string_view>

#include "url/url.h"

namespace pellora::url::detail {

enum class State {
  none,
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Runs the basic URL parser over input into url. With a state override, url is modified in
// place (the setters' form); without one, url must be a fresh Url. Returns nullptr on success
// (including the early returns of a state override), or the error text.
const char* basic_parse(std::string_view input, const Url* base, Url& url,
                        State state_override = State::none);

bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme, or -1.
int default_port(std::string_view scheme);

}  // namespace pellora::url::detail
