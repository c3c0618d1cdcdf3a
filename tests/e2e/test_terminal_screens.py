#!/usr/bin/env python3
"""mtxsolve on a real terminal: the dialogue's screens in tmux at 80x25 (and once at 80x24).

Usage: test_terminal_screens.py PATH-OF-MTXSOLVE [SCENARIO], or --list for the scenarios' names

Every scenario runs the program in a fresh tmux session of this script's own server
(tmux -L with a name of its own), types with send-keys, and waits by polling capture-pane
until the screen is the expected one or a timeout passes; a failure prints the expected and
the actual rows. The screens are compared row by row without trailing blanks; the colours
come from capture-pane -e. The server is killed at the end.
"""

import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from scenarios import chosen  # noqa: E402
from tmux_harness import POLL, TIMEOUT, Failure, Tmux, sgr_cells  # noqa: E402

TRANSCRIPTS = os.path.join(HERE, "transcripts")
INDENT = " " * 14

TITLE_ROWS = {
    3: INDENT + "***   GAUSS-JORDAN ELIMINATION   ***",
    5: INDENT + "         by Quillbarrowend",
    8: INDENT + "N Linear Equations with Unknowns  X1, X2, ... XN :",
    11: INDENT + "A11 x X1  +  A12 x X2 ... A1N x XN  =  A1(N+1)",
    13: INDENT + "A21 x X1  +  A22 x X2 ... A2N x XN  =  A2(N+1)",
    15: INDENT + " :    :       :    :       :    :        :",
    17: INDENT + "AN1 x X1  +  AN2 x X2 ... ANN x XN  =  AN(N+1)",
    20: INDENT + "NUMBER OF UNKNOWNS ( N ) = ?",
}
CLOSING = INDENT + "( Press any key to exit ... )"
KEY_LINE = "".join(str(k).ljust(8) for k in range(1, 11)).rstrip()


def screen(rows, height=25, **more):
    """An expected screen: row number (1-based) to text, every other row empty."""
    merged = dict(rows)
    merged.update({int(k[1:]): v for k, v in more.items()})
    return [merged.get(r, "").rstrip() for r in range(1, height + 1)]


def title_screen(height=25, **more):
    return screen(TITLE_ROWS, height, **more)


def results_screen(values, first_row=2):
    rows = {}
    for i, text in enumerate(values, 1):
        row = first_row + 2 * (i - 1)
        if row >= 1:
            rows[row] = f"{INDENT}X {i}   =  {text}"
    rows[first_row + 2 * len(values)] = CLOSING
    return screen(rows)


def identity_input(n):
    values = [str(n)]
    for i in range(1, n + 1):
        values += ["1" if j == i else "0" for j in range(1, n + 1)] + [str(i)]
    return values


# The program's colours as capture-pane -e gives them (tmux_harness.apply_sgr).
BRIGHT_WHITE = {("basic", 97), ("256", 15), ("rgb", 255, 255, 255)}
BLUE = {("basic", 44), ("256", 4), ("rgb", 0, 0, 170)}


