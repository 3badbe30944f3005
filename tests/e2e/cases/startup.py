"""Start-up: the main window, the first-run page and the window-state file across restarts."""

import json
import os
import subprocess

from harness import APP_URL, FEED_HOST, MAIN_TITLE, check, wait_until
from cases.common import (MAIN_SIZE, menu_bar_height, open_signin_popup, page_size, snapshot,
                          start_app, still_showing, window_gone)

LAUNCH_TARGET = "/launch?utm_source=desktop&utm_campaign=orvane-desktop&utm_medium=linux"
STATE_MEMBERS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible",
                 "decorated", "fullscreen"]


def close_main_and_wait_exit(w, p, main):
    main.request_close()
    window_gone(main, what="the main window to close on a close request")
    p.wait_exit()


def first_start_shows_launch_page_then_app(w):
    marker = os.path.join(w.config_dir, ".first-run-done")
    check(not os.path.exists(w.config_dir), "the configuration folder must start empty")
    mark = w.server.mark()
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=30)
    launch = w.wait_loaded(since=mark, host="pellora.com", timeout=30)
    check(launch.query["href"] == "https://pellora.com" + LAUNCH_TARGET,
          "the first start showed %s" % launch.query["href"])
    # The configured size is the page's; the menu bar adds to the window.
    check(page_size(launch) == MAIN_SIZE, "the launch page is %dx%d" % page_size(launch))
    bar = menu_bar_height(main, launch)
    check(bar > 0, "the main window has no menu bar above the page (%d)" % bar)
    docs = [r.target for r in w.server.find(since=mark, method="GET")
            if r.host in ("pellora.com", "app.pellora.com") and not r.path.startswith("/__e2e")]
    check(docs == [LAUNCH_TARGET], "first start requested %s" % docs)
    with open(marker, "rb") as f:
        check(f.read() == b"1", "the first-run marker must hold the single character 1")
    # Home goes to the configured application address, not back to the launch page.
    mark = w.server.mark()
    main.key("ctrl+shift+h")
    home = w.wait_loaded(since=mark, href=APP_URL)
    check(home.query["w"] == "1440", "Home loaded outside the main window")
    close_main_and_wait_exit(w, p, main)

    # The second start opens the application itself.
    mark = w.server.mark()
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=30)
    app = w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    check(page_size(app) == MAIN_SIZE, "the application page is %dx%d on the second start" %
          page_size(app))
    _, _, width, height = main.geometry()
    check((width, height) == (MAIN_SIZE[0], MAIN_SIZE[1] + bar),
          "the main window is %dx%d on the second start, its menu bar %d high" %
          (width, height, bar))
    check(not w.server.find(since=mark, host="pellora.com", path="/launch"),
          "the launch page came again on the second start")
    w.screenshot_painted(main, "main-window-second-start.png")


def window_state_survives_restart_without_popups(w):
    p, main, loaded = start_app(w)
    bar = menu_bar_height(main, loaded)
    popup, _ = open_signin_popup(w, p, main, loaded)
    popup.move_resize(700, 300, *popup.geometry()[2:])
    target = (100, 80, 1200, 760)
    main.move_resize(*target)
    check(main.geometry() == target, "the harness could not place the window: %s" %
          (main.geometry(),))
    # Closing the main window saves the state while the pop-up is still open; the program ends
    # when the pop-up is closed too.
    path = os.path.join(w.config_dir, ".window-state.json")
    check(not os.path.exists(path), "the state file exists before any close or exit")
    main.request_close()
    window_gone(main, what="the main window to close")
    wait_until(lambda: os.path.exists(path), 5,
               "the state file to be written at the main window's close request")
    popup.request_close()
    window_gone(popup, what="the pop-up to close")
    p.wait_exit()

    with open(path) as f:
        text = f.read()
    state = json.loads(text)
    check(list(state) == ["main"], "the state file holds %s" % list(state))
    check(list(state["main"]) == STATE_MEMBERS, "members %s" % list(state["main"]))
    check(text.startswith('{\n  "main": {\n    "width": '),
          "the file is not written with two-space indentation:\n%s" % text)
    # The file holds the page area's size: the window's less the menu bar.
    check([state["main"][k] for k in ("x", "y", "width", "height")] ==
          [100, 80, 1200, 760 - bar], "saved %s" % state["main"])

    mark = w.server.mark()
    p = w.start()
    main = p.wait_window(MAIN_TITLE, timeout=30)
    app = w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    got = main.geometry()
    check(got == target, "restored at %s instead of %s" % (got, target))
    check(page_size(app) == (1200, 760 - bar), "the restored page is %dx%d" % page_size(app))


