(function () {
  if (window.top !== window || location.origin !== %APP_ORIGIN%) return;
  // Hints inserted before the page's own markup is parsed: the engine opens these connections
  // while the page's scripts are still loading, so the page's first calls to its back ends find
  // the handshakes done. Two to each: the engine sends a call's CORS preflight and the call itself
  // on two connections. The elements leave again at once; the engine keeps what they started.
  var root = document.documentElement;
  if (!root) return;
  [%BACKEND_ORIGINS%].forEach(function (origin) {
    for (var i = 0; i < 2; i++) {
      var link = document.createElement("link");
      link.rel = "preconnect";
      link.href = origin;
      link.crossOrigin = "anonymous";
      root.appendChild(link);
      root.removeChild(link);
    }
  });
})();
