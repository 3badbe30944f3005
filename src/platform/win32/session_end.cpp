// The end of the user's session (logout, restart, shutdown): the system asks every top-level
// window whether the session may end and then tells it that it does. The program never objects;
// when the end comes it saves the windows' places as Quit would. A waiting update is not
// installed then: the installer would start while the system ends every program of the session
// and could be cut off half-way through replacing the program. The update stays on the feed and
// the next start downloads it again and installs it at the next Quit.
#include "platform/win32/win32_app.h"

namespace pellora::platform::win32 {

bool answer_session_end(App& app, UINT message, WPARAM wparam, LRESULT& result) {
  switch (message) {
    case WM_QUERYENDSESSION:
      result = TRUE;
      return true;
    case WM_ENDSESSION:
      // Sent to each of the program's top-level windows; the first does the work. The process
      // may be ended as soon as the last one returns, so everything happens before.
      if (wparam && !app.exiting) {
        app.exiting = true;
        if (app.on_run_event) app.on_run_event(app, RunEventKind::ExitRequested);
        (void)save_window_state(app);  // the facility's own save at exit
        PostQuitMessage(0);
      }
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace pellora::platform::win32
