// Fuzzes the window-state file parser. Beyond crashes and sanitizer reports it checks that what
// was read survives a save and a second read unchanged, so a restart never drifts a window.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/window_state/state_file.h"

namespace window_state = pellora::platform::window_state;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto states = window_state::parse_window_states(input);
  const std::string saved = window_state::serialize_window_states(states);
  if (window_state::parse_window_states(saved) != states) {
    std::fprintf(stderr, "the entries change when saved and read again:\n%s\n", saved.c_str());
    std::abort();
  }
  return 0;
}
