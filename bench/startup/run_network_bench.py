#!/usr/bin/env python3
"""Start-up on a real network: the release program, the bare engine program (default renderer and
the renderer switch) and chromium --app, through a delaying relay to a fixture single-page
application (see network_timing.py and README.md).

Usage (as root, after a full build that includes the bare program):
    python3 bench/startup/run_network_bench.py [--build build] [--rounds 10] [--proto h1]
        [--cores 0-3] [--busy 4] [--modes quiet,busy] [--contenders release,bare,bare-switch,chromium]

The first run builds the fixture site into <build>/bench-site/ (npm install and the site's build
script, from the shared bench folder's copy of the app's sources; the shared folder is only read).
"""

import argparse
import os
import shutil
import subprocess
import sys

from contenders import run_in_harness

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(os.path.dirname(SOURCE), "shared", "bench", "real-network")


def build_site(tools, folder):
    """The fixture site, built once: its sources and build script copied out of the shared
    folder, their packages installed with npm."""
    site = os.path.join(folder, "app", "site")
    if os.path.exists(os.path.join(site, "index.html")):
        return site
    app = os.path.join(folder, "app")
    shutil.rmtree(app, ignore_errors=True)
    os.makedirs(app)
    for part in ("src", "package.json", "build-app.sh"):
        source = os.path.join(tools, "app", part)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(app, part))
        else:
            shutil.copy(source, os.path.join(app, part))
    subprocess.run(["chmod", "-R", "u+w", app], check=True)
    subprocess.run(["npm", "install", "--no-audit", "--no-fund"], cwd=app, check=True)
    subprocess.run(["sh", "build-app.sh"], cwd=app, check=True)
    return site


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--tools", default=TOOLS, help="the folder of relay.py, appserver.mjs, app/")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--proto", default="h1", choices=("h1", "h2"))
    parser.add_argument("--delay", default="0.050", help="one-way delay in seconds")
    parser.add_argument("--cores", default="0-3", help="cores of the contenders and busy loops")
    parser.add_argument("--busy", type=int, help="busy loops in the busy mode (default: one a core)")
    parser.add_argument("--modes", default="quiet,busy")
    parser.add_argument("--contenders", default="release,bare,bare-switch,chromium")
    parser.add_argument("--variant", action="append", default=[],
                        help="NAME=PATH: another build of the program, a contender named NAME")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "pellora")
    bare = os.path.join(build, "bench", "startup", "bare_webkit")
    for path in (program, bare):
        if not os.path.exists(path):
            print("%s is not built" % path)
            return 1
    if "chromium" in args.contenders and not shutil.which("chromium"):
        print("chromium is not installed (apt-get install chromium)")
        return 1
    site = build_site(args.tools, os.path.join(build, "bench-site"))
    out = os.path.join(build, "bench-startup-network")
    os.makedirs(out, exist_ok=True)
    return run_in_harness("network_timing:compare_network_start", args, program, bare, out,
                          PELLORA_NET_ROUNDS=str(args.rounds),
                          PELLORA_NET_TOOLS=os.path.abspath(args.tools), PELLORA_NET_SITE=site,
                          PELLORA_NET_PROTO=args.proto, PELLORA_NET_DELAY=args.delay,
                          PELLORA_BENCH_JSON=os.path.join(out, "runs.json"))

if __name__ == "__main__":
    sys.exit(main())
