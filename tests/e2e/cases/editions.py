"""Programs built from the fixture editions."""

import os

from harness import APP_URL, FEED_HOST, MAIN_TITLE, check, wait_until
from cases.common import menu_heights


def missing_main_fails_setup(w):
    mark = w.server.mark()
    p = w.start("no-main")
    status = p.wait_exit(20)
    check(status != 0, "the program ended with status 0")
    text = ('Failed to setup app: error encountered during setup hook: '
            'no-main.json declares no window labelled "main"')
    check(any(text in line for line in p.stderr_lines),
          "stderr lacks %r:\n%s" % (text, "\n".join(p.stderr_lines)))
    docs = [r for r in w.server.find(since=mark) if r.host != "k7pq2vx9mzl4rt8w.public.blob."
            "vercel-storage.com"]
    check(docs == [], "a window loaded pages: %s" % docs)


def local_main_window_has_only_navigation_handler(w):
    mark = w.server.mark()
    p = w.start("local-main")
    main = p.wait_window(None, timeout=30)
    # The local placeholder page is plain white (the window's own background is grey, and an
    # engine error page would carry text): wait until the web view shows exactly that.
    _, _, width, height = main.geometry()

    def page_shown():
        shot = w.screenshot(main, "local-main-window.png")
        extremes = w.x(["convert", shot, "-crop", "%dx%d+0+40" % (width, height - 40), "+repage",
                        "-colorspace", "Gray", "-format", "%[fx:minima] %[fx:maxima]", "info:"],
                       timeout=30)
        return extremes.split() == ["1", "1"]
    wait_until(page_shown, 20, "the web view to show the blank white local page", 0.5)
    # The menus are opened only once the page is on screen: on a display without a compositing
    # manager, a drop-down closed while the web view is taking its first frame can leave a patch
    # that the blank page, which never changes, would keep for good.
    # View holds only Toggle Full Screen: one item, shorter than Window's four.
    heights = menu_heights(w, p, main)
    check(heights[2] < heights[3] / 2, "View is %d high, Window %d" % (heights[2], heights[3]))
    docs = [r for r in w.server.find(since=mark) if not r.host.endswith("vercel-storage.com")]
    check(docs == [], "the local page reached fixture hosts: %s" % docs)
    check(not os.path.exists(os.path.join(w.config_dir, ".first-run-done")),
          "the first-run marker was written for a local page")
    # Ctrl+R and Ctrl+Shift+H belong to the hosted application's menu only; pressing them here
    # must not take the window to the application host.
    main.key("ctrl+shift+h")
    main.key("ctrl+r")
    w.settle()
    check(not w.server.find(since=mark, host="app.pellora.com"),
          "the local edition went to the application host")


def no_updater_edition_never_reads_the_feed(w):
    w.mark_first_run_done()
    # The release program reads the feed right after start-up ...
    mark = w.server.mark()
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=30)
    w.server.wait_for(since=mark, host=FEED_HOST, what="the release program to read the feed")
    main.request_close()
    p.wait_exit()
    # ... the edition without an "updater" section never does.
    mark = w.server.mark()
    p = w.start("no-updater")
    p.wait_window(MAIN_TITLE, timeout=30)
    w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    w.settle(3.0)
    check(w.server.find(since=mark, host=FEED_HOST) == [], "the no-updater edition read the feed")
    check(not any(line.startswith("qel-update: ") for line in p.stderr_lines),
          "the no-updater edition wrote update lines: %s" % p.stderr_lines)
