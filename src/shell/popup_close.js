(function () {
  // Pop-ups only: a pop-up shares its opener's page scripts on Linux (the engine runs the opener's
  // scripts in a related view), so this script also runs in the main window, which has no opener.
  // A frame's window.close is the engine's own.
  if (window.top !== window || !window.opener) return;
  window.close = function () { location.href = %CLOSE_URL%; };
})();
