// URL Pattern: construction from a constructor string or a component dictionary, and matching.
#include "url/url_pattern.h"

#include <array>

#include "url/basic_parser.h"
#include "url/url_pattern_internal.h"

namespace pellora::url {

using pattern::Component;

// Compiles eight URL components into matchers and checks URLs against them. A pattern arrives as
// one string, which is first split into components, or as a dictionary; both ways end in
// from_init, which normalises the dictionary, compiles each component and keeps the result behind
// a shared pointer to const. The test and exec overloads turn their input into eight plain strings
// and hand them to match_values, where every component has to match. An input that cannot be
// turned into such strings counts as no match, not as an error.
struct UrlPattern::Impl {
  Component protocol, username, password, hostname, port, pathname, search, hash;
};

namespace {

// The hostname pattern of an IPv6 address keeps its brackets and colons.
bool is_ipv6_hostname_pattern(std::string_view input) {
  // Looks at the first two characters only: "[::1]" counts, and so does text that opens with "{["
  // or "\[", but a lone "[" does not.
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

// values_of and values_of_init fill this by position, so a change of the field order has to be
// made in both.
struct ComponentValues {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

ComponentValues values_of(const Url& url) {
  // Uses scheme(), query() and fragment(), not protocol(), search() and hash(), because components
  // are matched without their ":", "?" or "#". A missing query and an empty one both become "".
  return {url.scheme(), url.username(), url.password(),           url.hostname(),
          url.port(),   url.pathname(), url.query().value_or(""), url.fragment().value_or("")};
}

// Matches every component; fills result (inputs and groups) only when one is given.
bool match_values(const UrlPattern::Impl& impl, const ComponentValues& values,
                  UrlPatternResult* result) {
  // The order has to be that of outputs below, since the loop pairs the two by index.
  const std::array<std::pair<const Component*, const std::string*>, 8> pairs = {{
      {&impl.protocol, &values.protocol},
      {&impl.username, &values.username},
      {&impl.password, &values.password},
      {&impl.hostname, &values.hostname},
      {&impl.port, &values.port},
      {&impl.pathname, &values.pathname},
      {&impl.search, &values.search},
      {&impl.hash, &values.hash},
  }};
  std::array<UrlPatternComponentResult*, 8> outputs{};
  if (result != nullptr) {
    outputs = {&result->protocol, &result->username, &result->password, &result->hostname,
               &result->port,     &result->pathname, &result->search,   &result->hash};
  }
  std::vector<std::pair<std::string, std::string>> groups;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!pairs[i].first->match(*pairs[i].second, result != nullptr ? &groups : nullptr)) {
      // Earlier components may already have written to result, so its content means something only
      // when the call returns true.
      return false;
    }
    if (result == nullptr) continue;
    outputs[i]->input = *pairs[i].second;
    for (auto& [name, value] : groups) outputs[i]->groups[name] = std::move(value);
  }
  return true;
}

std::optional<UrlPatternResult> exec_values(const UrlPattern::Impl& impl,
                                            const ComponentValues& values) {
  UrlPatternResult result;
  if (!match_values(impl, values, &result)) return std::nullopt;
  return result;
}

std::optional<ComponentValues> values_of_input(std::string_view input,
                                               std::optional<std::string_view> base) {
  Result<Url> url = fail("");
  if (base) {
    auto parsed_base = parse(*base);
    // A bad base rules the input out even when the input is absolute and would parse alone.
    if (!parsed_base.ok()) return std::nullopt;
    url = parse(input, &*parsed_base);
  } else {
    url = parse(input);
  }
  if (!url.ok()) return std::nullopt;
  return values_of(*url);
}

std::optional<ComponentValues> values_of_init(const UrlPatternInit& input) {
  // In url mode process_init starts every component as "" and only ever replaces it with another
  // string, so the eight dereferences below have a value.
  auto processed = pattern::process_init(input, pattern::InitType::url);
  if (!processed.ok()) return std::nullopt;
  const UrlPatternInit& p = *processed;
  return ComponentValues{*p.protocol, *p.username, *p.password, *p.hostname,
                         *p.port,     *p.pathname, *p.search,   *p.hash};
}

}  // namespace

Result<UrlPattern> UrlPattern::from_string(std::string_view pattern_text,
                                           std::optional<std::string_view> base_url) {
  auto init = pattern::parse_constructor_string(pattern_text);
  if (!init.ok()) return fail(init.error());
  // With neither a protocol nor a base, from_init would turn the absent protocol into "*" and the
  // pattern would match under any scheme, so it is refused.
  if (!base_url && !init->protocol) {
    return fail("URL pattern: a relative pattern needs a base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return from_init(*init);
}

Result<UrlPattern> UrlPattern::from_init(const UrlPatternInit& init) {
  auto processed = pattern::process_init(init, pattern::InitType::pattern);
  if (!processed.ok()) return fail(processed.error());
  UrlPatternInit& p = *processed;
  // What is still unset after the base was applied matches anything: a dictionary with just a
  // hostname gets "*" for the other seven.
  for (auto* field : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                      &p.search, &p.hash}) {
    if (!*field) *field = "*";
  }
  // A parsed URL has no port when it is the scheme's default, so protocol "https" with port "443"
  // could not match one; the port becomes "" instead. The protocol has to be a literal special
  // scheme: "http*" leaves the port as it is.
  if (detail::is_special_scheme(*p.protocol) &&
      *p.port == std::to_string(detail::default_port(*p.protocol))) {
    p.port = "";
  }

  auto impl = std::make_shared<Impl>();
  struct Step {
    Component* component;
    const std::string* input;
    pattern::EncodingCallback encode;
    const pattern::Options* options;
  };
  // The pathname cannot join this table, because its encoder and options depend on the protocol
  // compiled here.
  const Step steps[] = {
      {&impl->protocol, &*p.protocol, pattern::canonicalize_protocol, &pattern::DEFAULT_OPTIONS},
      {&impl->username, &*p.username, pattern::canonicalize_username, &pattern::DEFAULT_OPTIONS},
      {&impl->password, &*p.password, pattern::canonicalize_password, &pattern::DEFAULT_OPTIONS},
      {&impl->hostname, &*p.hostname,
       is_ipv6_hostname_pattern(*p.hostname) ? pattern::canonicalize_ipv6_hostname
                                             : pattern::canonicalize_hostname,
       &pattern::HOSTNAME_OPTIONS},
      {&impl->port, &*p.port, pattern::canonicalize_port, &pattern::DEFAULT_OPTIONS},
  };
  for (const Step& step : steps) {
    auto compiled = pattern::compile_component(*step.input, step.encode, *step.options);
    if (!compiled.ok()) return fail(compiled.error());
    *step.component = std::move(*compiled);
  }
  bool special = false;
  // Asks the compiled matcher, not the text, so "*" counts as special just as "http" does, while
  // "data" does not. One matching scheme is enough.
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    special = special || impl->protocol.match(scheme, nullptr);
  }
  auto pathname =
      special ? pattern::compile_component(*p.pathname, pattern::canonicalize_pathname,
                                           pattern::PATHNAME_OPTIONS)
              : pattern::compile_component(*p.pathname, pattern::canonicalize_opaque_pathname,
                                           pattern::DEFAULT_OPTIONS);
  if (!pathname.ok()) return fail(pathname.error());
  impl->pathname = std::move(*pathname);
  auto search =
      pattern::compile_component(*p.search, pattern::canonicalize_search, pattern::DEFAULT_OPTIONS);
  if (!search.ok()) return fail(search.error());
  impl->search = std::move(*search);
  auto hash =
      pattern::compile_component(*p.hash, pattern::canonicalize_hash, pattern::DEFAULT_OPTIONS);
  if (!hash.ok()) return fail(hash.error());
  impl->hash = std::move(*hash);

  // From here on the components are reached through a pointer to const, so copies of the pattern
  // can share them.
  UrlPattern result;
  result.impl_ = std::move(impl);
  return result;
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  // A default-constructed pattern has no impl_ and matches nothing.
  if (!impl_) return std::nullopt;
  return exec_values(*impl_, values_of(url));
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base) const {
  if (!impl_) return std::nullopt;
  auto values = values_of_input(input, base);
  if (!values) return std::nullopt;
  return exec_values(*impl_, *values);
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  if (!impl_) return std::nullopt;
  auto values = values_of_init(input);
  if (!values) return std::nullopt;
  return exec_values(*impl_, *values);
}

bool UrlPattern::test(const Url& url) const {
  // A null result makes match_values skip the inputs and groups, which a yes or no answer does not
  // need.
  return impl_ && match_values(*impl_, values_of(url), nullptr);
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base) const {
  if (!impl_) return false;
  auto values = values_of_input(input, base);
  return values && match_values(*impl_, *values, nullptr);
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  if (!impl_) return false;
  auto values = values_of_init(input);
  return values && match_values(*impl_, *values, nullptr);
}

std::string UrlPattern::protocol() const { return impl_ ? impl_->protocol.pattern_string : ""; }
std::string UrlPattern::username() const { return impl_ ? impl_->username.pattern_string : ""; }
std::string UrlPattern::password() const { return impl_ ? impl_->password.pattern_string : ""; }
std::string UrlPattern::hostname() const { return impl_ ? impl_->hostname.pattern_string : ""; }
std::string UrlPattern::port() const { return impl_ ? impl_->port.pattern_string : ""; }
std::string UrlPattern::pathname() const { return impl_ ? impl_->pathname.pattern_string : ""; }
std::string UrlPattern::search() const { return impl_ ? impl_->search.pattern_string : ""; }
std::string UrlPattern::hash() const { return impl_ ? impl_->hash.pattern_string : ""; }

}  // namespace pellora::url
