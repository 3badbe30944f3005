// Runs at document start in the pages of a site whose notifications the user blocked. The engine
// reads the answers the shell seeds as its own only when a page asks, and says "default" until
// then; a page that reads Notification.permission first must see "denied" from the start.
(function () {
  if (typeof Notification !== "function") return;
  try {
    Object.defineProperty(Notification, "permission", {
      get: function () { return "denied"; }, configurable: true });
  } catch (e) {}
})();
