#!/usr/bin/env python3
"""How mtxsolve ends under faults, on pseudo-terminals: a terminal that does not read, every
signal that ends a process, Ctrl-C with the keys not read, failing and closed output,
typed-ahead Enter, stops that the kernel discards, two terminals, a read-only terminal, too
few descriptors, too little memory.

Usage: test_endings.py PATH-OF-MTXSOLVE [CASE], or --list for the cases' names

Each case starts the program with a pseudo-terminal as its controlling terminal (and as
whichever standard handles the case gives it), polls the terminal's output for the expected
state with a timeout, and after the ending checks the terminal: modes as before, autowrap on,
cursor shown, colours reset (the output ends with the restore), the keypad in normal mode
again where the program set it to application mode, and no byte left in its input that the
test did not type for the shell.
"""

import errno
import fcntl
import os
import platform
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_transcripts import TRANSCRIPTS, environment, n89_case, title_block  # noqa: E402
import scenarios  # noqa: E402

TIMEOUT = 20.0  # seconds for any one expected state
TITLE = b"NUMBER OF UNKNOWNS ( N ) = ?"
CLOSING = b"Press"  # of the closing prompt: cells drawn as they change, blanks skipped
RESTORE_END = b"\x1b[0 q\x1b[?25h"
KEYPAD_ON = b"\x1b[?1h\x1b="
KEYPAD_OFF = b"\x1b[?1l\x1b>"
REPAINT = b"\x1b[H\x1b[2J"
# The write system call, by which /proc/PID/syscall shows a process blocked writing.
WRITE_CALL = {"x86_64": "1", "aarch64": "64"}.get(platform.machine())

ENDING_SIGNALS = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGALRM,
                  signal.SIGUSR1, signal.SIGUSR2, signal.SIGVTALRM, signal.SIGPROF,
                  signal.SIGXCPU, signal.SIGXFSZ, signal.SIGPWR, signal.SIGSYS, signal.SIGTRAP,
                  signal.SIGILL, signal.SIGIO, signal.SIGSTKFLT, signal.SIGSEGV, signal.SIGBUS,
                  signal.SIGFPE, signal.SIGABRT]


class Failure(Exception):
    pass


