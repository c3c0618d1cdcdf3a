#!/usr/bin/env python3
"""Line and branch coverage per layer, from a coverage build's test runs.

Usage: coverage_report.py BUILD_DIR SOURCE_DIR

Merges the raw profiles that the runs left in BUILD_DIR/profiles (LLVM_PROFILE_FILE), reads
the counts of every program and test program of the build (llvm-cov export), and prints for
each folder of SOURCE_DIR/src (a layer, or a host's folder) and for all of them the lines and
branches run at least once, then the files of each layer with the lines not run.
"""

import glob
import json
import os
import subprocess
import sys
from collections import defaultdict


def tool(name):
    """The llvm tool of the clang that built, else the one on the path."""
    version = subprocess.run(["clang", "-dumpversion"], capture_output=True, text=True)
    major = version.stdout.strip().split(".")[0]
    for candidate in (f"{name}-{major}", name):
        if subprocess.run(["which", candidate], capture_output=True).returncode == 0:
            return candidate
    sys.exit(f"{name} not found")


def executables(build):
    """The build's programs with coverage counts: every executable in its top folder."""
    found = []
    for path in sorted(glob.glob(os.path.join(build, "*"))):
        if os.path.isfile(path) and os.access(path, os.X_OK):
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    found.append(path)
    return found


def percent(covered, count):
    return f"{100.0 * covered / count:5.1f}%" if count else "    -"


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, source = (os.path.abspath(a) for a in sys.argv[1:])
    raw = glob.glob(os.path.join(build, "profiles", "*.profraw"))
    if not raw:
        sys.exit("no profiles: run the tests with LLVM_PROFILE_FILE set")
    merged = os.path.join(build, "coverage.profdata")
    subprocess.run([tool("llvm-profdata"), "merge", "-sparse", "-o", merged, *raw], check=True)
    programs = executables(build)
    objects = [programs[0]] + [a for p in programs[1:] for a in ("-object", p)]
    exported = subprocess.run([tool("llvm-cov"), "export", "-summary-only",
                               f"-instr-profile={merged}", *objects],
                              capture_output=True, text=True, check=True)
    files = json.loads(exported.stdout)["data"][0]["files"]

    # A header reached both through its layer's include root and by its own path is one file:
    # of its two counts, the one that saw more of it.
    src = os.path.join(source, "src") + os.sep
    summaries = {}
    for entry in files:
        name = os.path.realpath(entry["filename"])
        if not name.startswith(src):
            continue
        s = entry["summary"]
        counts = (s["lines"]["covered"], s["lines"]["count"], s["branches"]["covered"],
                  s["branches"]["count"])
        if name not in summaries or counts > summaries[name]:
            summaries[name] = counts

    totals = defaultdict(lambda: [0, 0, 0, 0])  # lines run, lines, branches run, branches
    missed = defaultdict(list)
    for name, counts in summaries.items():
        relative = name[len(src):]
        layer = os.path.dirname(relative) or "(entry points)"
        for key in (layer, "all"):
            totals[key] = [t + c for t, c in zip(totals[key], counts)]
        if counts[0] < counts[1]:
            missed[layer].append((counts[1] - counts[0], relative))

    print(f"{'layer':<16} {'lines':>18} {'branches':>18}")
    for layer in sorted(k for k in totals if k != "all") + ["all"]:
        lc, ln, bc, bn = totals[layer]
        print(f"{layer:<16} {percent(lc, ln)} {lc:5}/{ln:<5} {percent(bc, bn)} {bc:5}/{bn:<5}")
    print("\nlines not run, by file:")
    for layer in sorted(missed):
        for count, name in sorted(missed[layer], reverse=True):
            print(f"  {count:5}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
