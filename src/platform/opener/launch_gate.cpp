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

Status gate_launch(const std::optional<LaunchCircumstances>& circumstances, std::int64_t now_us,
                   std::int64_t& last_unprompted_us) {
  if (!circumstances) return ok();
  switch (judge_launch(*circumstances, now_us, last_unprompted_us)) {
    case LaunchVerdict::Refuse:
      return fail("the page may not start the default handler now", ErrorKind::NotAllowed);
    case LaunchVerdict::AllowUnprompted:
      last_unprompted_us = now_us;
      break;
    case LaunchVerdict::Allow:
      break;
  }
  return ok();
}

}  // namespace pellora::platform::opener
