#pragma once
#include <string_view>

namespace pellora::platform::window_state {

// The label prefix of the sign-in pop-ups. Pop-ups are short-lived and numbered per process, so
// remembering them would only fill the file with windows that never come back.
inline constexpr std::string_view SIGNIN_LABEL_PREFIX = "signin-";

// True when the window with this label is restored from and saved to the window-state file. Only
// the exact, case-sensitive prefix "signin-" excludes a window ("signin" or "Signin-1" are
// tracked).
bool is_tracked(std::string_view label);

}  // namespace pellora::platform::window_state
