// Loaded by every fixture page. It tells the test, through beacons to its own host, what happened
// inside the page: each document load (address, inner size, opener, whether window.close is
// still the engine's own, and where the elements marked data-e2e are), each click as the page's
// bubbling listeners see it, and each window.open call.
(function () {
  var id = Math.random().toString(36).slice(2, 10);
  function send(kind, data) {
    var p = new URLSearchParams();
    p.set("id", id);
    p.set("href", location.href);
    p.set("w", String(innerWidth));
    p.set("h", String(innerHeight));
    p.set("opener", window.opener ? "1" : "0");
    p.set("top", window.top === window ? "1" : "0");
    for (var k in data || {}) p.set(k, String(data[k]));
    navigator.sendBeacon("/__e2e/" + kind + "?" + p.toString(), "");
  }
  function layout() {
    var r = {};
    document.querySelectorAll("[data-e2e]").forEach(function (el) {
      var b = el.getBoundingClientRect();
      r[el.dataset.e2e] = [Math.round(b.left), Math.round(b.top), Math.round(b.width),
                           Math.round(b.height)];
    });
    return JSON.stringify(r);
  }
  var open = window.open;
  window.open = function (url, target) {
    send("open", {url: String(url), target: String(target)});
    return open.apply(window, arguments);
  };
  window.e2e = {id: id, send: send};
  addEventListener("load", function () {
    send("loaded", {
      layout: layout(),
      nativeClose: /\[native code\]/.test(Function.prototype.toString.call(window.close)) ? "1" : "0"
    });
  });
  ["click", "auxclick"].forEach(function (type) {
    document.addEventListener(type, function (e) {
      var marked = e.target && e.target.closest ? e.target.closest("[data-e2e]") : null;
      send("click", {
        type: type, button: e.button, target: marked ? marked.dataset.e2e : "",
        prevented: e.defaultPrevented ? "1" : "0", ctrl: e.ctrlKey ? "1" : "0",
        shift: e.shiftKey ? "1" : "0", alt: e.altKey ? "1" : "0",
        screenX: e.screenX, screenY: e.screenY, clientX: e.clientX, clientY: e.clientY
      });
    }, false);
  });
})();
