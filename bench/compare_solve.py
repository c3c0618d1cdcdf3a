#!/usr/bin/env python3
"""A whole redirected run of mtxsolve against a minimal C program that does the same job.

Usage: compare_solve.py PATH-OF-MTXSOLVE [--pairs K] [--idle-seconds S]

Two inputs, each an N = 89 system (8,011 lines, one number per line), made by seeded
generators:
- short: every value the repr of a double rounded to 6 decimals ("0.417022"), LF line ends;
- long: values with 15 to 17 significant digits as other programs write them, in E form
  ("-1.23456789012345E-03") and in fixed form with and without the zero before the point
  ("0.000123...", ".000123..."), CR LF line ends; mtxsolve also reads the same lines with CR
  line ends alone.
Each run reads its input from a file and writes its dialogue to a file, as
`mtxsolve < system.txt > out.txt` does. The reference is bench/reference_solve.c, compiled
here with cc -O2: it reads the lines with fgets and strtod, writes the same dialogue bytes with
stdio (title, every prompt, every echoed line, the results and the closing prompt) and runs
the same loops in long double. Before anything is timed, the outputs of mtxsolve (default
engine), mtxsolve with NO87= and the reference must be byte-identical for each input (and
mtxsolve's from the CR-ended lines the same as from the CR LF-ended ones).

Printed, with the goal of each, a row per input:
1. time of a full run / the reference: the median over K rounds of the ratio within a round;
   each round runs every program on every input once, in an order reversed from round to
   round, so that each pair compared alternates. Wall time from start to exit, and the
   child's CPU time (user + system) beside it.
2. the same run with NO87= / the default run.
3. the software / coprocessor elimination, estimated from the runs: each engine's full run
   less its run of the same entries with a zero first pivot (which stops at the diagonal
   check); bench_elimination_bench has the exact figure of the loops alone.
Then:
4. system calls of a full run on each input, by strace -c -f (skipped without strace).
5. peak RSS of a full run on each input against the reference's, by /usr/bin/time -v, the
   medians of alternated runs (skipped without it: the rusage of a child of this script
   counts the interpreter's pages copied before the exec).
6. CPU and wake-ups while mtxsolve waits in tmux (a server of this script's own), at the
   entry of N and at the final key wait: utime + stime and the context switches from /proc
   over S seconds (skipped without tmux and /proc).
7. bytes and write() calls for one character echoed on a terminal: mtxsolve in tmux under
   strace, one key typed at the entry of N (skipped without tmux and strace).
"""

import argparse
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
N = 89

GOALS = {
    "full": 0.85,
    "no87": 1.2,
    "elimination": 2.0,
    "syscalls": 40,
    "rss_ratio": 1.1,
    "idle_cpu": 0.1,
    "wakeups": 10,
}


def short_input(n, zero_first_pivot=False):
    """A diagonally dominant system with a fixed seed, one number per line, each the repr of
    a double rounded to 6 decimals. With a zero in A(1, 1) the run stops at the diagonal
    check: the dialogue without the elimination."""
    rng = random.Random(89)
    lines = [str(n)]
    for i in range(1, n + 1):
        row = [round(rng.uniform(-1, 1), 6) for _ in range(n)]
        row[i - 1] = round(sum(abs(v) for v in row) + 1, 6)
        if zero_first_pivot and i == 1:
            row[0] = 0.0
        lines += [repr(v) for v in row] + [repr(round(rng.uniform(-100, 100), 6))]
    return ("\n".join(lines) + "\n").encode()


def long_text(rng, value):
    """15 to 17 significant digits, in E form or in fixed form, the zero before the point
    kept or left out."""
    digits = rng.randint(15, 17)
    form = rng.randrange(3)
    if form == 0:
        return f"{value:.{digits - 1}E}"
    point = math.floor(math.log10(abs(value))) + 1  # places before the point
    text = f"{value:.{max(digits - point, 0)}f}"
    if form == 2:
        text = re.sub(r"^(-?)0\.", r"\1.", text)
    return text


def long_input(n, zero_first_pivot=False, line_end="\r\n"):
    """The same kind of system with its own seed, each coefficient in -1..1 scaled by 10^-k
    (k from 0 to 4), written as long_text writes it, CR LF line ends by default."""
    rng = random.Random(1789)
    lines = [str(n)]
    for i in range(1, n + 1):
        row = [rng.uniform(-1, 1) * 10.0 ** -rng.randint(0, 4) for _ in range(n)]
        row[i - 1] = sum(abs(v) for v in row) + 1
        texts = [long_text(rng, v) for v in row] + [long_text(rng, rng.uniform(-100, 100))]
        if zero_first_pivot and i == 1:
            texts[0] = "0"
        lines += texts
    return (line_end.join(lines) + line_end).encode()


