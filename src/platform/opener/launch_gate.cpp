#include "platform/opener/launch_gate.h"

namespace pellora::platform::opener {

LaunchVerdict judge_launch(const LaunchCircumstances& circumstances, std::int64_t now_us,
                           std::int64_t last_unprompted_us) {
  if (circumstances.user_gesture) {
    return circumstances.gesture_in_subframe ? LaunchVerdict::Refuse : LaunchVerdict::Allow;
  }
  if (!circumstances.frames_known || circumstances.document_has_subframes) {
    return LaunchVerdict::Refuse;
  }
  if (last_unprompted_us != 0 && now_us - last_unprompted_us < UNPROMPTED_LAUNCH_INTERVAL_US) {
    return LaunchVerdict::Refuse;
  }
  return LaunchVerdict::AllowUnprompted;
}

namespace {

// An input known to the backend is used once; an input it cannot tell apart is not counted.
// Inputs are told apart by the time they came, and each window reports its own, so an input of
// one window may come back after a later one of another window was used: no input that came
// before the one used counts any more.
bool consume(const LaunchCircumstances& circumstances, std::int64_t& consumed_activation) {
  if (circumstances.activation == 0) return true;
  if (circumstances.activation <= consumed_activation) return false;
  consumed_activation = circumstances.activation;
  return true;
}

}  // namespace

Status gate_launch(const std::optional<LaunchCircumstances>& circumstances, std::int64_t now_us,
                   std::int64_t& last_unprompted_us, std::int64_t& consumed_activation) {
  if (!circumstances) return ok();
  switch (judge_launch(*circumstances, now_us, last_unprompted_us)) {
    case LaunchVerdict::Refuse:
      return fail("the page may not start the default handler now", ErrorKind::NotAllowed);
    case LaunchVerdict::AllowUnprompted:
      last_unprompted_us = now_us;
      break;
    case LaunchVerdict::Allow:
      if (!consume(*circumstances, consumed_activation))
        return fail("the user's input has already opened a window or an address",
                    ErrorKind::NotAllowed);
      break;
  }
  return ok();
}

Status gate_window(const std::optional<LaunchCircumstances>& circumstances,
                   std::int64_t& consumed_activation) {
  if (!circumstances) return ok();
  if (!circumstances->user_gesture)
    return fail("a page may open a window only on the user's input", ErrorKind::NotAllowed);
  if (!consume(*circumstances, consumed_activation))
    return fail("the user's input has already opened a window or an address",
                ErrorKind::NotAllowed);
  return ok();
}

}  // namespace pellora::platform::opener
