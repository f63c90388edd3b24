#!/usr/bin/env python3
"""Gives a detached GNU screen session's window a size, then detaches again.

    attach_sized.py ROWS COLUMNS SESSION

A detached session's window keeps the size of the last display attached to
it; a new one gets 80x24. This attaches once from a new pseudo terminal of
ROWS x COLUMNS, whose output is read and dropped, and detaches.
"""
import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time


def main(argv):
    rows, columns, session = int(argv[1]), int(argv[2]), argv[3]
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(slave)
        os.environ["TERM"] = "xterm-256color"
        os.execvp("screen", ["screen", "-r", session])
    os.close(slave)
    # Drain what the attached display shows; detach once it has settled.
    deadline = time.monotonic() + 10
    detached = False
    quiet_since = time.monotonic()
    while True:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                if not os.read(master, 1 << 16):
                    break
            except OSError:
                break
            quiet_since = time.monotonic()
        elif not detached and time.monotonic() - quiet_since > 0.3:
            subprocess.run(["screen", "-S", session, "-X", "detach"], check=False)
            detached = True
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            break
    _, status = os.waitpid(pid, 0)
    return 0 if detached else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
