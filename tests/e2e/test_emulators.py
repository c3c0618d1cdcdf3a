#!/usr/bin/env python3
"""mtxsolve's editing keys in real terminal emulators (st, xterm, rxvt-unicode, mlterm,
kitty, alacritty) on a virtual X display (Xvfb), with real X key events (xdotool, through
the XTEST extension): Delete, Insert, Ctrl-End, the numeric keypad and Enter as each
emulator sends them, and the keypad back in normal mode after the end.

Usage: test_emulators.py PATH-OF-MTXSOLVE [EMULATOR | some_emulator], or --list for the
names. With one emulator named, one that is skipped ends with status 77 (a skipped test);
some_emulator runs the emulators in turn until one runs, and fails when none can.

The program runs with its output redirected to a file, so each typed line shows there as
the entry line held it when Enter was pressed. An emulator that is not installed, or that
cannot open a window on the virtual display (kitty and alacritty need OpenGL), is reported
as skipped; Xvfb and xdotool themselves must be there, and at least one emulator must run.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenarios  # noqa: E402

SKIPPED = 77  # the status of a test that did not run

TIMEOUT = 20.0  # seconds for any one expected state
POLL = 0.05

# The emulators: the command that runs a shell command in a new window of each.
EMULATORS = {
    "st": ["st", "-e", "sh", "-c"],
    "xterm": ["xterm", "-e", "sh", "-c"],
    "urxvt": ["urxvt", "-e", "sh", "-c"],
    "mlterm": ["mlterm", "-e", "sh", "-c"],
    "kitty": ["kitty", "sh", "-c"],
    "alacritty": ["alacritty", "-e", "sh", "-c"],
}

# Keys and what the entry line then holds: overwrite is the line editor's default mode.
LINES = [
    ("Delete", ["type:1234", "Left", "Left", "Delete", "type:x"], "12x"),
    ("Insert", ["type:ab", "Left", "Insert", "type:x"], "axb"),
    ("Ctrl-End", ["type:ab", "Home", "ctrl+End", "type:c"], "c"),
    ("the keypad", ["KP_1", "KP_2", "KP_Add", "KP_Decimal", "KP_Multiply"], "12+.*"),
]
PROMPT = "NUMBER OF UNKNOWNS ( N ) = ? "


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def wait_for(what, predicate, describe=lambda: ""):
    deadline = time.monotonic() + TIMEOUT
    while not predicate():
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}; {describe()}")
        time.sleep(POLL)


class Display:
    """A virtual X display of its own, the number chosen by the server."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                        "1024x768x24", "-nolisten", "tcp"],
                                       pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env = {**os.environ, "DISPLAY": f":{number}"}
        for name in ("TMUX", "COLORTERM", "NO_COLOR", "NO87", "LC_ALL", "LC_CTYPE"):
            self.env.pop(name, None)
        self.env["LANG"] = "C.UTF-8"

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT)

    def close(self):
        self.server.terminate()
        self.server.wait()


def run_in(display, name, program, workdir):
    if shutil.which(EMULATORS[name][0]) is None:
        raise Skip("not installed")
    out = os.path.join(workdir, f"{name}.out")
    rc = os.path.join(workdir, f"{name}.rc")
    keypad = os.path.join(workdir, f"{name}.keypad")
    # After the end the terminal is asked for its cursor keys' mode: DECRQM for DECCKM
    # (CSI ? 1 $ p) is answered with CSI ? 1 ; 2 $ y for the normal mode (within 2 s, by a
    # terminal that knows the request).
    command = (f"'{program}' > '{out}'; echo $? > '{rc}'; "
               f"stty raw -echo min 0 time 20; printf '\\033[?1$p'; "
               f"dd bs=64 count=1 2>/dev/null | od -An -c > '{keypad}.tmp'; stty sane; "
               f"mv '{keypad}.tmp' '{keypad}'")
    emulator = subprocess.Popen([*EMULATORS[name], command], env=display.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    try:
        def text():
            try:
                with open(out, encoding="utf-8", errors="replace") as f:
                    return f.read()
            except OSError:
                return ""

        deadline = time.monotonic() + TIMEOUT
        while PROMPT not in text():
            if os.path.exists(rc):
                raise Failure(f"the program ended before its first prompt; output "
                              f"{text()[-200:]!r}")
            if emulator.poll() is not None:
                raise Skip("it could not open a window on the virtual display")
            if time.monotonic() > deadline:
                raise Failure(f"the dialogue did not start; output {text()[-200:]!r}")
            time.sleep(POLL)
        windows = display.xdotool("search", "--onlyvisible", "--pid", str(emulator.pid))
        window = windows.stdout.split()[-1] if windows.stdout.split() else None
        if window is None:
            windows = display.xdotool("search", "--onlyvisible", "--name", ".")
            window = windows.stdout.split()[-1] if windows.stdout.split() else None
        if window is None:
            raise Failure("the emulator's window was not found")
        display.xdotool("windowfocus", "--sync", window)

        for what, keys, expected in LINES:
            before = text().count("\n")
            for key in keys + ["Return"]:
                if key.startswith("type:"):
                    display.xdotool("type", "--delay", "30", key[5:])
                else:
                    display.xdotool("key", "--delay", "30", key)
            wait_for(f"{what}: the line entered", lambda: text().count("\n") > before + 1,
                     lambda: f"output ends {text()[-200:]!r}")
            lines = text().split("\n")[before:]
            typed = next((line.rstrip("\r") for line in lines if "? " in line), "")
            got = typed[typed.rindex("? ") + 2:] if "? " in typed else typed
            if got != expected:
                raise Failure(f"{what}: the entry line held {got!r}, expected {expected!r}")
        # Ctrl-C breaks off, then any key ends the run (pressed until it ends: a pause
        # before the wait discards the keys typed during it).
        display.xdotool("key", "ctrl+c")
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(rc):
            if time.monotonic() > deadline:
                raise Failure("the program did not end")
            display.xdotool("key", "q")
            time.sleep(0.5)
        with open(rc) as f:
            status = f.read().strip()
        if status != "0":
            raise Failure(f"exit status {status}")
        wait_for("the answer to the mode request", lambda: os.path.exists(keypad))
        with open(keypad) as f:
            answer = "".join(f.read().split())
        if "?1;" not in answer:
            return "it does not answer a mode request: the keypad after the end not asked"
        if "?1;2$y" not in answer:
            raise Failure(f"the cursor keys not in normal mode after the end: the terminal "
                          f"answered {answer!r}")
        return None
    finally:
        try:
            os.killpg(emulator.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        emulator.wait()


def main():
    program, names = scenarios.chosen([*EMULATORS, "some_emulator"], __doc__)
    program = os.path.abspath(program)
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} not found")
            return 1
    first_only = names == ["some_emulator"]
    one_emulator = len(names) == 1 and not first_only
    workdir = tempfile.mkdtemp(prefix="mtx-emulators-")
    display = Display()
    failures = 0
    ran = 0
    try:
        for name in (n for n in EMULATORS if first_only or n in names):
            try:
                note = run_in(display, name, program, workdir)
                ran += 1
                print(f"ok   {name}" + (f" ({note})" if note else ""))
            except Skip as skip:
                print(f"skip {name}: {skip}")
                if one_emulator:
                    return SKIPPED
            except Failure as failure:
                failures += 1
                print(f"FAIL {name}: {failure}")
            if first_only and ran + failures > 0:
                break
    finally:
        display.close()
        shutil.rmtree(workdir, ignore_errors=True)
    if ran + failures == 0:
        failures += 1
        print("FAIL: no emulator ran")
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
