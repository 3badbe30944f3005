"""Notifications that the page asks for: the user is asked once per site, the answer lasts, and an
allowed page's notifications reach the desktop's notification service."""

import json
import os

from harness import check, wait_until
from cases.common import quit_and_start_again, start_app

PERMISSIONS_URL = "https://app.pellora.com/permissions"


def perm(w, since, kind, loaded):
    r = w.server.wait_for(since=since, beacon="perm", what="the %s answer" % kind,
                          pred=lambda r: r.query.get("kind") == kind
                          and r.query.get("id") == loaded.query["id"])
    return r.query["result"]


def open_permissions_page(w, main, loaded):
    mark = w.server.mark()
    main.click(loaded, "permissions")
    page = w.wait_loaded(since=mark, href=PERMISSIONS_URL)
    return page, perm(w, mark, "notification-state", page)


def ask_and_answer(w, main, key, screenshot):
    p, main_window, loaded = start_app(w)
    page, state = open_permissions_page(w, main_window, loaded)
    check(state == "default", "before anything was asked the page saw %s" % state)
    mark = w.server.mark()
    main_window.click(page, "notifications")
    w.settle(1.0)  # the bar above the page
    check(not w.server.find(since=mark, beacon="perm"), "the request was answered unasked")
    w.screenshot(main_window, screenshot)
    main_window.key(key)
    return p, main_window, page, perm(w, mark, "notifications", page)


def restart_and_ask_again(w, p, main):
    """Quits, starts again and asks once more: the remembered answer comes without a prompt.
    Returns what the page saw on load and the answer."""
    p, main, loaded = quit_and_start_again(w, p, main)
    page, state = open_permissions_page(w, main, loaded)
    mark = w.server.mark()
    main.click(page, "notifications")
    return state, perm(w, mark, "notifications", page)


def allowed_notifications_show_and_the_answer_lasts(w):
    record = w.start_notification_service()
    p, main, page, answer = ask_and_answer(w, None, "alt+a", "notification-prompt.png")
    check(answer == "granted", "Allow gave %s" % answer)
    main.click(page, "notify")
    shown = wait_until(lambda: os.path.exists(record) and open(record).read().splitlines(), 10,
                       "the notification to reach the notification service")
    note = json.loads(shown[0])
    check(note["summary"] == "Pellora test" and note["body"] == "hello from the app",
          "the service was asked to show %s" % note)
    state, again = restart_and_ask_again(w, p, main)
    check(state == "granted" and again == "granted",
          "after a restart the page saw %s and was answered %s" % (state, again))


def blocked_notifications_stay_blocked(w):
    p, main, page, answer = ask_and_answer(w, None, "alt+b", "notification-prompt-block.png")
    check(answer == "denied", "Block gave %s" % answer)
    state, again = restart_and_ask_again(w, p, main)
    check(state == "denied" and again == "denied",
          "after a restart the page saw %s and was answered %s" % (state, again))
