"""Find in page and print: the page has the keys first, and the find bar counts what it finds."""

import os

from harness import APP_HOST, APP_URL, check
from cases.common import menu_bar_height, start_app, still_showing

HTML = {"Content-Type": "text/html; charset=utf-8"}

# The page takes Ctrl+F, Ctrl+P and Ctrl+R for itself until its "release" button is clicked, and
# reports every key it sees and every change of its height (the find bar takes room from it).
KEYS_PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>keys fixture</title>
<script src="/__e2e/e2e.js"></script></head><body style="font:16px sans-serif">
<button data-e2e="probe" style="position:absolute;left:20px;top:20px;width:200px;height:60px">
probe</button>
<button data-e2e="release" style="position:absolute;left:260px;top:20px;width:200px;height:60px">
release</button>
<p style="position:absolute;top:120px;left:20px">Invoices by Quetzalcoatl Ltd.</p>
<script>
var taking = true;
document.querySelector("[data-e2e=release]").addEventListener("click", function () {
  taking = false;
});
addEventListener("keydown", function (e) {
  var key = e.key.toLowerCase();
  if (!e.ctrlKey || "fpr".indexOf(key) < 0) return;
  if (taking) e.preventDefault();
  e2e.send("key", {key: key, taken: taking ? "1" : "0"});
});
addEventListener("resize", function () { e2e.send("resized", {}); });
</script></body></html>"""


def page_that_takes_ctrl_f_and_ctrl_p_keeps_them(w):
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, KEYS_PAGE))
    p, main, loaded = start_app(w)

    for key in ("f", "p"):
        mark = w.server.mark()
        main.key("ctrl+" + key)
        w.server.wait_for(since=mark, beacon="key", q={"key": key, "taken": "1"},
                          what="the page to see Ctrl+%s" % key.upper())
        w.settle(1.5)
        check(not w.server.find(since=mark, beacon="resized"),
              "the find bar opened although the page took Ctrl+%s" % key.upper())
        check(not p.windows("Print"), "the print dialog opened although the page took Ctrl+P")
    still_showing(w, main, loaded)

    # A key the menu binds stays the menu's, whatever the page would do with it.
    mark = w.server.mark()
    main.key("ctrl+r")
    again = w.wait_loaded(since=mark, href=APP_URL)
    check(not w.server.find(since=mark, beacon="key", q={"key": "r"}), "the page saw Ctrl+R")

    # Once the page lets the keys go, they are the find bar's and the print dialog's.
    main.click(again, "release")
    mark = w.server.mark()
    main.key("ctrl+f")
    w.server.wait_for(since=mark, beacon="key", q={"key": "f", "taken": "0"},
                      what="the page to see Ctrl+F")
    w.server.wait_for(since=mark, beacon="resized", what="the find bar to open")
    main.key("Escape")
    mark = w.server.mark()
    main.key("ctrl+p")
    dialog = p.wait_window("Print", timeout=20)
    dialog.key("Escape")


# Three matches of one word, one of another; a long page, so each match may scroll it.
COUNT_PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>find fixture</title>
<script src="/__e2e/e2e.js"></script></head><body style="font:16px sans-serif;margin:0">
<button data-e2e="probe" style="position:absolute;left:20px;top:20px;width:200px;height:60px">
probe</button>
<p style="margin-top:120px">Ledger one: Quetzalcoatl Ltd.</p>
<p style="margin-top:1500px">Ledger two: quetzalcoatl ltd. and Omega Corp.</p>
<p style="margin-top:1500px">Ledger three: QUETZALCOATL LTD.</p>
</body></html>"""


def _pixels(w, main, top, name):
    shot = w.screenshot(main, name)
    _, _, width, _ = main.geometry()
    out = w.x(["convert", shot, "-crop", "%dx%d+0+%d" % (width, 30, top + 4), "+repage",
               "-depth", "8", "-format", "%#", "info:"], timeout=30)
    return out.strip()


def find_bar_counts_every_match_after_next(w):
    # The text entry's caret would blink in the pictures.
    settings = os.path.join(w.config_home, "gtk-3.0")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-cursor-blink=false\n")
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, COUNT_PAGE))
    p, main, loaded = start_app(w)
    top = menu_bar_height(main, loaded)

    main.key("ctrl+f")
    w.x(["xdotool", "type", "--delay", "60", "omega"])
    w.settle(1.0)
    one = _pixels(w, main, top, "find-one.png")
    w.x(["xdotool", "key", "ctrl+a"])
    w.x(["xdotool", "type", "--delay", "60", "quetzalcoatl"])
    w.settle(1.0)
    three = _pixels(w, main, top, "find-three.png")
    check(one != three, "the find bar looks the same for one match and for three")
    # Enter, the down button's key and Shift+Enter move between the matches; the count stays.
    for i, key in enumerate(("Return", "Return", "ctrl+g", "shift+Return")):
        w.x(["xdotool", "key", key])
        w.settle(1.0)
        check(_pixels(w, main, top, "find-next-%d.png" % i) == three,
              "the find bar's count changed after %s" % key)
