// The constructor string parser: reads "https://app.example.com/*" as component patterns
// (protocol "https", hostname "app.example.com", pathname "/*", ...), token by token, so that
// characters inside names, wildcards and escapes never split components.
#include "url/basic_parser.h"
#include "url/url_pattern_internal.h"

namespace pellora::url::pattern {

namespace {

enum class State {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done
};

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  Result<UrlPatternInit> run() {
    while (index_ < tokens_.size()) {
      // rewind and change_state set this to 0, because they place index_ themselves; otherwise the
      // loop goes on by one token.
      increment_ = 1;
      if (tokens_[index_].type == TokenType::end) {
        // No ":" ended a protocol, so the string is relative. It is read again from its start, and
        // the first token tells whether it is a hash, a search or a pathname.
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          index_ += increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set(State::hostname);
          index_ += increment_;
          continue;
        }
        change_state(State::done, 0);
        break;
      }
      if (tokens_[index_].type == TokenType::open) {
        // Tokens inside braces cannot end a component; they are passed over until the depth is
        // back to 0.
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[index_].type == TokenType::close) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:
          if (is_char(index_, ':')) rewind_and_set(State::protocol);
          break;
        case State::protocol:
          if (is_char(index_, ':')) {
            // Has to run before change_state, since it reads the protocol's text from
            // component_start_ up to this ":".
            if (auto status = compute_protocol_matches_special_scheme(); !status.ok()) {
              return fail(status.error());
            }
            // Skips ":" (1 token) or "://" (3 tokens). A special scheme has an authority even
            // without the slashes: "https:example.com" reads a host, while "data:x" goes on to a
            // pathname.
            State next = State::pathname;
            std::size_t skip = 1;
            if (is_char(index_ + 1, '/') && is_char(index_ + 2, '/')) {
              next = State::authority;
              skip = 3;
            } else if (protocol_matches_special_scheme_) {
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:
          // Only an "@" shows that the text so far was user information, so the choice between
          // username and hostname is made late and the text is read again.
          if (is_char(index_, '@')) {
            rewind_and_set(State::username);
          } else if (is_char(index_, '/') || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set(State::hostname);
          }
          break;
        case State::username:
          if (is_char(index_, ':')) {
            change_state(State::password, 1);
          } else if (is_char(index_, '@')) {
            change_state(State::hostname, 1);
          }
          break;
        case State::password:
          if (is_char(index_, '@')) change_state(State::hostname, 1);
          break;
        case State::hostname:
          // Colons inside brackets belong to the address: in "[::1]:80" only the last one starts
          // the port.
          if (is_char(index_, '[')) {
            ++ipv6_bracket_depth_;
          } else if (is_char(index_, ']')) {
            --ipv6_bracket_depth_;
          } else if (is_char(index_, ':') && ipv6_bracket_depth_ == 0) {
            change_state(State::port, 1);
          } else if (is_char(index_, '/')) {
            // A skip of 0 keeps the "/" as part of the pathname, whereas "?" and "#" are skipped
            // with 1 and not stored.
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::port:
          if (is_char(index_, '/')) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::pathname:
          if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::search:
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:
        case State::done:
          break;
      }
      index_ += increment_;
    }
    // Left unset, the port would become "*" in from_init and match any port; "" matches only URLs
    // without an explicit one.
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  const Token& safe_token(std::size_t i) const {
    // Lets the look-ahead for "//" run past the end, where it sees the last token.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  // A character that stands for itself here (not a name, wildcard or group).
  bool is_char(std::size_t i, char c) const {
    const Token& token = safe_token(i);
    if (token.value.size() != 1 || token.value[0] != c) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_char ||
           token.type == TokenType::invalid_char;
  }
  bool is_search_prefix() const {
    if (is_char(index_, '?')) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    const TokenType previous = safe_token(index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp ||
             previous == TokenType::close || previous == TokenType::asterisk);
  }
  bool is_hash_prefix() const { return is_char(index_, '#'); }

  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set(State state) {
    rewind();
    state_ = state;
  }

  std::string component_string() const {
    // Cuts the source text by token offsets, so escapes stay as written. The token at index_ is
    // the delimiter and is left out.
    const std::size_t end = tokens_[index_].index;
    const std::size_t start = safe_token(component_start_).index;
    return std::string(input_.substr(start, end - start));
  }

  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      // init, authority and done have no component of their own, so change_state stores nothing
      // for them.
      default:
        return nullptr;
    }
  }

  void change_state(State next, std::size_t skip) {
    if (auto* f = field(state_)) *f = component_string();
    if (state_ != State::init && next != State::done) {
      const bool before_host = state_ == State::protocol || state_ == State::authority ||
                               state_ == State::username || state_ == State::password;
      const bool before_path = before_host || state_ == State::hostname || state_ == State::port;
      if (before_host &&
          (next == State::port || next == State::pathname || next == State::search ||
           next == State::hash) &&
          !result_.hostname) {
        result_.hostname = std::string();
      }
      if (before_path && (next == State::search || next == State::hash) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if ((before_path || state_ == State::pathname) && next == State::hash && !result_.search) {
        result_.search = std::string();
      }
    }
    state_ = next;
    index_ += skip;
    // Set after the skip, so the delimiter is not part of the next component.
    component_start_ = index_;
    increment_ = 0;
  }

  Status compute_protocol_matches_special_scheme() {
    // Compiled as a pattern, so that a wildcard protocol such as "*" counts as special too.
    auto component = compile_component(component_string(), canonicalize_protocol, DEFAULT_OPTIONS);
    if (!component.ok()) return fail(component.error());
    for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
      if (component->match(scheme, nullptr)) {
        protocol_matches_special_scheme_ = true;
        break;
      }
    }
    return ok();
  }

  // A view, so the caller's text has to live as long as the parser.
  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  int group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  auto tokens = tokenize(input, TokenizePolicy::lenient);
  if (!tokens.ok()) return fail(tokens.error());
  ConstructorStringParser parser(input, std::move(*tokens));
  return parser.run();
}

}  // namespace pellora::url::pattern
