// Fuzzes the mail-address filter. Beyond crashes and sanitizer reports it checks that no field that
// names a file survives in what goes to the mail client (read as a client reads a field name:
// percent-decoded, in any case, ended by a NUL byte), that no fragment survives, and that the
// filter gives its own result back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/opener/mail_address.h"
#include "url/percent_encoding.h"
#include "url/url.h"

namespace {

[[noreturn]] void report(const char* what, std::string_view input, std::string_view output) {
  std::fprintf(stderr, "%s\n  input:  %.*s\n  output: %.*s\n", what, static_cast<int>(input.size()),
               input.data(), static_cast<int>(output.size()), output.data());
  std::abort();
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Whether any "&"-separated field of the text has a name that reads as attach or attachment.
bool names_a_file(std::string_view fields) {
  std::size_t start = 0;
  while (start <= fields.size()) {
    std::size_t end = fields.find('&', start);
    if (end == std::string_view::npos) end = fields.size();
    const std::string_view field = fields.substr(start, end - start);
    std::string name = pellora::url::percent_decode(field.substr(0, field.find('=')));
    name = lower(name.substr(0, name.find('\0')));
    if (name == "attach" || name == "attachment") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Half the inputs become mail addresses, so the search spends its time where the filter works.
  std::string input(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1)) input = "mailto:" + input.substr(1);

  const std::string filtered = pellora::platform::opener::without_file_fields(input);
  auto parsed = pellora::url::parse(filtered);
  if (parsed.ok() && parsed->scheme() == "mailto") {
    if (parsed->fragment()) report("a fragment survives", input, filtered);
    if (parsed->query() && names_a_file(*parsed->query())) {
      report("a field naming a file survives", input, filtered);
    }
    // A client that splits at the first "?" of the raw text finds the same fields.
    const std::size_t query = filtered.find('?');
    if (query != std::string::npos && names_a_file(std::string_view(filtered).substr(query + 1))) {
      report("a field naming a file survives in the raw text", input, filtered);
    }
  }
  const std::string again = pellora::platform::opener::without_file_fields(filtered);
  if (again != filtered) report("filtering again changes the address", filtered, again);
  return 0;
}