# mtxsolve runs with its default engine unless NO87 is put back for a run.
DEFAULT_ENVIRONMENT = {k: v for k, v in os.environ.items() if k != "NO87"}
SOFTWARE_ENVIRONMENT = dict(DEFAULT_ENVIRONMENT, NO87="")


class Program:
    def __init__(self, name, command, environment, input_path, output_path):
        self.name = name
        self.command = command
        self.environment = environment
        self.input_path = input_path
        self.output_path = output_path
        self.wall = []
        self.cpu = []

    def run(self, prefix=()):
        """One run: wall time and the child's CPU time, in seconds."""
        command = [*prefix, *self.command]
        with open(self.input_path, "rb") as stdin, open(self.output_path, "wb") as stdout:
            start = time.perf_counter()
            child = subprocess.Popen(command, stdin=stdin, stdout=stdout,
                                     stderr=subprocess.PIPE, env=self.environment)
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - start
            child.returncode = os.waitstatus_to_exitcode(status)
            errors = child.stderr.read()
            child.stderr.close()
        if child.returncode != 0:
            raise SystemExit(f"{self.name} failed ({child.returncode}): {errors[:300]!r}")
        return wall, usage.ru_utime + usage.ru_stime, errors

    def timed(self):
        wall, cpu, _ = self.run()
        self.wall.append(wall)
        self.cpu.append(cpu)

    def output(self):
        with open(self.output_path, "rb") as f:
            return f.read()


def first_difference(a, b):
    for k, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return k
    return min(len(a), len(b))


def check_same_output(programs):
    """Every program's output equals the first one's, byte for byte."""
    expected = programs[0].output()
    for p in programs[1:]:
        found = p.output()
        if found != expected:
            k = first_difference(expected, found)
            raise SystemExit(
                f"{p.name} wrote other bytes than {programs[0].name} ({len(found)} against "
                f"{len(expected)}), first at byte {k}: {found[max(0, k - 40):k + 40]!r} "
                f"against {expected[max(0, k - 40):k + 40]!r}")
    return len(expected)


def verdict(value, goal, higher_is_worse=True):
    met = value <= goal if higher_is_worse else value >= goal
    return f"goal <= {goal:g}: {'met' if met else 'NOT met'}"


