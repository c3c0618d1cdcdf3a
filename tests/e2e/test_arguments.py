#!/usr/bin/env python3
"""mtxsolve's command line: --help and --version, one FILE operand read as standard input
would be (`-` is standard input), `--` ending the options, and the usage errors.

Usage: test_arguments.py PATH-OF-MTXSOLVE [CASE], or --list for the cases' names (each
label's words joined by underscores: "--help beside an operand" is help_beside_an_operand)

Each case runs the program with its arguments and compares standard output, standard error
and the exit status with the table.
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import scenarios  # noqa: E402

TRANSCRIPTS = os.path.join(HERE, "transcripts")
SYNOPSIS = "mtxsolve [--help | --version] [FILE]"


def transcript(name, suffix):
    with open(os.path.join(TRANSCRIPTS, name + suffix), "rb") as f:
        return f.read()


def version_line():
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt")) as f:
        return re.search(r"project\(mtxsolve VERSION ([0-9.]+)", f.read()).group(1)


def usage_text(out):
    return all(needed.encode() in out for needed in
               (f"Usage: {SYNOPSIS}", "mtxsolve < system.txt > result.txt", "NO87",
                "man mtxsolve"))


def cases(workdir):
    """(label, arguments, standard input, standard output: bytes or a test, standard error,
    exit status)."""
    system = os.path.join(TRANSCRIPTS, "n2_solved.in")
    solved = transcript("n2_solved", ".out")
    no_file = os.path.join(workdir, "absent.txt")
    below_a_file = os.path.join(system, "x")
    return [
        ("--version", ["--version"], None, f"mtxsolve {version_line()}\n".encode(), b"", 0),
        ("--help", ["--help"], None, usage_text, b"", 0),
        ("-h", ["-h"], None, usage_text, b"", 0),
        ("--help beside an operand", ["system.txt", "--help"], None, usage_text, b"", 0),
        ("--help beside an unknown option", ["--frobnicate", "-h"], None, usage_text, b"", 0),
        ("FILE", [system], None, solved, b"", 0),
        ("- is standard input", ["-"], system, solved, b"", 0),
        ("-- then FILE", ["--", system], None, solved, b"", 0),
        ("a directory, as < would give it", [workdir], None,
         transcript("device_error", ".out"), b"", 0),
        ("an unknown option", ["--hlep"], None, b"",
         f"mtxsolve: unknown option '--hlep' (usage: {SYNOPSIS})\n".encode(), 2),
        ("a second operand", [system, "b.txt"], None, b"",
         f"mtxsolve: one FILE at most, not also 'b.txt' (usage: {SYNOPSIS})\n".encode(), 2),
        ("-- makes --help a FILE", ["--", "--help"], None, b"",
         b"mtxsolve: --help: File not found\n", 1),
        ("a FILE that does not exist", [no_file], None, b"",
         f"mtxsolve: {no_file}: File not found\n".encode(), 1),
        ("a FILE below a file", [below_a_file], None, b"",
         f"mtxsolve: {below_a_file}: Path not found\n".encode(), 1),
    ]


def run(program, arguments, stdin_path, stdout=subprocess.PIPE):
    env = {k: v for k, v in os.environ.items() if k.upper() != "NO87"}
    with open(stdin_path or os.devnull, "rb") as stdin:
        return subprocess.run([program, *arguments], stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, env=env, timeout=30)


FULL_DEVICE = [(f"{option} into a full device", [option]) for option in ("--help", "--version")]


def name_of(label):
    return re.sub(r"[^a-z0-9]+", "_", label.lower()).strip("_")


def main():
    labels = [case[0] for case in cases("")] + [label for label, _ in FULL_DEVICE]
    program, names = scenarios.chosen([name_of(label) for label in labels], __doc__)
    failures = 0
    with tempfile.TemporaryDirectory() as workdir:
        for label, arguments, stdin_path, out, err, status in cases(workdir):
            if name_of(label) not in names:
                continue
            result = run(program, arguments, stdin_path)
            wrong = []
            if not (out(result.stdout) if callable(out) else result.stdout == out):
                wrong.append(f"standard output {result.stdout[:200]!r}")
            if result.stderr != err:
                wrong.append(f"standard error {result.stderr!r}, expected {err!r}")
            if result.returncode != status:
                wrong.append(f"exit status {result.returncode}, expected {status}")
            failures += bool(wrong)
            print(f"{'FAIL' if wrong else 'ok  '} {label}{': ' + '; '.join(wrong) if wrong else ''}")
        # A --help or --version whose write fails says so.
        for label, arguments in FULL_DEVICE:
            if name_of(label) not in names:
                continue
            with open("/dev/full", "wb") as full:
                result = run(program, arguments, None, stdout=full)
            wrong = result.returncode != 1 or result.stderr != b"mtxsolve: Disk full\n"
            failures += wrong
            print(f"{'FAIL' if wrong else 'ok  '} {label}"
                  f"{f': {result.returncode} {result.stderr!r}' if wrong else ''}")
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
