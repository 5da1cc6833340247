#!/usr/bin/env python3
"""The collection's playbooks over stand-in programs on local hosts, where what a host answers
must be exact: the report's cells that a spreadsheet would take for a formula, quotes, a host
with no printer and one that could not be looked at; the update's variables printer_device and
printer_all; and turning the update on plug on, which changes a host only where it was off.

The collection is built from its source and installed into the test's own directory, with
everything else Ansible writes.

Usage: ansible_stand_in_test.py SOURCE_ROOT
"""

import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deploy_test_support import (  # noqa: E402
    ansible_environment, install_collection, run_endings)

SOURCE_ROOT = os.path.abspath(sys.argv.pop(1))
ENDINGS = run_endings(SOURCE_ROOT)

# Prints what the host's file holds and ends with the host's status, noting how it was called.
CONSOLE = """#!/bin/sh
echo "$*" >> "$STAND_IN_CALLS"
cat "$STAND_IN_OUTPUT"
exit "$STAND_IN_STATUS"
"""

# The update on plug: on while the host's state file exists.
ON_PLUG = """#!/bin/sh
case "$1" in
status) if [ -e "$ON_PLUG_STATE" ]; then echo enabled; exit 0; fi; echo disabled; exit 3 ;;
enable) echo enable >> "$ON_PLUG_CALLS"; : > "$ON_PLUG_STATE" ;;
*) exit 64 ;;
esac
"""


def printer(identifier, state="ready", held="SLTA7170", needed=True, in_use=False):
    return {"id": identifier, "backend": "virtual", "opened": not in_use, "in_use": in_use,
            "state": None if in_use else state, "before": None if in_use else held,
            "update_needed": None if in_use else needed, "detail": "held" if in_use else ""}


class StandIns(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="lut-ansible-stand-in-")
        self.addCleanup(self.scratch.cleanup)
        self.root = self.scratch.name
        self.environment = ansible_environment(self.root)
        install_collection(os.path.join(SOURCE_ROOT, "deploy", "ansible"), self.root,
                           self.environment)
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        for name, text in (("console", CONSOLE), ("hlr7300-lut-update-on-plug", ON_PLUG)):
            with open(os.path.join(self.bin, name), "w") as script:
                script.write(text)
            os.chmod(os.path.join(self.bin, name), 0o755)
        # The update on plug is found on PATH, as the installed command would be.
        self.environment["PATH"] = self.bin + os.pathsep + self.environment["PATH"]

    def host(self, name, output="", status=0, **variables):
        """A local host whose console prints output (a JSON value, or text) and ends with
        status."""
        base = os.path.join(self.root, "hosts", name)
        os.makedirs(base)
        with open(os.path.join(base, "output"), "w") as text:
            text.write(output if isinstance(output, str) else json.dumps(output) + "\n")
        entry = {
            "ansible_connection": "local",
            "ansible_python_interpreter": sys.executable,
            "lut_cli": os.path.join(self.bin, "console"),
            "lut_environment": {
                "STAND_IN_OUTPUT": os.path.join(base, "output"),
                "STAND_IN_STATUS": str(status),
                "STAND_IN_CALLS": os.path.join(base, "calls"),
                "ON_PLUG_STATE": os.path.join(base, "on-plug"),
                "ON_PLUG_CALLS": os.path.join(base, "on-plug-calls"),
            },
        }
        entry.update(variables)
        return name, entry

    def calls(self, name, what="calls"):
        path = os.path.join(self.root, "hosts", name, what)
        if not os.path.exists(path):
            return []
        with open(path) as text:
            return text.read().splitlines()

    def play(self, playbook, hosts, *extra):
        """The status of the playbook and the (host, state, line) of every task's line."""
        inventory = os.path.join(self.root, "inventory.json")
        with open(inventory, "w") as text:
            json.dump({"printers": {"hosts": dict(hosts)}}, text)
        command = ["ansible-playbook", "-i", inventory, "korvandell.hlr7300." + playbook]
        run = subprocess.run(command + list(extra), env=self.environment, cwd=self.root,
                             capture_output=True, text=True, timeout=300)
        lines = []
        for line in run.stdout.splitlines():
            parts = line.split(" | ")
            if len(parts) >= 2 and parts[1].split():
                lines.append((parts[0], parts[1].split()[0].rstrip("!:"), line))
        return run.returncode, lines, run.stdout + run.stderr

    def changed(self, lines):
        return sorted({host for host, state, _ in lines if state == "CHANGED"})