class InputRuns:
    """The programs run on one input: mtxsolve on each engine and the reference, and mtxsolve
    on the same entries with a zero first pivot; with cr_too (an input of CR LF line ends),
    mtxsolve also on its lines ended by CR alone."""

    def __init__(self, name, make_input, program, reference, workdir, cr_too=False):
        self.name = name

        def written(suffix, data):
            path = os.path.join(workdir, f"{name}{suffix}.txt")
            with open(path, "wb") as f:
                f.write(data)
            return path

        def run(label, command, environment, path):
            output = os.path.join(workdir, f"{name} {label}.out".replace(" ", "_"))
            return Program(f"{label} ({name})", command, environment, path, output)

        full_input = written("", make_input(N))
        dialogue_input = written("_zero_pivot", make_input(N, zero_first_pivot=True))
        self.full = run("mtxsolve", [program], DEFAULT_ENVIRONMENT, full_input)
        self.software = run("mtxsolve with NO87=", [program], SOFTWARE_ENVIRONMENT, full_input)
        self.ref = run("reference", [reference], DEFAULT_ENVIRONMENT, full_input)
        self.dialogue = run("mtxsolve, zero pivot", [program], DEFAULT_ENVIRONMENT,
                            dialogue_input)
        self.software_dialogue = run("mtxsolve with NO87=, zero pivot", [program],
                                     SOFTWARE_ENVIRONMENT, dialogue_input)
        self.programs = [self.full, self.ref, self.software, self.dialogue,
                         self.software_dialogue]
        self.cr = None
        if cr_too:
            self.cr = run("mtxsolve, CR line ends", [program], DEFAULT_ENVIRONMENT,
                          written("_cr", make_input(N, line_end="\r")))
            self.programs.append(self.cr)

    def check(self):
        size = check_same_output([self.full, self.software, self.ref] +
                                 ([self.cr] if self.cr else []))
        check_same_output([self.dialogue, self.software_dialogue])
        print(f"{self.name} input: outputs byte-identical: mtxsolve, mtxsolve with NO87= and "
              f"the reference{', mtxsolve from CR line ends' if self.cr else ''} "
              f"({size} bytes)")

    def report(self, pairs):
        def per_round(f):
            return statistics.median(f(k) for k in range(pairs))

        def ms(values):
            return f"{statistics.median(values) * 1e3:.2f} ms"

        full, ref, software = self.full, self.ref, self.software
        print(f"{self.name} input, medians: mtxsolve {ms(full.wall)} (CPU {ms(full.cpu)}), "
              f"reference {ms(ref.wall)} (CPU {ms(ref.cpu)}), NO87= {ms(software.wall)}; "
              f"zero pivot: {ms(self.dialogue.wall)}, with NO87= "
              f"{ms(self.software_dialogue.wall)}")
        ratio = per_round(lambda k: full.wall[k] / ref.wall[k])
        cpu_ratio = per_round(lambda k: full.cpu[k] / ref.cpu[k])
        print(f"  full N = {N} run / C reference: {ratio:.2f} (CPU time {cpu_ratio:.2f}); "
              f"{verdict(ratio, GOALS['full'])}")
        if self.cr:
            cr = per_round(lambda k: self.cr.wall[k] / ref.wall[k])
            print(f"  the same from CR line ends / C reference (CR LF): {cr:.2f}; "
                  f"{verdict(cr, GOALS['full'])}")
        no87 = per_round(lambda k: software.wall[k] / full.wall[k])
        print(f"  same run with NO87= / default run: {no87:.2f}; "
              f"{verdict(no87, GOALS['no87'])}")
        elimination = per_round(
            lambda k: (software.wall[k] - self.software_dialogue.wall[k]) /
            (full.wall[k] - self.dialogue.wall[k]))
        print(f"  software / coprocessor elimination of this system, estimated from the "
              f"runs: {elimination:.1f}; {verdict(elimination, GOALS['elimination'])} "
              f"(bench_elimination_bench times the loops alone)")


def compare(program, pairs, workdir):
    reference = os.path.join(workdir, "reference_solve")
    subprocess.run(["cc", "-O2", "-o", reference, os.path.join(HERE, "reference_solve.c"),
                    "-lm"], check=True)
    inputs = [InputRuns("short", short_input, program, reference, workdir),
              InputRuns("long", long_input, program, reference, workdir, cr_too=True)]
    everything = [p for runs in inputs for p in runs.programs]

    for p in everything:  # warms the caches, and gives the outputs to check
        p.run()
    for runs in inputs:
        runs.check()

    for k in range(pairs):
        for p in everything if k % 2 == 0 else everything[::-1]:
            p.timed()

    print(f"{pairs} rounds:")
    for runs in inputs:
        runs.report(pairs)
    return inputs


def syscalls(runs, workdir):
    if shutil.which("strace") is None:
        print("system calls: skipped (needs strace)")
        return
    counts = {}
    for p in (runs.full, runs.ref):
        log = os.path.join(workdir, "strace.txt")
        p.run(prefix=("strace", "-c", "-f", "-o", log))
        with open(log) as f:
            total = [line.split() for line in f if line.rstrip().endswith("total")]
        counts[p.name] = int(total[-1][3])
    ours = counts[runs.full.name]
    print(f"system calls of a full run, {runs.name} input: mtxsolve {ours}, reference "
          f"{counts[runs.ref.name]}; {verdict(ours, GOALS['syscalls'])}")


def peak_rss(runs, count=15):
    """The medians over alternated runs: a run's peak varies by some 100 KB with the pages of
    the program that the kernel maps around each fault."""
    if not os.access("/usr/bin/time", os.X_OK):
        print("peak RSS: skipped (needs /usr/bin/time)")
        return
    full, ref = runs.full, runs.ref
    rss = {full.name: [], ref.name: []}
    for _ in range(count):
        for p in (full, ref):
            _, _, errors = p.run(prefix=("/usr/bin/time", "-v"))
            found = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", errors)
            rss[p.name].append(int(found.group(1)))
    ours, theirs = statistics.median(rss[full.name]), statistics.median(rss[ref.name])
    print(f"peak RSS of a full run, {runs.name} input, medians of {count}: mtxsolve "
          f"{ours:.0f} KB (from {min(rss[full.name])} to {max(rss[full.name])}), reference "
          f"{theirs:.0f} KB (from {min(rss[ref.name])} to {max(rss[ref.name])}): "
          f"{ours / theirs:.2f}; {verdict(ours / theirs, GOALS['rss_ratio'])}")