def upgrade_with_state_file_but_no_marker_opens_app(w):
    # A shell that ran before the marker existed left only its window-state file.
    os.makedirs(w.config_dir)
    with open(os.path.join(w.config_dir, ".window-state.json"), "w") as f:
        json.dump({"main": {"width": 1440, "height": 900, "x": 0, "y": 0, "prev_x": 0,
                            "prev_y": 0, "maximized": False, "visible": True, "decorated": True,
                            "fullscreen": False}}, f, indent=2)
    mark = w.server.mark()
    p = w.start()
    p.wait_window(MAIN_TITLE, timeout=30)
    app = w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    check(page_size(app) == MAIN_SIZE, "a saved 1440x900 gave a %dx%d page" % page_size(app))
    check(not w.server.find(since=mark, host="pellora.com", path="/launch"),
          "the launch page was shown to a user who ran the shell before")
    with open(os.path.join(w.config_dir, ".first-run-done"), "rb") as f:
        check(f.read() == b"1", "the marker was not written on this start")


def on_top(w, first, second):
    """Whether `first` is stacked above `second` (xwininfo lists the top-level windows from the
    top of the stack down)."""
    out = w.x(["xwininfo", "-root", "-children"])
    ids = [int(line.split()[0], 16) for line in out.splitlines()
           if line.strip().startswith("0x")]
    return first in ids and second in ids and ids.index(first) < ids.index(second)


def second_start_raises_the_first_and_ends(w):
    mark = w.server.mark()
    p, main, loaded = start_app(w)
    # The running program has read the feed once; a second start must not read it again.
    w.server.wait_for(since=mark, host=FEED_HOST, what="the running program to read the feed")
    config_before = snapshot(w.config_dir)
    cover = subprocess.Popen(["xmessage", "-geometry", "1920x1200+0+0", "covering window"],
                             env=w.x_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        covering = wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--classname", "xmessage"], env=w.x_env(),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.split(), 10,
            "the covering window to show")
        cover_id = int(covering[0])
        wait_until(lambda: on_top(w, cover_id, main.xid), 10,
                   "another window to cover the main window")
        mark = w.server.mark()
        second = w.start()
        check(second.wait_exit(timeout=20) == 0, "the second start did not end with status 0")
        # The running program's main window comes to the front; no second program loaded anything.
        wait_until(lambda: on_top(w, main.xid, cover_id), 10,
                   "the main window to come to the front")
        check(not w.server.find(since=mark, host="app.pellora.com", path="/"),
              "the second start loaded the application")
        # It ended before anything of the application ran: no update check, and no window state
        # written over the running program's file.
        check(not w.server.find(since=mark, host=FEED_HOST), "the second start read the feed")
        check(snapshot(w.config_dir) == config_before,
              "the second start changed the configuration folder")
        check(p.proc.poll() is None and len(p.windows(MAIN_TITLE)) == 1,
              "the first program is not running with its one main window")
        still_showing(w, main, loaded)
    finally:
        cover.kill()
        cover.wait()


def second_start_with_only_a_popup_brings_the_main_window_back(w):
    p, main, loaded = start_app(w)
    popup, _ = open_signin_popup(w, p, main, loaded)
    # The user closes the main window in the middle of signing in; the pop-up keeps the program.
    main.request_close()
    window_gone(main, what="the main window to close")
    check(p.proc.poll() is None, "the program ended while its pop-up was open")

    mark = w.server.mark()
    second = w.start()
    check(second.wait_exit(timeout=20) == 0, "the second start did not end with status 0")
    again = p.wait_window(MAIN_TITLE, timeout=15)
    back = w.wait_loaded(since=mark, href=APP_URL, timeout=30)
    check(page_size(back) == MAIN_SIZE,
          "the main window came back with a %dx%d page" % page_size(back))
    check(len(p.windows(MAIN_TITLE)) == 1 and popup.exists(),
          "the program does not show one main window beside its pop-up")
    still_showing(w, again, back)
    _close_main_then_popup(w, p, again, popup)


def _close_main_then_popup(w, p, main, popup):
    main.request_close()
    window_gone(main, what="the main window to close")
    popup.request_close()
    window_gone(popup, what="the pop-up to close")
    check(p.wait_exit() == 0, "the program did not end with status 0")
