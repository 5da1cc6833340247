#!/usr/bin/env python3
"""The example playbooks and the Ansible modules against printer emulators: four local hosts
run in parallel, each with its own device root, emulator and state directory. A host with an
older printer, one with an up-to-date printer, one with a printer that is printing and one
with two older printers updated with `all`, and one with two older printers of which only the
one named by `printer_device` is updated. The report names every host's printers and
writes nothing to them; in check mode it writes the same report and reports no change. A run of the update in check mode writes no data
frame; the first run then changes the older printers, leaves the current one alone and fails
on the printing one with message 2002; a second run changes nothing, and the report then
says so. Every key a module returns is in its documented RETURN.

The playbooks and modules are those of the collection, built from its source with
ansible-galaxy and installed, and run by their full names. Everything Ansible and the programs
write goes into one temporary directory: HOME, ANSIBLE_HOME, the collections and Ansible's
temporary directories are all inside it.

Usage: ansible_playbook_test.py BIN_DIR COLLECTION_SOURCE
"""

import csv
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The shared helpers are read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
from deploy_test_support import (  # noqa: E402
    ansible_environment, check, install_collection, stop_processes, verdict)

# host: (emulator options, printers attached, host variables)
HOSTS = {
    "older": ([], 1, {}),
    "current": (["--up-to-date"], 1, {}),
    "printing": (["--printing"], 1, {}),
    "pair": (["--devices", "2"], 2, {"printer_all": True}),
    "chosen": (["--devices", "2"], 2, {"printer_device": "virtual:printer-01"}),
}
UPDATE = "korvandell.hlr7300.update_printers"
REPORT = "korvandell.hlr7300.report_printers"

def start_emulators(bin_dir, scratch):
    emulators = {}
    for host, (options, count, _) in HOSTS.items():
        base = os.path.join(scratch, host)
        root = os.path.join(base, "devices")
        os.makedirs(root, mode=0o700)
        os.makedirs(os.path.join(base, "state"), mode=0o700)
        log = open(os.path.join(base, "emulator.log"), "w")
        environment = dict(os.environ, VELQPORT_DEVICE_DIR=root, VELQPORT_BACKEND="virtual")
        process = subprocess.Popen(
            [os.path.join(bin_dir, "hlr7300-emulator"), "--name", "printer"] + options,
            stdout=log, stderr=subprocess.STDOUT, env=environment)
        emulators[host] = (process, log.name, count)
    deadline = time.monotonic() + 60
    for host, (process, log, count) in emulators.items():
        while read(log).count(": attached ") < count:
            if process.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("the emulator of %s did not attach: %s" % (host, read(log)))
            time.sleep(0.05)
    return emulators


def read(path):
    with open(path, errors="replace") as text:
        return text.read()


def write_inventory(bin_dir, scratch):
    hosts = {}
    for host, (_, _, variables) in HOSTS.items():
        base = os.path.join(scratch, host)
        entry = {
            "ansible_connection": "local",
            "ansible_python_interpreter": sys.executable,
            "lut_cli": os.path.join(bin_dir, "hlr7300-lut-update-cli"),
            "lut_environment": {
                "VELQPORT_DEVICE_DIR": os.path.join(base, "devices"),
                "VELQPORT_BACKEND": "virtual",
                "XDG_STATE_HOME": os.path.join(base, "state"),
            },
        }
        entry.update(variables)
        hosts[host] = entry
    path = os.path.join(scratch, "inventory.yml")
    with open(path, "w") as inventory:
        json.dump({"printers": {"hosts": hosts}}, inventory)
    return path


# What Ansible adds to a module's result on its own.
ANSIBLE_KEYS = {"changed", "failed", "msg", "invocation", "warnings", "deprecations"}


def documented_returns(module, environment):
    """The keys of a module's RETURN, as ansible-doc reads them."""
    run = subprocess.run(["ansible-doc", "--json", module], env=environment,
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise SystemExit("ansible-doc %s: %s" % (module, run.stderr))
    return set(json.loads(run.stdout)[module]["return"])


def check_returns(results, documented, what):
    for host, (_, result) in results.items():
        undocumented = set(result) - documented - ANSIBLE_KEYS
        check(not undocumented, "%s of %s returns keys its RETURN lacks: %s" %
              (what, host, sorted(undocumented)))


def run_playbook(playbook, inventory, environment, extra=(), states=None):
    """The module's result per host: (state, result) from the oneline callback's lines; and
    into states, when given, the (host, state) of every task's line."""
    command = ["ansible-playbook", "-i", inventory, playbook] + list(extra)
    started = time.monotonic()
    run = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=300)
    print("$ %s  (%.1f s, exit %d)\n%s%s" % (" ".join(command), time.monotonic() - started,
                                             run.returncode, run.stdout, run.stderr))
    results = {}
    for line in run.stdout.splitlines():
        host, _, rest = line.partition(" | ")
        state, _, dumped = rest.partition(" => ")
        if states is not None and rest:
            states.append((host, state.split()[0].rstrip("!:") if state.split() else ""))
        if host not in HOSTS or not dumped:
            continue
        try:
            result = json.loads(dumped)
        except ValueError:
            continue
        # The module's own result, not the debug task's after it.
        if "exit_status" in result:
            results[host] = (state.rstrip("!"), result)
    return run.returncode, results


