#!/usr/bin/env python3
"""Speed of a whole run, and the CPU that mtxsolve uses while it waits for a key.

Usage: compare_solve.py PATH-OF-MTXSOLVE [--pairs K] [--idle-seconds S]

1. A full N = 89 run of mtxsolve from redirected input (standard output to /dev/null)
   against bench/reference_solve.c, compiled here with cc -O2: a minimal C program that
   reads the same numbers with strtod, runs the same loops in long double and prints the
   unknowns with printf. The two runs of each pair follow each other, the order alternating
   from pair to pair; the figure is the median of the K ratios mtxsolve / reference.
   Goal: at most 1.25.
2. Idle CPU: mtxsolve in tmux (a server of this script's own) waiting at the entry of N and
   at the final key wait; utime + stime from /proc/PID/stat over S seconds, as a share of
   one core. Goal: below 1 %. Needs tmux and /proc.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
N = 89


def system_input(n, zero_first_pivot=False):
    """A diagonally dominant system with a fixed seed, one number per line. With a zero in
    A(1, 1) the run stops at the diagonal check: the dialogue without the elimination."""
    rng = random.Random(89)
    lines = [str(n)]
    for i in range(1, n + 1):
        row = [round(rng.uniform(-1, 1), 6) for _ in range(n)]
        row[i - 1] = round(sum(abs(v) for v in row) + 1, 6)
        if zero_first_pivot and i == 1:
            row[0] = 0.0
        lines += [repr(v) for v in row] + [repr(round(rng.uniform(-100, 100), 6))]
    return ("\n".join(lines) + "\n").encode()


# mtxsolve runs with its default engine: NO87 is taken out of the environment.
ENVIRONMENT = {k: v for k, v in os.environ.items() if k != "NO87"}


def timed_run(command, input_path):
    with open(input_path, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.perf_counter()
        result = subprocess.run(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                env=ENVIRONMENT)
        elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({result.returncode}): {result.stderr[:300]!r}")
    return elapsed


def compare(program, pairs, workdir):
    reference = os.path.join(workdir, "reference_solve")
    subprocess.run(["cc", "-O2", "-o", reference, os.path.join(HERE, "reference_solve.c")],
                   check=True)
    input_path = os.path.join(workdir, "n89.txt")
    with open(input_path, "wb") as f:
        f.write(system_input(N))
    timed_run([program], input_path)  # warm the caches
    timed_run([reference], input_path)
    ratios, ours, theirs = [], [], []
    for k in range(pairs):
        if k % 2 == 0:
            a = timed_run([program], input_path)
            b = timed_run([reference], input_path)
        else:
            b = timed_run([reference], input_path)
            a = timed_run([program], input_path)
        ours.append(a)
        theirs.append(b)
        ratios.append(a / b)
    print(f"N = {N} run, {pairs} pairs: mtxsolve median {statistics.median(ours) * 1e3:.2f} ms, "
          f"reference median {statistics.median(theirs) * 1e3:.2f} ms")
    ratio = statistics.median(ratios)
    print(f"median ratio mtxsolve / reference: {ratio:.2f} (goal: at most 1.25)")
    dialogue_path = os.path.join(workdir, "n89_dialogue.txt")
    with open(dialogue_path, "wb") as f:
        f.write(system_input(N, zero_first_pivot=True))
    dialogue = statistics.median(timed_run([program], dialogue_path) for _ in range(pairs))
    print(f"of which the dialogue alone (same entries, zero first pivot, no elimination): "
          f"mtxsolve median {dialogue * 1e3:.2f} ms")
    return ratio


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def idle_cpu(program, seconds, workdir):
    if shutil.which("tmux") is None or not os.path.isdir("/proc/self"):
        print("idle CPU: skipped (needs tmux and /proc)")
        return None
    socket = f"mtxsolve-bench-{os.getpid()}"
    conf = os.path.join(workdir, "tmux.conf")
    with open(conf, "w") as f:
        f.write("set -g status off\n")

    def tmux(*args):
        return subprocess.run(["tmux", "-L", socket, "-f", conf, *args], check=True,
                              stdout=subprocess.PIPE, text=True).stdout

    def wait_for(text):
        deadline = time.monotonic() + 20
        while text not in tmux("capture-pane", "-p", "-t", "idle"):
            if time.monotonic() > deadline:
                raise SystemExit(f"idle CPU: {text!r} did not show")
            time.sleep(0.05)

    def share():
        ticks_per_second = os.sysconf("SC_CLK_TCK")
        before, start = cpu_ticks(pid), time.monotonic()
        time.sleep(seconds)
        after, elapsed = cpu_ticks(pid), time.monotonic() - start
        return 100.0 * (after - before) / ticks_per_second / elapsed

    try:
        tmux("new-session", "-d", "-s", "idle", "-x", "80", "-y", "25",
             f"exec env -u NO87 '{program}'")
        pid = int(tmux("display", "-p", "-t", "idle", "#{pane_pid}").strip())
        wait_for("NUMBER OF UNKNOWNS ( N ) = ?")
        at_entry = share()
        tmux("send-keys", "-t", "idle", "0", "Enter")
        wait_for("( Press any key to exit ... )")
        at_key_wait = share()
        tmux("send-keys", "-t", "idle", "Enter")
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    print(f"idle CPU over {seconds:g} s: {at_entry:.2f} % of a core at the entry of N, "
          f"{at_key_wait:.2f} % at the final key wait (goal: below 1 %)")
    return max(at_entry, at_key_wait)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("--pairs", type=int, default=21)
    parser.add_argument("--idle-seconds", type=float, default=3.0)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory(prefix="mtxsolve-bench-") as workdir:
        compare(program, args.pairs, workdir)
        idle_cpu(program, args.idle_seconds, workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
