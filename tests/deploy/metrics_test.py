#!/usr/bin/env python3
"""The console's metrics as the monitoring reads them: against printer emulators, one updated
before (so that the history has its last update), one up to date and one that another update
holds while it waits for the printer. The text passes promtool; the held printer is reported
as in use and receives no frame of the metrics run; with --output the file appears whole,
readable for the exporter's user, with no temporary file left beside it; a real node exporter
serves the series from its textfile directory; a file that cannot be written ends with 74.
Then the alert rules, under promtool test rules, against the series of two real runs: one
during a slow update (running, no alarm) and one after that update was killed and its printer
started again (went away while writing), beside a printer that is never updated.

Everything goes into one temporary directory: device root, state, runtime directory.

Usage: metrics_test.py BIN_DIR PROMTOOL NODE_EXPORTER ALERT_RULES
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


def start_emulator(bin_dir, name, options, logs, processes, environment, scratch):
    logs[name] = os.path.join(scratch, name + ".log")
    emulator = subprocess.Popen(
        [os.path.join(bin_dir, "hlr7300-emulator"), "--name", name] + options,
        stdout=open(logs[name], "w"), stderr=subprocess.STDOUT, env=environment)
    processes.append(emulator)
    wait_for(lambda: ": attached " in read(logs[name]), "the emulator of " + name)
    return emulator


def series_of(text):
    """The series of a metrics text, by name and labels, with their values."""
    found = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            name, value = line.rsplit(" ", 1)
            found[name] = value
    return found


def alert_rule_tests(rules, first, second, hours_each):
    """A promtool test file: the series of the first run served for hours_each hours, then
    those of the second, as the exporter serves them to a scrape every five minutes; each
    series absent where its run has none."""
    samples = hours_each * 12
    tests = ["rule_files:", "  - " + rules, "evaluation_interval: 1m", "tests:",
             "  - interval: 5m", "    input_series:"]
    for name in sorted(set(first) | set(second)):
        values = ["%sx%d" % (run.get(name, "_"), samples - 1) for run in (first, second)]
        tests.append("      - series: '%s'" % name)
        tests.append("        values: '%s'" % " ".join(values))
    return tests


def expected_alerts(eval_time, alertname, alerts):
    lines = ["      - eval_time: " + eval_time, "        alertname: " + alertname,
             "        exp_alerts:" + ("" if alerts else " []")]
    for labels, annotations in alerts:
        lines.append("          - exp_labels:")
        lines += ["              %s: '%s'" % item for item in sorted(labels.items())]
        lines.append("            exp_annotations:")
        lines += ["              %s: \"%s\"" % item for item in sorted(annotations.items())]
    return lines


def check_alert_rules(bin_dir, cli, promtool, rules, environment, scratch, processes):
    logs = {}
    start_emulator(bin_dir, "stale", [], logs, processes, environment, scratch)
    # The seventh data frame is held back, so that the update stands after six.
    torn = start_emulator(bin_dir, "torn", ["--slow-frame", "data:7", "--delay", "60000"], logs,
                          processes, environment, scratch)
    update = subprocess.Popen([cli, "-q", "update", "--device", "virtual:torn"],
                              env=environment, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    processes.insert(0, update)
    wait_for(lambda: "slow: handled after" in read(logs["torn"]), "the slow frame")
    runs = []
    run = subprocess.run([cli, "metrics"], env=environment, capture_output=True, text=True,
                         timeout=120)
    check(run.returncode == 0, "metrics during the update: %d %s" % (run.returncode, run.stderr))
    runs.append(run.stdout)
    check('hlr7300_printer_last_update_outcome{id="virtual:torn",outcome="running"} 1'
          in run.stdout.splitlines(), "an update still going is running")

    # The update is killed while writing; the printer is switched off and on again.
    update.send_signal(signal.SIGKILL)
    update.wait(timeout=60)
    torn.send_signal(signal.SIGKILL)
    torn.wait(timeout=60)
    start_emulator(bin_dir, "torn", [], logs, processes, environment, scratch)
    run = subprocess.run([cli, "metrics"], env=environment, capture_output=True, text=True,
                         timeout=120)
    check(run.returncode == 0, "metrics after the kill: %d %s" % (run.returncode, run.stderr))
    runs.append(run.stdout)
    check('hlr7300_printer_last_update_outcome{id="virtual:torn",'
          'outcome="went-away-while-writing"} 1' in run.stdout.splitlines(),
          "an update killed while writing went away")

    # Each run's file served for 13 hours: the first from 0h, the second from 13h.
    tests = alert_rule_tests(rules, series_of(runs[0]), series_of(runs[1]), 13)
    tests.append("    alert_rule_test:")
    went_away = ({"severity": "critical", "id": "virtual:torn",
                  "outcome": "went-away-while-writing"},
                 {"summary": "The last update of printer virtual:torn on  went away while it "
                             "was writing",
                  "description": "The printer may hold part of the new tables: update it "
                                 "again (hlr7300-lut-update-cli update --device "
                                 "virtual:torn), without switching it off meanwhile."})
    # Every printer that needed the update in both runs, the one never updated among them; not
    # the torn one, which its update held in the first.
    needed = [id for id in ("held", "stale", "torn", "updated", "current")
              if all(series_of(text).get('hlr7300_printer_update_needed{id="virtual:%s"}' % id)
                     == "1" for text in runs)]
    check("stale" in needed and "torn" not in needed, "the printers not current: %s" % needed)
    not_current = [({"severity": "warning", "id": "virtual:" + id},
                    {"summary": "Printer virtual:%s on  has not held the expected LUTs for a "
                                "day" % id,
                     "description": "Run hlr7300-lut-update-cli update --device virtual:%s "
                                    "on , or see its history for why the updates fail." % id})
                   for id in needed]
    tests += expected_alerts("12h", "HLR7300PrinterWentAwayWhileWriting", [])
    tests += expected_alerts("14h", "HLR7300PrinterWentAwayWhileWriting", [went_away])
    # The printer never updated fires after a day; the torn one, current for less, not yet.
    tests += expected_alerts("23h", "HLR7300PrinterNotCurrent", [])
    tests += expected_alerts("25h", "HLR7300PrinterNotCurrent", not_current)
    test_file = os.path.join(scratch, "alerts-test.yml")
    with open(test_file, "w") as out:
        out.write("\n".join(tests) + "\n")
    checked = subprocess.run([promtool, "check", "rules", rules], capture_output=True,
                             text=True, timeout=60)
    check(checked.returncode == 0, "promtool checks the rules: %s" % checked.stdout)
    tested = subprocess.run([promtool, "test", "rules", test_file], capture_output=True,
                            text=True, timeout=60)
    check(tested.returncode == 0,
          "the alert rules fire as expected: %s%s" % (tested.stdout, tested.stderr))


def main():
    bin_dir, promtool, exporter, rules = sys.argv[1:5]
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

        check_alert_rules(bin_dir, cli, promtool, rules, environment, scratch, processes)
    finally:
        stop_processes(processes)
        shutil.rmtree(scratch, ignore_errors=True)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
