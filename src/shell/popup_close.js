(function () {
  // Popups only: on macOS this script also lands in the main window (it shares the popup's script controller), which
  // has no opener.
  if (window.top !== window || !window.opener) return;
  window.close = function () { location.href = %CLOSE_URL%; };
})();
