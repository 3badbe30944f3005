#!/usr/bin/env python3
"""Start-up on loopback of the release program beside the bare engine program (default renderer
and the renderer switch) and chromium --app (see startup_timing.py and README.md).

Usage (as root, after a full build that includes the bare program):
    python3 bench/startup/run_startup_bench.py [--build build] [--rounds 10] [--cores 0-3]
        [--busy 4] [--modes quiet,busy] [--contenders release,bare,bare-switch,chromium]
"""

import argparse
import os
import sys

from contenders import run_in_harness


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--rounds", "--pairs", type=int, default=10,
                        help="rounds: each contender once per mode")
    parser.add_argument("--cores", default="0-3", help="cores of the contenders and busy loops")
    parser.add_argument("--busy", type=int, help="busy loops in the busy mode (default: one a core)")
    parser.add_argument("--modes", default="quiet,busy")
    parser.add_argument("--contenders", default="release,bare,bare-switch,chromium")
    parser.add_argument("--variant", action="append", default=[],
                        help="NAME=PATH: another build of the program, a contender named NAME")
    parser.add_argument("--no-memory", action="store_true",
                        help="skip the memory figures (and their 3 s wait after each load)")
    parser.add_argument("--smaps", action="store_true",
                        help="keep each contender's /proc/PID/smaps of its last start, 3 s after "
                        "the load event, as NAME.smaps in the output folder")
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
    os.makedirs(out, exist_ok=True)
    return run_in_harness("startup_timing:compare_start_up", args, program, bare, out,
                          PELLORA_STARTUP_RUNS=str(args.rounds),
                          PELLORA_STARTUP_JSON=os.path.join(out, "runs.json"),
                          PELLORA_STARTUP_MEMORY="0" if args.no_memory else "1",
                          PELLORA_STARTUP_SMAPS="1" if args.smaps else "0")

if __name__ == "__main__":
    sys.exit(main())
