#include "platform/window_state/filter.h"

namespace pellora::platform::window_state {

bool is_tracked(std::string_view label) { return !label.starts_with(SIGNIN_LABEL_PREFIX); }

}  // namespace pellora::platform::window_state