class Pty:
    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.name = os.ttyname(self.slave)

    def resize(self, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))

    def modes(self):
        return termios.tcgetattr(self.master)  # a master reads its slave's modes

    def left_for_shell(self):
        """The bytes a shell would read next, whatever the line discipline holds."""
        modes = termios.tcgetattr(self.slave)
        peek = [modes[0], modes[1], modes[2], modes[3] & ~termios.ICANON, modes[4], modes[5],
                list(modes[6])]
        peek[6][termios.VMIN] = 0
        peek[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, peek)
        try:
            return os.read(self.slave, 4096)
        finally:
            termios.tcsetattr(self.slave, termios.TCSANOW, modes)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Run:
    """The program started with ctty as its controlling terminal. stdin, stdout: a descriptor,
    None for the terminal, or "closed"; standard error is a pipe the test reads."""

    def __init__(self, program, ctty, stdin=None, stdout=None, rlimits=(), ignored=(),
                 typed_before=b"", argv=None):
        self.ctty = ctty
        self.before = ctty.modes()
        self.output = b""
        if typed_before:
            os.write(ctty.master, typed_before)
        err_read, err_write = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(ctty.slave, termios.TIOCSCTTY, 0)
                for fd, target in ((0, stdin), (1, stdout), (2, err_write)):
                    if target == "closed":
                        os.close(fd)
                    else:
                        os.dup2(ctty.slave if target is None else target, fd)
                for s in (signal.SIGPIPE, signal.SIGXFSZ):  # as a shell starts a program
                    signal.signal(s, signal.SIG_DFL)
                for s in ignored:
                    signal.signal(s, signal.SIG_IGN)
                for which, value in rlimits:
                    resource.setrlimit(which, (value, value))
                env = environment({"LC_ALL": "C.UTF-8", "TERM": "xterm"})
                argv = argv or [program]
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(err_write)
        self.err = err_read
        self.status = None

    def read(self, wait=0.05, screen=None):
        """Adds what the screen's terminal (the controlling one unless given) has drawn."""
        fd = (screen or self.ctty).master
        r, _, _ = select.select([fd], [], [], wait)
        if r:
            try:
                self.output += os.read(fd, 65536)
            except OSError:
                pass

    def wait_output(self, text, what, since=0, screen=None):
        deadline = time.monotonic() + TIMEOUT
        while text not in self.output[since:]:
            if time.monotonic() > deadline:
                raise Failure(f"{what}: {text!r} not shown within {TIMEOUT:.0f} s; output ends "
                              f"{self.output[-200:]!r}")
            self.read(screen=screen)

    def type(self, keys):
        os.write(self.ctty.master, keys)

    def ended(self, read_output=True):
        """Waits for the end; the wait status. Reads the terminal meanwhile unless told not
        to (a terminal that does not read)."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise Failure(f"the program did not end within {TIMEOUT:.0f} s")
            if read_output:
                self.read()
            else:
                time.sleep(0.02)
        fcntl.fcntl(self.ctty.master, fcntl.F_SETFL, os.O_NONBLOCK)
        try:
            while True:
                data = os.read(self.ctty.master, 65536)
                if not data:
                    break
                self.output += data
        except OSError:
            pass
        fcntl.fcntl(self.ctty.master, fcntl.F_SETFL, 0)
        self.stderr = b""
        while True:
            data = os.read(self.err, 4096)
            if not data:
                break
            self.stderr += data
        os.close(self.err)
        self.status = os.waitstatus_to_exitcode(status)
        return self.status


def check_restored(run, what, pty=None, drawn=True, keypad=True):
    """keypad: True where the keys are read on the terminal that shows the screen (its
    keypad was set at the take-over), False where it must never be set, None where the
    bytes of the take-over may have been dropped (a stalled terminal)."""
    pty = pty or run.ctty
    if pty.modes() != run.before:
        raise Failure(f"{what}: modes not as before:\n  before {run.before}\n"
                      f"  after  {pty.modes()}")
    if drawn:
        out = run.output
        last_off = out.rfind(b"\x1b[?7l")
        if not out.endswith(RESTORE_END) or out.rfind(b"\x1b[0m\x1b[?7h") < last_off:
            raise Failure(f"{what}: the terminal was not given back; output ends {out[-120:]!r}")
        first_paint = out.find(b"\x1b[?7l")
        if keypad and not -1 < out.find(KEYPAD_ON) < first_paint:
            raise Failure(f"{what}: no keypad mode at the take-over; output starts "
                          f"{out[:40]!r}")
        if keypad is False and KEYPAD_ON in out:
            raise Failure(f"{what}: the keypad's mode set where no keys are read")
        if out.rfind(KEYPAD_ON) > out.rfind(KEYPAD_OFF):
            raise Failure(f"{what}: the keypad left in application mode; output ends "
                          f"{out[-120:]!r}")
    left = pty.left_for_shell()
    if left:
        raise Failure(f"{what}: {left!r} left for the shell")


def expect_status(run, status, what):
    if run.status != status:
        raise Failure(f"{what}: status {run.status}, expected {status}; standard error "
                      f"{run.stderr[:200]!r}")


def blocked_writing(pid):
    try:
        with open(f"/proc/{pid}/syscall") as f:
            return f.read().split()[0] == WRITE_CALL
    except OSError:
        return False


def sanitized(program):
    with open(program, "rb") as f:
        data = f.read()
    return b"libasan" in data or b"AddressSanitizer" in data


# Cases. Each takes the program's path and raises Failure.

def stalled_terminal(program):
    """Repaints after resizes fill the terminal's buffer while nothing reads it; each ending
    signal still ends the program, which gives the terminal back."""
    if WRITE_CALL is None:
        return "skipped: no write system call number for this machine"
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
        pty = Pty()
        try:
            run = Run(program, pty, rlimits=[(resource.RLIMIT_CORE, 0)])
            run.wait_output(TITLE, "title screen")
            for i in range(2000):
                if blocked_writing(run.pid):
                    break
                pty.resize(24 + i % 2)
                time.sleep(0.002)
            else:
                raise Failure("the program never blocked writing to the terminal")
            os.kill(run.pid, sig)
            run.ended(read_output=False)
            what = f"stalled terminal, {sig.name}"
            expect_status(run, -sig, what)
            check_restored(run, what, keypad=None)
        finally:
            pty.close()


def every_ending_signal(program):
    for sig in ENDING_SIGNALS:
        pty = Pty()
        try:
            run = Run(program, pty, rlimits=[(resource.RLIMIT_CORE, 0)])
            run.wait_output(TITLE, "title screen")
            os.kill(run.pid, sig)
            run.ended()
            expect_status(run, -sig, sig.name)
            check_restored(run, sig.name)
        finally:
            pty.close()


def ignored_signal_stays_ignored(program):
    pty = Pty()
    try:
        run = Run(program, pty, ignored=[signal.SIGUSR1])
        run.wait_output(TITLE, "title screen")
        os.kill(run.pid, signal.SIGUSR1)
        mark = len(run.output)
        run.type(b"0\r")
        run.wait_output(CLOSING, "N = 0 after an ignored SIGUSR1", since=mark)
        run.type(b"x")
        run.ended()
        expect_status(run, 0, "ignored SIGUSR1")
        check_restored(run, "ignored SIGUSR1")
    finally:
        pty.close()


def pipeline_interrupted(program):
    """producer | mtxsolve: the terminal only shows the screen; Ctrl-C there interrupts."""
    pty = Pty()
    producer_read, producer_write = os.pipe()
    try:
        run = Run(program, pty, stdin=producer_read)
        os.close(producer_read)
        deadline = time.monotonic() + TIMEOUT
        while pty.modes() == run.before and time.monotonic() < deadline:
            run.read()  # until the take-over
        modes = pty.modes()
        lflag, oflag = modes[3], modes[1]
        if not (lflag & termios.ISIG and lflag & termios.ICANON) or lflag & termios.ECHO \
                or oflag & termios.OPOST:
            raise Failure(f"screen-only terminal: lflag {lflag:#o}, oflag {oflag:#o}; expected "
                          "ISIG and ICANON kept, ECHO and OPOST off")
        run.type(b"abc\x03")
        run.ended()
        expect_status(run, -signal.SIGINT, "Ctrl-C in a pipeline")
        check_restored(run, "Ctrl-C in a pipeline", keypad=False)
    finally:
        os.close(producer_write)
        pty.close()


def failing_output(program):
    """Standard output on a full device and closed: the report on standard error, a status
    that is not 0; typed at the terminal, which is given back."""
    cases = [("/dev/full", b"Disk full in module MTXSOLVE at address 0F3A:"),
             ("closed", b"Device I/O error in module MTXSOLVE at address 0F3A:")]
    for target, report in cases:
        pty = Pty()
        fd = os.open(target, os.O_WRONLY) if target != "closed" else None
        try:
            run = Run(program, pty, stdout=fd if fd is not None else "closed")
            run.ended()
            what = f"standard output {target}"
            if report not in run.stderr or run.status in (0, None) or run.status < 0:
                raise Failure(f"{what}: status {run.status}, standard error {run.stderr!r}")
            check_restored(run, what, drawn=False)
        finally:
            if fd is not None:
                os.close(fd)
            pty.close()


def full_file_system(program):
    """N = 89 into a small tmpfs: cut mid-way, "Disk full", a status that is not 0."""
    directory = tempfile.mkdtemp(prefix="mtx-full-")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", directory],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    try:
        if not mounted:
            return "skipped: no tmpfs can be mounted here"
        with open(os.path.join(TRANSCRIPTS, "n2_solved.out"), "rb") as f:
            data, _ = n89_case(title_block(f.read()))
        with tempfile.TemporaryFile() as inp, open(os.path.join(directory, "out"), "wb") as out:
            inp.write(data)
            inp.seek(0)
            result = subprocess.run([program], stdin=inp, stdout=out, stderr=subprocess.PIPE,
                                    env=environment({}), timeout=60)
        if b"\r\nDisk full in module MTXSOLVE at address 0F3A:" not in result.stderr or \
                result.returncode != 1:
            raise Failure(f"full tmpfs: status {result.returncode}, standard error "
                          f"{result.stderr!r}")
    finally:
        if mounted:
            subprocess.run(["umount", directory])
        os.rmdir(directory)


def closed_pipe(program):
    """The reader of the output pipe goes away: a quiet end as by SIGPIPE, terminal restored."""
    pty = Pty()
    out_read, out_write = os.pipe()
    try:
        run = Run(program, pty, stdout=out_write)
        os.close(out_write)
        got = b""
        while len(got) < 100:
            got += os.read(out_read, 100 - len(got))
        os.close(out_read)
        out_read = None
        run.type(b"1\r")  # the next flush meets the closed pipe
        run.ended()
        expect_status(run, -signal.SIGPIPE, "closed pipe")
        if run.stderr:
            raise Failure(f"closed pipe: standard error {run.stderr!r}")
        check_restored(run, "closed pipe")
    finally:
        if out_read is not None:
            os.close(out_read)
        pty.close()


def typed_ahead_enter(program):
    """An Enter typed before the take-over, and one typed while stopped, count as Enter; the
    dialogue goes to a file, where each entry shows as it was taken."""
    pty = Pty()
    with tempfile.TemporaryFile() as out:
        try:
            run = Run(program, pty, stdout=out.fileno(), typed_before=b"1\r")

            def wait_file(text, what):
                deadline = time.monotonic() + TIMEOUT
                while True:
                    out.seek(0)
                    data = out.read()
                    if data.endswith(text):
                        return
                    if time.monotonic() > deadline:
                        raise Failure(f"{what}: output file ends {data[-120:]!r}, expected "
                                      f"{text!r}")
                    time.sleep(0.02)

            wait_file(b"( N ) = ? 1\r\n              A  1  1   =  ? ",
                      "N = 1 typed before the take-over")
            mark = len(run.output)
            run.type(b"4")
            run.wait_output(b"4", "the 4 echoed", since=mark)
            os.kill(run.pid, signal.SIGSTOP)
            termios.tcsetattr(pty.slave, termios.TCSANOW, run.before)  # as a shell does
            run.type(b"\r")  # arrives as LF, through ICRNL
            os.kill(run.pid, signal.SIGCONT)
            wait_file(b"A  1  1   =  ? 4\r\n              A  1  2   =  ? ",
                      "Enter typed while stopped")
            run.type(b"2\r")
            wait_file(b"X 1   =   .5 \r\n\r\n              ( Press any key to exit ... )\r\n\r\n",
                      "X1 = .5: nothing lost or merged")
            run.type(b"x")
            run.ended()
            expect_status(run, 0, "typed ahead")
            check_restored(run, "typed ahead")
        finally:
            pty.close()


def raw(modes):
    return not modes[3] & (termios.ICANON | termios.ECHO | termios.ISIG) and \
        not modes[0] & termios.ICRNL


def stop_discarded_session_leader(program):
    """The program leads its session (as under tmux new-session, xterm -e, ssh -t): the
    kernel discards a SIGTSTP's stop and no SIGCONT comes. The run goes on in raw mode at
    once, the screen drawn again, the keypad set again; the key typed before the stop is
    kept and the Enter typed after it is an Enter."""
    pty = Pty()
    try:
        run = Run(program, pty)
        run.wait_output(TITLE, "title screen")
        mark = len(run.output)
        run.type(b"0")
        run.wait_output(b"0", "the 0 echoed", since=mark)
        mark = len(run.output)
        os.kill(run.pid, signal.SIGTSTP)
        run.wait_output(KEYPAD_OFF, "the terminal given back for the stop", since=mark)
        run.wait_output(REPAINT, "the repaint after the stop that did not happen",
                        since=run.output.index(KEYPAD_OFF, mark))
        after = run.output[run.output.index(KEYPAD_OFF, mark):]
        if KEYPAD_ON not in after[:after.index(REPAINT)]:
            raise Failure(f"discarded stop: the keypad not set again; output {after[:80]!r}")
        if not raw(pty.modes()):
            raise Failure(f"discarded stop: the terminal not raw again: {pty.modes()}")
        mark = len(run.output)
        run.type(b"\r")
        run.wait_output(CLOSING, "N = 0 entered after the stop", since=mark)
        run.type(b"x")
        run.ended()
        expect_status(run, 0, "discarded stop")
        check_restored(run, "discarded stop")
    finally:
        pty.close()


def stop_discarded_in_a_pipeline(program):
    """sh -c 'producer | mtxsolve' (a shell without job control): Ctrl-Z at the terminal,
    which only shows the screen, sends SIGTSTP to the whole group, and the kernel discards
    the stop. The terminal keeps what drawing needs (no echo), the screen is drawn again,
    and the dialogue goes on from the pipe."""
    pty = Pty()
    producer_read, producer_write = os.pipe()
    try:
        run = Run(program, pty, stdin=producer_read,
                  argv=["/bin/sh", "-c", 'cat | "$0"', program])
        os.close(producer_read)
        run.wait_output(TITLE, "title screen in a pipeline")
        drawing = pty.modes()
        mark = len(run.output)
        run.type(b"\x1a")
        run.wait_output(REPAINT, "the repaint after the stop that did not happen", since=mark)
        if pty.modes() != drawing:
            raise Failure(f"discarded stop in a pipeline: modes {pty.modes()}, expected "
                          f"{drawing}")
        os.write(producer_write, b"0\r")
        run.wait_output(CLOSING, "N = 0 from the pipe after the stop", since=mark)
        os.write(producer_write, b"x")
        os.close(producer_write)  # the producer ends, and with it the shell
        producer_write = None
        run.ended()
        expect_status(run, 0, "discarded stop in a pipeline")
        check_restored(run, "discarded stop in a pipeline", keypad=False)
    finally:
        if producer_write is not None:
            os.close(producer_write)
        pty.close()


def two_terminals(program):
    keys, screen = Pty(), Pty()
    try:
        screen_before = screen.modes()
        run = Run(program, keys, stdout=screen.slave)
        run.wait_output(TITLE, "title screen on the second terminal", screen=screen)
        lflag = keys.modes()[3]
        if lflag & (termios.ICANON | termios.ECHO | termios.ISIG):
            raise Failure(f"two terminals: the key terminal not raw (lflag {lflag:#o})")
        if screen.modes()[3] & termios.ECHO or not screen.modes()[3] & termios.ICANON:
            raise Failure("two terminals: the screen's terminal not set for drawing only")
        run.type(b"0\r")
        run.wait_output(CLOSING, "N = 0 on the second terminal", screen=screen)
        run.type(b"x")
        run.ended(read_output=False)
        while not run.output.endswith(RESTORE_END) and select.select([screen.master], [], [], 1)[0]:
            run.output += os.read(screen.master, 65536)
        expect_status(run, 0, "two terminals")
        check_restored(run, "two terminals, the keys' terminal", drawn=False)
        if screen.modes() != screen_before or not run.output.endswith(RESTORE_END):
            raise Failure("two terminals: the screen's terminal not given back")
        if KEYPAD_ON in run.output:
            raise Failure("two terminals: the keypad's mode set where no keys are read")
    finally:
        keys.close()
        screen.close()


def read_only_terminal(program):
    """Standard input the terminal opened read-only, output to a file: the screen is drawn
    (the typing shows there, the dialogue goes to the file)."""
    pty = Pty()
    keys = os.open(pty.name, os.O_RDONLY | os.O_NOCTTY)
    with tempfile.TemporaryFile() as out:
        try:
            run = Run(program, pty, stdin=keys, stdout=out.fileno())
            run.wait_output(b"\x1b[2J", "the screen on a read-only terminal")
            mark = len(run.output)
            run.type(b"0")
            run.wait_output(b"0", "the typing on a read-only terminal", since=mark)
            run.type(b"\r")
            deadline = time.monotonic() + TIMEOUT
            while out.seek(0) == 0 and b"( Press any key to exit ... )" not in out.read():
                if time.monotonic() > deadline:
                    raise Failure("read-only terminal: the closing prompt not in the file")
                run.read()
            run.type(b"x")
            run.ended()
            expect_status(run, 0, "read-only terminal")
            check_restored(run, "read-only terminal")
        finally:
            os.close(keys)
            pty.close()


def too_few_descriptors(program):
    if sanitized(program):
        return "skipped: a sanitizer build's checks open descriptors of their own"
    pty = Pty()
    try:
        run = Run(program, pty, rlimits=[(resource.RLIMIT_NOFILE, 4)])
        run.ended()
        if run.status == 127 and b"loading shared libraries" in run.stderr:
            return "skipped: the program cannot be loaded with 4 descriptors"
        if run.stderr != b"\r\nError during run-time initialization\r\n" or run.status != 1:
            raise Failure(f"descriptor limit: status {run.status}, standard error "
                          f"{run.stderr!r}")
        check_restored(run, "descriptor limit", drawn=False)
        if run.output:
            raise Failure(f"descriptor limit: drawn {run.output[:100]!r}")
    finally:
        pty.close()


def too_little_memory(program):
    """From a limit too small to load the program up to one that runs it: the program never
    aborts, and where start-up runs short it says "Out of memory"."""
    if sanitized(program):
        return "skipped: a sanitizer build does not start under a memory limit"
    said = False
    for kilobytes in range(1024, 65536, 128):
        pty = Pty()
        try:
            run = Run(program, pty, rlimits=[(resource.RLIMIT_AS, kilobytes * 1024),
                                            (resource.RLIMIT_CORE, 0)])
            deadline = time.monotonic() + TIMEOUT
            while TITLE not in run.output and time.monotonic() < deadline:
                if os.waitid(os.P_PID, run.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT):
                    break  # ended (not reaped yet)
                run.read()
            if TITLE in run.output:
                os.kill(run.pid, signal.SIGTERM)
                run.ended()
                check_restored(run, f"started under {kilobytes} KB")
                break
            run.ended()
            what = f"start-up under {kilobytes} KB"
            if run.status < 0 or b"terminate called" in run.stderr:
                raise Failure(f"{what}: status {run.status}, standard error {run.stderr!r}")
            if b"Out of memory" in run.stderr:
                said = True
                if run.stderr != b"\r\nOut of memory\r\n" or run.status != 1:
                    raise Failure(f"{what}: status {run.status}, standard error "
                                  f"{run.stderr!r}")
            check_restored(run, what, drawn=False)
        finally:
            pty.close()
    else:
        raise Failure("the program did not start under 64 MB")
    if not said:
        return "skipped: no limit between loading and starting left start-up short"


CASES = [stalled_terminal, every_ending_signal, ignored_signal_stays_ignored,
         pipeline_interrupted, failing_output, full_file_system, closed_pipe, typed_ahead_enter,
         stop_discarded_session_leader, stop_discarded_in_a_pipeline, two_terminals,
         read_only_terminal, too_few_descriptors, too_little_memory]


def main():
    program, names = scenarios.chosen([case.__name__ for case in CASES], __doc__)
    program = os.path.abspath(program)
    failures = 0
    for case in (case for case in CASES if case.__name__ in names):
        try:
            note = case(program)
            print(f"ok   {case.__name__}" + (f" ({note})" if note else ""))
        except Failure as failure:
            failures += 1
            print(f"FAIL {case.__name__}: {failure}")
    print(f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
