#!/usr/bin/env python3
"""The console on a terminal: runs the simulator on a pseudo-terminal 80 columns wide (TERM
xterm), plays steps as a user at it would, and prints the exit code and the screen as the
terminal shows it at the end.

    console_terminal.py STEPS SIMULATOR [OPTION...]

STEPS is a file of steps, one a line:
    prompt         wait until the prompt is back, empty, with the cursor after it: after the
                   end of the line typed last (its Enter), when a line was typed
    see TEXT       wait until TEXT comes, after what the steps before waited for
    shows TEXT     wait until the screen shows TEXT (on one line, or across lines with \n)
    type TEXT      type TEXT; \\r is Enter, \\t Tab, \\x03 Ctrl+C, \\x04 Ctrl+D, \\x1b[A up
    run COMMAND    run a shell command beside it (the window's close, say) and wait for it
    end            wait until the simulator ends

Printed: "exit N", then "--- screen" and the screen's lines, trailing blanks dropped. A wait
has a minute at most: a bound on a hang, never a measure of anything. Everything the terminal
got is kept in terminal.raw in the working folder, for a failure's message."""
import codecs
import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import time

PROMPT = b"quorvix> "
COLUMNS = 80
ROWS = 24


class Screen:
    """The lines a terminal shows for the output of a line editor: the cursor's moves, the
    erasures and the wrap at the last column. Rows scroll off the top into the lines kept."""

    def __init__(self):
        self.lines = [[]]
        self.row = 0
        self.column = 0
        self.pending_wrap = False
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.escape = None

    def feed(self, data):
        for char in self.decoder.decode(data):
            self.char(char)

    def line(self):
        while len(self.lines) <= self.row:
            self.lines.append([])
        return self.lines[self.row]

    def put(self, char):
        if self.pending_wrap:
            self.row += 1
            self.column = 0
            self.pending_wrap = False
        line = self.line()
        while len(line) < self.column:
            line.append(" ")
        if self.column < len(line):
            line[self.column] = char
        else:
            line.append(char)
        if self.column == COLUMNS - 1:
            self.pending_wrap = True
        else:
            self.column += 1

    def char(self, char):
        if self.escape is not None:
            self.escape += char
            if self.escape == "[" or (self.escape.startswith("[") and not char.isalpha()):
                return
            sequence, self.escape = self.escape, None
            self.control(sequence)
            return
        if char == "\x1b":
            self.escape = ""
        elif char == "\r":
            self.column = 0
            self.pending_wrap = False
        elif char == "\n":
            self.row += 1
            self.pending_wrap = False
        elif char == "\b":
            self.column = max(0, self.column - 1)
            self.pending_wrap = False
        elif char == "\x07":
            pass
        elif char >= " ":
            self.put(char)
        else:
            raise ValueError(f"a control character the screen does not know: {char!r}")

    def control(self, sequence):
        match = re.fullmatch(r"\[([0-9;]*)([A-Za-z])", sequence)
        if not match:
            raise ValueError(f"an escape sequence the screen does not know: ESC {sequence!r}")
        count = int(match.group(1)) if match.group(1).isdigit() else None
        letter = match.group(2)
        self.pending_wrap = False
        if letter == "A":
            self.row = max(0, self.row - (count or 1))
        elif letter == "B":
            self.row += count or 1
        elif letter == "C":
            self.column = min(COLUMNS - 1, self.column + (count or 1))
        elif letter == "D":
            self.column = max(0, self.column - (count or 1))
        elif letter == "G":
            self.column = min(COLUMNS - 1, (count or 1) - 1)
        elif letter == "K" and not count:
            del self.line()[self.column:]
        elif letter == "J" and not count:
            del self.line()[self.column:]
            del self.lines[self.row + 1:]
        else:
            raise ValueError(f"an escape sequence the screen does not know: ESC {sequence!r}")

    def prompting(self):
        """The cursor is right after an empty prompt."""
        return "".join(self.line()) == PROMPT.decode() and self.column == len(PROMPT)

    def text(self):
        return "".join("".join(line).rstrip() + "\n" for line in self.lines)


def main():
    steps_file, simulator = sys.argv[1], sys.argv[2:]
    with open(steps_file, encoding="utf-8") as file:
        steps = [line.rstrip("\n") for line in file if line.strip()]
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execv(simulator[0], simulator)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    seen = b""
    looked = 0  # where the next `see` starts to look
    ended = False
    screen = Screen()
    typed_at = None  # where the output stood when a line's Enter was typed last

    def read_until(done, what):
        nonlocal seen, ended
        end = time.monotonic() + 60
        while not done() and time.monotonic() < end and not ended:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    ended = True
                seen += chunk
                try:
                    screen.feed(chunk)
                except ValueError:
                    with open("terminal.raw", "wb") as raw:
                        raw.write(seen)
                    raise
        if not done():
            with open("terminal.raw", "wb") as raw:
                raw.write(seen)
            sys.exit(f"{what} did not come: {seen[-600:]!r}")

    for step in steps:
        verb, _, rest = step.partition(" ")
        if verb == "prompt":
            read_until(lambda: (typed_at is None or b"\n" in seen[typed_at:]) and screen.prompting(),
                       "the prompt")
        elif verb == "see":
            text = codecs.decode(rest, "unicode_escape").encode("latin-1")
            read_until(lambda: seen.find(text, looked) >= 0, repr(rest))
            looked = seen.find(text, looked) + len(text)
        elif verb == "shows":
            text = codecs.decode(rest, "unicode_escape")
            read_until(lambda: text in screen.text(), repr(rest))
        elif verb == "type":
            if "\\r" in rest:
                typed_at = len(seen)
            os.write(fd, codecs.decode(rest, "unicode_escape").encode("latin-1"))
        elif verb == "run":
            if os.system(rest) != 0:
                sys.exit(f"{rest!r} failed")
        elif verb == "end":
            read_until(lambda: ended, "the end")
        else:
            sys.exit(f"unknown step {step!r}")
    if not ended:
        read_until(lambda: ended, "the end")
    _, status = os.waitpid(pid, 0)
    with open("terminal.raw", "wb") as raw:
        raw.write(seen)
    print("exit", os.WEXITSTATUS(status) if os.WIFEXITED(status) else -1)
    print("--- screen")
    print(screen.text(), end="")


main()
