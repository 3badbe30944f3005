"""What a page can start outside the shell without the user: the default handler and downloads."""

import json
import os

from harness import APP_HOST, check
from cases.common import start_app, still_showing

HTML = {"Content-Type": "text/html; charset=utf-8"}
FRAME_HOST = "www.example.org"


def app_page(body):
    return (b'<!doctype html><html><head><meta charset="utf-8"><title>launch fixture</title>'
            b'<script src="/__e2e/e2e.js"></script></head><body>'
            b'<button data-e2e="probe" style="position:absolute;left:20px;top:20px;width:200px;'
            b'height:60px">probe</button>' + body + b'</body></html>')


def serve(w, host, path, body):
    w.server.route(host, path, lambda _r: (200, HTML, body))


LOOP = (b"<script>var n = 0; var t = setInterval(function () {"
        b" location.href = 'mailto:%s?attach=/etc/passwd&subject=hi&Attachment=%%2Fetc%%2Fshadow';"
        b" if (++n === 30) clearInterval(t); }, 100);</script>")


def frame_loop_starts_nothing(w):
    """A frame of another origin sets its address to a mail address every 100 ms for 3 s."""
    serve(w, APP_HOST, "/", app_page(
        b'<iframe src="https://%s/loop" style="position:absolute;top:200px"></iframe>' %
        FRAME_HOST.encode()))
    serve(w, FRAME_HOST, "/loop", LOOP % b"frame@example.org")
    p, main, loaded = start_app(w)
    w.settle(3.5)
    still_showing(w, main, loaded)
    check(w.opened() == [], "a frame started the default handler: %s" % w.opened())


def top_level_loop_starts_one_handler_per_interval(w):
    """The application page itself does the same without the user: one address gets out, with
    its file-naming fields dropped."""
    serve(w, APP_HOST, "/", app_page(LOOP % b"top@example.org"))
    p, main, loaded = start_app(w)
    w.settle(3.5)
    check(w.opened() == ["mailto:top@example.org?subject=hi"],
          "a script loop handed over %s" % w.opened())


def clicks_start_one_handler_each_but_not_in_a_frame(w):
    link = (b'<a data-e2e="%s" href="mailto:%s?attach=/etc/passwd" style="position:absolute;'
            b'left:%dpx;top:20px;width:200px;height:60px">mail</a>')
    serve(w, APP_HOST, "/", app_page(
        link % (b"mail", b"click@example.org", 260) +
        b'<iframe src="https://%s/links" style="position:absolute;left:0;top:200px;width:600px;'
        b'height:200px;border:0"></iframe>' % FRAME_HOST.encode()))
    serve(w, FRAME_HOST, "/links", app_page(link % (b"mail", b"framed@example.org", 20)))
    p, main, loaded = start_app(w)
    for _ in range(3):
        main.click(loaded, "mail")
        still_showing(w, main, loaded)
    w.wait_opened("mailto:click@example.org")
    framed = w.wait_loaded(href="https://%s/links" % FRAME_HOST)
    # The frame's link, clicked where it shows inside the page (the frame sits at 0,200).
    left, top, width, height = json.loads(framed.query["layout"])["mail"]
    wx, wy, ww, wh = main.geometry()
    page_x, page_y = wx + ww - int(loaded.query["w"]), wy + wh - int(loaded.query["h"])
    main.click_screen(page_x + left + width // 2, page_y + 200 + top + height // 2)
    still_showing(w, main, loaded)
    w.settle(1.0)
    check(w.opened() == ["mailto:click@example.org"] * 3,
          "three clicks in the page and one in a frame handed over %s" % w.opened())


def frame_cannot_download_without_input(w):
    serve(w, APP_HOST, "/", app_page(
        b'<iframe src="https://%s/drop" style="position:absolute;top:200px"></iframe>' %
        FRAME_HOST.encode()))
    serve(w, FRAME_HOST, "/drop",
          b"<script>setTimeout(function () { location.href = '/evil.desktop'; }, 200);</script>")
    w.server.route(FRAME_HOST, "/evil.desktop", lambda _r: (
        200, {"Content-Type": "application/x-desktop",
              "Content-Disposition": 'attachment; filename="evil.desktop"'},
        b"[Desktop Entry]\nType=Application\nExec=false\n"))
    p, main, loaded = start_app(w)
    w.server.wait_for(host=FRAME_HOST, path="/evil.desktop", what="the frame's download request")
    w.settle(2.0)
    written = [os.path.join(d, f) for d, _, files in os.walk(w.home) for f in files
               if f.startswith("evil")]
    check(written == [], "a frame wrote %s without the user" % written)
