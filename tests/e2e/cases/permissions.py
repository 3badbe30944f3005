"""The main window's answers to the page's permission requests, by the top-level host.

Microphone and camera cannot be shown here: with no capture device the engine fails the request
before it asks for permission. Clipboard reading is asked for and shows both answers."""

import json
import os
import time

from harness import APP_HOST, HERE, check
from cases.common import start_app

PAGE = os.path.join(HERE, "pages", "app.pellora.com", "permissions.html")


def ask(w, window, loaded, kind, since):
    window.click(loaded, kind)
    r = w.server.wait_for(since=since, beacon="perm", what="the %s request to end" % kind,
                          pred=lambda r: r.query.get("kind") == kind
                          and r.query.get("id") == loaded.query["id"])
    return r.query["result"]


def clipboard_read_allowed_on_app_host_only(w):
    with open(PAGE, "rb") as f:
        body = f.read()
    w.server.route("accounts.google.com", "/permissions",
                   lambda r: (200, {"Content-Type": "text/html; charset=utf-8"}, body))
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "permissions")
    on_app = w.wait_loaded(since=mark, href="https://app.pellora.com/permissions")
    got = ask(w, main, on_app, "clipboard", mark)
    check(got == "granted", "clipboard read on the application host ended with %s" % got)

    mark = w.server.mark()
    main.click(on_app, "signin-host")
    elsewhere = w.wait_loaded(since=mark, href="https://accounts.google.com/permissions")
    check(elsewhere.query["w"] == "1440", "the sign-in host page is not in the main window")
    got = ask(w, main, elsewhere, "clipboard", mark)
    check(got == "error:NotAllowedError",
          "clipboard read on a sign-in host in the main window ended with %s" % got)


def permission_is_judged_on_the_document_that_shows(w):
    """A page on another host has the main window load a slow application address (window.open
    of an application address loads it there) and asks while the load is still under way: it is
    still that page asking, and it is refused."""
    with open(PAGE, "rb") as f:
        body = f.read()
    w.server.route("accounts.google.com", "/permissions",
                   lambda r: (200, {"Content-Type": "text/html; charset=utf-8"}, body))

    def stall(request):
        time.sleep(4)
        return 200, {"Content-Type": "text/plain"}, b"late\n"
    w.server.route("app.pellora.com", "/stall", stall)
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "permissions")
    on_app = w.wait_loaded(since=mark, href="https://app.pellora.com/permissions")
    main.click(on_app, "signin-host")
    elsewhere = w.wait_loaded(since=mark, href="https://accounts.google.com/permissions")
    main.click(elsewhere, "race")
    got = w.server.wait_for(since=mark, beacon="perm", what="the clipboard request to end",
                            pred=lambda r: r.query.get("kind") == "clipboard"
                            and r.query.get("id") == elsewhere.query["id"]).query["result"]
    check(w.server.find(since=mark, host="app.pellora.com", path="/stall"),
          "the slow application address was never requested")
    check(got == "error:NotAllowedError",
          "clipboard read during a load of the application address ended with %s" % got)


FRAMES = (b'<iframe src="https://www.example.org/permissions" style="position:absolute;left:0;'
          b'top:220px;width:760px;height:200px;border:0"></iframe>'
          b'<iframe src="https://app.pellora.com/permissions" style="position:absolute;left:0;'
          b'top:440px;width:760px;height:200px;border:0"></iframe>')


def click_in_frame(main, loaded, framed, top, element):
    """Clicks `element` of the document `framed` shown in a frame at 0,`top` of `loaded`."""
    left, etop, width, height = json.loads(framed.query["layout"])[element]
    wx, wy, ww, wh = main.geometry()
    page_x, page_y = wx + ww - int(loaded.query["w"]), wy + wh - int(loaded.query["h"])
    main.click_screen(page_x + left + width // 2, page_y + top + etop + height // 2)


def frame_of_another_origin_cannot_read_the_clipboard(w):
    """The application page holds a frame of another origin and one of its own: after a click in
    it, the foreign frame's clipboard read is refused; the application's frame and the page
    itself may read."""
    with open(PAGE, "rb") as f:
        body = f.read()
    framed_page = body.replace(b"</body>", FRAMES + b"</body>")
    html = {"Content-Type": "text/html; charset=utf-8"}
    w.server.route("www.example.org", "/permissions", lambda r: (200, html, body))
    w.server.route(APP_HOST, "/", lambda r: (200, html, framed_page))
    mark = w.server.mark()
    p, main, page = start_app(w)
    foreign = w.wait_loaded(since=mark, href="https://www.example.org/permissions",
                            pred=lambda r: r.query.get("top") == "0")
    own = w.wait_loaded(since=mark, href="https://app.pellora.com/permissions",
                        pred=lambda r: r.query.get("top") == "0")
    for framed, top, expected in ((foreign, 220, "error:NotAllowedError"), (own, 440, "granted"),
                                  (foreign, 220, "error:NotAllowedError")):
        mark = w.server.mark()
        click_in_frame(main, page, framed, top, "clipboard")
        got = w.server.wait_for(since=mark, beacon="perm", what="the frame's clipboard request",
                                pred=lambda r: r.query.get("kind") == "clipboard"
                                and r.query.get("id") == framed.query["id"]).query["result"]
        check(got == expected, "clipboard read in the frame of %s ended with %s" %
              (framed.query["href"], got))
    got = ask(w, main, page, "clipboard", w.server.mark())
    check(got == "granted", "the application page's own clipboard read ended with %s" % got)
