"""Remote content and native commands: the hosted application and a sign-in pop-up are admitted
to none, the shell's own status command included."""

import json

from harness import check
from cases.common import open_signin_popup, start_app

COMMANDS = {
    "version": "plugin:app|version",
    "status": "qel_update_status",
    "open-mailto": "plugin:opener|open_url",
    "fetch": "plugin:http|fetch",
    "listen": "plugin:event|listen",
    "window-state": "plugin:window-state|save_window_state",
}


def bridge_report(w, host, since):
    r = w.server.wait_for(since=since, beacon="bridge-report", host=host, timeout=20,
                          what="the bridge report of %s" % host)
    return json.loads(r.body.decode())


def expect_all_refused(w, results, since, where):
    for name, command in COMMANDS.items():
        want = {"error": "Command %s not allowed by ACL" % command}
        check(results.get(name) == want,
              "%s: %s answered %r, expected %r" % (where, command, results.get(name), want))
    w.settle(1.0)
    check(w.opened() == [], "%s: the opener opened %s" % (where, w.opened()))
    check(w.server.find(since=since, path="/bridge-api") == [],
          "%s: the HTTP facility sent a request" % where)


def hosted_app_is_refused_every_command(w):
    p, main, loaded = start_app(w)
    mark = w.server.mark()
    main.click(loaded, "bridge-calls")
    results = bridge_report(w, "app.pellora.com", mark)
    expect_all_refused(w, results, mark, "the hosted application")


def signin_popup_is_refused_every_command(w):
    p, main, loaded = start_app(w)
    popup, page = open_signin_popup(w, p, main, loaded)
    mark = w.server.mark()
    popup.click(page, "bridge-calls")
    results = bridge_report(w, "accounts.google.com", mark)
    expect_all_refused(w, results, mark, "a sign-in pop-up")
