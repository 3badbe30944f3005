"""When the first update check starts: during start-up, on its own thread, whether or not the main
window's first page has ended its load; the thread's idle priority, not a wait, keeps it from
taking the cores the page needs.

The app page of these cases holds its load on an image whose answer the test controls."""

import threading
import time

from harness import APP_HOST, APP_URL, FEED_HOST, MAIN_TITLE, check

IMAGE = "/held-image.gif"
# A one-pixel GIF.
PIXEL = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00"
         b"\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")


def serve_page_held_on_image(w, release):
    """The app page, whose load event waits for IMAGE; IMAGE is answered once `release` (a
    threading.Event) is set, or after 40 s. Returns a list that receives the answer's time."""
    answered = []

    def page(request):
        return 200, {"Content-Type": "text/html; charset=utf-8"}, (
            b'<!doctype html><meta charset="utf-8"><title>held</title>'
            b'<script src="/__e2e/e2e.js"></script><img src="%s" width="1" height="1">'
            % IMAGE.encode())

    def image(request):
        release.wait(40)
        answered.append(time.monotonic())
        return 200, {"Content-Type": "image/gif", "Cache-Control": "no-store"}, PIXEL

    w.server.route(APP_HOST, "/", page)
    w.server.route(APP_HOST, IMAGE, image)
    return answered


def first_check_starts_while_a_page_never_ends_its_load(w):
    release = threading.Event()
    answered = serve_page_held_on_image(w, release)
    w.mark_first_run_done()
    mark = w.server.mark()
    try:
        p = w.start()
        p.wait_window(MAIN_TITLE, timeout=30)
        w.server.wait_for(since=mark, host=FEED_HOST, timeout=20,
                          what="the update check while the page still loads")
        check(not answered, "the page's image was answered")
        check(not w.server.find(since=mark, beacon="loaded"), "the held page finished its load")
    finally:
        release.set()
    p.stop()
