#!/usr/bin/env python3
"""mtxsolve on the terminals people have: 80x24 and smaller, where the shell goes on after
each ending, --help on a terminal, NO_COLOR, TERM=dumb, and an input file that starts with a
byte-order mark (the locales' character sets: test_locales.py).

Usage: test_terminal_habits.py PATH-OF-MTXSOLVE [SCENARIO], or --list for the scenarios' names

The tmux scenarios use the screens' test terminal (its own tmux server, polling with a
timeout); each run waits for a file before it starts the program, so that everything the
program sends to the pane can be recorded first with pipe-pane.
"""

import os
import subprocess
import sys
import time

from test_terminal_screens import (CLOSING, INDENT, TITLE_ROWS, TRANSCRIPTS, Terminal, enter_all,
                                   main, results_screen, screen, title_screen)
from tmux_harness import POLL, TIMEOUT, Failure, sgr_parameters

HERE = os.path.dirname(os.path.abspath(__file__))
HIT_ANY_KEY = "Hit any key to return to system"
OVERFLOW = "Overflow in module MTXSOLVE at address 0F3A:028B"
SINGULAR = ["2", "1", "1", "3", "1", "1", "5"]  # 0 divided by 0 in the elimination
SOLVED = ["2", "2", "1", "5", "1", "3", "10"]


class HabitsTerminal(Terminal):
    def start(self, width=80, height=25, env="", args=""):
        """Starts the program in a new session of the given size once the file "go" exists;
        env holds NAME=value words for the program's environment."""
        self.count += 1
        name = f"h{self.count}"
        rundir = self.rundir(name)
        os.mkdir(rundir)
        with open(os.path.join(rundir, "run.sh"), "w") as f:
            f.write(f"""cd '{rundir}'
while [ ! -e go ]; do sleep 0.02; done
stty -g > before
env -u COLORTERM -u NO87 -u NO_COLOR LC_ALL=C.UTF-8 {env} '{self.program}' {args}
echo $? > rc.tmp
stty -g > after
mv rc.tmp rc
exec sleep 3600
""")
        self.tmux("new-session", "-d", "-s", name, "-x", str(width), "-y", str(height),
                  f"sh '{rundir}/run.sh'")
        return name

    def go(self, name, record=False):
        """Lets the program start; with record, everything the pane receives from then on
        goes to the file "bytes"."""
        if record:
            self.tmux("pipe-pane", "-t", name, "-o", f"cat >> '{self.rundir(name)}/bytes'")
        open(os.path.join(self.rundir(name), "go"), "w").close()

    def recorded(self, name):
        with open(os.path.join(self.rundir(name), "bytes"), "rb") as f:
            return f.read()

    def check_cursor_after_end(self, name, expected, what):
        column, row, visible = self.cursor(name)
        if (column, row, visible) != (*expected, True):
            raise Failure(f"{what}: cursor at column {column}, row {row}, visible {visible} "
                          f"after the end; expected column {expected[0]}, row {expected[1]}")


def rows_from(rows, top, height):
    """The part of a 25-row screen from row top (1-based) on, height rows."""
    return rows[top - 1:top - 1 + height]


# Scenarios. Each takes the terminal and raises Failure.

REPORT = screen({23: OVERFLOW, 25: HIT_ANY_KEY})


def report_at_80x24(term):
    """The report on row 23 and "Hit any key" on row 25 are both seen on 24 rows; after the
    key the shell goes on below them, the terminal scrolled one line."""
    s = term.start(height=24)
    term.go(s)
    term.wait_screen(s, title_screen(height=24), cursor=(44, 20), what="title screen at 80x24")
    enter_all(term, s, SINGULAR)
    full = REPORT
    term.wait_screen(s, rows_from(full, 2, 24), what="Overflow report at 80x24, rows 2-25")
    term.press_until_end(s, "Enter")
    term.check_ending(s, "report at 80x24")
    term.wait_screen(s, rows_from(full, 3, 23) + [""], what="screen one line up after the end")
    term.check_cursor_after_end(s, (1, 24), "report at 80x24")


