#pragma once
// When a page's navigation may start the desktop's default handler (the browser, the mail client).
// A page can ask for such navigations in a loop, from a script or from a frame of any origin, so
// the handler starts only when the user plainly asked for it, or now and then.
#include <cstdint>
#include <optional>

#include "base/result.h"

namespace pellora::platform::opener {

struct LaunchCircumstances {
  bool user_gesture = false;         // the engine says the navigation follows the user's input
  bool gesture_in_subframe = false;  // ...and that input reached a frame inside the page
  bool frames_known = false;         // the page's frames are reported (the web-process extension)
  bool document_has_subframes = false;
};

// Without a gesture a page may still hand over an address (it may have awaited a request after
// the click, which loses the gesture), but no more often than this.
inline constexpr std::int64_t UNPROMPTED_LAUNCH_INTERVAL_US = 5'000'000;

enum class LaunchVerdict { Allow, AllowUnprompted, Refuse };

// A gesture in the main frame allows; a gesture in a frame inside the page never does. Without a
// gesture the address goes out at most once per interval, and only from a page known to hold no
// frames: a navigation carries no word of its frame, and a frame must never start the handler.
LaunchVerdict judge_launch(const LaunchCircumstances& circumstances, std::int64_t now_us,
                           std::int64_t last_unprompted_us);

// The URL opener's check: with no circumstances (the shell itself asks, not a page's navigation)
// the address goes out; else as judge_launch says, remembering when an unprompted one went out.
Status gate_launch(const std::optional<LaunchCircumstances>& circumstances, std::int64_t now_us,
                   std::int64_t& last_unprompted_us);

}  // namespace pellora::platform::opener
