"""The end-to-end tests' harness for tmux: a tmux server of the test's own (tmux -L with a
name of its own, killed at the end), waiting by polling with a timeout (never a fixed sleep),
and the colours of a capture-pane -e screen read from its SGR sequences.
"""

import re
import subprocess
import time

TIMEOUT = 20.0  # seconds for any one expected state
POLL = 0.05  # polling interval, not a wait for a state


class Failure(Exception):
    pass


def wait_for(what, predicate, describe, timeout=TIMEOUT):
    """Polls until predicate() is true; else fails with what and describe()."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(POLL)
    raise Failure(f"timed out waiting for {what}; last state:\n{describe()}")


class Tmux:
    """A tmux server of its own: socket is the -L name, conf the configuration file, env the
    environment of the tmux client (and so of a server it starts)."""

    def __init__(self, socket, conf="/dev/null", env=None):
        self.socket = socket
        self.conf = conf
        self.env = env

    def run(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", self.conf, *args],
                                capture_output=True, env=self.env, timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise Failure(f"tmux {' '.join(args)}: "
                          f"{result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode("utf-8", errors="replace")

    def capture(self, target, *more, escapes=False):
        """The pane's text (with its SGR sequences when escapes), one string."""
        return self.run("capture-pane", "-p", *(["-e"] if escapes else []), *more, "-t", target)

    def value(self, target, fmt):
        """A format of the pane, e.g. "#{cursor_flag}"."""
        return self.run("display-message", "-p", "-t", target, fmt).strip()

    def kill(self):
        self.run("kill-server", check=False)


SGR = re.compile(r"\x1b\[([0-9;]*)m")
DEFAULT = ("default",)


def apply_sgr(params, fg, bg, blink):
    """The colours and blink after one SGR sequence's parameters. A colour is ("basic", code)
    for 30..37, 90..97 (foreground) and 40..47, 100..107 (background), ("256", index),
    ("rgb", r, g, b), or DEFAULT."""
    codes = [int(p) if p else 0 for p in params.split(";")]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            fg, bg, blink = DEFAULT, DEFAULT, False
        elif c in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                colour, i = ("256", codes[i + 2]), i + 2
            elif codes[i + 1] == 2 and i + 4 < len(codes):
                colour, i = ("rgb", *codes[i + 2:i + 5]), i + 4
            else:
                colour = DEFAULT
            if c == 38:
                fg = colour
            else:
                bg = colour
        elif c == 5:
            blink = True
        elif c == 25:
            blink = False
        elif c == 39:
            fg = DEFAULT
        elif c == 49:
            bg = DEFAULT
        elif 30 <= c <= 37 or 90 <= c <= 97:
            fg = ("basic", c)
        elif 40 <= c <= 47 or 100 <= c <= 107:
            bg = ("basic", c)
        i += 1
    return fg, bg, blink


def sgr_cells(text):
    """The rows of a capture-pane -e text: each character as (character, foreground,
    background, blink). tmux sends only changes, so the state runs on from row to row."""
    fg, bg, blink = DEFAULT, DEFAULT, False
    rows = []
    for line in text.split("\n"):
        row = []
        pos = 0
        for m in SGR.finditer(line):
            row += [(ch, fg, bg, blink) for ch in line[pos:m.start()]]
            fg, bg, blink = apply_sgr(m.group(1), fg, bg, blink)
            pos = m.end()
        row += [(ch, fg, bg, blink) for ch in line[pos:]]
        rows.append(row)
    return rows


def sgr_parameters(data):
    """Every SGR parameter in the bytes a pane received, as bytes ("" for an empty one)."""
    return {p for m in re.finditer(rb"\x1b\[([0-9;]*)m", data) for p in m.group(1).split(b";")}