class Terminal:
    def __init__(self, program):
        self.program = os.path.abspath(program)
        self.workdir = tempfile.mkdtemp(prefix="mtxsolve-screens-")
        conf = os.path.join(self.workdir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit off\n")
        self.server = Tmux(f"mtxsolve-screens-{os.getpid()}", conf)
        self.count = 0

    def tmux(self, *args):
        return self.server.run(*args)

    def start(self, height=25, redirect="", files=None):
        """Starts the program in a new session, with redirections for it and files put into
        the session's own directory first; returns the session's name."""
        self.count += 1
        name = f"s{self.count}"
        rundir = self.rundir(name)
        os.mkdir(rundir)
        for filename, data in (files or {}).items():
            with open(os.path.join(rundir, filename), "wb") as f:
                f.write(data)
        script = os.path.join(rundir, "run.sh")
        with open(script, "w") as f:
            f.write(f"""cd '{rundir}'
stty -g > before
env -u COLORTERM -u NO87 LC_ALL=C.UTF-8 '{self.program}' {redirect}
echo $? > rc.tmp
stty -g > after
mv rc.tmp rc
exec sleep 3600
""")
        self.tmux("new-session", "-d", "-s", name, "-x", "80", "-y", str(height), f"sh '{script}'")
        return name

    def rundir(self, name):
        return os.path.join(self.workdir, name)

    def wait_file(self, name, filename, expected, what):
        path = os.path.join(self.rundir(name), filename)
        deadline = time.monotonic() + TIMEOUT
        while True:
            actual = open(path, "rb").read() if os.path.exists(path) else b""
            if actual == expected:
                return
            if time.monotonic() > deadline:
                raise Failure(f"{what}: {filename} not as expected within {TIMEOUT:.0f} s\n"
                              f"  expected ends {expected[-120:]!r}\n"
                              f"  actual ends   {actual[-120:]!r}")
            time.sleep(POLL)

    def rows(self, name):
        text = self.server.capture(name)
        lines = text.split("\n")
        height = int(self.tmux("display", "-p", "-t", name, "#{pane_height}").strip())
        lines = (lines + [""] * height)[:height]
        return [line.rstrip() for line in lines]

    def cursor(self, name):
        out = self.tmux("display", "-p", "-t", name, "#{cursor_x} #{cursor_y} #{cursor_flag}")
        x, y, visible = out.split()
        return int(x) + 1, int(y) + 1, visible == "1"

    def send(self, name, *keys):
        self.tmux("send-keys", "-t", name, *keys)

    def type(self, name, text):
        self.tmux("send-keys", "-t", name, "-l", text)

    def wait_screen(self, name, expected, cursor=None, what="screen"):
        deadline = time.monotonic() + TIMEOUT
        while True:
            actual = self.rows(name)
            position = self.cursor(name)[:2]
            if actual == expected and (cursor is None or position == cursor):
                return
            if time.monotonic() > deadline:
                lines = [f"{what}: not reached within {TIMEOUT:.0f} s"]
                for r, (e, a) in enumerate(zip(expected, actual), 1):
                    mark = "  " if e == a else "!!"
                    lines.append(f"  {mark} row {r:2}: expected {e!r}")
                    if e != a:
                        lines.append(f"     row {r:2}: actual   {a!r}")
                if cursor is not None and position != cursor:
                    lines.append(f"  cursor (column, row) {position}, expected {cursor}")
                raise Failure("\n".join(lines))
            time.sleep(POLL)

    def check_colours(self, name, what):
        """Every cell of the screen bright white on blue."""
        height = int(self.tmux("display", "-p", "-t", name, "#{pane_height}").strip())
        cells = sgr_cells(self.server.capture(name, "-N", escapes=True))
        bad = []
        for r in range(height):
            row = cells[r] if r < len(cells) else []
            if len(row) < 80:
                bad.append(f"row {r + 1}: columns {len(row) + 1}-80 never written (default colours)")
            for c, (_, fg, bg, _) in enumerate(row[:80]):
                if fg not in BRIGHT_WHITE or bg not in BLUE:
                    bad.append(f"row {r + 1} column {c + 1}: foreground {fg}, background {bg}")
                    break
        if bad:
            raise Failure(f"{what}: not bright white on blue:\n  " + "\n  ".join(bad[:10]))

    def wait_exit(self, name):
        rc = os.path.join(self.workdir, name, "rc")
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(rc):
            if time.monotonic() > deadline:
                raise Failure(f"the program did not end within {TIMEOUT:.0f} s")
            time.sleep(POLL)
        with open(rc) as f:
            return int(f.read().strip())

    def press_until_end(self, name, key):
        """After a report or a break the keys of a short pause are discarded before the wait
        for one key: the key is pressed again every half second until the program ends."""
        rc = os.path.join(self.workdir, name, "rc")
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(rc):
            if time.monotonic() > deadline:
                raise Failure(f"the program did not end within {TIMEOUT:.0f} s of key presses")
            self.send(name, key)
            pressed = time.monotonic()
            while not os.path.exists(rc) and time.monotonic() - pressed < 0.5:
                time.sleep(POLL)

    def still_running(self, name):
        return not os.path.exists(os.path.join(self.workdir, name, "rc"))

    def check_ending(self, name, what):
        code = self.wait_exit(name)
        if code != 0:
            raise Failure(f"{what}: exit code {code}, expected 0")
        with open(os.path.join(self.workdir, name, "before")) as f:
            before = f.read()
        with open(os.path.join(self.workdir, name, "after")) as f:
            after = f.read()
        if before != after:
            raise Failure(f"{what}: terminal settings not restored:\n  before {before.strip()}\n"
                          f"  after  {after.strip()}")

    def close(self):
        self.server.kill()
        shutil.rmtree(self.workdir, ignore_errors=True)


def enter_all(term, name, values):
    for value in values:
        term.type(name, value)
        term.send(name, "Enter")


# Scenarios. Each takes the terminal and raises Failure.

def title_and_coefficient_prompt(term):
    s = term.start()
    term.wait_screen(s, title_screen(), cursor=(44, 20), what="title screen")
    term.check_colours(s, "title screen")
    term.type(s, "2")
    term.send(s, "Enter")
    after_n = dict(TITLE_ROWS)
    after_n[20] += " 2"
    prompt = INDENT + "A  1  1   =  ?"
    term.wait_screen(s, screen(after_n, r23=prompt), cursor=(30, 23),
                     what="first coefficient prompt, rows 1-22 kept")
    term.type(s, "2")
    term.send(s, "Enter")
    term.wait_screen(s, screen(after_n, r23=INDENT + "A  1  2   =  ?"), cursor=(30, 23),
                     what="second coefficient prompt in place of the first")
    enter_all(term, s, ["1", "5", "1", "3", "10"])
    term.wait_screen(s, results_screen([" 1", " 3"]), what="results of N = 2")
    term.check_colours(s, "results of N = 2")
    if not term.still_running(s):
        raise Failure("the program ended before a key was pressed")
    term.type(s, "x")
    term.check_ending(s, "after the final key")
    term.wait_screen(s, results_screen([" 1", " 3"]), what="screen kept after the end")
    column, row, visible = term.cursor(s)
    if (column, row, visible) != (1, 8, True):
        raise Failure(f"cursor after the end at column {column}, row {row}, visible {visible}; "
                      "expected column 1, row 8, visible")


def zero_diagonal(term):
    s = term.start()
    term.wait_screen(s, title_screen(), what="title screen")
    enter_all(term, s, ["2", "0", "1", "1", "1", "0", "2"])
    expected = screen({2: INDENT + "COEFFICIENT  A  1  1  = 0",
                       4: INDENT + "CHANGE ROWS AND START OVER ...", 8: CLOSING})
    term.wait_screen(s, expected, what="zero-diagonal screen")
    term.check_colours(s, "zero-diagonal screen")
    term.send(s, "Enter")
    term.check_ending(s, "zero diagonal")


def no_unknowns(term):
    s = term.start()
    term.wait_screen(s, title_screen(), what="title screen")
    enter_all(term, s, ["0"])
    term.wait_screen(s, screen({2: CLOSING}), what="N = 0 screen")
    term.send(s, "C-c")  # at the final key wait Ctrl-C is a key like any other
    term.check_ending(s, "N = 0, ended with Ctrl-C")


def eleven_unknowns_scroll(term):
    s = term.start()
    term.wait_screen(s, title_screen(), what="title screen")
    values = identity_input(11)
    enter_all(term, s, values[:1])
    term.wait_screen(s, screen({**TITLE_ROWS, 20: TITLE_ROWS[20] + " 11"},
                               r23=INDENT + "A  1  1   =  ?"), what="first prompt of N = 11")
    enter_all(term, s, values[1:1 + 9 * 12])
    term.wait_screen(s, screen({**TITLE_ROWS, 20: TITLE_ROWS[20] + " 11"},
                               r23=INDENT + "A  10  1   =  ?"), cursor=(31, 23),
                     what="prompt for row 10")
    enter_all(term, s, values[1 + 9 * 12:])
    term.wait_screen(s, results_screen([f" {i}" for i in range(1, 12)], first_row=1),
                     what="results of N = 11, scrolled once")
    term.check_colours(s, "results of N = 11")
    term.send(s, "Space")
    term.check_ending(s, "N = 11")


def rejected_n(term):
    s = term.start()
    term.wait_screen(s, title_screen(), what="title screen")
    enter_all(term, s, ["abc"])
    rows = dict(TITLE_ROWS)
    rows[20] += " abc"
    term.wait_screen(s, screen(rows, r22="Redo from start", r23="?"), cursor=(3, 23),
                     what="rejected N")
    term.check_colours(s, "rejected N")
    enter_all(term, s, ["1", "4", "2"])
    term.wait_screen(s, results_screen([" .5"]), what="results after a rejected N")
    term.send(s, "Enter")
    term.check_ending(s, "rejected N")


def key_line_and_break(term):
    s = term.start()
    term.wait_screen(s, title_screen(), what="title screen")
    term.type(s, "12")
    term.send(s, "C-t")
    rows = dict(TITLE_ROWS)
    rows[20] += " 12"
    term.wait_screen(s, screen(rows, r25=KEY_LINE), cursor=(46, 20), what="key line shown")
    term.check_colours(s, "key line")
    term.send(s, "C-t")
    term.wait_screen(s, screen(rows), cursor=(46, 20), what="key line hidden again")
    term.send(s, "C-c")
    rows[20] += "*Break*"
    term.wait_screen(s, screen(rows, r21="Hit any key to return to system"),
                     what="user break")
    if not term.still_running(s):
        raise Failure("the program ended without waiting for a key after *Break*")
    term.press_until_end(s, "q")
    term.check_ending(s, "after the user break")


def height_24(term):
    s = term.start(height=24)
    term.wait_screen(s, title_screen(height=24), cursor=(44, 20), what="title screen at 80x24")
    term.check_colours(s, "title screen at 80x24")
    term.send(s, "C-c")
    term.wait_screen(s, title_screen(height=24, r20=TITLE_ROWS[20] + " *Break*",
                                     r21="Hit any key to return to system"),
                     what="user break at 80x24")
    term.press_until_end(s, "Enter")
    term.check_ending(s, "80x24")


def pasted_system(term):
    s = term.start()
    term.wait_screen(s, title_screen(), what="title screen")
    term.type(s, "\r".join(identity_input(12)) + "\r")
    term.wait_screen(s, results_screen([f" {i}" for i in range(1, 13)], first_row=-1),
                     what="results of a pasted N = 12")
    term.type(s, "x")
    term.check_ending(s, "pasted N = 12")


def output_redirected(term):
    """The typing on the terminal, the dialogue into the file, byte for byte as a redirected
    run writes it; the final key still comes from the terminal."""
    with open(os.path.join(TRANSCRIPTS, "n2_solved.out"), "rb") as f:
        expected = f.read()
    s = term.start(redirect="> out.txt")
    waiting_for_n = expected[:expected.index(b"? 2") + 2]
    term.wait_file(s, "out.txt", waiting_for_n, "output redirected, at the entry of N")
    enter_all(term, s, ["2", "2", "1", "5", "1", "3", "10"])
    term.wait_file(s, "out.txt", expected, "output redirected, at the key wait")
    if not term.still_running(s):
        raise Failure("output redirected: the program ended before a key was pressed")
    term.type(s, "x")
    term.check_ending(s, "output redirected")
    term.wait_file(s, "out.txt", expected, "output redirected, after the end")


def input_redirected(term):
    """The dialogue typed from a file shows on the terminal; the end of the file at the key
    wait ends the program normally with the results on the screen."""
    with open(os.path.join(TRANSCRIPTS, "n2_solved.in"), "rb") as f:
        data = f.read()
    s = term.start(redirect="< in.txt", files={"in.txt": data})
    term.check_ending(s, "input redirected")
    term.wait_screen(s, results_screen([" 1", " 3"]), what="input redirected, final screen")


def open_producer(term, fifo):
    """The writing end of a named pipe, once the program's shell has opened it for reading."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:  # ENXIO: no reader yet
            if time.monotonic() > deadline:
                raise Failure(f"the program did not open its input pipe within {TIMEOUT:.0f} s")
            time.sleep(POLL)


def input_from_a_slow_pipe(term):
    """Standard input a pipe whose producer has not written yet: the title and the prompt for N
    show while the program waits, and each later entry's prompt shows before the next comes."""
    fifo = os.path.join(term.workdir, "slow_input")
    os.mkfifo(fifo)
    s = term.start(redirect=f"< '{fifo}'")
    producer = open_producer(term, fifo)
    try:
        term.wait_screen(s, title_screen(), cursor=(44, 20),
                         what="title and N prompt while the pipe is empty")
        os.write(producer, b"2\n")
        after_n = dict(TITLE_ROWS)
        after_n[20] += " 2"
        term.wait_screen(s, screen(after_n, r23=INDENT + "A  1  1   =  ?"), cursor=(30, 23),
                         what="first coefficient prompt while the pipe is empty again")
        os.write(producer, b"2\n1\n5\n1\n3\n10\n")
        term.wait_screen(s, results_screen([" 1", " 3"]), what="results while the pipe is open")
        if not term.still_running(s):
            raise Failure("the program ended before the end of its input")
    finally:
        os.close(producer)
    term.check_ending(s, "slow pipe, ended by the end of its input")


SCENARIOS = [title_and_coefficient_prompt, zero_diagonal, no_unknowns, eleven_unknowns_scroll,
             rejected_n, key_line_and_break, height_24, pasted_system, output_redirected,
             input_redirected, input_from_a_slow_pipe]


def main(scenarios=SCENARIOS, make_terminal=Terminal, usage=__doc__):
    """Runs the scenarios (all, or the one named) on a terminal made for the program named
    on the command line."""
    program, names = chosen([scenario.__name__ for scenario in scenarios], usage)
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        return 1
    term = make_terminal(program)
    failures = 0
    try:
        for scenario in (scenario for scenario in scenarios if scenario.__name__ in names):
            try:
                scenario(term)
                print(f"ok   {scenario.__name__}")
            except Failure as failure:
                failures += 1
                print(f"FAIL {scenario.__name__}: {failure}")
    finally:
        term.close()
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