def entry_row_at_60x20(term):
    """On 60x20 the entry row 23 and its cursor are in view while typing; the results
    screen and the title are seen from the top."""
    s = term.start(width=60, height=20)
    term.go(s)
    cut = [row[:60].rstrip() for row in title_screen()]
    term.wait_screen(s, cut[:20], cursor=(44, 20), what="title screen at 60x20")
    enter_all(term, s, ["2"])
    rows = screen({**TITLE_ROWS, 20: TITLE_ROWS[20] + " 2"}, r23=INDENT + "A  1  1   =  ?")
    cut = [row[:60].rstrip() for row in rows]
    term.wait_screen(s, cut[3:23], cursor=(30, 20), what="first coefficient prompt at 60x20")
    term.type(s, "2")
    cut[22] += " 2"
    term.wait_screen(s, cut[3:23], cursor=(31, 20), what="typed value seen at 60x20")
    term.send(s, "Enter")
    enter_all(term, s, SOLVED[2:])
    term.wait_screen(s, results_screen([" 1", " 3"])[:20], what="results at 60x20")
    term.type(s, "x")
    term.check_ending(s, "60x20")
    term.check_cursor_after_end(s, (1, 8), "normal end at 60x20")


def resize_while_running(term):
    """A resize to 80x25 and back keeps showing what matters."""
    s = term.start(height=20)
    term.go(s)
    term.wait_screen(s, title_screen(height=20), cursor=(44, 20), what="title screen at 80x20")
    enter_all(term, s, ["2"])
    rows = screen({**TITLE_ROWS, 20: TITLE_ROWS[20] + " 2"}, r23=INDENT + "A  1  1   =  ?")
    term.wait_screen(s, rows[3:23], cursor=(30, 20), what="prompt at 80x20")
    term.tmux("resize-window", "-t", s, "-x", "80", "-y", "25")
    term.wait_screen(s, rows, cursor=(30, 23), what="prompt after the resize to 80x25")
    term.tmux("resize-window", "-t", s, "-x", "80", "-y", "20")
    term.wait_screen(s, rows[3:23], cursor=(30, 20), what="prompt after the resize back")
    term.send(s, "C-c")
    term.press_until_end(s, "Enter")
    term.check_ending(s, "resized")


def grow_after_the_view_moved(term):
    """From 10x10, where the view has moved to the entry row 23 and its cursor, to 70x20:
    the view is chosen again within the screen (rows 6-25, columns 11-80), never past its
    last row or column, the cursor still in it."""
    s = term.start(width=10, height=10)
    term.go(s)
    enter_all(term, s, ["2"])
    rows = screen({**TITLE_ROWS, 20: TITLE_ROWS[20] + " 2"}, r23=INDENT + "A  1  1   =  ?")
    cut = [row[24:34].rstrip() for row in rows]
    term.wait_screen(s, cut[13:23], cursor=(6, 10), what="first coefficient prompt at 10x10")
    term.tmux("resize-window", "-t", s, "-x", "70", "-y", "20")
    cut = [row[10:80].rstrip() for row in rows]
    term.wait_screen(s, cut[5:25], cursor=(20, 18), what="the prompt after growing to 70x20")
    term.send(s, "C-c")
    term.press_until_end(s, "Enter")
    term.check_ending(s, "grown")


def endings_leave_the_shell_below(term):
    """After a report at 80x25 the shell goes on below the report, not at the print
    position high up; after a break below "Hit any key"."""
    s = term.start()
    term.go(s)
    term.wait_screen(s, title_screen(), cursor=(44, 20), what="title screen")
    enter_all(term, s, SINGULAR)
    term.wait_screen(s, REPORT, what="report at 80x25")
    term.press_until_end(s, "Enter")
    term.check_ending(s, "report")
    term.wait_screen(s, REPORT[1:] + [""], what="report scrolled once after the end")
    term.check_cursor_after_end(s, (1, 25), "report")

    s = term.start()
    term.go(s)
    term.wait_screen(s, title_screen(), what="title screen")
    term.send(s, "C-c")
    term.wait_screen(s, title_screen(r20=TITLE_ROWS[20] + " *Break*", r21=HIT_ANY_KEY),
                     what="user break")
    term.press_until_end(s, "q")
    term.check_ending(s, "break")
    term.check_cursor_after_end(s, (1, 22), "break")


def help_on_a_terminal(term):
    """--help on a terminal: the text, and nothing sent that draws or changes modes (the
    command line's other cases are in test_arguments.py)."""
    s = term.start(args="--help")
    term.go(s, record=True)
    term.check_ending(s, "--help on a terminal")
    if b"\x1b" in term.recorded(s) or not term.rows(s)[0].startswith("Usage: mtxsolve"):
        raise Failure(f"--help on a terminal: {term.recorded(s)[:200]!r}")


