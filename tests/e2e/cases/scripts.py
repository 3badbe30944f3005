"""The injected scripts at work in the real engine: link routing in the main window and the
pop-up's replacement of window.close."""

from harness import APP_URL, check
from cases.common import open_signin_popup, start_app, still_showing, window_gone

# element, mouse button, modifiers, the address window.open is called with when the script
# routes the click (None: not routed), and where the main window goes afterwards (None: stays).
# Rows that leave the page come last.
ROUTING_CASES = [
    ("foreign", 1, [], "https://www.example.org/path?q=1#f", None),
    ("nested", 1, [], "https://www.example.org/nested", None),
    ("unparsable", 1, [], None, None),
    ("foreign2", 2, [], None, "any"),
    ("foreign2", 1, ["ctrl"], None, "any"),
    ("foreign2", 1, ["shift"], None, "any"),
    ("foreign2", 1, ["alt"], None, "any"),
    ("relative", 1, [], None, "https://app.pellora.com/relative/page?r=1"),
    ("ported", 1, [], "https://app.pellora.com:8443/ported?p=1",
     "https://app.pellora.com:8443/ported?p=1"),
]


def link_routing_script_in_engine(w):
    p, main, loaded = start_app(w)
    for element, button, modifiers, routed_to, goes_to in ROUTING_CASES:
        case = "%s clicked with button %d %s" % (element, button, "+".join(modifiers))
        mark = w.server.mark()
        opened_before = list(w.opened())
        main.click(loaded, element, button=button, modifiers=modifiers)
        if goes_to not in (None, "any"):
            there = w.wait_loaded(since=mark, href=goes_to)
            check(there.query["w"] == "1440", "%s: %s loaded outside the main window" %
                  (case, goes_to))
        else:
            if routed_to:
                w.wait_opened(routed_to)
            # The page handled the click before this probe click, whatever the click did.
            if goes_to is None:
                still_showing(w, main, loaded)
            else:
                w.settle(1.0)
        opens = w.server.find(since=mark, beacon="open")
        seen = w.server.find(since=mark, beacon="click",
                             pred=lambda r: r.query.get("target") == element)
        if routed_to:
            check([(r.query["url"], r.query["target"]) for r in opens] == [(routed_to, "_blank")],
                  "%s: window.open calls %s" % (case, [r.query for r in opens]))
            check(seen == [], "%s: a routed click must not reach the page's own listeners" % case)
        else:
            check(opens == [], "%s: routed to %s" % (case, [r.query for r in opens]))
            check(any(r.query["button"] == str(button - 1 if button <= 2 else button)
                      and all(r.query[m] == "1" for m in modifiers) for r in seen),
                  "%s: the page's own listener never saw the click" % case)
            if goes_to is None:
                check(w.opened() == opened_before, "%s: opened %s" % (case, w.opened()))
        # Back to the application's index when the click took the main window elsewhere.
        left = [r for r in w.server.find(since=mark, beacon="loaded")
                if r.query["top"] == "1" and r.query["w"] == "1440"]
        if left:
            mark = w.server.mark()
            main.click(left[-1], "back")
            loaded = w.wait_loaded(since=mark, href=APP_URL)


def popup_close_script_in_engine(w):
    p, main, loaded = start_app(w)
    popup, page = open_signin_popup(w, p, main, loaded)
    frame = w.wait_loaded(href="https://accounts.google.com/o/frame")
    check(frame.query["top"] == "0" and frame.query["nativeClose"] == "1",
          "a frame inside the pop-up must keep the engine's window.close")
    check(page.query["opener"] == "1" and page.query["nativeClose"] == "0",
          "the pop-up's top document (opener %s) still has the engine's window.close" %
          page.query["opener"])
    # A main-window document made while a pop-up lives has no opener: its window.close stays.
    popup.move_resize(800, 200, *popup.geometry()[2:])  # off the main window's links
    mark = w.server.mark()
    main.click(loaded, "app")
    inner = w.wait_loaded(since=mark, href="https://app.pellora.com/inner?from=index")
    check(inner.query["opener"] == "0" and inner.query["nativeClose"] == "1",
          "the main window's window.close was replaced")
    # With the replacement, window.close() in the pop-up becomes the native close.
    popup.click(page, "close")
    window_gone(popup, what="window.close() to close the pop-up")
    check(p.proc.poll() is None, "the program ended with the pop-up")
