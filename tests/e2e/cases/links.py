"""Where clicks on the application's links lead, seen from outside the program."""

from harness import APP_URL, check
from cases.common import no_document_loaded, start_app, still_showing


def foreign_https_link_opens_in_default_handler(w):
    p, main, loaded = start_app(w)
    w.screenshot_painted(main, "main-window.png")
    mark = w.server.mark()
    main.click(loaded, "foreign")
    w.wait_opened("https://www.example.org/path?q=1#f")
    still_showing(w, main, loaded)
    check(w.server.find(since=mark, host="www.example.org") == [],
          "the foreign page was fetched by the program")
    no_document_loaded(w, mark, "the main window had to stay on its page")
    check(w.opened() == ["https://www.example.org/path?q=1#f"], "opened %s" % w.opened())


def mailto_link_goes_to_mail_handler(w):
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "mailto")
    w.wait_opened("mailto:someone@example.org?subject=Hi")
    still_showing(w, main, loaded)
    no_document_loaded(w, mark, "the main window had to stay on its page")
    check(w.opened() == ["mailto:someone@example.org?subject=Hi"], "opened %s" % w.opened())


def http_link_goes_nowhere(w):
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "http")
    still_showing(w, main, loaded)
    w.settle()
    still_showing(w, main, loaded)
    check(w.server.find(since=mark, port=80) == [], "the http address was fetched")
    check(w.opened() == [], "the http address was handed to %s" % w.opened())
    no_document_loaded(w, mark, "an http link must go nowhere")


# Links whose hosts belong to the application: the main window itself goes there.
INSIDE_LINKS = [
    ("app", "https://app.pellora.com/inner?from=index"),
    ("sibling", "https://pellora.com/about?s=1"),
    ("payment", "https://checkout.stripe.com/pay/cs_test?x=1"),
    ("whop", "https://shop.whop.com/checkout?plan=1"),
    ("signin", "https://accounts.google.com/o/oauth2/v2/auth?client_id=e2e"),
    ("supabase", "https://qzkvmfbnxrtplwhcdyoe.supabase.co/auth/v1/authorize?provider=google"),
]


def inside_links_navigate_main_window(w):
    p, main, loaded = start_app(w)
    for element, href in INSIDE_LINKS:
        mark = w.server.mark()
        main.click(loaded, element)
        there = w.wait_loaded(since=mark, href=href)
        check(there.query["w"] == "1440" and there.query["opener"] == "0",
              "%s loaded outside the main window (%sx%s)" % (href, there.query["w"],
                                                           there.query["h"]))
        host = href.split("/")[2]
        target = href.split(host, 1)[1]
        docs = w.server.find(since=mark, host=host, method="GET", target=target)
        check(len(docs) == 1, "%s was requested %d times" % (href, len(docs)))
        check(len(p.windows()) == 1, "a window opened for %s" % href)
        check(w.opened() == [], "%s was handed to the default handler: %s" % (href, w.opened()))
        # Back to the application through the fixture page's own link.
        mark = w.server.mark()
        main.click(there, "back")
        loaded = w.wait_loaded(since=mark, href=APP_URL)


def modified_click_on_link_is_prevented_and_opens_nothing(w):
    # Ctrl- and Shift-clicks belong to the opener's page script, which prevents them and asks the
    # opener; the hosted application is not allowed to ask, so nothing opens and the page stays.
    p, main, loaded = start_app(w)
    for modifier in ("ctrl", "shift"):
        mark = w.server.mark()
        main.click(loaded, "foreign2", modifiers=[modifier])
        still_showing(w, main, loaded)
        w.settle()
        still_showing(w, main, loaded)
        no_document_loaded(w, mark, "a %s-click had to leave the page where it was" % modifier)
        check(w.server.find(since=mark, host="example.net") == [],
              "a %s-click fetched the link" % modifier)
        check(w.opened() == [], "a %s-click opened %s" % (modifier, w.opened()))
        check(len(p.windows()) == 1, "a %s-click opened a window" % modifier)


def middle_click_opens_in_default_handler_and_main_stays(w):
    """A middle click asks for a new window, as in a browser: a foreign link goes to the default
    browser and the main window keeps its page."""
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "foreign", button=2)
    w.wait_opened("https://www.example.org/path?q=1#f")
    still_showing(w, main, loaded)
    no_document_loaded(w, mark, "the middle-clicked link had to leave the main window alone")
