#!/usr/bin/env python3
"""The console on a terminal: runs the simulator on a pseudo-terminal, types lines as a user
does (a correction with Backspace, the up arrow for the last line), each after the prompt has
come back, and prints the exit code. Arguments: the simulator, then its options."""
import os
import pty
import select
import sys
import time

PROMPT = b"quorvix> "


def wait_for_prompts(fd, count, seen):
    """Reads the terminal until it has shown `count` prompts. The minute is a bound on a hang,
    not a measure of anything."""
    end = time.monotonic() + 60
    while seen.count(PROMPT) < count and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
    if seen.count(PROMPT) < count:
        sys.exit(f"the prompt did not come back ({seen.count(PROMPT)} of {count}): {seen!r}")
    return seen


pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])

seen = wait_for_prompts(fd, 1, b"")
lines = [
    b"menu Camera/Startx\x7f\r",  # Backspace takes the stray letter back
    b"menu Camera/Stop\r",
    b"\x1b[A\r",                   # the up arrow: the previous line again
]
for number, line in enumerate(lines, start=2):
    os.write(fd, line)
    seen = wait_for_prompts(fd, number, seen)
os.write(fd, b"quit\r")
_, status = os.waitpid(pid, 0)
print("exit", os.WEXITSTATUS(status) if os.WIFEXITED(status) else -1)
