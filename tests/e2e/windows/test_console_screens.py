#!/usr/bin/env python3
"""mtxsolve.exe in a Windows console: Wine's console in tmux, the same screens as on a
terminal, and the console given back as found after every ending.

Usage: test_console_screens.py PATH-OF-MTXSOLVE.EXE PATH-OF-CONSOLE_MODES.EXE [SCENARIO], or
--list for the scenarios' names

The scenarios are the terminal's (test_terminal_screens.py, test_terminal_habits.py), run on a
console whose session starts console_modes.exe, which records the console's modes (the input
and output modes, the cursor, the attribute, the code pages), runs mtxsolve.exe in the same
console, keeps its exit code and records the modes again, so that an ending that leaves
anything changed shows as a difference. Then the console's editing keys. Wine runs with the
WINEPREFIX of the environment.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import test_terminal_habits as habits  # noqa: E402
import test_terminal_screens as screens  # noqa: E402
from test_terminal_screens import (INDENT, TITLE_ROWS, Terminal, enter_all, screen,  # noqa: E402
                                   title_screen)
from tmux_harness import Failure  # noqa: E402


def windows_path(path):
    """The path as a Wine program names it: the root of the file system is drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Console(Terminal):
    def __init__(self, program, modes_program):
        super().__init__(program)
        self.modes_program = os.path.abspath(modes_program)

    def start(self, width=80, height=25, redirect="", files=None, env="", args=""):
        """Starts the program in a new session of the given size, with the shell's
        redirections for it and files put into the session's own directory first."""
        self.count += 1
        name = f"w{self.count}"
        rundir = self.rundir(name)
        os.mkdir(rundir)
        for filename, data in (files or {}).items():
            with open(os.path.join(rundir, filename), "wb") as f:
                f.write(data)
        # Wine's console leaves the terminal's signal keys on: Ctrl-C there interrupts the whole
        # foreground group, of which the shell must outlive the program (Wine hands it on to
        # the program as a control event).
        with open(os.path.join(rundir, "run.sh"), "w") as f:
            f.write(f"""cd '{rundir}'
trap true INT
env -u COLORTERM -u NO87 -u NO_COLOR LC_ALL=C.UTF-8 WINEDEBUG=-all {env} \\
    wine '{self.modes_program}' . '{windows_path(self.program)}' {args} {redirect}
exec sleep 3600
""")
        self.tmux("new-session", "-d", "-s", name, "-x", str(width), "-y", str(height),
                  f"sh '{rundir}/run.sh'")
        return name

    def go(self, name, record=False):
        """The terminal's scenarios let the program start here; the console's starts at once."""

    def check_cursor_after_end(self, name, expected, what):
        habits.HabitsTerminal.check_cursor_after_end(self, name, expected, what)

    def check_ending(self, name, what):
        code = self.wait_exit(name)
        if code != 0:
            raise Failure(f"{what}: exit code {code}, expected 0")
        with open(os.path.join(self.rundir(name), "before")) as f:
            before = f.read()
        with open(os.path.join(self.rundir(name), "after")) as f:
            after = f.read()
        if not before.strip() or before != after:
            raise Failure(f"{what}: console not given back as found:\n  before {before.strip()}\n"
                          f"  after  {after.strip()}")


def editing_keys(term):
    """The cursor and editing keys of the console's keyboard edit the entry line: 125, two
    to the left, Insert and 3 (1325), Ctrl-Left to its start and Delete (325), three to the
    right and Backspace (32). (Wine's console on a terminal gives Home and End no key.)"""
    s = term.start()
    term.wait_screen(s, title_screen(), cursor=(44, 20), what="title screen")
    term.type(s, "125")
    term.send(s, "Left", "Left", "IC")
    term.type(s, "3")
    rows = dict(TITLE_ROWS)
    rows[20] += " 1325"
    term.wait_screen(s, screen(rows), cursor=(46, 20), what="3 inserted after Left, Left, Insert")
    term.send(s, "C-Left", "DC")
    rows[20] = TITLE_ROWS[20] + " 325"
    term.wait_screen(s, screen(rows), cursor=(44, 20), what="after Ctrl-Left, Delete")
    term.send(s, "Right", "Right", "Right", "BSpace")
    rows[20] = TITLE_ROWS[20] + " 32"
    term.wait_screen(s, screen(rows), cursor=(46, 20), what="after Right three times, Backspace")
    term.send(s, "Enter")
    term.wait_screen(s, screen(rows, r23=INDENT + "A  1  1   =  ?"), cursor=(30, 23),
                     what="N = 32 taken")
    term.send(s, "C-c")
    term.press_until_end(s, "Enter")
    term.check_ending(s, "editing keys")


# What Wine's console on a terminal cannot show: a change of the terminal's size (its console
# stays 80x25, with no size event), and keys typed at once when standard output is redirected
# (Enter keys typed as soon as the prompt reaches the file are lost).
NOT_UNDER_WINE = {screens.output_redirected}
SCENARIOS = [s for s in screens.SCENARIOS if s not in NOT_UNDER_WINE] + [
    habits.report_at_80x24, habits.entry_row_at_60x20, habits.endings_leave_the_shell_below,
    editing_keys]


def main():
    # The console_modes program taken out of the command line, the rest as the terminal's.
    modes_program = None
    if sys.argv[1:] != ["--list"]:
        if len(sys.argv) not in (3, 4):
            print(__doc__)
            return 2
        modes_program = sys.argv.pop(2)
    return screens.main(SCENARIOS, lambda program: Console(program, modes_program), __doc__)


if __name__ == "__main__":
    sys.exit(main())
