#!/usr/bin/env python3
"""mtxsolve.exe against the native program: the same bytes for the same input, with both
floating-point engines.

Usage: test_same_as_native.py PATH-OF-MTXSOLVE.EXE PATH-OF-NATIVE-MTXSOLVE

Seeded random systems (N from 1 to 12, coefficients as integers, decimals and exponent forms
of many sizes, some singular) go through both programs as redirected runs, once with the
coprocessor engine and once with NO87 set (the software engine); the outputs and exit codes
must be identical. The .exe runs under Wine with the WINEPREFIX of the environment.
"""

import os
import random
import subprocess
import sys

SEED = 1332
SYSTEMS = 60


def number(rng):
    kind = rng.randrange(5)
    if kind == 0:
        return str(rng.randint(-99, 99))
    if kind == 1:
        return f"{rng.uniform(-1000, 1000):.{rng.randint(1, 9)}f}"
    if kind == 2:
        return f"{rng.uniform(-10, 10):.6g}E{rng.randint(-40, 40)}"
    if kind == 3:
        return f"{rng.choice(['', '-'])}.{rng.randint(1, 999999)}"
    return f"{rng.randint(1, 9)}D{rng.randint(-300, 300)}"


def system(rng):
    n = rng.randint(1, 12)
    rows = [[number(rng) for _ in range(n + 1)] for _ in range(n)]
    if rng.random() < 0.15 and n > 1:
        rows[-1] = list(rows[0])  # two equal rows: singular
    return "\n".join([str(n)] + [v for row in rows for v in row]) + "\n"


def run(command, data, no87):
    env = {k: v for k, v in os.environ.items() if k != "NO87"}
    env["WINEDEBUG"] = "-all"
    if no87:
        env["NO87"] = ""
    result = subprocess.run(command, input=data.encode(), capture_output=True, env=env,
                            timeout=120)
    return result.returncode, result.stdout


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    exe, native = sys.argv[1], sys.argv[2]
    rng = random.Random(SEED)
    failures = 0
    compared = 0
    solved = 0
    for i in range(SYSTEMS):
        data = system(rng)
        for no87 in (False, True):
            expected = run([native], data, no87)
            actual = run(["wine", exe], data, no87)
            compared += 1
            solved += b"X 1   =" in expected[1]
            if actual != expected:
                failures += 1
                engine = "software" if no87 else "coprocessor"
                print(f"FAIL system {i} ({engine} engine): exit {actual[0]} against "
                      f"{expected[0]}\n  input {data!r}\n  native {expected[1][-300:]!r}\n"
                      f"  .exe   {actual[1][-300:]!r}")
    print(f"{compared} runs compared ({solved} of them solved), {failures} failure(s)")
    # Inputs that the dialogue rejects or that end in a report only compare the texts: most
    # runs must reach the results.
    if solved < compared // 2:
        print("FAIL too few systems solved to compare the results")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