def run_report(playbook, inventory, environment, scratch, extra=(), states=None):
    """The report playbook's status, the module's result per host and the report's rows
    (None when it wrote none)."""
    report = os.path.join(scratch, "report.csv")
    if os.path.exists(report):
        os.remove(report)
    status, results = run_playbook(playbook, inventory, environment,
                                   ["-e", "lut_report=" + report] + list(extra), states)
    if not os.path.exists(report):
        return status, results, None
    with open(report, newline="") as text:
        return status, results, list(csv.reader(text))


def update_intervals(scratch, host):
    """The (start, end) of each update in the host's history, in seconds."""
    intervals = []
    path = os.path.join(scratch, host, "state", "hlr7300-lut-update", "history.jsonl")
    if not os.path.exists(path):
        return intervals
    for line in read(path).splitlines():
        entry = json.loads(line)
        # A run's end line carries its elapsed time; its start line comes before it.
        if entry.get("command") != "update" or entry.get("event") == "started":
            continue
        end = datetime.datetime.strptime(entry["time"], "%Y-%m-%dT%H:%M:%S.%fZ").timestamp()
        intervals.append((end - entry["elapsed_ms"] / 1000.0, end))
    return intervals


def data_frames(scratch):
    return {host: read(os.path.join(scratch, host, "emulator.log")).count("data frame")
            for host in HOSTS}