def no_color(term):
    s = term.start(env="NO_COLOR=1")
    term.go(s, record=True)
    term.wait_screen(s, title_screen(), cursor=(44, 20), what="title screen with NO_COLOR")
    enter_all(term, s, SOLVED)
    term.wait_screen(s, results_screen([" 1", " 3"]), what="results with NO_COLOR")
    term.type(s, "x")
    term.check_ending(s, "NO_COLOR")
    data = term.recorded(s)
    parameters = sgr_parameters(data)
    if not parameters <= {b"", b"0", b"1", b"22", b"5", b"25"} or b"1" not in parameters:
        raise Failure(f"NO_COLOR: SGR parameters {sorted(parameters)}; expected only reset, "
                      "bold and blink, bold used")


def dumb_terminal(term):
    """TERM=dumb: a system solved as lines, the typing echoed, no ESC byte at all."""
    s = term.start(env="TERM=dumb")
    term.go(s, record=True)
    prompt_n = INDENT + "NUMBER OF UNKNOWNS ( N ) = ?"
    wait_rows(term, s, lambda rows: rows[19] == prompt_n, "prompt for N on row 20")
    term.type(s, "12")
    wait_rows(term, s, lambda rows: rows[19] == prompt_n + " 12", "typing echoed")
    term.send(s, "BSpace")
    wait_rows(term, s, lambda rows: rows[19] == prompt_n + " 1", "Backspace echoed")
    term.send(s, "BSpace")
    term.type(s, "2")
    term.send(s, "Enter")
    wait_rows(term, s, lambda rows: rows[19] == prompt_n + " 2" and
              rows[20] == INDENT + "A  1  1   =  ?", "the line written once, next prompt")
    enter_all(term, s, SOLVED[1:])
    wait_rows(term, s, lambda rows: CLOSING in rows and INDENT + "X 2   =   3" in rows,
              "results as lines")
    term.type(s, "x")
    term.check_ending(s, "TERM=dumb")
    data = term.recorded(s)
    if b"\x1b" in data:
        at = data.index(b"\x1b")
        raise Failure(f"TERM=dumb: an ESC byte sent: {data[max(0, at - 40):at + 20]!r}")
    lines = [line for line in term.rows(s) if line]
    expected_end = [INDENT + "A  2  3   =  ? 10", INDENT + "X 1   =   1", INDENT + "X 2   =   3",
                    CLOSING]
    if lines[-4:] != expected_end:
        raise Failure(f"TERM=dumb: the transcript ends {lines[-6:]!r}")


def wait_rows(term, name, predicate, what):
    deadline = time.monotonic() + TIMEOUT
    while not predicate(term.rows(name)):
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not reached within {TIMEOUT:.0f} s:\n  "
                          + "\n  ".join(term.rows(name)))
        time.sleep(POLL)


def byte_order_mark(term):
    """One UTF-8 byte-order mark at the start of a redirected input is skipped, from a file
    and from a pipe; a second one is input."""
    with open(os.path.join(TRANSCRIPTS, "n2_solved.in"), "rb") as f:
        data = f.read()
    with open(os.path.join(TRANSCRIPTS, "n2_solved.out"), "rb") as f:
        expected = f.read()
    path = os.path.join(term.workdir, "bom.in")
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + data)
    env = {k: v for k, v in os.environ.items() if k != "NO87"}
    with open(path, "rb") as f:
        from_file = subprocess.run([term.program], stdin=f, stdout=subprocess.PIPE, env=env,
                                   timeout=20).stdout
    from_pipe = subprocess.run([term.program], input=b"\xef\xbb\xbf" + data,
                               stdout=subprocess.PIPE, env=env, timeout=20).stdout
    twice = subprocess.run([term.program], input=b"\xef\xbb\xbf\xef\xbb\xbf" + data,
                           stdout=subprocess.PIPE, env=env, timeout=20).stdout
    if from_file != expected or from_pipe != expected:
        raise Failure("byte-order mark: the transcript differs from the one without it")
    if b"Redo from start" not in twice:
        raise Failure("byte-order mark: a second mark was skipped too")


SCENARIOS = [report_at_80x24, entry_row_at_60x20, resize_while_running, grow_after_the_view_moved,
             endings_leave_the_shell_below, help_on_a_terminal, no_color, dumb_terminal,
             byte_order_mark]


def habits_terminal(program):
    term = HabitsTerminal(program)
    term.socket = f"mtxsolve-habits-{os.getpid()}"
    return term


if __name__ == "__main__":
    sys.exit(main(SCENARIOS, habits_terminal, __doc__))
