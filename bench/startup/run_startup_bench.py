#!/usr/bin/env python3
"""Start-up of the release program beside the bare engine program (see startup_timing.py).

Usage (as root, after a full build that includes the bare program):
    python3 bench/startup/run_startup_bench.py [--build build] [--pairs 10]
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--pairs", type=int, default=10, help="interleaved pairs of starts")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "pellora")
    bare = os.path.join(build, "bench", "startup", "bare_webkit")
    if not os.path.exists(program):
        print("%s is not built" % program)
        return 1
    if not os.path.exists(bare):
        print("start-up benchmark skipped: the bare program %s is not built (its source, "
              "../shared/bench/bare_webkit.c beside this checkout, is absent)" % bare)
        return 0
    out = os.path.join(build, "bench-startup")
    env = dict(os.environ, PYTHONPATH=HERE, PELLORA_STARTUP_RUNS=str(args.pairs),
               PELLORA_STARTUP_JSON=os.path.join(out, "runs.json"))
    return subprocess.call(
        [sys.executable, os.path.join(SOURCE, "tests", "e2e", "harness.py"), "--program", program,
         "--edition", "bare=" + bare, "--out", out, "--screenshots", out,
         "startup_timing:compare_start_up"], env=env)


if __name__ == "__main__":
    sys.exit(main())
