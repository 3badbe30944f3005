"""The application menu through its shortcuts."""

import json
import os

from harness import APP_URL, check
from cases.common import menu_bar_height, menu_heights, open_signin_popup, start_app


def ctrl_r_reloads_and_ctrl_shift_h_goes_home(w):
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.key("ctrl+r")
    again = w.wait_loaded(since=mark, href=APP_URL)
    check(again.query["id"] != loaded.query["id"], "Ctrl+R did not load the page anew")
    check(again.query["w"] == "1440", "reloaded outside the main window")

    mark = w.server.mark()
    main.click(again, "sibling")
    away = w.wait_loaded(since=mark, href="https://pellora.com/about?s=1")
    mark = w.server.mark()
    main.key("ctrl+shift+h")
    home = w.wait_loaded(since=mark, href=APP_URL)
    check(home.query["w"] == "1440", "Home loaded outside the main window")
    check(away.query["id"] != home.query["id"], "impossible: same document")


def view_menu_holds_home_and_reload(w):
    # View (Home, Reload, a separator, Toggle Full Screen) has the shape of Window (Minimize,
    # Maximize, a separator, Close Window): their drop-downs are equally tall.
    p, main, loaded = start_app(w)
    heights = menu_heights(w, p, main)
    check(heights[2] == heights[3], "View is %d high, Window %d" % (heights[2], heights[3]))


def application_submenu_leaves_out_the_hiding_items(w):
    # Hide, Hide Others and Show All mean nothing on this desktop: the application submenu holds
    # About, a separator and Quit, so it is shorter than View's three items and separator.
    p, main, loaded = start_app(w)
    heights = menu_heights(w, p, main)
    check(heights[0] < heights[2],
          "the application submenu is %d high, View %d" % (heights[0], heights[2]))


def ctrl_r_in_popup_reloads_main_window(w):
    # The pop-up shows the application menu too; its Reload acts on the main window.
    p, main, loaded = start_app(w)
    popup, page = open_signin_popup(w, p, main, loaded)
    mark = w.server.mark()
    popup.key("ctrl+r")
    again = w.wait_loaded(since=mark, href=APP_URL)
    check(again.query["id"] != loaded.query["id"] and again.query["w"] == "1440",
          "Ctrl+R in the pop-up did not reload the main window")
    w.settle(1.0)
    check(not w.server.find(since=mark, host="accounts.google.com", beacon="loaded"),
          "Ctrl+R reloaded the pop-up")
    check(popup.exists(), "the pop-up closed")


def quit_saves_window_state_and_exits(w):
    p, main, loaded = start_app(w)
    bar = menu_bar_height(main, loaded)
    main.move_resize(50, 60, 1100, 700)
    path = os.path.join(w.config_dir, ".window-state.json")
    check(not os.path.exists(path), "the state file exists before the exit")
    main.key("ctrl+q")
    p.wait_exit()
    with open(path) as f:
        state = json.load(f)
    saved = state.get("main", {})
    # The size saved is the page area's, below the menu bar.
    check([saved.get(k) for k in ("x", "y", "width", "height")] == [50, 60, 1100, 700 - bar],
          "Quit saved %s" % saved)