def main():
    bin_dir, source = (os.path.abspath(argument) for argument in sys.argv[1:3])
    playbook, report_playbook = UPDATE, REPORT
    if shutil.which("ansible-playbook") is None:
        print("ansible-playbook is not installed (package ansible-core)", file=sys.stderr)
        return 77
    scratch = tempfile.mkdtemp(prefix="lut-ansible-")
    emulators = {}
    try:
        emulators = start_emulators(bin_dir, scratch)
        inventory = write_inventory(bin_dir, scratch)
        environment = ansible_environment(scratch, forks=len(HOSTS))
        install_collection(source, scratch, environment)
        update_returns = documented_returns("korvandell.hlr7300.lut_update", environment)
        info_returns = documented_returns("korvandell.hlr7300.lut_info", environment)

        # The report, before anything is updated: every printer of every host, one line each.
        status, results, rows = run_report(report_playbook, inventory, environment, scratch)
        check(status == 0, "the report ends with 0, not %d" % status)
        check(set(results) == set(HOSTS), "the report looks at every host: %s" % sorted(results))
        check_returns(results, info_returns, "lut_info")
        check(all(state == "SUCCESS" and result["changed"] is False
                  for state, result in results.values()), "the report changes nothing")
        before = [
            ["host", "printer", "state", "lut_held", "update_needed"],
            ["chosen", "virtual:printer-00", "ready", "SLTA7170", "yes"],
            ["chosen", "virtual:printer-01", "ready", "SLTA7170", "yes"],
            ["current", "virtual:printer", "ready", "SLTA7180", "no"],
            ["older", "virtual:printer", "ready", "SLTA7170", "yes"],
            ["pair", "virtual:printer-00", "ready", "SLTA7170", "yes"],
            ["pair", "virtual:printer-01", "ready", "SLTA7170", "yes"],
            ["printing", "virtual:printer", "printing", "SLTA7170", "yes"],
        ]
        check(rows == before, "the report before the update: %s" % rows)
        if "pair" in results:
            pair = results["pair"][1]
            check([printer["id"] for printer in pair["printers"]] ==
                  ["virtual:printer-00", "virtual:printer-01"], "the pair's printers: %s" % pair)
            check(pair["printers"][0]["backend"] == "virtual" and
                  pair["printers"][0]["in_use"] is False and pair["printers"][0]["reason"] == "",
                  "a printer's fields: %s" % pair["printers"][0])
            check("virtual:printer-01 ready, holds SLTA7170, needs the update" in pair["msg"],
                  "the message names each printer: %s" % pair["msg"])
        # In check mode it does the same: the report is the controller's, no change of a host.
        states = []
        status, results, rows = run_report(report_playbook, inventory, environment, scratch,
                                           ["--check"], states)
        check(status == 0 and set(results) == set(HOSTS) and
              results.get("older", ("", {}))[1].get("printers", [{}])[0].get("lut_held") == "SLTA7170",
              "the report's module runs in check mode: %d %s" % (status, results))
        check(rows == before, "check mode writes the same report: %s" % rows)
        check(states and not [line for line in states if line[1] == "CHANGED"],
              "the report in check mode changes nothing: %s" % states)

        # Check mode: what would change, with nothing written.
        status, results = run_playbook(playbook, inventory, environment, ["--check"])
        check(status == 2, "check mode ends with the failed host's status, not %d" % status)
        check(set(results) == set(HOSTS), "check mode reports every host: %s" % sorted(results))
        check(data_frames(scratch) == {host: 0 for host in HOSTS},
              "check mode writes no data frame: %s" % data_frames(scratch))
        check_returns(results, update_returns, "lut_update in check mode")
        if set(results) == set(HOSTS):
            check(results["older"][0] == "CHANGED", "check: the older printer would change")
            check(results["older"][1]["outcome"] == "update-needed", "check: update-needed")
            check(results["current"][0] == "SUCCESS", "check: the current printer is ok")
            check(results["printing"][0] == "FAILED", "check: the printing printer fails")
            check(results["pair"][0] == "CHANGED", "check: the pair would change")
            check(results["chosen"][0] == "CHANGED" and
                  results["chosen"][1]["id"] == "virtual:printer-01",
                  "check: the chosen printer would change: %s" % (results["chosen"],))

        # The first run.
        status, results = run_playbook(playbook, inventory, environment)
        check(status == 2, "the first run ends with the failed host's status, not %d" % status)
        check(set(results) == set(HOSTS), "the first run reports every host: %s" % sorted(results))
        check_returns(results, update_returns, "lut_update")
        if set(results) == set(HOSTS):
            state, older = results["older"]
            check(state == "CHANGED" and older["outcome"] == "updated",
                  "the older printer is updated: %s %s" % (state, older))
            check(older["id"] == "virtual:printer" and older["msg"].startswith("virtual:printer: ")
                  and "LUT before SLTA7170, after SLTA7180" in older["msg"],
                  "a success's message names the printer and the versions: %s" % older["msg"])
            check(older["message_id"] == 2024 and older["before"] == "SLTA7170" and
                  older["after"] == "SLTA7180", "the older printer's fields: %s" % older)
            state, current = results["current"]
            check(state == "SUCCESS" and current["outcome"] == "up-to-date" and
                  current["changed"] is False, "the current printer is left: %s %s" % (state, current))
            state, printing = results["printing"]
            check(state == "FAILED" and "2002" in printing["msg"] and
                  printing["message_id"] == 2002 and printing["exit_status"] == 22,
                  "the printing printer fails with 2002: %s %s" % (state, printing))
            state, pair = results["pair"]
            outcomes = [entry.get("outcome") for entry in pair.get("results", [])]
            ids = [entry.get("id") for entry in pair.get("results", [])]
            check(state == "CHANGED" and outcomes == ["updated", "updated"],
                  "both printers of the pair are updated: %s %s" % (state, pair))
            check(sorted(ids) == ["virtual:printer-00", "virtual:printer-01"],
                  "the pair's results name their printers: %s" % ids)
            state, chosen = results["chosen"]
            check(state == "CHANGED" and chosen["outcome"] == "updated" and
                  chosen["id"] == "virtual:printer-01",
                  "printer_device updates that printer: %s %s" % (state, chosen))
        # The hosts ran side by side: the update of the older printer happened while the
        # pair's two were going on (each host's history is its own).
        older_runs = update_intervals(scratch, "older")
        pair_runs = update_intervals(scratch, "pair")
        check(len(older_runs) == 1 and len(pair_runs) == 2,
              "each host's history has its updates: %s %s" % (older_runs, pair_runs))
        if older_runs and pair_runs:
            pair_span = (min(start for start, _ in pair_runs), max(end for _, end in pair_runs))
            check(older_runs[0][0] < pair_span[1] and pair_span[0] < older_runs[0][1],
                  "the hosts ran in parallel: %s %s" % (older_runs, pair_span))
        frames = data_frames(scratch)
        check(frames == {"older": 13, "pair": 26, "chosen": 13, "current": 0, "printing": 0},
              "data frames went only where needed: %s" % frames)

        # The second run changes nothing.
        status, results = run_playbook(playbook, inventory, environment)
        check(set(results) == set(HOSTS), "the second run reports every host: %s" % sorted(results))
        changed = [host for host, (state, _) in results.items() if state == "CHANGED"]
        check(changed == [], "the second run changes nothing: %s" % changed)
        check(data_frames(scratch) == frames, "the second run writes no data frame")
        if "pair" in results:
            check([entry.get("outcome") for entry in results["pair"][1].get("results", [])] ==
                  ["up-to-date"] * 2, "the pair is up to date the second time")

        # The report after: only the printer that was printing, and the one beside the chosen
        # printer, still need the update.
        status, results, rows = run_report(report_playbook, inventory, environment, scratch)
        needed = [(row[0], row[1]) for row in (rows or [])[1:] if row[4] == "yes"]
        check(needed == [("chosen", "virtual:printer-00"), ("printing", "virtual:printer")],
              "after the update only the printing printer needs it: %s" % rows)
        check(data_frames(scratch) == frames, "the report writes no data frame")
    finally:
        stop_processes([process for process, _, _ in emulators.values()])
        shutil.rmtree(scratch, ignore_errors=True)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
