// Tells the shell whether a window.open call asks for a place on screen. The window the engine
// hands over cannot say: its geometry reads 0,0 both for "left=0,top=0" and for no place at all.
// The message travels ahead of the engine's request for the new window, so the shell knows the
// answer by the time it makes that window.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.pelloraOpenPlace;
  const open = window.open;
  if (!handler || typeof open !== "function") return;
  // Feature names are case-insensitive; "screenx" and "screeny" are the older names of the two.
  const place = /(?:^|[\s,=])(?:left|top|screenx|screeny)\s*=\s*[-+]?\d/i;
  window.open = function (...args) {
    try {
      handler.postMessage(args.length > 2 && place.test(String(args[2])));
    } catch (e) {
      // Placement is a nicety: the window opens either way.
    }
    return Reflect.apply(open, this, args);
  };
})();
