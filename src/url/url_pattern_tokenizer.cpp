// The pattern tokenizer: splits a pattern string into groups, names, wildcards and characters.
#include "url/unicode_tables.h"
#include "url/url_pattern_internal.h"

namespace pellora::url::pattern {

// Needs i < s.size(). Malformed input gives U+FFFD with length 1, so a caller's scan still moves
// forward.
char32_t decode_code_point(std::string_view s, std::size_t i, std::size_t* length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  *length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t cp = 0;
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    // The mask keeps the payload bits of the lead byte and the loop below appends six bits per
    // continuation byte: C3 A9 gives 3, then 3 * 64 + 41 = 0xE9.
    cp = b0 & 0x07;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else {
    return 0xFFFD;
  }
  // The sequence is cut off by the end of the input, so its last byte must not be read.
  if (i + need >= s.size()) return 0xFFFD;
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  *length = need + 1;
  return cp;
}

// The first code point follows a narrower rule than later ones: a digit may continue a name, as in
// ":v2", but not start it.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_') return true;
  const detail::unicode::Properties properties = detail::unicode::properties(c);
  if (first) return properties.is_id_start();
  return c == 0x200C || c == 0x200D || properties.is_id_continue();
}

namespace {

bool is_ascii(char32_t c) { return c < 0x80; }

}  // namespace

// Scans left to right, each branch consuming at least one byte. Values leave out the marker, so
// ":id" has the value "id" and "\+" the value "+", while index still points at the marker.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  std::vector<Token> tokens;
  std::size_t index = 0;
  const std::size_t n = input.size();

  // The token records the old index before the scan moves on to next.
  auto add = [&](TokenType type, std::size_t next, std::size_t value_pos, std::size_t value_len) {
    tokens.push_back(Token{type, index, std::string(input.substr(value_pos, value_len))});
    index = next;
  };
  // Lenient parsing turns what cannot be read into a token of its own; strict parsing fails.
  auto tokenizing_error = [&](std::size_t next, std::size_t value_pos) -> bool {
    if (policy == TokenizePolicy::strict) return false;
    add(TokenType::invalid_char, next, value_pos, next - value_pos);
    return true;
  };
  const auto error = [] { return fail("URL pattern: invalid pattern syntax"); };

  while (index < n) {
    std::size_t len = 0;
    const char32_t c = decode_code_point(input, index, &len);
    const std::size_t next = index + len;
    if (c == '*') {
      add(TokenType::asterisk, next, index, len);
    } else if (c == '+' || c == '?') {
      add(TokenType::other_modifier, next, index, len);
    } else if (c == '\\') {
      // A backslash at the very end has nothing to escape.
      if (next >= n) {
        if (!tokenizing_error(next, index)) return error();
        continue;
      }
      std::size_t escaped_len = 0;
      decode_code_point(input, next, &escaped_len);
      add(TokenType::escaped_char, next + escaped_len, next, escaped_len);
    } else if (c == '{') {
      add(TokenType::open, next, index, len);
    } else if (c == '}') {
      add(TokenType::close, next, index, len);
    } else if (c == ':') {
      std::size_t pos = next;
      while (pos < n) {
        std::size_t cl = 0;
        const char32_t nc = decode_code_point(input, pos, &cl);
        if (!is_valid_name_code_point(nc, pos == next)) break;
        pos += cl;
      }
      if (pos <= next) {
        if (!tokenizing_error(next, index)) return error();
        continue;
      }
      add(TokenType::name, pos, next, pos - next);
    } else if (c == '(') {
      // Counts open parentheses, so a nested group does not end the token early. In "(a(?:b)c)"
      // depth goes 1, 2, 1, 0 and the value is "a(?:b)c".
      int depth = 1;
      std::size_t pos = next;
      const std::size_t start = pos;
      bool failed = false;
      while (pos < n) {
        std::size_t cl = 0;
        char32_t rc = decode_code_point(input, pos, &cl);
        if (!is_ascii(rc) || (pos == start && rc == '?')) {
          failed = true;
          break;
        }
        // An escaped character is skipped as a pair, so "\)" does not close the group.
        if (rc == '\\') {
          if (pos + cl >= n) {
            failed = true;
            break;
          }
          std::size_t el = 0;
          rc = decode_code_point(input, pos + cl, &el);
          if (!is_ascii(rc)) {
            failed = true;
            break;
          }
          pos += cl + el;
          continue;
        }
        if (rc == ')') {
          --depth;
          if (depth == 0) {
            pos += cl;
            break;
          }
        } else if (rc == '(') {
          ++depth;
          if (pos + cl >= n) {
            failed = true;
            break;
          }
          std::size_t el = 0;
          // A nested parenthesis must open with "(?", which rules out capturing groups inside the
          // expression.
          if (decode_code_point(input, pos + cl, &el) != '?') {
            failed = true;
            break;
          }
          pos += cl + el;
          continue;
        }
        pos += cl;
      }
      // Refuses an unclosed group and the empty "()". Testing depth first matters, because the
      // subtraction would wrap if nothing followed the parenthesis. Lenient scanning resumes just
      // after the "(".
      if (failed || depth != 0 || pos - start - 1 == 0) {
        if (!tokenizing_error(start, index)) return error();
        continue;
      }
      add(TokenType::regexp, pos, start, pos - start - 1);
    } else {
      add(TokenType::character, next, index, len);
    }
  }
  // The closing end token makes the pattern parser flush its last text, even for an empty input.
  tokens.push_back(Token{TokenType::end, index, std::string()});
  return tokens;
}

}  // namespace pellora::url::pattern
