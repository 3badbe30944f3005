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
