"""Steps that many end-to-end cases share."""

import hashlib
import os

from harness import APP_HOST, APP_URL, MAIN_TITLE, POPUP_TITLE, check, wait_until

# The page areas (innerWidth x innerHeight); each window's menu bar is above its page area.
MAIN_SIZE = (1440, 900)
POPUP_SIZE = (520, 680)


def page_size(loaded):
    return int(loaded.query["w"]), int(loaded.query["h"])


def menu_bar_height(window, loaded):
    """What the window has above the page `loaded` reported (the window must not have been
    resized since)."""
    _, _, width, height = window.geometry()
    check(width == int(loaded.query["w"]), "the page is %s wide in a window %d wide" %
          (loaded.query["w"], width))
    return height - int(loaded.query["h"])


def start_app(w, program="pellora", env=None):
    """A later start (first run already done): the main window on the fixture application."""
    w.mark_first_run_done()
    mark = w.server.mark()
    p = w.start(program, env)
    main = p.wait_window(MAIN_TITLE, timeout=30)
    loaded = w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    check(page_size(loaded) == MAIN_SIZE,
          "the application page is %dx%d, not in the main window" % page_size(loaded))
    return p, main, loaded


def quit_and_start_again(w, p, main, program="pellora"):
    """Quits with Ctrl+Q (status 0) and starts the program again: its main window on the
    fixture application."""
    main.key("ctrl+q")
    check(p.wait_exit() == 0, "Quit did not end the program")
    mark = w.server.mark()
    p = w.start(program)
    main = p.wait_window(MAIN_TITLE, timeout=30)
    loaded = w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    return p, main, loaded


def still_showing(w, window, loaded, timeout=10):
    """Barrier: a click on the page's probe button is reported by the very document `loaded`
    described, so that document is still shown and has handled every earlier input."""
    mark = w.server.mark()
    window.click(loaded, "probe")
    hit = w.server.wait_for(since=mark, beacon="click", timeout=timeout,
                            what="the probe click of %s" % loaded.query["href"],
                            pred=lambda r: r.query.get("target") == "probe")
    check(hit.query["id"] == loaded.query["id"],
          "another document (%s) answered the probe; %s is gone" % (hit.query["href"],
                                                                    loaded.query["href"]))


def no_document_loaded(w, since, what):
    later = w.server.find(since=since, beacon="loaded")
    check(not later, "%s, yet documents loaded: %s" % (what, [r.query["href"] for r in later]))


def open_signin_popup(w, p, main, loaded):
    """Clicks the page's button that opens about:blank and sends it to the sign-in host."""
    mark = w.server.mark()
    main.click(loaded, "open-signin")
    popup = p.wait_window(POPUP_TITLE, timeout=15)
    page = w.wait_loaded(since=mark, host="accounts.google.com",
                         pred=lambda r: r.query.get("top") == "1")
    # The sign-in page holds a frame; once it has loaded too, the pop-up is quiet.
    w.wait_loaded(since=mark, href="https://accounts.google.com/o/frame")
    return popup, page


def window_gone(window, timeout=10, what="the window to close"):
    wait_until(lambda: not window.exists(), timeout, what, 0.1)


def menu_heights(w, p, window):
    """Opens each submenu of the window's menu bar with the keyboard (F10, then Right) and
    returns the heights of their drop-down windows, in menu-bar order."""
    seen = {window.xid}
    heights = []
    window.key("F10")
    for i in range(4):
        if i:
            w.x(["xdotool", "key", "Right"])
        menus = wait_until(lambda: [m for m in p.windows() if m.xid not in seen], 5,
                           "submenu %d to drop down" % (i + 1), 0.05)
        seen.add(menus[0].xid)
        heights.append(menus[0].geometry()[3])
    w.x(["xdotool", "key", "Escape", "Escape"])
    return heights


def snapshot(folder):
    """Every file under `folder` with its content digest."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    files[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return files
