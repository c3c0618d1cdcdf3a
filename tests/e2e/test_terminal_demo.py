#!/usr/bin/env python3
"""The terminal layer on a real terminal, in tmux: the demo's screen (all 256 glyphs, a few
attributes) at 80x25 and 80x24, a repaint after a resize, the keypad in application mode
while the demo runs, and the terminal given back (`stty -g`, cursor visibility, the keypad
in normal mode) after every ending: a key, SIGTERM, SIGHUP, a stop and continue by SIGTSTP
and SIGCONT, and a stop that the kernel discards (a shell without job control runs the demo
in an orphaned process group).

Usage: test_terminal_demo.py <path of mtxsolve> [CHECK], or --list for the checks' names;
terminal_demo is looked for beside mtxsolve.
"""
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Failure, Tmux, sgr_cells, wait_for  # noqa: E402
import scenarios  # noqa: E402

# The glyphs of codes 0..31 and 127; the rest of code page 437 is Python's codec.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(code):
    if code < 32:
        return LOW_GLYPHS[code]
    if code == 127:
        return "⌂"
    return bytes([code]).decode("cp437")


EXPECTED_GLYPH_ROWS = ["|" + "".join(glyph(r * 32 + c) for c in range(32)) + "|" for r in range(8)]

# Attribute samples on row 12: text, SGR foreground, background, blink.
EXPECTED_COLOURS = [("BLUE", ("basic", 97), ("basic", 44), False),
                    ("RED", ("basic", 93), ("basic", 41), False),
                    ("GREY", ("basic", 30), ("basic", 47), False),
                    ("BLINK", ("basic", 97), ("basic", 40), True),
                    ("CYAN", ("basic", 36), ("basic", 40), False)]


class DemoTmux(Tmux):
    """The harness's tmux, its pane the demo's session."""

    def screen(self):
        return self.capture("demo").split("\n")


# A job-control parent for the stop test: runs the demo as the terminal's foreground process
# group (a shell without job control would leave it in an orphaned group, where a stop is
# discarded), records the terminal modes each time the demo stops, and ends with its status.
JOB_PARENT = r"""
import os, signal, subprocess, sys
demo, d = sys.argv[1], sys.argv[2]
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(demo, [demo, d + "/pid"])
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if os.WIFSTOPPED(status):
        modes = subprocess.run(["stty", "-g"], capture_output=True, text=True).stdout
        with open(d + "/stopped", "w") as f:
            f.write(modes)
        continue
    break
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
os.tcsetpgrp(0, os.getpgrp())
sys.exit(os.waitstatus_to_exitcode(status) % 256)
"""