def process_counters(pid):
    """CPU ticks (utime + stime) and context switches (voluntary + involuntary)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)
    switches = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
    return ticks, switches


def idle_cpu(program, seconds, workdir):
    if shutil.which("tmux") is None or not os.path.isdir("/proc/self"):
        print("idle CPU: skipped (needs tmux and /proc)")
        return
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
        (ticks, switches), start = process_counters(pid), time.monotonic()
        time.sleep(seconds)
        (ticks_after, switches_after), elapsed = process_counters(pid), time.monotonic() - start
        return (100.0 * (ticks_after - ticks) / ticks_per_second / elapsed,
                (switches_after - switches) / elapsed)

    try:
        tmux("new-session", "-d", "-s", "idle", "-x", "80", "-y", "25",
             f"exec env -u NO87 '{program}'")
        pid = int(tmux("display", "-p", "-t", "idle", "#{pane_pid}").strip())
        wait_for("NUMBER OF UNKNOWNS ( N ) = ?")
        at_entry, entry_wakeups = share()
        tmux("send-keys", "-t", "idle", "0", "Enter")
        wait_for("( Press any key to exit ... )")
        at_key_wait, key_wait_wakeups = share()
        tmux("send-keys", "-t", "idle", "Enter")
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    print(f"waiting in tmux, over {seconds:g} s: at the entry of N {at_entry:.2f} % of a core, "
          f"{entry_wakeups:.0f} wake-ups/s; at the final key wait {at_key_wait:.2f} % of a "
          f"core ({verdict(at_key_wait, GOALS['idle_cpu'])}), {key_wait_wakeups:.0f} "
          f"wake-ups/s ({verdict(key_wait_wakeups, GOALS['wakeups'])})")


def echo_cost(program, workdir):
    """Bytes and write() calls to the terminal for one echoed character: mtxsolve under
    strace in tmux, the key 7 typed at the entry of N."""
    if shutil.which("tmux") is None or shutil.which("strace") is None:
        print("echo on a terminal: skipped (needs tmux and strace)")
        return
    socket = f"mtxsolve-echo-{os.getpid()}"
    log = os.path.join(workdir, "echo.log")

    def tmux(*args):
        return subprocess.run(["tmux", "-L", socket, "-f", os.devnull, *args], check=True,
                              stdout=subprocess.PIPE, text=True).stdout

    def log_lines():
        with open(log) as f:
            return f.read().splitlines()

    def settled(condition):
        """Polls until condition(lines) holds and the log has stopped growing."""
        deadline = time.monotonic() + 20
        previous = None
        while time.monotonic() < deadline:
            lines = log_lines() if os.path.exists(log) else []
            if condition(lines) and lines == previous:
                return lines
            previous = lines
            time.sleep(0.2)
        raise SystemExit("echo on a terminal: the run did not settle")

    try:
        tmux("new-session", "-d", "-s", "echo", "-x", "80", "-y", "25",
             f"strace -f -qq -e trace=read,write -o '{log}' env -u NO87 '{program}'")
        settled(lambda lines: any(line.split()[1].startswith("write(1,") for line in lines
                                  if len(line.split()) > 1))
        tmux("send-keys", "-t", "echo", "7")
        lines = settled(lambda lines: any('read(0, "7"' in line for line in lines))
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    after = lines[next(k for k, line in enumerate(lines) if 'read(0, "7"' in line) + 1:]
    writes = [line for line in after if " write(1," in line]
    size = sum(int(line.rsplit("=", 1)[1]) for line in writes)
    print(f"one echoed character on a terminal: {size} bytes in {len(writes)} write() calls "
          f"(goal: 1 and 1)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("--pairs", type=int, default=21)
    parser.add_argument("--idle-seconds", type=float, default=3.0)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory(prefix="mtxsolve-bench-") as workdir:
        inputs = compare(program, args.pairs, workdir)
        for runs in inputs:
            syscalls(runs, workdir)
        for runs in inputs:
            peak_rss(runs)
        idle_cpu(program, args.idle_seconds, workdir)
        echo_cost(program, workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
