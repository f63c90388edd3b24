#!/usr/bin/env python3
"""Time from exec to the first cell drawn, in tmux.

    bench/first_cell.py KOLLA [BASELINE] [--runs N]

Each start runs in a fresh pane of a private tmux server (80x25, status line
off): a launcher notes the monotonic clock and execs kolla on a pair that
differs in its first line; the pane's output goes through `pipe-pane` to a
reader that notes the clock at the first printable byte outside an escape
sequence, the first cell drawn. The cursor query and its answer by tmux lie
in between. Starts of the two binaries alternate, so that the machine's drift
falls on both; the medians and their ratio are printed.
"""

import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LAUNCHER = r"""
import os, sys, time
go, stamp = sys.argv[1], sys.argv[2]
while not os.path.exists(go):
    time.sleep(0.002)
with open(stamp, "w") as out:
    out.write(str(time.monotonic_ns()))
os.execv(sys.argv[3], sys.argv[3:])
"""

# The first byte of a drawn cell: printable, outside ESC sequences.
READER = r"""
import sys, time
stamp = sys.argv[1]
state = "text"
while True:
    chunk = sys.stdin.buffer.read1(4096)
    if not chunk:
        break
    for byte in chunk:
        if state == "escape":
            state = "csi" if byte == 0x5B else "text"
        elif state == "csi":
            if 0x40 <= byte <= 0x7E:
                state = "text"
        elif byte == 0x1B:
            state = "escape"
        elif 0x20 <= byte < 0x7F or byte >= 0x80:
            with open(stamp, "w") as out:
                out.write(str(time.monotonic_ns()))
            sys.exit(0)
"""


def tmux(socket, *arguments):
    return subprocess.run(["tmux", "-L", socket, *arguments], check=True, capture_output=True, text=True).stdout


def wait_for(path, timeout=10.0):
    end = time.monotonic() + timeout
    while not os.path.exists(path) or os.path.getsize(path) == 0:
        if time.monotonic() > end:
            raise RuntimeError(f"no {path} within {timeout} s")
        time.sleep(0.005)
    with open(path) as stamp:
        return int(stamp.read())


def one_start(socket, work, kolla, index):
    go = os.path.join(work, f"go.{index}")
    started = os.path.join(work, f"started.{index}")
    drawn = os.path.join(work, f"drawn.{index}")
    launcher = os.path.join(work, "launcher.py")
    reader = os.path.join(work, "reader.py")
    command = " ".join(shlex.quote(part) for part in
                       [sys.executable, launcher, go, started, kolla, "a.txt", "b.txt"])
    tmux(socket, "respawn-pane", "-k", "-t", "bench", "-c", work, command)
    tmux(socket, "pipe-pane", "-t", "bench",
         " ".join(shlex.quote(part) for part in [sys.executable, reader, drawn]))
    # The pipe is in place before the program starts.
    time.sleep(0.05)
    open(go, "w").close()
    began = wait_for(started)
    first = wait_for(drawn)
    # The pipe goes with the next one; the pane's program is left to end.
    time.sleep(0.1)
    return (first - began) / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kolla")
    parser.add_argument("baseline", nargs="?")
    parser.add_argument("--runs", type=int, default=20)
    options = parser.parse_args()
    if shutil.which("tmux") is None:
        sys.exit("first_cell: tmux is missing (Debian: apt-get install -y tmux)")
    binaries = {"kolla": os.path.abspath(options.kolla)}
    if options.baseline:
        binaries["baseline"] = os.path.abspath(options.baseline)
    work = tempfile.mkdtemp(prefix="kolla-first-cell-")
    socket = f"kolla-first-cell-{os.getpid()}"
    try:
        with open(os.path.join(work, "launcher.py"), "w") as out:
            out.write(LAUNCHER)
        with open(os.path.join(work, "reader.py"), "w") as out:
            out.write(READER)
        with open(os.path.join(work, "a.txt"), "w") as out:
            out.write("x = 1\r\n")
        with open(os.path.join(work, "b.txt"), "w") as out:
            out.write("x = 2\r\n")
        tmux(socket, "-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", "sleep 3600")
        tmux(socket, "set-option", "-g", "status", "off")
        tmux(socket, "set-option", "-g", "remain-on-exit", "on")
        times = {name: [] for name in binaries}
        index = 0
        for round_number in range(options.runs + 1):
            for name, binary in binaries.items():
                index += 1
                elapsed = one_start(socket, work, binary, index)
                # The first round warms the caches and is not counted.
                if round_number > 0:
                    times[name].append(elapsed)
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, values in times.items():
            print(f"{name}: median {medians[name]:.2f} ms over {len(values)} starts"
                  f" (min {min(values):.2f}, max {max(values):.2f}) {binaries[name]}")
        if "baseline" in medians:
            print(f"ratio kolla/baseline: {medians['kolla'] / medians['baseline']:.3f}")
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
