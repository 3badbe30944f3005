"""The folders the program keeps the user's web data in are readable by the user alone."""

import os
import stat

from harness import IDENTIFIER, check, wait_until
from cases.common import start_app


def _mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def _quit(p, main):
    main.key("ctrl+q")
    check(p.wait_exit() == 0, "Quit did not end the program with status 0")


def cache_folder_is_the_users_alone(w):
    cache = os.path.join(w.home, ".cache", IDENTIFIER)
    check(not os.path.exists(cache), "the cache folder exists before the first start")
    p, main, _ = start_app(w)
    # The engine keeps what the page loaded there, from which visited addresses can be read.
    wait_until(lambda: any(files for _, _, files in os.walk(cache)), 15,
               "the engine to write its cache")
    check(_mode(cache) == 0o700, "a new cache folder has mode %o" % _mode(cache))
    _quit(p, main)

    # An older version left it open to every user, with a record in it.
    os.chmod(cache, 0o755)
    record = os.path.join(cache, "older-record")
    with open(record, "w") as f:
        f.write("https://app.pellora.com/contacts/42\n")
    os.chmod(record, 0o644)
    p, main, _ = start_app(w)
    check(_mode(cache) == 0o700, "the older cache folder kept mode %o" % _mode(cache))
    _quit(p, main)
