// Sends one bridge call whose arguments nest 300,000 arrays deep (a 600 KB body) and reports the
// answer as the bridge report named by window.e2eDeepFrom.
(function () {
  var depth = 300000;
  var body = '{"cmd":"plugin:app|version","args":{"x":' + "[".repeat(depth) + "]".repeat(depth) + "}}";
  fetch("pellora-ipc://localhost/" + encodeURIComponent("plugin:app|version"), {
    method: "POST", mode: "cors", credentials: "omit", cache: "no-store",
    headers: { "Content-Type": "text/plain" }, body: body,
  }).then(function (r) { return r.text().then(function (t) { return { status: r.status, text: t }; }); },
          function (e) { return { error: String(e) }; })
    .then(function (answer) {
      navigator.sendBeacon("/__e2e/bridge-report?from=" + window.e2eDeepFrom, JSON.stringify(answer));
    });
})();
