#include "platform/window_state/filter.h"

namespace pellora::platform::window_state {

bool is_tracked(std::string_view label, const WindowFilter& filter) {
  if (label.starts_with(SIGNIN_LABEL_PREFIX)) return false;
  return !filter || filter(label);
}

}  // namespace pellora::platform::window_state
