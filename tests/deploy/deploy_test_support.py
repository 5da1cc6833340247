"""What the deploy tests share: their checks and their verdict, and the end of the programs
that a test started."""

import signal
import subprocess
import sys

failures = []


def check(condition, what):
    """Notes a check that failed, and goes on: one run reports every failed check."""
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def verdict():
    """The test's exit status: 1 when any check failed, else 0."""
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print("every check passed")
    return 0


def stop_processes(processes, timeout=10):
    """Asks each process that still runs to stop, then waits for each; one that does not stop
    in time is killed, so that a test leaves nothing behind."""
    for process in processes:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
    for process in processes:
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
