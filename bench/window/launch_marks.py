#!/usr/bin/env python3
"""Where a launch to the first lobby frame goes, mark by mark.

    bench/window/launch_marks.py RUNS SLOTS_BINARY PRELOAD_SO [GAME_ARGS ...]

Runs the game RUNS times with SLOTS_LAUNCH_TRACE=1 and the first-frame preload
(bench/window/first_present.c built as PRELOAD_SO, which ends the game at its first frame and
stamps the time), and prints each mark's median in milliseconds from just before the program
was started. Needs a display (DISPLAY, e.g. under Xvfb); give --data-dir in GAME_ARGS.
"""
import os
import statistics
import subprocess
import sys
import time


def main() -> int:
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    runs, binary, preload, args = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
    env = dict(os.environ, SLOTS_LAUNCH_TRACE="1", FIRST_PRESENT_STAMP="1", LD_PRELOAD=preload)
    marks: dict[str, list[float]] = {}
    for _ in range(runs):
        start = time.time_ns() // 1000
        done = subprocess.run([binary] + args, env=env, capture_output=True, text=True)
        for line in done.stderr.splitlines():
            words = line.split()
            if line.startswith("launch ") and len(words) >= 5:
                name, stamp = " ".join(words[4:]), int(words[3])
            elif line.startswith("first present ") and len(words) == 3:
                name, stamp = "first present", int(words[2])
            else:
                continue
            marks.setdefault(name, []).append((stamp - start) / 1000)
    for name, values in marks.items():
        print(f"{statistics.median(values):7.1f} ms  {name}  ({len(values)} runs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
