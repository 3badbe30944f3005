#pragma once
// Internals of URL Pattern: tokens, parts, the constructor string parser, component
// canonicalisation and the component matcher. Only the subset the shell uses is compiled: fixed
// text, "*" and ":name" per component; every other construct is refused with an error text.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "url/url_pattern.h"

namespace pellora::url::pattern {

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_char,
  other_modifier,
  asterisk,
  end,
  invalid_char
};

struct Token {
  TokenType type;
  std::size_t index;  // byte offset of the token in the input
  std::string value;
};

enum class TokenizePolicy { strict, lenient };

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

enum class PartType { fixed_text, segment_wildcard, full_wildcard };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;  // fixed text (already canonicalised)
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct Options {
  std::string delimiter;  // "" or one ASCII character
  std::string prefix;     // "" or one ASCII character
};

inline const Options DEFAULT_OPTIONS{"", ""};
inline const Options HOSTNAME_OPTIONS{".", ""};
inline const Options PATHNAME_OPTIONS{"/", "/"};

// Canonicalises a run of fixed text of one component; an error makes the pattern invalid.
using EncodingCallback = Result<std::string> (*)(std::string_view);

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encode);
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

// A compiled component: its parts and the delimiter its named groups stop at.
struct Component {
  std::string pattern_string;
  std::vector<Part> parts;
  char delimiter = 0;  // 0: a named group matches any text
  // Matches the whole of input; on success fills groups (in part order) when given.
  bool match(std::string_view input,
             std::vector<std::pair<std::string, std::string>>* groups) const;
};

Result<Component> compile_component(std::string_view input, EncodingCallback encode,
                                    const Options& options);

// The constructor string parser: splits a pattern string into component patterns.
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

enum class InitType { pattern, url };
// "process a URLPatternInit". With InitType::url, absent components default to "".
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type);

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value);
Result<std::string> canonicalize_port_for_scheme(std::string_view value, std::string_view scheme);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

std::string escape_pattern_string(std::string_view input);
bool is_valid_name_code_point(char32_t c, bool first);
// Decodes the UTF-8 code point at s[i]; *length receives its byte length (1 for a stray byte).
char32_t decode_code_point(std::string_view s, std::size_t i, std::size_t* length);

}  // namespace pellora::url::pattern
