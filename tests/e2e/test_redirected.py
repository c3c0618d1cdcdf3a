#!/usr/bin/env python3
"""mtxsolve with both standard handles redirected, as other programs meet it: a caller that
answers each prompt through pipes, and the endings where input or output fails.

Usage: test_redirected.py PATH-OF-MTXSOLVE [CASE], or --list for the cases' names (each
label's words joined by underscores)

The caller reads the dialogue up to each prompt before it writes the answer, so a program
that does not write out each prompt before it waits for the answer hangs it (a time limit
tells). The endings: standard output closed, on a full device or a pipe whose reader is
gone, and standard input closed; each with its exit status (a negative one: ended by that
signal) and what standard output and standard error hold.
"""

import os
import re
import select
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import scenarios  # noqa: E402

TRANSCRIPTS = os.path.join(HERE, "transcripts")
PROMPT_WAIT = 10  # seconds a prompt may take to come


def transcript(name, suffix):
    with open(os.path.join(TRANSCRIPTS, name + suffix), "rb") as f:
        return f.read()


def environment():
    return {k: v for k, v in os.environ.items() if k.upper() != "NO87"}


def conversation(program):
    """Answers each prompt of n2_solved once it has been written; the whole dialogue must be
    the transcript. Gives a failure text, or None."""
    answers = transcript("n2_solved", ".in").splitlines(keepends=True)
    process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               env=environment())
    seen = b""
    try:
        for asked, answer in enumerate(answers[:-1]):  # the last line: the closing key
            deadline = time.monotonic() + PROMPT_WAIT
            while seen.count(b"? ") <= asked:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
                    return f"no prompt after {len(seen)} bytes: ...{seen[-60:]!r}"
                chunk = os.read(process.stdout.fileno(), 65536)
                if not chunk:
                    return f"the output ended after ...{seen[-60:]!r}"
                seen += chunk
            process.stdin.write(answer)
            process.stdin.flush()
        process.stdin.write(answers[-1])
        process.stdin.close()
        seen += process.stdout.read()
        status = process.wait(timeout=PROMPT_WAIT)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if seen != transcript("n2_solved", ".out"):
        return f"the dialogue differs from the transcript: ...{seen[-120:]!r}"
    if status != 0:
        return f"exit status {status}"
    return None


def n89_input():
    n = 89
    lines = [str(n)] + [str(i) if j == n + 1 else ("1" if i == j else "0")
                        for i in range(1, n + 1) for j in range(1, n + 2)]
    return ("\n".join(lines) + "\n").encode()


def run(program, stdin=None, stdout=subprocess.PIPE, close=None, data=None):
    def closing():
        if close is not None:
            os.close(close)
    return subprocess.run([program], stdin=stdin, input=data, stdout=stdout,
                          stderr=subprocess.PIPE, env=environment(), timeout=60,
                          preexec_fn=closing)


def report(text):
    """A run-time report as it is written: its line end, the text, the module and address."""
    return re.compile(rb"\r\n" + re.escape(text) + rb" in module MTXSOLVE at address 0F3A:[0-9A-F]{4}\r\n")


def reader_gone(program):
    """N = 89's dialogue into a pipe whose reader leaves after the first bytes."""
    process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=environment())
    process.stdout.read(100)
    process.stdout.close()
    try:
        process.stdin.write(n89_input())
        process.stdin.close()
    except BrokenPipeError:
        pass
    error = process.stderr.read()
    return process.wait(timeout=60), b"", error


def endings(program):
    """(label, exit status, standard output: bytes or a pattern, standard error, how to run)."""
    solved_in = os.path.join(TRANSCRIPTS, "n2_solved.in")

    def from_file(**settings):
        def go():
            with open(solved_in, "rb") as stdin:
                result = run(program, stdin=stdin, **settings)
            return result.returncode, result.stdout or b"", result.stderr
        return go

    def into_full_device():
        with open(solved_in, "rb") as stdin, open("/dev/full", "wb") as full:
            result = run(program, stdin=stdin, stdout=full)
        return result.returncode, b"", result.stderr

    title_and_prompt = transcript("n2_solved", ".out")[:transcript("n2_solved", ".out").index(b"? ") + 2]
    return [
        ("standard output closed", 1, b"", report(b"Device I/O error"),
         from_file(stdout=None, close=1)),
        ("standard output on a full device", 1, b"", report(b"Disk full"), into_full_device),
        ("the reader of the output pipe gone", -signal.SIGPIPE, b"", b"",
         lambda: reader_gone(program)),
        ("standard input closed", 0,
         re.compile(re.escape(title_and_prompt) + report(b"Device I/O error").pattern + rb"\Z"),
         b"", from_file(close=0)),
    ]


def matches(expected, got):
    return expected.fullmatch(got) is not None if hasattr(expected, "fullmatch") else got == expected


CONVERSATION = "a caller that answers each prompt"


def name_of(label):
    return re.sub(r"[^a-z0-9]+", "_", label.lower()).strip("_")


def main():
    labels = [CONVERSATION] + [ending[0] for ending in endings("")]
    program, names = scenarios.chosen([name_of(label) for label in labels], __doc__)
    failures = 0
    if name_of(CONVERSATION) in names:
        wrong = conversation(program)
        failures += wrong is not None
        print(f"{'FAIL' if wrong else 'ok  '} {CONVERSATION}{': ' + wrong if wrong else ''}")
    for label, status, out, err, go in endings(program):
        if name_of(label) not in names:
            continue
        got_status, got_out, got_err = go()
        wrong = []
        if got_status != status:
            wrong.append(f"exit status {got_status}, expected {status}")
        if not matches(out, got_out):
            wrong.append(f"standard output ...{got_out[-120:]!r}")
        if not matches(err, got_err):
            wrong.append(f"standard error {got_err[:200]!r}")
        failures += bool(wrong)
        print(f"{'FAIL' if wrong else 'ok  '} {label}{': ' + '; '.join(wrong) if wrong else ''}")
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
