"""One user activation opens at most one window or hands over one address, as a browser consumes
it: a click whose handler calls window.open fifty times gets one."""

from harness import APP_HOST, POPUP_TITLE, check, wait_until
from cases.common import start_app, still_showing

HTML = {"Content-Type": "text/html; charset=utf-8"}
FLOOD = 50

PAGE = (b'<!doctype html><html><head><meta charset="utf-8"><title>activation fixture</title>'
        b'<script src="/__e2e/e2e.js"></script><style>button { position: absolute; width: 200px;'
        b' height: 60px; }</style></head><body>'
        b'<button data-e2e="probe" style="left:20px;top:20px">probe</button>'
        b'<button data-e2e="popups" style="left:240px;top:20px" onclick="for (var i = 0; i < %d;'
        b' i++) window.open(\'about:blank\');">pop-ups</button>'
        b'<button data-e2e="foreign" style="left:20px;top:100px" onclick="for (var i = 0; i < %d;'
        b' i++) window.open(\'https://www.example.org/flood?n=\' + i);">foreign</button>'
        b'<button data-e2e="mixed" style="left:240px;top:100px" onclick="window.open('
        b'\'https://www.example.org/mixed\'); window.open(\'about:blank\');">mixed</button>'
        b'</body></html>') % (FLOOD, FLOOD)


def opened_calls(w, since):
    return len(w.server.find(since=since, beacon="open"))


def one_click_opens_one_window_or_one_address(w):
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, PAGE))
    p, main, loaded = start_app(w)

    # Two real clicks on the pop-up button: one sign-in window each.
    for clicks in (1, 2):
        mark = w.server.mark()
        main.click(loaded, "popups")
        wait_until(lambda: opened_calls(w, mark) == FLOOD, 10, "the page's %d calls" % FLOOD)
        wait_until(lambda: len(p.windows(POPUP_TITLE)) >= clicks, 15, "a sign-in window")
        w.settle(1.5)
        still_showing(w, main, loaded)
        popups = p.windows(POPUP_TITLE)
        check(len(popups) == clicks, "%d click(s) opened %d sign-in windows" % (clicks,
                                                                               len(popups)))

    # Two real clicks on the foreign button: one browser hand-over each.
    for clicks in (1, 2):
        mark = w.server.mark()
        main.click(loaded, "foreign")
        wait_until(lambda: opened_calls(w, mark) == FLOOD, 10, "the page's %d calls" % FLOOD)
        wait_until(lambda: len(w.opened()) >= clicks, 15, "a hand-over to the browser")
        w.settle(1.5)
        still_showing(w, main, loaded)
        check(w.opened() == ["https://www.example.org/flood?n=0"] * clicks,
              "%d click(s) handed over %s" % (clicks, w.opened()))

    # A hand-over uses the click up: the window asked for after it in the same click is denied.
    mark = w.server.mark()
    main.click(loaded, "mixed")
    wait_until(lambda: opened_calls(w, mark) == 2, 10, "the page's two calls")
    w.wait_opened("https://www.example.org/mixed")
    w.settle(1.5)
    still_showing(w, main, loaded)
    check(len(p.windows(POPUP_TITLE)) == 2, "the mixed click also opened a sign-in window")
    check(len(w.opened()) == 3, "handed over %s" % w.opened())
    check(w.server.find(host="www.example.org") == [], "the program fetched a foreign page")



# A page that reports each key it hears, pressed or released, and opens a window on it; it saves
# two files on its own as it loads (the second waits behind the download bar) and asks for
# notifications on a click.
BAR_PAGE = (b'<!doctype html><html><head><meta charset="utf-8"><title>question bar fixture</title>'
            b'<script src="/__e2e/e2e.js"></script><style>button { position: absolute;'
            b' width: 200px; height: 60px; }</style></head><body>'
            b'<button data-e2e="probe" style="left:20px;top:20px">probe</button>'
            b'<button data-e2e="ask" style="left:240px;top:20px">ask</button><script>'
            b'document.querySelector("[data-e2e=ask]").onclick = function () {'
            b'  Notification.requestPermission().then(function (r) {'
            b'    e2e.send("perm", {kind: "notifications", result: r}); });'
            b'};'
            b'["keydown", "keyup"].forEach(function (type) {'
            b'  addEventListener(type, function (e) {'
            b'    e2e.send("key", {type: type, key: e.key});'
            b'    window.open("about:blank");'
            b'  });'
            b'});'
            b'addEventListener("load", function () {'
            b'  setTimeout(function () { location.href = "/files/one.csv"; }, 300);'
            b'  setTimeout(function () { location.href = "/files/two.csv"; }, 1300);'
            b'});'
            b'</script></body></html>')
HELD = r"app\.pellora\.com wants to download multiple files waits for the user's answer"


def a_key_the_question_bar_takes_is_no_input_of_the_page(w):
    """The answer keys of the bars above the page (Alt+A, Alt+B) answer the bar and stop there:
    the page hears no key, and no window opens on it. A key for the page still reaches it."""
    attachment = [("Content-Type", "text/csv"), ("Content-Disposition", "attachment")]
    w.server.route(APP_HOST, "/", lambda _r: (200, HTML, BAR_PAGE))
    for name in ("one", "two"):
        w.server.route(APP_HOST, "/files/%s.csv" % name,
                       lambda _r: (200, attachment, b"id\n1\n"))
    p, main, loaded = start_app(w)

    def ask_for_downloads():
        p.wait_stderr(HELD)

    def second_download_saved(_since):
        p.wait_stderr(r"downloaded .*/Downloads/two\.csv$")

    def ask_for_notifications():
        main.click(loaded, "ask")
        w.settle(1.0)  # the bar above the page

    def notifications_denied(since):
        answer = w.server.wait_for(since=since, beacon="perm", what="the page's answer")
        check(answer.query["result"] == "denied", "Block gave %s" % answer.query["result"])

    for what, ask, key, answered in (
            ("the download bar's Allow", ask_for_downloads, "alt+a", second_download_saved),
            ("the notification bar's Block", ask_for_notifications, "alt+b",
             notifications_denied)):
        ask()
        mark = w.server.mark()
        main.key(key)
        answered(mark)
        w.settle(1.5)
        heard = [r.query["type"] + " " + r.query["key"]
                 for r in w.server.find(since=mark, beacon="key")]
        check(not heard, "%s (%s) reached the page as %s" % (what, key, heard))
        check(not p.windows(POPUP_TITLE), "%s (%s) opened a window for the page" % (what, key))

    # A key the shell does not take is the page's, and its input.
    mark = w.server.mark()
    main.key("x")
    heard = w.server.wait_for(since=mark, beacon="key", what="the page's key")
    check((heard.query["type"], heard.query["key"]) == ("keydown", "x"),
          "the page heard %s %s" % (heard.query["type"], heard.query["key"]))
    p.wait_window(POPUP_TITLE, timeout=15)
