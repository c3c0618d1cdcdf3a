#!/usr/bin/env python3
"""mtxsolve in the locales people have, on a pseudo-terminal: what reaches the terminal and how
typed characters are read, on the screen and in line mode (TERM=dumb), in UTF-8, Latin-1,
GB18030 and Shift_JIS (the non-UTF-8 locales made here with localedef, as the machine may not
have them); a typed line longer than a wrapping terminal's width; where the shell goes on
after each ending in line mode.

Usage: test_locales.py PATH-OF-MTXSOLVE [SCENARIO], or --list for the scenarios' names

Each run reads everything the program sends; the wrapping and the endings are judged on the
screen of a wrapping line terminal (WrappingTerminal) fed with those bytes.
"""

import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

import scenarios
from tmux_harness import TIMEOUT, Failure

INDENT = " " * 14
PROMPT_N = INDENT.encode() + b"NUMBER OF UNKNOWNS ( N ) = ? "
PROMPT_A11 = INDENT.encode() + b"A  1  1   =  ? "
REDO = b"Redo from start"
ALLOWED_CONTROLS = {0x07, 0x08, 0x0A, 0x0D}


class WrappingTerminal:
    """What a terminal without cursor addressing shows: characters one column each, CR to
    the row's start, LF down, BS left but never back over a wrap, BEL silent, and autowrap as
    xterm has it (the last column written leaves the cursor there, the next character goes
    to the next row's start). Its rows are never scrolled away."""

    def __init__(self, columns):
        self.columns = columns
        self.lines = [[]]
        self.x = 0
        self.y = 0
        self.pending_wrap = False

    def feed(self, text):
        for ch in text:
            if ch == "\r":
                self.x, self.pending_wrap = 0, False
            elif ch == "\n":
                self.down()
            elif ch == "\b":
                if self.pending_wrap:
                    self.pending_wrap = False
                self.x = max(0, self.x - 1)
            elif ch == "\a":
                pass
            elif ord(ch) < 0x20:
                raise Failure(f"control U+{ord(ch):04X} sent")
            else:
                if self.pending_wrap:
                    self.x, self.pending_wrap = 0, False
                    self.down()
                line = self.lines[self.y]
                line.extend(" " * (self.x + 1 - len(line)))
                line[self.x] = ch
                if self.x + 1 < self.columns:
                    self.x += 1
                else:
                    self.pending_wrap = True
        return self

    def down(self):
        self.y += 1
        if self.y == len(self.lines):
            self.lines.append([])

    def display(self):
        return ["".join(line).rstrip() for line in self.lines]


class Run:
    """The program on a pseudo-terminal of its own, columns x rows, with env added to a clean
    environment."""

    def __init__(self, program, env, columns=80, rows=25):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("NO87", "NO_COLOR", "COLORTERM", "LANG", "LANGUAGE")
                       and not k.startswith("LC_")}
        environment.update(env)
        environment = {k.encode(): v if isinstance(v, bytes) else v.encode()
                       for k, v in environment.items()}
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
            os.execve(program, [program], environment)
        self.pid = pid
        self.fd = fd
        self.columns = columns
        self.rows = rows
        self.out = b""
        self.seen = 0  # where the next expect() starts looking
        self.done = False

    def read(self, timeout):
        """Takes what arrives within timeout seconds; false when nothing did (or the
        program's side is closed)."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        self.out += data
        return bool(data)

    def expect(self, text, what):
        """Reads until text arrives after what was expected before."""
        deadline = time.monotonic() + TIMEOUT
        while (at := self.out.find(text, self.seen)) < 0:
            if not self.read(0.05) and (time.monotonic() > deadline or self.ended()):
                raise Failure(f"{what}: {text!r} not received; the last bytes: "
                              f"{self.out[-300:]!r}")
        self.seen = at + len(text)

    def send(self, data):
        os.write(self.fd, data)

    def ended(self):
        if not self.done:
            self.done = os.waitpid(self.pid, os.WNOHANG) != (0, 0)
        return self.done

    def end(self):
        """Reads to the end of the program's output."""
        deadline = time.monotonic() + TIMEOUT
        while self.read(0.05) or not self.ended():
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise Failure(f"the program did not end; the last bytes: {self.out[-300:]!r}")
        while self.read(0.05):
            pass
        os.close(self.fd)

    def screen(self, encoding="utf-8"):
        """The line terminal's screen after all the bytes received."""
        return WrappingTerminal(self.columns).feed(self.out.decode(encoding))


def check_line_mode_bytes(data, encoding, what):
    """In line mode: the bytes decode in the locale's set, and no control character but CR, LF,
    BS and BEL (no ESC, no C1 control) is among them."""
    try:
        text = data.decode(encoding)
    except UnicodeDecodeError as error:
        raise Failure(f"{what}: not {encoding}: {error}: {data[error.start - 20:error.end + 20]!r}")
    for i, ch in enumerate(text):
        cp = ord(ch)
        if (cp < 0x20 and cp not in ALLOWED_CONTROLS) or 0x7F <= cp <= 0x9F:
            raise Failure(f"{what}: control U+{cp:04X} sent: {text[max(0, i - 40):i + 10]!r}")
    if encoding == "latin-1" and any(0x80 <= b <= 0x9F for b in data):
        raise Failure(f"{what}: a byte 80h-9Fh sent")


