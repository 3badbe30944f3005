#pragma once
// The program's one log: lines on standard error, each written whole and flushed at once, so a
// line survives an abrupt end and two threads' lines never mix within a line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pellora {

// `line` as it stands, with its line break.
inline void log_line(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

// What the program tells whoever reads its log: "pellora: <text>".
inline void log_message(std::string_view text) { log_line("pellora: " + std::string(text)); }

// A line for a developer, only when PELLORA_DEBUG is set in the environment: "pellora debug:
// <text>". The lines the program prints otherwise stay exactly as they are.
inline void debug_log(std::string_view text) {
  static const bool enabled = std::getenv("PELLORA_DEBUG") != nullptr;
  if (enabled) log_line("pellora debug: " + std::string(text));
}

}  // namespace pellora
