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
  // Which input of the user the gesture belongs to, where the backend tells one input from the
  // next (on Linux the time the web-process extension reported it, so a later input has a greater
  // value); 0 where it cannot.
  std::int64_t activation = 0;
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
// A gesture's address goes out only while its input has opened nothing yet (see gate_window).
Status gate_launch(const std::optional<LaunchCircumstances>& circumstances, std::int64_t now_us,
                   std::int64_t& last_unprompted_us, std::int64_t& consumed_activation);

// The check before a window a page asked for (a sign-in pop-up) is built: with no circumstances
// (the shell's own window) it opens; else only on the user's input. One input opens at most one
// window or hands over one address, as a browser consumes the user's activation, so a click whose
// handler asks fifty times gets one; `consumed_activation` remembers the input that was used.
Status gate_window(const std::optional<LaunchCircumstances>& circumstances,
                   std::int64_t& consumed_activation);

}  // namespace pellora::platform::opener
