#include "platform/downloads/file_name.h"

namespace pellora::platform::downloads {
namespace {

bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest start of `text` of at most `max_bytes` bytes that ends between two characters.
std::string_view cut(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // A character is at most four bytes: past three continuation bytes the text is not UTF-8, and
  // a cut anywhere is as good as another.
  for (int back = 0; back < 3 && end > 0 && continues_a_character(text[end]); ++back) --end;
  if (end > 0 && continues_a_character(text[end])) end = max_bytes;
  return text.substr(0, end);
}

}  // namespace

std::string fit_file_name(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return std::string(name);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    const std::string_view extension = name.substr(dot);
    if (extension.size() < max_bytes) {
      const std::string_view stem = cut(name.substr(0, dot), max_bytes - extension.size());
      if (!stem.empty()) return std::string(stem) + std::string(extension);
    }
  }
  return std::string(cut(name, max_bytes));
}

}  // namespace pellora::platform::downloads