def break_and_end(run, what):
    """Ctrl-C, and on the screen a key every half second until the run ends (the keys of a
    short pause before the wait for one key are discarded); in line mode the break ends the
    run at once."""
    run.send(b"\x03")
    run.expect(b"*Break*", what)
    deadline = time.monotonic() + TIMEOUT
    while True:
        waited = time.monotonic()
        while time.monotonic() - waited < 0.5:
            if not run.read(0.05) and run.ended():
                run.end()
                return
        if time.monotonic() > deadline:
            raise Failure(f"{what}: no end after the break: {run.out[-200:]!r}")
        run.send(b"q")


class Locales:
    """Locales made with localedef in a directory of their own (LOCPATH)."""

    def __init__(self, workdir):
        self.path = os.path.join(workdir, "locales")
        os.mkdir(self.path)
        # The C library keeps a few bytes of LOCPATH for good when it opens a locale there.
        self.suppressions = os.path.join(workdir, "lsan.supp")
        with open(self.suppressions, "w") as f:
            f.write("leak:__argz_add_sep\n")

    def make(self, source, charmap, name):
        made = subprocess.run(["localedef", "-i", source, "-f", charmap,
                               os.path.join(self.path, name)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if not os.path.isdir(os.path.join(self.path, name)):
            raise Failure(f"localedef {name}: {made.stdout.decode(errors='replace')}")
        return {"LOCPATH": self.path, "LSAN_OPTIONS": f"suppressions={self.suppressions}",
                "LC_ALL": name}


# Scenarios: each takes the program and the locales and raises Failure.

def utf8_line_mode(program, locales):
    """Typed é¢2J and a NO87 text with a CSI byte, an ESC and an e acute reach a UTF-8 terminal
    as their glyphs, never as the PC's bytes."""
    run = Run(program, {"TERM": "dumb", "LC_ALL": "C.UTF-8", "NO87": b"\x9b2J\x1b[H\x82"})
    run.expect("¢2J←[Hé".encode(), "NO87's text as glyphs")
    run.expect(PROMPT_N, "prompt for N")
    run.send("é¢2J\r".encode())
    run.expect("é¢2J\r\n".encode(), "the typed line written as UTF-8")
    run.expect(REDO, "not a number")
    break_and_end(run, "UTF-8 line mode")
    check_line_mode_bytes(run.out, "utf-8", "UTF-8 line mode")


def latin1_locales(program, locales):
    """In Latin-1 (by the locale's name alone, and from the locale's own data) a typed e acute
    (E9h) is the PC's 82h and shows as E9h: on the screen, and in line mode, where no byte
    80h-9Fh (9Bh is CSI on an 8-bit terminal) and no ESC is ever sent."""
    for env in ({"LC_ALL": "fr_FR.ISO-8859-1"}, locales.make("fr_FR", "ISO-8859-1", "fr_FR")):
        what = env["LC_ALL"]
        run = Run(program, {"TERM": "xterm", **env})
        run.expect(b"= ?", f"title screen, {what}")
        run.send(b"2\xe9")
        run.expect(b"2\xe9", f"e acute on the screen, {what}")
        if any(0x80 <= b <= 0x9F for b in run.out):
            raise Failure(f"{what}: a byte 80h-9Fh sent to the screen")
        break_and_end(run, what)

        run = Run(program, {"TERM": "dumb", "NO87": b"\x9b2J\x1b[H\x82", **env})
        run.expect(b"\xa22J<[H\xe9", f"NO87's text in Latin-1, {what}")
        run.expect(PROMPT_N, f"prompt for N, {what}")
        run.send(b"\xe9\xa22J\r")
        run.expect(b"\xe9\xa22J\r\n", f"the typed line written in Latin-1, {what}")
        run.expect(REDO, f"not a number, {what}")
        break_and_end(run, what)
        check_line_mode_bytes(run.out, "latin-1", f"Latin-1 line mode, {what}")


def gb18030_locale(program, locales):
    """In GB18030 1ñ (ñ is 81 30 8A 39, digits inside) is 1 and the PC's ñ, not a number, and
    written back in GB18030; 2 is then taken."""
    env = locales.make("zh_CN", "GB18030", "zh_CN.GB18030")
    run = Run(program, {"TERM": "dumb", **env})
    run.expect(PROMPT_N, "prompt for N")
    run.send(b"1\x81\x30\x8a\x39\r")
    run.expect(b"1\x81\x30\x8a\x39\r\n", "the typed line written in GB18030")
    run.expect(REDO, "1 n-tilde is not a number")
    run.expect(b"? ", "the prompt again")
    run.send(b"2\r")
    run.expect(PROMPT_A11, "2 taken")
    break_and_end(run, "GB18030")
    check_line_mode_bytes(run.out, "gb18030", "GB18030 line mode")


def shift_jis_locale(program, locales):
    """In Shift_JIS a full-width A (82 60, a backquote as its second byte) is dropped whole:
    1, A, 2 is 12. Plus-minus (81 7D, a brace as its second byte) is the PC's plus-minus,
    shown as the stand-in +, as the locale gives its own two columns."""
    env = locales.make("ja_JP", "SHIFT_JIS", "ja_JP.SJIS")
    run = Run(program, {"TERM": "dumb", **env})
    run.expect(PROMPT_N, "prompt for N")
    run.send(b"3\x81\x7d\r")
    run.expect(b"3+\r\n", "plus-minus written as its stand-in")
    run.expect(REDO, "3 plus-minus is not a number")
    run.expect(b"? ", "the prompt again")
    run.send(b"1\x82\x602\r")
    run.expect(b"12\r\n", "the full-width A dropped whole")
    run.expect(PROMPT_A11, "12 taken")
    break_and_end(run, "Shift_JIS")
    check_line_mode_bytes(run.out, "shift_jis", "Shift_JIS line mode")


def long_line_on_a_wrapping_terminal(program, locales):
    """On a terminal 30 columns wide the prompt for N (43 columns) leaves 16 columns of its
    second row before the last: 35 typed digits scroll within them, and 35 backspaces and a
    2 leave the dialogue as it should be."""
    run = Run(program, {"TERM": "dumb", "LC_ALL": "C.UTF-8"}, columns=30)
    run.expect(PROMPT_N, "prompt for N")
    digits = b"12345" + b"67890" * 6
    run.send(digits)
    run.expect(digits[-16:], "the end of the digits in view")
    while run.read(0.3):
        pass
    shown = run.screen().display()
    tail = "NS ( N ) = ? " + digits[-16:].decode()
    if tail not in shown:
        raise Failure(f"the typed line scrolled: {tail!r} not on the screen:\n" + "\n".join(shown))
    run.send(b"\x7f" * len(digits) + b"2\r")
    run.expect(PROMPT_A11, "the next prompt")
    break_and_end(run, "wrapping")
    shown = run.screen().display()
    expected = [INDENT + "NUMBER OF UNKNOW", "NS ( N ) = ? 2", PROMPT_A11.decode()]
    at = shown.index(expected[0]) if expected[0] in shown else -1
    if at < 0 or shown[at:at + 2] != expected[:2] or not shown[at + 2].startswith(expected[2]):
        raise Failure("the dialogue after the long line:\n" + "\n".join(shown))


def endings_leave_the_shell_on_a_line_of_its_own(program, locales):
    """After a break, an ending signal while a value is typed and the normal end, the terminal's
    cursor stands at the start of a line, with no blank line added after the normal end."""
    solved = [b"2", b"2", b"1", b"5", b"1", b"3", b"10"]

    def screen_after(run, what):
        screen = run.screen()
        if screen.x != 0 or screen.pending_wrap:
            raise Failure(f"{what}: the shell would go on at column {screen.x + 1}:\n"
                          + "\n".join(screen.display()))
        return screen

    run = Run(program, {"TERM": "dumb", "LC_ALL": "C.UTF-8"})
    run.expect(PROMPT_N, "prompt for N")
    break_and_end(run, "break")
    screen_after(run, "break")

    run = Run(program, {"TERM": "dumb", "LC_ALL": "C.UTF-8"})
    run.expect(PROMPT_N, "prompt for N")
    run.send(b"12")
    run.expect(b"12", "the typing echoed")
    os.kill(run.pid, signal.SIGTERM)
    run.end()
    if not run.out.endswith(b"12\r\n"):
        raise Failure(f"SIGTERM: the output ends {run.out[-40:]!r}")

    run = Run(program, {"TERM": "dumb", "LC_ALL": "C.UTF-8"})
    for value in solved:
        run.expect(b"? ", "a prompt")
        run.send(value + b"\r")
    run.expect(b"( Press any key to exit ... )", "the closing line")
    run.send(b"x")
    run.end()
    screen = screen_after(run, "normal end")
    closing = [y for y, line in enumerate(screen.display()) if "Press any key" in line]
    if not closing or screen.y != closing[-1] + 2:
        raise Failure("normal end: a line added below the dialogue:\n"
                      + "\n".join(screen.display()))


SCENARIOS = [utf8_line_mode, latin1_locales, gb18030_locale, shift_jis_locale,
             long_line_on_a_wrapping_terminal, endings_leave_the_shell_on_a_line_of_its_own]


def main():
    program, names = scenarios.chosen([scenario.__name__ for scenario in SCENARIOS], __doc__)
    workdir = tempfile.mkdtemp(prefix="mtxsolve-locales-")
    failures = 0
    try:
        locales = Locales(workdir)
        for scenario in (s for s in SCENARIOS if s.__name__ in names):
            try:
                scenario(program, locales)
                print(f"ok   {scenario.__name__}")
            except Failure as failure:
                failures += 1
                print(f"FAIL {scenario.__name__}: {failure}")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
