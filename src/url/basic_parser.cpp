// The basic URL parser of the URL Standard, state by state. Input is processed as UTF-8 bytes:
// every byte at or above 0x80 belongs to a code point that each percent-encode set contains, so
// encoding byte by byte gives the same result as encoding code points.
#include "url/basic_parser.h"

#include <string>

#include "url/host.h"
#include "url/percent_encoding.h"

namespace pellora::url::detail {

namespace {

constexpr int END = -1;

constexpr const char* NO_BASE = "Invalid URL: relative URL without a base";
constexpr const char* OPAQUE_BASE = "Invalid URL: relative URL against a base with an opaque path";
constexpr const char* MISSING_HOST = "Invalid URL: missing host";
constexpr const char* CREDENTIALS_NO_HOST = "Invalid URL: credentials without a host";
constexpr const char* INVALID_PORT = "Invalid URL: invalid port";
constexpr const char* INVALID_SCHEME = "Invalid URL: invalid scheme";

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool is_scheme_char(char c) {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
bool ends_authority(char c, bool special) {
  return c == '/' || c == '?' || c == '#' || (special && c == '\\');
}

// Where the authority, a host and a path segment end, in special and other URLs. A state
// override (a setter) takes the rest of its input as the path, '?' and '#' included.
constexpr ByteClass TAB_OR_NEWLINE = ByteClass::of("\t\n\r");
constexpr ByteClass OUTSIDE_PRINTABLE = ByteClass::outside_printable_and("");
constexpr ByteClass AUTHORITY_END = ByteClass::of("/?#");
constexpr ByteClass SPECIAL_AUTHORITY_END = ByteClass::of("/?#\\");
constexpr ByteClass AUTHORITY_OR_HOST_MARK = ByteClass::of("/?#@:[");
constexpr ByteClass SPECIAL_AUTHORITY_OR_HOST_MARK = ByteClass::of("/?#\\@:[");
constexpr ByteClass HOST_END_OR_BRACKET = ByteClass::of(":[/?#");
constexpr ByteClass SPECIAL_HOST_END_OR_BRACKET = ByteClass::of(":[/?#\\");
constexpr ByteClass SEGMENT_END = ByteClass::of("/?#");
constexpr ByteClass SPECIAL_SEGMENT_END = ByteClass::of("/?#\\");
constexpr ByteClass OVERRIDE_SEGMENT_END = ByteClass::of("/");
constexpr ByteClass SPECIAL_OVERRIDE_SEGMENT_END = ByteClass::of("/\\");
// Where a run of whole path segments stops being copied as it is: a byte to encode, the query or
// fragment delimiter (both in the path set), a byte that may start a dot segment ('.', "%2e") or a
// backslash that a special URL reads as a slash.
constexpr ByteClass PATH_COPY_STOP = PATH_SET.byte_class().with(".%\\");
// Where a run of an opaque path stops being copied as it is: a byte to encode, the query or
// fragment delimiter, or a space that may need encoding.
constexpr ByteClass OPAQUE_PATH_COPY_STOP = C0_CONTROL_SET.byte_class().with(" ?#");

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignore_case(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower_b[i]) return false;
  }
  return true;
}
bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

bool is_file(const std::string& scheme) { return std::string_view(scheme) == "file"; }

// The first segment of a path that is not opaque ("" when there is none).
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

void shorten_path(Url& url) {
  std::string& path = url.path_;
  if (path.empty()) return;
  const std::size_t last = path.rfind('/');
  // A file URL keeps a lone normalised drive letter ("/C:").
  if (last == 0 && is_file(url.scheme_) &&
      is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
    return;
  }
  path.resize(last);
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return default_port(scheme) != -1 || scheme == "file";
}

int default_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return 80;
      break;
    case 3:
      if (scheme == "ftp") return 21;
      if (scheme == "wss") return 443;
      break;
    case 4:
      if (scheme == "http") return 80;
      break;
    case 5:
      if (scheme == "https") return 443;
      break;
    default:
      break;
  }
  return -1;
}

