#include "platform/updater/printable.h"

namespace pellora::platform::updater {

std::string printable(std::string_view text, std::size_t max_bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() < max_bytes ? text.size() : max_bytes);
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    std::size_t width = byte >= 0x20 && byte <= 0x7e ? 1 : 4;
    if (out.size() + width > max_bytes) {
      out += "...";
      return out;
    }
    if (width == 1) {
      out += ch;
    } else {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xf];
    }
  }
  return out;
}

}  // namespace pellora::platform::updater
