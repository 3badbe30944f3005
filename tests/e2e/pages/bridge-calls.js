// Calls native commands through the bridge's entry point on load, as a hosted page could, and
// reports every answer in one beacon ("bridge-report", from=<host>) whose body is
// {name: {"ok": value} | {"error": text}}.
(function () {
  var calls = [
    ["version", "plugin:app|version", {}],
    ["status", "qel_update_status", {}],
    ["open-mailto", "plugin:opener|open_url", {url: "mailto:hosted@example.org"}],
    ["fetch", "plugin:http|fetch",
     {clientConfig: {method: "GET", url: "https://app.pellora.com/bridge-api?from=" + location.host,
                     headers: [], data: null, maxRedirections: null, connectTimeout: null,
                     proxy: null}}],
    ["listen", "plugin:event|listen",
     {event: "qel-update", target: {kind: "Any"}, handler: function () {}}],
    ["window-state", "plugin:window-state|save_window_state", {flags: 63}]
  ];
  var results = {};
  function call(entry) {
    try {
      return Promise.resolve(window.__pellora_ipc(entry[1], entry[2])).then(
        function (v) { results[entry[0]] = {ok: v === undefined ? null : v}; },
        function (e) { results[entry[0]] = {error: String(e)}; });
    } catch (e) {
      results[entry[0]] = {error: "no entry point: " + e};
      return Promise.resolve();
    }
  }
  addEventListener("load", function () {
    Promise.all(calls.map(call)).then(function () {
      navigator.sendBeacon("/__e2e/bridge-report?from=" + encodeURIComponent(location.host),
                           JSON.stringify(results));
    });
  });
})();
