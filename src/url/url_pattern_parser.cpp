// Pattern strings of one component: parsing into parts, the normalised pattern string, and
// matching. Groups are refused with a clear error rather than approximated: a scope that cannot
// be read exactly must never admit an address by accident.
#include <set>

#include "url/url_pattern_internal.h"

namespace pellora::url::pattern {

namespace {

constexpr const char* UNSUPPORTED_REGEXP =
    "URL pattern: custom regular expression groups \"(...)\" are not supported";
constexpr const char* UNSUPPORTED_MODIFIER =
    "URL pattern: modifiers \"?\", \"+\" and \"*\" after a name or wildcard are not supported";
constexpr const char* UNSUPPORTED_GROUP =
    "URL pattern: groups in braces \"{...}\" are not supported";

// Turns the tokens of one component into parts in a single pass. Characters and escaped characters
// collect in pending_ until a name, a wildcard or the end token makes flush_pending encode them as
// one fixed text part. An object serves for one run(), which moves its parts out, and options_ is
// a reference that must outlive it.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, EncodingCallback encode)
      : tokens_(std::move(tokens)), options_(options), encode_(encode) {}

  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      // A character is taken first because it may be the prefix of the group after it. With
      // PATHNAME_OPTIONS, "/books/:id" gives the fixed text "/books" and then a part named "id"
      // with the prefix "/".
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      if (peek(TokenType::regexp)) return fail(UNSUPPORTED_REGEXP);
      const Token* wildcard = name_token == nullptr ? try_consume(TokenType::asterisk) : nullptr;
      if (name_token != nullptr || wildcard != nullptr) {
        std::string prefix = char_token != nullptr ? char_token->value : std::string();
        // Only the configured prefix character stays with the group. In "a*" the "a" joins the
        // pending text and the wildcard gets an empty prefix.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        // The text before the group has to become a part first, or the parts would be out of
        // order.
        if (auto status = flush_pending(); !status.ok()) return fail(status.error());
        // An asterisk directly after a name or wildcard counts as a modifier, so ":id*" and "**"
        // are both refused here.
        if (peek(TokenType::other_modifier) || peek(TokenType::asterisk)) {
          return fail(UNSUPPORTED_MODIFIER);
        }
        if (auto status = add_part(prefix, name_token, wildcard); !status.ok()) {
          return fail(status.error());
        }
        continue;
      }
      const Token* fixed = char_token;
      if (fixed == nullptr) fixed = try_consume(TokenType::escaped_char);
      if (fixed != nullptr) {
        pending_ += fixed->value;
        continue;
      }
      if (peek(TokenType::open) || peek(TokenType::close)) return fail(UNSUPPORTED_GROUP);
      if (auto status = flush_pending(); !status.ok()) return fail(status.error());
      // Besides the end token, only a "?" or "+" that follows no group can get this far, as in
      // "a?".
      if (!peek(TokenType::end)) {
        return fail("URL pattern: unexpected \"" + tokens_[index_].value + "\"");
      }
      ++index_;
    }
    return std::move(parts_);
  }

 private:
  bool peek(TokenType type) const {
    return index_ < tokens_.size() && tokens_[index_].type == type;
  }
  // The pointer refers into tokens_ and stays valid because that list does not change during the
  // run. On a mismatch index_ stays put.
  const Token* try_consume(TokenType type) {
    if (!peek(type)) return nullptr;
    return &tokens_[index_++];
  }

  // With nothing pending no part is added, so adjacent groups get no empty text between them. The
  // run goes to encode_ in one call, which lets the callback see neighbouring characters together.
  Status flush_pending() {
    if (pending_.empty()) return ok();
    auto encoded = encode_(pending_);
    if (!encoded.ok()) return fail(encoded.error());
    pending_.clear();
    Part part;
    part.type = PartType::fixed_text;
    part.value = std::move(*encoded);
    parts_.push_back(std::move(part));
    return ok();
  }

  Status add_part(const std::string& prefix, const Token* name_token, const Token* wildcard) {
    Part part;
    part.type = wildcard != nullptr ? PartType::full_wildcard : PartType::segment_wildcard;
    if (name_token != nullptr) {
      part.name = name_token->value;
    } else {
      part.name = std::to_string(next_numeric_name_++);
    }
    if (!names_.insert(part.name).second) {
      return fail("URL pattern: duplicate group name \"" + part.name + "\"");
    }
    // The callback is called even for an empty prefix, so it must accept empty text or a plain "*"
    // would fail to parse.
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix.ok()) return fail(encoded_prefix.error());
    part.prefix = std::move(*encoded_prefix);
    parts_.push_back(std::move(part));
    return ok();
  }

  std::vector<Token> tokens_;
  const Options& options_;
  EncodingCallback encode_;
  std::size_t index_ = 0;
  std::string pending_;
  std::vector<Part> parts_;
  std::set<std::string> names_;
  int next_numeric_name_ = 0;
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Puts a backslash before each character the tokenizer treats as syntax, so "a+b" becomes "a\+b".
// Going byte by byte is enough, as the bytes of a multi-byte UTF-8 character are never ASCII.
std::string escape_pattern_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        out.push_back('\\');
        break;
      default:
        break;
    }
    out.push_back(c);
  }
  return out;
}

