#!/usr/bin/env python3
"""Redirected runs of mtxsolve, byte for byte.

Usage: test_transcripts.py PATH-OF-MTXSOLVE [CASE], or --list for the cases' names

Each case feeds an input file to standard input, captures standard output, and compares it
byte for byte with the expected transcript (transcripts/NAME.in and NAME.out), and the exit
code with the table. The .in files are LF-ended; a case marked "each" also runs with the
same lines ended by CR and by CR LF, which must give the same output. Printed lines end in
CR LF whatever the input used. The one large case (N = 89) is composed here, and runs both
from a file and through a pipe.
"""

import difflib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import scenarios  # noqa: E402

TRANSCRIPTS = os.path.join(HERE, "transcripts")

EACH = ("\n", "\r", "\r\n")  # the .in file as it is, then CR-ended, then CR LF-ended
RAW = ("\n",)                # line ends that matter: the file only as it is

# name, line ends to try, environment additions, exit code
CASES = [
    ("n2_solved", EACH, {}, 0),
    ("n1_half", EACH, {}, 0),
    ("n2_zero_diagonal", EACH, {}, 0),
    ("n3_second_zero_only", EACH, {}, 0),
    ("n0", EACH, {}, 0),
    ("n0_empty_line", EACH, {}, 0),
    ("n_minus1", EACH, {}, 0),
    ("n90", EACH, {}, 0),
    ("n32767", EACH, {}, 0),
    ("singular_overflow", EACH, {}, 0),
    ("result_overflow", EACH, {}, 0),
    ("tiny_diagonal_passes", EACH, {}, 0),
    ("negative_zero_diagonal", EACH, {}, 0),
    ("rejected_n", EACH, {}, 0),
    ("rejected_coefficient", EACH, {}, 0),
    ("eof_in_n", RAW, {}, 0),
    ("eof_in_coefficient", EACH, {}, 0),
    ("unterminated_last_line", EACH, {}, 0),
    ("n10_identity", EACH, {}, 0),
    ("value_texts", EACH, {}, 0),
    ("key_wait_takes_next_byte", EACH, {}, 0),
    ("no87_text", RAW, {"NO87": "  software"}, 0),
    ("n1_half", RAW, {"NO87": ""}, 0),      # present but empty: software, nothing printed
    ("n1_half", RAW, {"NO87": "   "}, 0),   # spaces only: likewise
    ("n1_half", RAW, {"no87": "x"}, 0),     # the name is upper case only
    ("mixed_line_ends", RAW, {}, 0),
    ("cr_after_lf_ends_a_line", RAW, {}, 0),
    ("device_error", None, {}, 0),          # standard input is a directory: reads fail
]

INDENT = " " * 14
TITLE_LINES = 20  # the title block: rows 1 to 19, and the prompt for N


def title_block(transcript):
    """The title block and the prompt for N, taken from a checked-in transcript."""
    lines = transcript.split(b"\r\n")
    return b"\r\n".join(lines[:TITLE_LINES - 1]) + b"\r\n" + lines[TITLE_LINES - 1][:41]


def n89_case(title):
    """N = 89, the largest system: the identity with right-hand sides 1..89."""
    n = 89
    lines = [str(n)]
    out = [title, b"? 89\r\n"]
    for i in range(1, n + 1):
        for j in range(1, n + 2):
            value = str(i) if j == n + 1 else ("1" if i == j else "0")
            lines.append(value)
            out.append(f"{INDENT}A  {i}  {j}   =  ? {value}\r\n".encode())
    for i in range(1, n + 1):
        out.append(f"\r\n{INDENT}X {i}   =   {i} \r\n".encode())
    out.append(f"\r\n{INDENT}( Press any key to exit ... )\r\n\r\n".encode())
    return ("\n".join(lines) + "\n").encode(), b"".join(out)


def environment(extra):
    env = {k: v for k, v in os.environ.items() if k.upper() != "NO87"}
    env.update(extra)
    return env


def run(program, stdin_fd, extra_env, data=None):
    result = subprocess.run([program], stdin=stdin_fd, input=data, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=environment(extra_env), timeout=60)
    return result.stdout, result.stderr, result.returncode


def show_difference(label, expected, actual):
    print(f"FAIL {label}: standard output differs")
    exp = [repr(line) for line in expected.splitlines(keepends=True)]
    act = [repr(line) for line in actual.splitlines(keepends=True)]
    for line in difflib.unified_diff(exp, act, "expected", "actual", lineterm="", n=2):
        print("    " + line)


def check(label, expected_out, expected_code, actual):
    stdout, stderr, code = actual
    ok = True
    if stdout != expected_out:
        show_difference(label, expected_out, stdout)
        ok = False
    if code != expected_code:
        print(f"FAIL {label}: exit code {code}, expected {expected_code}")
        ok = False
    if stderr:
        print(f"FAIL {label}: standard error not empty: {stderr[:200]!r}")
        ok = False
    if ok:
        print(f"ok   {label}")
    return ok


def run_with_input(program, data, extra_env):
    with tempfile.TemporaryFile() as f:
        f.write(data)
        f.seek(0)
        return run(program, f.fileno(), extra_env)


def main():
    program, names = scenarios.chosen([case[0] for case in CASES] + ["n89_identity"], __doc__)
    failures = 0
    for name, endings, extra_env, code in CASES:
        if name not in names:
            continue
        with open(os.path.join(TRANSCRIPTS, name + ".out"), "rb") as f:
            expected = f.read()
        env_label = "".join(f" {k}={v!r}" for k, v in extra_env.items())
        if endings is None:
            with tempfile.TemporaryDirectory() as directory:
                fd = os.open(directory, os.O_RDONLY)
                try:
                    actual = run(program, fd, extra_env)
                finally:
                    os.close(fd)
            failures += not check(name, expected, code, actual)
            continue
        with open(os.path.join(TRANSCRIPTS, name + ".in"), "rb") as f:
            data = f.read()
        for ending in endings:
            label = f"{name} ({ending!r} line ends){env_label}"
            variant = data.replace(b"\n", ending.encode())
            failures += not check(label, expected, code, run_with_input(program, variant, extra_env))

    if "n89_identity" in names:
        with open(os.path.join(TRANSCRIPTS, "n2_solved.out"), "rb") as f:
            title = title_block(f.read())
        data, expected = n89_case(title)
        failures += not check("n89_identity", expected, 0, run_with_input(program, data, {}))
        # Through a pipe the input is looked at before each read and the output flushed
        # before a read that would block; the bytes are those of the file's run.
        failures += not check("n89_identity (through a pipe)", expected, 0,
                              run(program, None, {}, data))

    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