const char* basic_parse(std::string_view raw_input, const Url* base, Url& url,
                        State state_override) {
  const bool overridden = state_override != State::none;

  // A fresh parse strips leading and trailing C0 controls and spaces; every parse drops tabs and
  // newlines. Only inputs that need it pay for a copy.
  std::string_view input = raw_input;
  if (!overridden) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  // Tabs, newlines and bytes above U+007F are all outside U+0020..U+007E, which most addresses
  // never leave: one scan for that range spares them the two closer looks.
  std::string cleaned;
  if (find_first_in<OUTSIDE_PRINTABLE>(input) != input.size()) {
    bool use_cleaned = find_first_in<TAB_OR_NEWLINE>(input) != input.size();
    if (use_cleaned) {
      cleaned.reserve(input.size());
      for (char c : input) {
        if (!is_tab_or_newline(c)) cleaned.push_back(c);
      }
    }
    if (has_non_ascii(input) && !utf8_is_valid(use_cleaned ? std::string_view(cleaned) : input)) {
      cleaned = utf8_sanitize(use_cleaned ? std::string_view(cleaned) : input);
      use_cleaned = true;
    }
    if (use_cleaned) input = cleaned;
  }

  State state = overridden ? state_override : State::scheme_start;
  bool special = overridden && url.is_special();  // a fresh Url has no scheme yet
  std::string buffer;  // the scheme, port digits or file host being read; short, so inline
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  std::ptrdiff_t p = 0;
  std::string host;
  std::size_t bare_host_end = std::string_view::npos;  // where the authority state saw the host end

  auto remaining_starts_with = [&](char ch) { return p + 1 < n && input[p + 1] == ch; };
  auto rest = [&]() {
    return p < n ? input.substr(static_cast<std::size_t>(p)) : std::string_view();
  };

  for (;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(input[p]) : END;
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer.push_back(lower(c));
          state = State::scheme;
        } else if (!overridden) {
          state = State::no_scheme;
          --p;
        } else {
          return INVALID_SCHEME;
        }
        break;

      case State::scheme: {
        std::size_t end = static_cast<std::size_t>(p);
        while (end < input.size() && is_scheme_char(input[end])) ++end;
        const std::size_t scheme_start = buffer.size();
        buffer.append(input.data() + p, end - p);
        for (std::size_t i = scheme_start; i < buffer.size(); ++i) {
          buffer[i] = lower(static_cast<unsigned char>(buffer[i]));
        }
        p = static_cast<std::ptrdiff_t>(end);
        if (p < n && input[p] == ':') {
          if (overridden) {
            const bool url_special = special;  // the scheme before this override
            const bool buffer_special = is_special_scheme(buffer);
            if (url_special != buffer_special) return nullptr;
            if ((!url.username_.empty() || !url.password_.empty() || url.port_) &&
                buffer == "file") {
              return nullptr;
            }
            if (is_file(url.scheme_) && url.host_ && url.host_->empty()) return nullptr;
          }
          url.scheme_ = std::move(buffer);
          buffer.clear();
          special = is_special_scheme(url.scheme_);
          if (overridden) {
            if (url.port_ && *url.port_ == default_port(url.scheme_)) url.port_.reset();
            return nullptr;
          }
          if (is_file(url.scheme_)) {
            state = State::file;
          } else if (special && base != nullptr && base->scheme_ == url.scheme_) {
            state = State::special_relative_or_authority;
          } else if (special) {
            state = State::special_authority_slashes;
          } else if (remaining_starts_with('/')) {
            state = State::path_or_authority;
            ++p;
          } else {
            url.opaque_path_ = true;
            url.path_.clear();
            state = State::opaque_path;
          }
        } else if (!overridden) {
          buffer.clear();
          state = State::no_scheme;
          p = -1;
        } else {
          return INVALID_SCHEME;
        }
        break;
      }

      case State::no_scheme:
        if (base == nullptr) return NO_BASE;
        if (base->opaque_path_ && c != '#') return OPAQUE_BASE;
        if (base->opaque_path_ && c == '#') {
          url.scheme_ = base->scheme_;
          special = is_special_scheme(url.scheme_);
          url.path_ = base->path_;
          url.opaque_path_ = true;
          url.query_ = base->query_;
          url.fragment_.emplace();
          state = State::fragment;
        } else if (!is_file(base->scheme_)) {
          state = State::relative;
          --p;
        } else {
          state = State::file;
          --p;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::relative:
        url.scheme_ = base->scheme_;
        special = is_special_scheme(url.scheme_);
        if (c == '/' || (special && c == '\\')) {
          state = State::relative_slash;
        } else {
          url.username_ = base->username_;
          url.password_ = base->password_;
          url.host_ = base->host_;
          url.port_ = base->port_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_.emplace();
            state = State::query;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = State::fragment;
          } else if (c != END) {
            url.query_.reset();
            shorten_path(url);
            state = State::path;
            --p;
          }
        }
        break;

      case State::relative_slash:
        if (special && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          url.username_ = base->username_;
          url.password_ = base->password_;
          url.host_ = base->host_;
          url.port_ = base->port_;
          state = State::path;
          --p;
        }
        break;

      case State::special_authority_slashes:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::special_authority_ignore_slashes;
          --p;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;

      case State::authority: {
        // The authority runs to the first '/', '?' or '#' ('\\' too in special URLs); what comes
        // before its last '@' is credentials, in which earlier '@'s are data and the first ':'
        // starts the password. Most authorities are a bare host: when the authority ends before
        // any '@', ':' or '[', the host state is told where the host ends instead of scanning
        // for it again.
        const auto from = static_cast<std::size_t>(p);
        std::size_t end = special ? find_first_in<SPECIAL_AUTHORITY_OR_HOST_MARK>(input, from)
                                  : find_first_in<AUTHORITY_OR_HOST_MARK>(input, from);
        if (end == input.size() || ends_authority(input[end], special)) {
          bare_host_end = end;
          state = State::host;
          --p;
          break;
        }
        end = special ? find_first_in<SPECIAL_AUTHORITY_END>(input, end)
                      : find_first_in<AUTHORITY_END>(input, end);
        const std::string_view authority = input.substr(static_cast<std::size_t>(p), end - p);
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
          const std::string_view credentials = authority.substr(0, at);
          const std::size_t colon = credentials.find(':');
          append_encoded<USERINFO_SET>(url.username_, credentials.substr(0, colon));
          if (colon != std::string_view::npos) {
            append_encoded<USERINFO_SET>(url.password_, credentials.substr(colon + 1));
          }
          if (at + 1 == authority.size()) return CREDENTIALS_NO_HOST;
          p += static_cast<std::ptrdiff_t>(at + 1);
        }
        state = State::host;
        --p;
        break;
      }

      case State::host:
      case State::hostname: {
        if (overridden && is_file(url.scheme_)) {
          --p;
          state = State::file_host;
          break;
        }
        // The host runs to a ':' outside brackets or to the end of the authority. Only an IPv6
        // host has brackets, so the first scan stops at one and the careful loop takes over.
        const auto from = static_cast<std::size_t>(p);
        std::size_t end = bare_host_end != std::string_view::npos ? bare_host_end
                          : special ? find_first_in<SPECIAL_HOST_END_OR_BRACKET>(input, from)
                                    : find_first_in<HOST_END_OR_BRACKET>(input, from);
        bool inside_brackets = false;
        if (end < input.size() && input[end] == '[') end = static_cast<std::size_t>(p);
        while (end < input.size()) {
          const char ch = input[end];
          if ((ch == ':' && !inside_brackets) || ends_authority(ch, special)) break;
          if (ch == '[') inside_brackets = true;
          if (ch == ']') inside_brackets = false;
          ++end;
        }
        const std::string_view host_input = input.substr(static_cast<std::size_t>(p), end - p);
        p = static_cast<std::ptrdiff_t>(end);
        if (p < n && input[p] == ':') {
          if (host_input.empty()) return MISSING_HOST;
          if (state_override == State::hostname) return MISSING_HOST;
          if (const char* error = parse_host(host_input, !special, host)) return error;
          url.host_ = std::move(host);
          host.clear();
          state = State::port;
        } else {
          --p;
          if (special && host_input.empty()) return MISSING_HOST;
          if (overridden && host_input.empty() &&
              (!url.username_.empty() || !url.password_.empty() || url.port_)) {
            return nullptr;
          }
          if (const char* error = parse_host(host_input, !special, host)) return error;
          url.host_ = std::move(host);
          host.clear();
          state = State::path_start;
          if (overridden) return nullptr;
        }
        break;
      }

      case State::port:
        if (is_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                   overridden) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return INVALID_PORT;
            }
            if (static_cast<int>(port) == default_port(url.scheme_)) {
              url.port_.reset();
            } else {
              url.port_ = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
            if (overridden) return nullptr;
          }
          if (overridden) return INVALID_PORT;
          state = State::path_start;
          --p;
        } else {
          return INVALID_PORT;
        }
        break;

      case State::file:
        url.scheme_ = "file";
        special = true;
        url.host_.emplace();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base != nullptr && is_file(base->scheme_)) {
          url.host_ = base->host_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_.emplace();
            state = State::query;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = State::fragment;
          } else if (c != END) {
            url.query_.reset();
            if (!starts_with_windows_drive_letter(rest())) {
              shorten_path(url);
            } else {
              url.path_.clear();
            }
            state = State::path;
            --p;
          }
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base != nullptr && is_file(base->scheme_)) {
            url.host_ = base->host_;
            const std::string_view base_first = first_segment(base->path_);
            if (!starts_with_windows_drive_letter(rest()) && !base->path_.empty() &&
                is_normalized_windows_drive_letter(base_first)) {
              url.path_.push_back('/');
              url.path_ += base_first;
            }
          }
          state = State::path;
          --p;
        }
        break;

      case State::file_host:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!overridden && is_windows_drive_letter(buffer)) {
            state = State::path;
          } else if (buffer.empty()) {
            url.host_.emplace();
            if (overridden) return nullptr;
            state = State::path_start;
          } else {
            if (const char* error = parse_host(buffer, false, host)) return error;
            if (host == "localhost") host.clear();
            url.host_ = std::move(host);
            host.clear();
            if (overridden) return nullptr;
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::path_start:
        if (special) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (!overridden && c == '?') {
          url.query_.emplace();
          state = State::query;
        } else if (!overridden && c == '#') {
          url.fragment_.emplace();
          state = State::fragment;
        } else if (c != END) {
          state = State::path;
          if (c != '/') --p;
        } else if (overridden && !url.host_) {
          url.path_.push_back('/');
        }
        break;

      case State::path: {
        // Most paths are plain segments: every segment before the first byte that needs a
        // closer look is copied in one run, separators included. Drive letters make file paths
        // the exception.
        const auto from = static_cast<std::size_t>(p);
        if (!overridden && buffer.empty() && !is_file(url.scheme_)) {
          const std::size_t stop = find_first_in<PATH_COPY_STOP>(input, from);
          const bool path_ends = stop == input.size() || input[stop] == '?' || input[stop] == '#';
          std::size_t copy_end = stop;
          if (!path_ends) {
            const std::size_t slash = input.rfind('/', stop);
            copy_end = slash != std::string_view::npos && slash > from ? slash : from;
          }
          if (copy_end > from) {
            url.path_.push_back('/');
            url.path_.append(input.data() + from, copy_end - from);
            p = static_cast<std::ptrdiff_t>(copy_end);
            if (p < n && input[p] == '?') {
              url.query_.emplace();
              state = State::query;
            } else if (p < n && input[p] == '#') {
              url.fragment_.emplace();
              state = State::fragment;
            }
            break;
          }
        }
        // Otherwise one segment, everything up to its terminator encoded in one run.
        const std::size_t end =
            overridden ? (special ? find_first_in<SPECIAL_OVERRIDE_SEGMENT_END>(input, from)
                                  : find_first_in<OVERRIDE_SEGMENT_END>(input, from))
                       : (special ? find_first_in<SPECIAL_SEGMENT_END>(input, from)
                                  : find_first_in<SEGMENT_END>(input, from));
        // The segment is encoded straight into the path; a dot segment is taken back out.
        std::string& path = url.path_;
        const std::size_t segment_start = path.size();
        path.push_back('/');
        // A drive letter read as a file host ("file://C|/") starts the first segment.
        path += buffer;
        buffer.clear();
        if (end > static_cast<std::size_t>(p)) {
          append_encoded<PATH_SET>(path, input.substr(static_cast<std::size_t>(p), end - p));
        }
        p = static_cast<std::ptrdiff_t>(end);
        const int t = p < n ? static_cast<unsigned char>(input[p]) : END;
        const bool slash = t == '/' || (special && t == '\\');
        const std::string_view segment = std::string_view(path).substr(segment_start + 1);
        if (is_double_dot(segment)) {
          path.resize(segment_start);
          shorten_path(url);
          if (!slash) path.push_back('/');
        } else if (is_single_dot(segment)) {
          path.resize(segment_start + (slash ? 0 : 1));
        } else if (segment_start == 0 && is_file(url.scheme_) && is_windows_drive_letter(segment)) {
          path[2] = ':';
        }
        if (t == '?') {
          url.query_.emplace();
          state = State::query;
        } else if (t == '#') {
          url.fragment_.emplace();
          state = State::fragment;
        }
        break;
      }

      case State::opaque_path: {
        const auto from = static_cast<std::size_t>(p);
        const std::size_t stop = find_first_in<OPAQUE_PATH_COPY_STOP>(input, from);
        if (stop > from) {
          url.path_.append(input.data() + from, stop - from);
          p = static_cast<std::ptrdiff_t>(stop) - 1;  // the stop byte is the next one looked at
          break;
        }
        if (c == '?') {
          url.query_.emplace();
          state = State::query;
        } else if (c == '#') {
          url.fragment_.emplace();
          state = State::fragment;
        } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
          // A space right before the query or fragment would be lost to trimming once those are
          // removed, so it is kept encoded.
          url.path_ += "%20";
        } else if (c != END) {
          append_encoded(url.path_, static_cast<char>(c), C0_CONTROL_SET);
        }
        break;
      }

      case State::query: {
        // Encoding is UTF-8 only, so the query is encoded as it is read, in one run that ends at
        // the fragment's '#' (which a setter's query takes as data, encoded).
        if (!url.query_) url.query_.emplace();
        if (p < n) {
          url.query_->reserve(url.query_->size() + (n - p));
          const auto from = static_cast<std::size_t>(p);
          const int stop = overridden ? -1 : '#';
          p = static_cast<std::ptrdiff_t>(
              special ? append_encoded_until<SPECIAL_QUERY_SET>(*url.query_, input, from, stop)
                      : append_encoded_until<QUERY_SET>(*url.query_, input, from, stop));
        }
        if (p < n) {
          url.fragment_.emplace();
          state = State::fragment;
        }
        break;
      }

      case State::fragment:
        if (c != END) {
          if (!url.fragment_) url.fragment_.emplace();
          url.fragment_->reserve(url.fragment_->size() + (n - p));
          append_encoded<FRAGMENT_SET>(*url.fragment_, input.substr(static_cast<std::size_t>(p)));
          p = n;
        }
        break;

      case State::none:
        return INVALID_SCHEME;
    }
    if (p >= n) break;
  }
  return nullptr;
}

}  // namespace pellora::url::detail