// Strict tokenizing makes malformed syntax fail before any part is built. A well-formed but
// unsupported group passes the tokenizer and gets its own error text from the parser.
Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encode) {
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens.ok()) return fail(tokens.error());
  PatternParser parser(std::move(*tokens), options, encode);
  return parser.run();
}

// Writes the string from the canonicalised parts, adding braces or a backslash where plain joining
// would read differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      result += escape_pattern_string(part.value);
      continue;
    }
    // A leading digit marks a name that add_part numbered itself. Reading name[0] relies on groups
    // having a non-empty name.
    const bool custom_name = !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // Text after a named group could be read as more of the name. For the group "id" and then the
    // text "x", ":idx" would be one name, so "{:id}x" is written.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        next != nullptr && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        std::size_t len = 0;
        needs_grouping = !next->value.empty() &&
                         is_valid_name_code_point(decode_code_point(next->value, 0, &len), false);
      } else {
        // A numbered group written right after a name would attach to that name, so "id" followed
        // by a wildcard becomes "{:id}(.*)".
        needs_grouping = is_ascii_digit(next->name[0]);
      }
    }
    if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
        previous->type == PartType::fixed_text && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result.push_back('{');
    result += escape_pattern_string(part.prefix);
    if (custom_name) {
      result.push_back(':');
      result += part.name;
    }
    if (part.type == PartType::full_wildcard) {
      // A bare "*" is written only where it cannot be taken for a modifier of the group before it;
      // otherwise the equivalent "(.*)" is used.
      if (!custom_name && (previous == nullptr || previous->type == PartType::fixed_text ||
                           needs_grouping || !part.prefix.empty())) {
        result.push_back('*');
      } else {
        result += "(.*)";
      }
    } else if (!custom_name) {
      result += "([^" + options.delimiter + "]+?)";
    }
    // The backslash ends the name before a suffix that could continue it: "id" with the suffix "x"
    // is written ":id\x" inside the braces.
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty()) {
      std::size_t len = 0;
      if (is_valid_name_code_point(decode_code_point(part.suffix, 0, &len), false)) {
        result.push_back('\\');
      }
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result.push_back('}');
  }
  return result;
}

Result<Component> compile_component(std::string_view input, EncodingCallback encode,
                                    const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts.ok()) return fail(parts.error());
  Component component;
  component.parts = std::move(*parts);
  component.pattern_string = generate_pattern_string(component.parts, options);
  component.delimiter = options.delimiter.empty() ? 0 : options.delimiter[0];
  return component;
}

namespace {

// The regular expression of a component is a sequence of literals and captures: a named group
// matches lazily one or more characters up to the delimiter, a wildcard greedily any text. This
// backtracking matcher tries the alternatives in the order such an expression would, so groups
// receive the same text; failed (element, position) pairs are remembered, which keeps it
// polynomial.
struct Element {
  // Exactly one of the two pointers is set. Both point into the component's parts, which must stay
  // unchanged while matching.
  const std::string* literal = nullptr;
  const Part* capture = nullptr;
};

// One object handles one input. failed_ has a row per element and a column per position from 0 to
// input.size(), and ends_ holds where each capture stopped.
class Matcher {
 public:
  Matcher(const std::vector<Element>& elements, std::string_view input, char delimiter)
      : elements_(elements),
        input_(input),
        delimiter_(delimiter),
        failed_((elements.size() + 1) * (input.size() + 1), 0),
        ends_(elements.size(), 0) {}

