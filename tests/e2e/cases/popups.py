"""Sign-in pop-ups opened by a clicked window.open("about:blank")."""

from harness import check
from cases.common import (POPUP_SIZE, no_document_loaded, open_signin_popup, start_app,
                          still_showing, window_gone)

RETURN_ADDRESS = "https://app.pellora.com/done?x=1#frag"


def signin_popup_follows_flow_and_hands_return_to_main(w):
    p, main, loaded = start_app(w)
    popup, page = open_signin_popup(w, p, main, loaded)
    _, _, width, height = popup.geometry()
    check((width, height) == POPUP_SIZE, "the pop-up is %dx%d" % (width, height))
    check(popup.name() == "Sign in", "the pop-up is titled %r" % popup.name())
    check(page.query["href"] == "https://accounts.google.com/o/signin?flow=e2e",
          "the pop-up shows %s" % page.query["href"])
    check(page.query["opener"] == "1", "the sign-in page has no window.opener")
    check(page.query["w"] == "520", "the sign-in page loaded %s wide" % page.query["w"])
    w.screenshot(popup, "signin-popup.png")

    # A foreign host and a payment host are refused in the pop-up; nothing goes to the browser.
    for element, host in (("foreign", "www.example.org"), ("payment", "checkout.stripe.com")):
        mark = w.server.mark()
        popup.click(page, element)
        still_showing(w, popup, page)
        w.settle(1.0)
        still_showing(w, popup, page)
        check(w.server.find(since=mark, host=host) == [], "the pop-up reached %s" % host)
        no_document_loaded(w, mark, "the pop-up had to refuse %s" % host)
    check(w.opened() == [], "the pop-up handed addresses to the browser: %s" % w.opened())

    # The flow returns to the application host through a Supabase redirect: the pop-up closes
    # and the main window loads that very address.
    w.server.route("qzkvmfbnxrtplwhcdyoe.supabase.co", "/auth/v1/callback",
                   lambda r: (302, {"Location": RETURN_ADDRESS}, b""))
    mark = w.server.mark()
    popup.click(page, "continue")
    w.server.wait_for(since=mark, host="qzkvmfbnxrtplwhcdyoe.supabase.co",
                      path="/auth/v1/callback")
    window_gone(popup, what="the pop-up to close when the flow returns to the app host")
    back = w.wait_loaded(since=mark, href=RETURN_ADDRESS)
    check(back.query["w"] == "1440" and back.query["opener"] == "0",
          "the return address loaded outside the main window")
    done = w.server.find(since=mark, host="app.pellora.com", method="GET", target="/done?x=1")
    check(len(done) == 1, "the return address was requested %d times" % len(done))
    check(p.proc.poll() is None, "the program ended")
    check(len(p.windows()) == 1, "windows left: %d" % len(p.windows()))


def popup_window_close_closes_only_the_popup(w):
    p, main, loaded = start_app(w)
    popup, page = open_signin_popup(w, p, main, loaded)
    mark = w.server.mark()
    popup.click(page, "close")
    window_gone(popup, what="window.close() to close the pop-up")
    check(p.proc.poll() is None, "the program ended with the pop-up")
    still_showing(w, main, loaded)
    no_document_loaded(w, mark, "the main window had to stay where it was")
    check(w.opened() == [], "opened %s" % w.opened())


def popup_keeps_requested_position_but_not_size(w):
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "open-signin-sized")
    popup = p.wait_window("Sign in", timeout=15)
    w.wait_loaded(since=mark, href="https://accounts.google.com/o/signin?flow=sized")
    check(popup.geometry() == (300, 200) + POPUP_SIZE,
          "the pop-up is at %s; it must be 520x680 at 300,200" % (popup.geometry(),))
