#pragma once
#include <functional>
#include <string_view>

namespace pellora::platform::window_state {

// The label prefix of the sign-in pop-ups. Pop-ups are short-lived and numbered per process, so
// remembering them would only fill the file with windows that never come back.
inline constexpr std::string_view SIGNIN_LABEL_PREFIX = "signin-";

// The windows the facility was configured to track: true admits the label. It can only narrow the
// choice: a sign-in pop-up is never tracked, whatever it answers.
using WindowFilter = std::function<bool(std::string_view label)>;

// True when the window with this label is restored from and saved to the window-state file: every
// window the filter (when one is configured) admits, except that the exact, case-sensitive prefix
// "signin-" excludes a window ("signin" or "Signin-1" are tracked).
bool is_tracked(std::string_view label, const WindowFilter& filter = {});

}  // namespace pellora::platform::window_state
