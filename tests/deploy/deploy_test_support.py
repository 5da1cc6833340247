"""What the deploy tests share: the end of the programs that a test started."""

import signal
import subprocess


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