class Case:
    def __init__(self, name, demo, rows, job_parent=False):
        self.dir = tempfile.mkdtemp(prefix="mtx-term-")
        env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "COLORTERM")}
        env["LANG"] = "C.UTF-8"
        env.pop("LC_ALL", None)
        self.tmux = DemoTmux(f"mtx-term-{os.getpid()}-{name}", env=env)
        self.name = name
        d = self.dir
        command = f"{demo} {d}/pid"
        if job_parent:
            with open(os.path.join(d, "job_parent.py"), "w") as f:
                f.write(JOB_PARENT)
            command = f"{sys.executable} {d}/job_parent.py {demo} {d}"
        script = (f"stty -g > {d}/before; {command}; echo $? > {d}/status; "
                  f"stty -g > {d}/after; exec sleep 600")
        self.tmux.run("new-session", "-d", "-x", "80", "-y", str(rows), "-s", "demo",
                      "-e", "LANG=C.UTF-8", "sh", "-c", script)

    def file(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except OSError:
            return ""

    def text(self):
        return "\n".join(self.tmux.screen())

    def pid(self):
        wait_for("the demo's pid", lambda: self.file("pid").strip(), self.text)
        return int(self.file("pid"))

    def wait_drawn(self):
        wait_for("the demo screen", lambda: self.tmux.screen()[0].startswith("TERMINAL DEMO"),
                 self.text)

    def wait_ended(self, status):
        wait_for("the demo's end", lambda: self.file("after"), self.text)
        got = self.file("status").strip()
        if got != str(status):
            raise Failure(f"{self.name}: exit status {got}, expected {status}")
        if self.file("before") != self.file("after"):
            raise Failure(f"{self.name}: stty -g before {self.file('before')!r}, "
                          f"after {self.file('after')!r}")
        if self.tmux.value("demo", "#{cursor_flag}") != "1":
            raise Failure(f"{self.name}: cursor left hidden")
        check_keypad(self, "0", f"{self.name}, after the end")
        # The demo's screen has text on the terminal's last row: the shell goes on at column 1
        # below it, the terminal scrolled by a line (and further by what the shell printed).
        lines = self.tmux.capture("demo", "-S", "-3").split("\n")
        top = next((i for i, line in enumerate(lines) if line.startswith("TERMINAL DEMO")), None)
        if top is None or top == len(lines) - 25 or not lines[top + 24].startswith("ROW25"):
            raise Failure(f"{self.name}: the last screen did not stay visible above the shell:\n"
                          + "\n".join(lines))

    def close(self):
        self.tmux.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def check_keypad(case, expected, what):
    """The pane's application cursor keys and keypad, "1" on or "0" off."""
    flags = (case.tmux.value("demo", "#{keypad_cursor_flag}"),
             case.tmux.value("demo", "#{keypad_flag}"))
    if flags != (expected, expected):
        raise Failure(f"{what}: keypad cursor and keypad flags {flags}, expected {expected}")


def check_screen(case, rows):
    lines = case.tmux.screen()
    for r, expected in enumerate(EXPECTED_GLYPH_ROWS):
        if lines[2 + r] != expected:
            raise Failure(f"glyph row {r}:\n  got      {lines[2 + r]!r}\n  expected {expected!r}")
    if lines[23].rstrip() != "ROW24":
        raise Failure(f"row 24: {lines[23]!r}")
    if rows == 25 and lines[24].rstrip() != "ROW25" + " " * 70 + "END":
        raise Failure(f"row 25: {lines[24]!r}")
    if rows == 24 and "ROW25" in "\n".join(lines):
        raise Failure("row 25 shown on a 24-row terminal")
    coloured = sgr_cells(case.tmux.capture("demo", escapes=True))
    cells = coloured[11]
    column = 0
    for text, fg, bg, blink in EXPECTED_COLOURS:
        column = "".join(c[0] for c in cells).index(text, column)
        for ch, got_fg, got_bg, got_blink in cells[column:column + len(text)]:
            if (got_fg, got_bg, got_blink) != (fg, bg, blink):
                raise Failure(f"{text}: {ch} drawn in {got_fg} on {got_bg} blink {got_blink}, "
                              f"expected {fg} on {bg} blink {blink}")
    for row in coloured[2:10]:
        if any((fg, bg) != (("basic", 37), ("basic", 40)) for _, fg, bg, _ in row[:34]):
            raise Failure(f"glyph row colours: {row[:34]}")
    if case.tmux.value("demo", "#{cursor_flag}") != "0":
        raise Failure("the hidden cursor shape shows a cursor")
    check_keypad(case, "1", "while the demo runs")


def ended_by_key(demo):
    case = Case("key", demo, 25)
    try:
        case.wait_drawn()
        check_screen(case, 25)
        case.tmux.run("send-keys", "-t", "demo", "x")
        case.wait_ended(0)
        if case.tmux.screen()[19].rstrip() != "KEY SEEN":
            raise Failure("the final screen was not presented")
        cursor = (case.tmux.value("demo", "#{cursor_y}"), case.tmux.value("demo", "#{cursor_x}"))
        if cursor != ("24", "0"):
            raise Failure(f"cursor at row, column {cursor} after the end, expected the last "
                          "row, column 0 (0-based)")
    finally:
        case.close()


def ended_by_signal(demo, signum):
    case = Case(signal.Signals(signum).name.lower(), demo, 25)
    try:
        case.wait_drawn()
        os.kill(case.pid(), signum)
        case.wait_ended(128 + signum)
    finally:
        case.close()


def smaller_terminal_and_resize(demo):
    case = Case("rows24", demo, 24)
    try:
        case.wait_drawn()
        check_screen(case, 24)
        case.tmux.run("resize-window", "-t", "demo", "-x", "80", "-y", "25")
        wait_for("row 25 after the resize", lambda: len(case.tmux.screen()) > 24 and
                 case.tmux.screen()[24].startswith("ROW25"), case.text)
        case.tmux.run("send-keys", "-t", "demo", "q")
        case.wait_ended(0)
    finally:
        case.close()


def stop_and_continue(demo):
    case = Case("stop", demo, 25, job_parent=True)
    try:
        case.wait_drawn()
        pid = case.pid()
        os.kill(pid, signal.SIGTSTP)
        wait_for("the demo stopped", lambda: case.file("stopped"), case.text)
        if case.file("stopped") != case.file("before"):
            raise Failure(f"modes while stopped {case.file('stopped')!r}, "
                          f"found {case.file('before')!r}")
        if case.tmux.value("demo", "#{cursor_flag}") != "1":
            raise Failure("cursor hidden while stopped")
        check_keypad(case, "0", "while stopped")
        tty = case.tmux.value("demo", "#{pane_tty}")
        with open(tty, "w") as t:  # the pane is cleared while the demo is stopped
            t.write("\x1b[H\x1b[2J")
        wait_for("the cleared pane", lambda: not case.tmux.screen()[0], case.text)
        os.kill(pid, signal.SIGCONT)
        wait_for("the repaint after continue", lambda: case.tmux.screen()[0].startswith(
            "TERMINAL DEMO"), case.text)
        check_screen(case, 25)
        case.tmux.run("send-keys", "-t", "demo", "x")  # read as a key: raw mode again
        case.wait_ended(0)
    finally:
        case.close()


def stop_discarded(demo):
    """Under sh -c, a shell without job control, the demo's process group is orphaned and
    the kernel discards a SIGTSTP's stop: the demo goes on at once, raw (a key without Enter
    ends it), its screen drawn again (the cursor hidden), its keypad set again."""
    case = Case("discarded", demo, 25)
    try:
        case.wait_drawn()
        os.kill(case.pid(), signal.SIGTSTP)
        # The restore for the stop put the cursor below the last row, which scrolled the
        # screen into the pane's history; the repaint draws it again from the top.
        wait_for("the screen given back for the stop and drawn again", lambda: case.tmux.value(
            "demo", "#{history_size}") != "0" and case.tmux.value(
            "demo", "#{cursor_flag}") == "0" and case.tmux.screen()[0].startswith(
            "TERMINAL DEMO"), case.text)
        check_screen(case, 25)
        case.tmux.run("send-keys", "-t", "demo", "x")
        case.wait_ended(0)
    finally:
        case.close()


CHECKS = [("ended_by_key", ended_by_key),
          ("ended_by_sigterm", lambda demo: ended_by_signal(demo, signal.SIGTERM)),
          ("ended_by_sighup", lambda demo: ended_by_signal(demo, signal.SIGHUP)),
          ("smaller_terminal_and_resize", smaller_terminal_and_resize),
          ("stop_and_continue", stop_and_continue),
          ("stop_discarded", stop_discarded)]


def main():
    program, names = scenarios.chosen([name for name, _ in CHECKS], __doc__)
    demo = os.path.join(os.path.dirname(os.path.abspath(program)), "terminal_demo")
    if not os.access(demo, os.X_OK):
        print(f"FAIL: {demo} not built")
        return 1
    if shutil.which("tmux") is None:
        print("FAIL: tmux not found")
        return 1
    failed = 0
    for name, check in (c for c in CHECKS if c[0] in names):
        try:
            check(demo)
            print(f"ok   {name}")
        except Failure as e:
            failed += 1
            print(f"FAIL {name}: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
