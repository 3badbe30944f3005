// What a hostile page can do without the shell's entry point: speak the bridge's protocol itself.
// window.e2eIpc is the entry point where the page has one, and this hand-made caller elsewhere;
// window.e2eHasEntry tells which.
(function () {
  window.e2eHasEntry = typeof window.__pellora_ipc === "function";
  window.e2eIpc = window.__pellora_ipc || function (command, args) {
    if (args && typeof args.handler === "function") args = Object.assign({}, args, { handler: 1 });
    return fetch("pellora-ipc://localhost/" + encodeURIComponent(command), {
      method: "POST", mode: "cors", credentials: "omit", cache: "no-store",
      headers: { "Content-Type": "text/plain" },
      body: JSON.stringify({ cmd: command, args: args || {} }),
    }).then(function (response) {
      return response.text().then(function (text) {
        if (!response.ok) throw text;
        return text === "" ? null : JSON.parse(text);
      });
    });
  };
})();