  bool match(std::size_t e, std::size_t pos) {
    if (e == elements_.size()) return pos == input_.size();
    std::uint8_t& failed = failed_[e * (input_.size() + 1) + pos];
    if (failed) return false;
    const Element& element = elements_[e];
    if (element.literal != nullptr) {
      const std::string& text = *element.literal;
      // Near the end substr returns fewer bytes, which then compare unequal, so pos never passes
      // the end of the input.
      if (input_.substr(pos, text.size()) == text && match(e + 1, pos + text.size())) return true;
    } else if (element.capture->type == PartType::segment_wildcard) {
      // Starting at the next boundary makes the group take at least one character; at the end of
      // the input the loop does not run.
      for (std::size_t end = next_boundary(pos); end <= input_.size(); end = next_boundary(end)) {
        if (delimiter_ != 0 && input_[end - 1] == delimiter_) break;
        ends_[e] = end;
        if (match(e + 1, end)) return true;
        if (end == input_.size()) break;
      }
    } else {
      // The comparison comes before the decrement, so end runs from input_.size() down to pos and
      // stops cleanly even at 0. For ".png" after a wildcard, "a.png.png" therefore captures
      // "a.png".
      for (std::size_t end = input_.size() + 1; end-- > pos;) {
        // An end inside a multi-byte character is skipped, so a capture is not cut in the middle
        // of one.
        if (end < input_.size() && is_continuation(input_[end])) continue;
        // Later attempts overwrite this, so after success it belongs to the path that matched.
        ends_[e] = end;
        if (match(e + 1, end)) return true;
      }
    }
    // Whether the rest matches depends only on e and pos, so this failure holds however the pair
    // is reached again.
    failed = 1;
    return false;
  }

  // Meaningful only for a capture, and only after match(0, 0) returned true.
  std::size_t end_of(std::size_t e) const { return ends_[e]; }

 private:
  static bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
  std::size_t next_boundary(std::size_t pos) const {
    if (pos >= input_.size()) return input_.size() + 1;
    ++pos;
    while (pos < input_.size() && is_continuation(input_[pos])) ++pos;
    return pos;
  }

  const std::vector<Element>& elements_;
  std::string_view input_;
  char delimiter_;
  std::vector<std::uint8_t> failed_;
  std::vector<std::size_t> ends_;
};

}  // namespace

// When the match fails, groups is left as it was.
bool Component::match(std::string_view input,
                      std::vector<std::pair<std::string, std::string>>* groups) const {
  // The common shapes of scope patterns need no search: "*" alone, and fixed text alone.
  if (parts.size() == 1 && parts[0].type == PartType::full_wildcard && parts[0].prefix.empty() &&
      parts[0].suffix.empty()) {
    if (groups != nullptr) groups->assign(1, {parts[0].name, std::string(input)});
    return true;
  }
  if (parts.empty() || (parts.size() == 1 && parts[0].type == PartType::fixed_text)) {
    if (input != (parts.empty() ? std::string_view() : std::string_view(parts[0].value))) {
      return false;
    }
    if (groups != nullptr) groups->clear();
    return true;
  }
  std::vector<Element> elements;
  elements.reserve(parts.size() * 2);
  for (const Part& part : parts) {
    if (part.type == PartType::fixed_text) {
      if (!part.value.empty()) elements.push_back({&part.value, nullptr});
      continue;
    }
    if (!part.prefix.empty()) elements.push_back({&part.prefix, nullptr});
    elements.push_back({nullptr, &part});
    if (!part.suffix.empty()) elements.push_back({&part.suffix, nullptr});
  }
  Matcher matcher(elements, input, delimiter);
  if (!matcher.match(0, 0)) return false;
  if (groups != nullptr) {
    groups->clear();
    // Each element starts where the one before it ended, so the ends alone give the captures. For
    // "/:id" on "/42" the literal moves pos to 1, the capture ends at 3 and the group is "42".
    std::size_t pos = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
      if (elements[e].literal != nullptr) {
        pos += elements[e].literal->size();
        continue;
      }
      const std::size_t end = matcher.end_of(e);
      groups->emplace_back(elements[e].capture->name, std::string(input.substr(pos, end - pos)));
      pos = end;
    }
  }
  return true;
}

}  // namespace pellora::url::pattern