class Report(StandIns):
    HOSTILE = ["=1+2", "+1", "-1", "@SUM(A1)", "\tx", "\rx", 'say "hi"', "plain"]

    def rows(self, path):
        with open(path, newline="") as text:
            return list(csv.reader(text))

    def test_cells_are_quoted_and_none_reads_as_a_formula(self):
        listed = [printer(identifier, held=identifier) for identifier in self.HOSTILE]
        listed.append(printer("usb:1-2", in_use=True))
        hosts = [
            self.host("hostile", {"command": "list", "ok": True, "exit_status": 0,
                                  "detail": "", "printers": listed}),
            self.host("empty", {"command": "list", "ok": False, "exit_status": 20,
                                "detail": "no printer", "printers": []}, 20),
            self.host("broken", "no device library\n", 69),
        ]
        status, lines, output = self.play("report_printers", hosts)
        # The host that could not be looked at fails, after the report has its line.
        self.assertEqual(status, 2, output)
        self.assertEqual([host for host, state, _ in lines if state == "FAILED"],
                         ["broken", "broken"], output)
        report = os.path.join(self.root, "printers-report.csv")
        rows = self.rows(report)
        self.assertEqual(rows[0], ["host", "printer", "state", "lut_held", "update_needed"])
        self.assertEqual(rows[1], ["broken", "", "not reported", "", ""])
        self.assertEqual(rows[2], ["empty", "", "none attached", "", ""])
        guarded = ["'" + value if value[:1] in "=+-@\t\r" else value for value in self.HOSTILE]
        self.assertEqual([row[1] for row in rows[3:-1]], guarded)
        self.assertEqual([row[3] for row in rows[3:-1]], guarded)
        self.assertEqual(rows[-1], ["hostile", "usb:1-2", "in-use", "", ""])
        # The state of a printer held by another program is the console's name of it.
        self.assertIn(rows[-1][2], ENDINGS)
        for row in rows[1:]:
            for cell in row:
                self.assertNotIn(cell[:1], ["=", "+", "-", "@", "\t", "\r"], row)
        with open(report, newline="") as text:
            raw = text.read()
        self.assertIn('"say ""hi"""', raw)
        # Every field quoted.
        self.assertIn('"hostile","plain","ready","plain","yes"', raw)


class Update(StandIns):
    UP_TO_DATE = {"command": "update", "id": "virtual:b", "outcome": "up-to-date", "ok": True,
                  "exit_status": 1, "message_id": 2005, "message": "Already.", "detail": "",
                  "before": "SLTA7180", "after": None, "written": False}

    def test_printer_device_is_passed_and_both_variables_are_named_when_set_together(self):
        hosts = [
            self.host("device", self.UP_TO_DATE, 1, printer_device="virtual:b"),
            self.host("device-not-all", self.UP_TO_DATE, 1, printer_device="virtual:b",
                      printer_all=False),
            self.host("both", self.UP_TO_DATE, 1, printer_device="virtual:b",
                      printer_all=True),
        ]
        status, lines, output = self.play("update_printers", hosts)
        self.assertEqual(status, 2, output)
        for name in ("device", "device-not-all"):
            self.assertEqual(self.calls(name), ["--json update --device virtual:b"], name)
        self.assertEqual(self.calls("both"), [])
        failed = [line for host, state, line in lines if state == "FAILED"]
        self.assertEqual(len(failed), 1, output)
        self.assertTrue(failed[0].startswith("both | "), failed)
        self.assertIn("printer_device and printer_all", failed[0])
        self.assertNotIn("mutually exclusive", output)
        self.assertEqual(self.changed(lines), [])


class OnPlug(StandIns):
    def test_turned_on_where_it_is_off_and_a_second_run_changes_nothing(self):
        hosts = [self.host("off"), self.host("on")]
        open(os.path.join(self.root, "hosts", "on", "on-plug"), "w").close()

        status, lines, output = self.play("enable_update_on_plug", hosts, "--check")
        self.assertEqual(status, 0, output)
        self.assertEqual(self.changed(lines), ["off"], output)
        self.assertEqual(self.calls("off", "on-plug-calls"), [], "check mode turns nothing on")

        status, lines, output = self.play("enable_update_on_plug", hosts)
        self.assertEqual(status, 0, output)
        self.assertEqual(self.changed(lines), ["off"], output)
        self.assertEqual(self.calls("off", "on-plug-calls"), ["enable"])
        self.assertEqual(self.calls("on", "on-plug-calls"), [])

        status, lines, output = self.play("enable_update_on_plug", hosts)
        self.assertEqual(status, 0, output)
        self.assertEqual(self.changed(lines), [], output)
        self.assertEqual(self.calls("off", "on-plug-calls"), ["enable"])

    def test_a_status_it_does_not_know_fails_the_host(self):
        hosts = [self.host("odd")]
        with open(os.path.join(self.bin, "hlr7300-lut-update-on-plug"), "w") as script:
            script.write("#!/bin/sh\nexit 1\n")
        status, lines, output = self.play("enable_update_on_plug", hosts)
        self.assertEqual(status, 2, output)
        self.assertEqual(self.calls("odd", "on-plug-calls"), [])


if __name__ == "__main__":
    unittest.main()
