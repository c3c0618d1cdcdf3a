#!/usr/bin/env python3
"""mtxsolve.exe's endings with redirected handles, against the native program's.

Usage: test_redirected_endings.py PATH-OF-MTXSOLVE.EXE PATH-OF-NATIVE-MTXSOLVE

A full device, a file operand that does not exist, a usage error, --help and --version give
the same standard output, standard error and exit code as the native program; an output pipe
whose reader is gone ends quietly (nothing on standard error) with exit code 1, where the
native program ends by SIGPIPE. The .exe runs under Wine with the WINEPREFIX of the
environment.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOLVED = os.path.join(HERE, "..", "transcripts", "n2_solved.in")


def run(command, args, stdin=None, stdout=subprocess.PIPE):
    env = {k: v for k, v in os.environ.items() if k != "NO87"}
    env["WINEDEBUG"] = "-all"
    result = subprocess.run(command + args, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                            env=env, timeout=120)
    return result.returncode, result.stdout, result.stderr


def closed_pipe(exe):
    """N = 89's dialogue into a pipe whose reader stops after 100 bytes."""
    n = 89
    lines = [str(n)] + [str(i + 1 if j == n else int(i == j)) for i in range(n) for j in range(n + 1)]
    data = ("\n".join(lines) + "\n").encode()
    program = subprocess.Popen(["wine", exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    program.stdin.write(data)
    program.stdin.close()
    program.stdout.read(100)
    program.stdout.close()
    error = program.stderr.read()
    code = program.wait(timeout=120)
    return code, error


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    exe, native = sys.argv[1], sys.argv[2]
    failures = 0
    cases = [
        ("full device", [], "solved", "/dev/full"),
        ("file operand not found", ["no-such-system.txt"], None, None),
        ("usage error", ["--no-such-option"], None, None),
        ("--help", ["--help"], None, None),
        ("--version", ["--version"], None, None),
    ]
    for name, args, stdin, stdout in cases:
        outcomes = []
        for command in (["wine", exe], [native]):
            with open(SOLVED, "rb") if stdin else open(os.devnull, "rb") as source, \
                 open(stdout, "wb") if stdout else open(os.devnull, "wb") as sink:
                outcomes.append(run(command, args, source, sink if stdout else subprocess.PIPE))
        if outcomes[0] != outcomes[1]:
            failures += 1
            print(f"FAIL {name}: .exe {outcomes[0]!r}\n     native {outcomes[1]!r}")
        else:
            print(f"ok   {name} (exit {outcomes[0][0]})")
    code, error = closed_pipe(exe)
    if code != 1 or error:
        failures += 1
        print(f"FAIL closed pipe: exit {code}, standard error {error!r}")
    else:
        print("ok   closed pipe (exit 1, quiet)")
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
