// The URL opener's page script. A primary-button click on a link that asks for a new window
// (target "_blank") or is made with Ctrl or Shift held opens the address with the system's
// default handler instead of the web view. Meta and Alt clicks, and clicks whose default a page
// listener already prevented, are left alone. Whether the page may ask is for the script bridge's
// permission table to decide.
//
// This file is an expression: the backend calls it with the bridge's call function,
// invoke(command, args) -> Promise. Without one the script does nothing.
(function (invoke) {
  if (typeof invoke !== "function") return;
  var OPENED_PROTOCOLS = ["http:", "https:", "mailto:", "tel:"];

  function linkOnPath(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.nodeName === "A" && typeof node.getAttribute === "function" &&
          node.hasAttribute("href")) {
        return node;
      }
    }
    return null;
  }

  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = linkOnPath(event);
    if (!link) return;
    var newWindow = link.target === "_blank" || event.ctrlKey || event.shiftKey;
    if (!newWindow) return;
    var address;
    try {
      address = new URL(link.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (OPENED_PROTOCOLS.indexOf(address.protocol) < 0) return;
    event.preventDefault();
    invoke("plugin:opener|open_url", { url: address.href }).catch(function () {});
  });
})
