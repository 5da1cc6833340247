#!/usr/bin/env python3
"""The console's metrics as the monitoring reads them: against printer emulators, one updated
before (so that the history has its last update), one up to date and one that another update
holds while it waits for the printer. The text passes promtool; the held printer is reported
as in use and receives no frame of the metrics run; with --output the file appears whole,
readable for the exporter's user, with no temporary file left beside it; a real node exporter
serves the series from its textfile directory; a file that cannot be written ends with 74.

Everything goes into one temporary directory: device root, state, runtime directory.

Usage: metrics_test.py BIN_DIR PROMTOOL NODE_EXPORTER
"""

import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import urllib.request

# The shared helpers are read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
from deploy_test_support import check, stop_processes, verdict  # noqa: E402

def read(path):
    with open(path, errors="replace") as text:
        return text.read()


def wait_for(condition, what, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit("gave up waiting: " + what)
        time.sleep(0.05)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    bin_dir, promtool, exporter = sys.argv[1:4]
    cli = os.path.join(bin_dir, "hlr7300-lut-update-cli")
    scratch = tempfile.mkdtemp(prefix="lut-metrics-")
    processes = []
    try:
        environment = dict(os.environ)
        for name, folder in (("VELQPORT_DEVICE_DIR", "devices"), ("XDG_STATE_HOME", "state"),
                             ("XDG_RUNTIME_DIR", "run"), ("HOME", "home")):
            environment[name] = os.path.join(scratch, folder)
            os.makedirs(environment[name], mode=0o700)
        environment["VELQPORT_BACKEND"] = "virtual"

        logs = {}
        for name, options in (("updated", []), ("current", ["--up-to-date"]),
                              ("held", ["--busy", "100000"])):
            logs[name] = os.path.join(scratch, name + ".log")
            processes.append(subprocess.Popen(
                [os.path.join(bin_dir, "hlr7300-emulator"), "--name", name] + options,
                stdout=open(logs[name], "w"), stderr=subprocess.STDOUT, env=environment))
        for name, log in logs.items():
            wait_for(lambda: ": attached " in read(log), "the emulator of " + name)

        run = subprocess.run([cli, "-q", "update", "--device", "virtual:updated"],
                             env=environment, timeout=120)
        check(run.returncode == 0, "the first printer is updated: %d" % run.returncode)

        # Another update holds the busy printer while it waits for it.
        holder = subprocess.Popen([cli, "-q", "update", "--device", "virtual:held"],
                                  env=environment, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        processes.insert(0, holder)
        wait_for(lambda: "status request" in read(logs["held"]), "the update of the held printer")

        run = subprocess.run([cli, "metrics"], env=environment, capture_output=True, text=True,
                             timeout=120)
        print(run.stdout + run.stderr)
        check(run.returncode == 0, "metrics ends with 0: %d" % run.returncode)
        text = run.stdout
        checked = subprocess.run([promtool, "check", "metrics"], input=text, capture_output=True,
                                 text=True, timeout=60)
        check(checked.returncode == 0,
              "promtool accepts the metrics: %s%s" % (checked.stdout, checked.stderr))
        for line in (
                'hlr7300_printers 3',
                'hlr7300_printer_info{id="virtual:updated",backend="virtual",lut="SLTA7180"} 1',
                'hlr7300_printer_info{id="virtual:held",backend="virtual",lut=""} 1',
                'hlr7300_printer_state{id="virtual:held",state="in-use"} 1',
                'hlr7300_printer_state{id="virtual:current",state="ready"} 1',
                'hlr7300_printer_update_needed{id="virtual:current"} 0',
                'hlr7300_printer_last_update_outcome{id="virtual:updated",outcome="updated"} 1'):
            check(line in text.splitlines(), "the metrics hold %s" % line)
        check('hlr7300_printer_last_update_timestamp_seconds{id="virtual:updated"} ' in text,
              "the updated printer's last update has its time")
        check("last_update_outcome{id=\"virtual:current\"" not in text,
              "a printer never updated has no last update")
        # The metrics run asked the held printer nothing: its update never got to the versions.
        check("version request" not in read(logs["held"]), "the held printer is not touched")
        holder.send_signal(signal.SIGTERM)
        holder.wait(timeout=60)

        # Into the collector's directory: whole, readable by the exporter, nothing else left.
        textfiles = os.path.join(scratch, "textfiles")
        os.makedirs(textfiles)
        target = os.path.join(textfiles, "hlr7300-lut-update.prom")
        for _ in range(2):
            run = subprocess.run([cli, "metrics", "--output", target], env=environment,
                                 capture_output=True, text=True, timeout=120)
            check(run.returncode == 0 and run.stdout == "",
                  "metrics --output: %d %s" % (run.returncode, run.stderr))
        check(os.listdir(textfiles) == ["hlr7300-lut-update.prom"],
              "only the file is left: %s" % os.listdir(textfiles))
        check(os.stat(target).st_mode & stat.S_IROTH, "the file is readable for everyone")
        check('state="ready"} 1' in read(target), "the file holds the metrics")

        port = free_port()
        served = subprocess.Popen(
            [exporter, "--collector.disable-defaults", "--collector.textfile",
             "--collector.textfile.directory=" + textfiles,
             "--web.listen-address=127.0.0.1:%d" % port],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        processes.append(served)
        page = ""

        def scraped():
            nonlocal page
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port,
                                            timeout=10) as response:
                    page = response.read().decode()
                return True
            except OSError:
                if served.poll() is not None:
                    raise SystemExit("the node exporter ended: %d" % served.returncode)
                return False

        wait_for(scraped, "the node exporter")
        check("node_textfile_scrape_error 0" in page.splitlines(),
              "the exporter reads the file without error")
        check('hlr7300_printer_info{backend="virtual",id="virtual:updated",lut="SLTA7180"} 1'
              in page.splitlines(), "the exporter serves the printer's series")

        run = subprocess.run([cli, "metrics", "--output",
                              os.path.join(scratch, "absent", "x.prom")],
                             env=environment, capture_output=True, text=True, timeout=120)
        check(run.returncode == 74 and "cannot write" in run.stderr,
              "a file that cannot be written: %d %s" % (run.returncode, run.stderr))
    finally:
        stop_processes(processes)
        shutil.rmtree(scratch, ignore_errors=True)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
