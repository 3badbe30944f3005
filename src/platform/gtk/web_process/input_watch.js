// Runs in the shell's own script world of every frame, out of the page's reach, and reports each
// trusted input (a press of a pointer button, a touch or a key) to the shell before the page or
// the engine acts on it, so the shell knows which frame the user's latest gesture belongs to, and
// of which origin that frame's document is. This file is an expression: the extension calls it
// with its native reporting function.
(function (report) {
  "use strict";
  var kinds = ["pointerdown", "touchstart", "keydown"];
  for (var i = 0; i < kinds.length; i++) {
    window.addEventListener(kinds[i], function (event) {
      // The document's own origin ("null" for a sandboxed one), which the page cannot change.
      if (event.isTrusted) report(String(self.origin));
    }, { capture: true, passive: true });
  }
})
