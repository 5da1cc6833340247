#!/usr/bin/env python3
"""The Ansible modules' reading of the console program's summaries, without a printer: what
counts as written, the messages, the message of a run over every printer that found none, and
the printers of a list; and their documentation as ansible-doc shows it. Skipped (77) where
ansible-core is not installed.

Usage: ansible_module_test.py LIBRARY_DIR
"""

import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

# Nothing goes into the source tree: no compiled copy of the module beside it.
sys.dont_write_bytecode = True



def ansible_interpreter():
    """The Python that ansible-core is installed for, as its own programs name it."""
    program = shutil.which("ansible-playbook")
    if program is None:
        return None
    with open(program, "rb") as script:
        first = script.readline().decode(errors="replace").strip()
    return first[2:].split()[0] if first.startswith("#!") and len(first) > 2 else None


try:
    import ansible.module_utils.basic  # noqa: F401
except ImportError:
    # The Python on PATH may be another than the one ansible-core runs with.
    interpreter = ansible_interpreter()
    if interpreter and os.path.realpath(interpreter) != os.path.realpath(sys.executable):
        os.execv(interpreter, [interpreter, "-B"] + sys.argv)
    print("ansible-core is not installed", file=sys.stderr)
    sys.exit(77)

LIBRARY = sys.argv.pop(1)
# The modules' shared code, where ansible-playbook finds it beside the playbooks.
ansible.module_utils.__path__.append(os.path.join(os.path.dirname(LIBRARY), "module_utils"))
MODULES = ("hlr7300_lut_update", "hlr7300_lut_info")


def load(name):
    spec = importlib.util.spec_from_file_location(name, os.path.join(LIBRARY, name + ".py"))
    loaded = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(loaded)
    return loaded


module = load("hlr7300_lut_update")
info = load("hlr7300_lut_info")


class Written(unittest.TestCase):
    def test_an_update_is_written_once_its_first_data_frame_went_out(self):
        cases = [
            # (summary, written)
            ({"outcome": "updated", "after": "SLTA7180", "written": True}, True),
            # Partly written: the versions were not read back.
            ({"outcome": "version-read-failed", "after": None, "exit_status": 24,
              "written": True}, True),
            ({"outcome": "failed", "after": None, "written": False}, False),
            ({"outcome": "up-to-date", "after": None, "written": False}, False),
            # Not what was read back, nor the outcome's name: only the field says it.
            ({"outcome": "updated", "after": "SLTA7180"}, False),
        ]
        for summary, expected in cases:
            with self.subTest(summary=summary):
                self.assertIs(module.written("update", summary), expected)
                self.assertIs(module.one_result("update", summary)["changed"], expected)

    def test_a_check_would_write_when_an_update_is_needed(self):
        self.assertTrue(module.written("check", {"update_needed": True, "written": False}))
        self.assertFalse(module.written("check", {"update_needed": False}))


class Messages(unittest.TestCase):
    def test_a_message_names_the_printer_and_the_versions_before_and_after(self):
        cases = [
            ({"id": "virtual:a", "message_id": 2024, "message": "Upgrade  completed.",
              "detail": "", "before": "SLTA7170", "after": "SLTA7180", "written": True},
             "virtual:a: 2024 Upgrade completed. (LUT before SLTA7170, after SLTA7180)"),
            # Nothing written: what it held is what it holds.
            ({"id": "virtual:a", "message_id": 2005, "message": "Already.", "before": "SLTA7180",
              "after": None, "written": False},
             "virtual:a: 2005 Already. (LUT before SLTA7180, after SLTA7180, unchanged)"),
            ({"id": "virtual:a", "message_id": 2004, "message": "Failed.", "detail": "why",
              "before": "SLTA7170", "after": None, "written": True},
             "virtual:a: 2004 Failed. (why) (LUT before SLTA7170, after not read back)"),
            ({"id": None, "outcome": "update-needed", "message_id": None, "before": "SLTA7170",
              "after": None, "written": False},
             "update-needed (LUT before SLTA7170, after SLTA7170, unchanged)"),
        ]
        for summary, expected in cases:
            with self.subTest(summary=summary):
                self.assertEqual(module.describe(summary), expected)

    def test_a_run_over_every_printer_names_each_with_its_versions(self):
        summary = {"command": "update", "all": True, "exit_status": 0, "ok": True, "results": [
            {"id": "virtual:a", "outcome": "updated", "exit_status": 0, "ok": True,
             "message_id": 2024, "message": "Done.", "before": "SLTA7170", "after": "SLTA7180",
             "written": True},
            {"id": "virtual:b", "outcome": "up-to-date", "exit_status": 1, "ok": True,
             "message_id": 2005, "message": "Already.", "before": "SLTA7180", "after": None,
             "written": False},
        ]}
        outcome, failed = module.every_outcome("update", summary, 0)
        self.assertFalse(failed)
        self.assertNotIn("outcome", outcome)
        self.assertEqual(outcome["msg"], "2 printer(s): virtual:a: 2024 Done. (LUT before "
                         "SLTA7170, after SLTA7180); virtual:b: 2005 Already. (LUT before "
                         "SLTA7180, after SLTA7180, unchanged)")


class ListedPrinters(unittest.TestCase):
    def test_each_printer_gets_a_state_also_when_it_could_not_be_asked(self):
        cases = [
            # (listed by the console program, state, reason)
            ({"id": "virtual:a", "backend": "virtual", "opened": True, "in_use": False,
              "state": "printing", "before": "SLTA7170", "update_needed": True, "detail": ""},
             "printing", ""),
            ({"id": "usb:1-2", "backend": "usb", "opened": False, "in_use": True, "state": None,
              "before": None, "update_needed": None, "detail": "held"}, "in-use", "held"),
            ({"id": "usb:1-3", "backend": "usb", "opened": False, "in_use": False,
              "state": None, "before": None, "update_needed": None, "detail": "denied"},
             "unreachable", "denied"),
            ({"id": "virtual:b", "backend": "virtual", "opened": True, "in_use": False,
              "state": None, "before": None, "update_needed": None,
              "detail": "its status cannot be read"}, "unknown", "its status cannot be read"),
        ]
        for listed, state, reason in cases:
            with self.subTest(listed=listed):
                printer = info.printer_of(listed)
                self.assertEqual(printer["state"], state)
                self.assertEqual(printer["reason"], reason)
                self.assertEqual(printer["lut_held"], listed["before"])
                self.assertEqual(printer["in_use"], listed["in_use"])

    def test_the_message_says_what_each_printer_holds_or_that_none_is_attached(self):
        self.assertEqual(info.describe([]), "no printer is attached")
        printers = [info.printer_of(listed) for listed in [
            {"id": "virtual:a", "opened": True, "state": "ready", "before": "SLTA7180",
             "update_needed": False, "detail": ""},
            {"id": "usb:1-2", "opened": False, "in_use": True, "before": None,
             "update_needed": None, "detail": "held by another"},
        ]]
        self.assertEqual(info.describe(printers), "2 printer(s): virtual:a ready, holds "
                         "SLTA7180, up to date; usb:1-2 in use (held by another)")


class Documentation(unittest.TestCase):
    """As ansible-doc of the oldest ansible-core the modules are for shows it: in plain text,
    with none of the markup it does not know, which it would print as it stands."""

    def ansible_doc(self, *arguments):
        with tempfile.TemporaryDirectory() as home:
            environment = {name: value for name, value in os.environ.items()
                           if not name.startswith("ANSIBLE_")}
            environment.update(HOME=home, ANSIBLE_HOME=home, ANSIBLE_NOCOLOR="1",
                               ANSIBLE_CONFIG=os.path.join(home, "none.cfg"))
            run = subprocess.run(["ansible-doc", "-M", LIBRARY] + list(arguments),
                                 env=environment, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def test_no_markup_that_ansible_doc_shows_raw(self):
        for name in MODULES:
            with self.subTest(module=name):
                text = self.ansible_doc(name)
                self.assertIn("RETURN VALUES", text)
                self.assertEqual(re.findall(r"\b(?:O|V|RV|E|P)\([^)]*\)", text), [])

    def test_every_return_says_when_it_is_returned(self):
        for name in MODULES:
            with self.subTest(module=name):
                returns = json.loads(self.ansible_doc("--json", name))[name]["return"]
                self.assertIn("msg", returns)
                for key, value in returns.items():
                    self.assertTrue(value.get("returned"), key)
                    self.assertTrue(value.get("description"), key)


class Success(unittest.TestCase):
    def test_success_is_the_console_programs_ok_whatever_the_status(self):
        cases = [
            # (summary, failed)
            ({"outcome": "updated", "exit_status": 0, "ok": True}, False),
            ({"outcome": "up-to-date", "exit_status": 1, "ok": True}, False),
            ({"outcome": "update-needed", "exit_status": 2, "ok": True}, False),
            ({"outcome": "printing", "exit_status": 22, "ok": False}, True),
            # A status that is success for one command is not read as such.
            ({"outcome": "in-use", "exit_status": 0, "ok": False}, True),
            # A console program too old to say is not taken for a success.
            ({"outcome": "updated", "exit_status": 0}, True),
        ]
        for summary, failed in cases:
            with self.subTest(summary=summary):
                self.assertIs(module.one_result("update", summary)["failed"], failed)

    def test_every_printer_fails_when_the_console_says_the_run_as_a_whole_failed(self):
        # Interrupted after the first printer: each printer done is ok, the run is not.
        summary = {"command": "update", "all": True, "exit_status": 143, "ok": False,
                   "results": [{"id": "virtual:a", "outcome": "updated", "exit_status": 0,
                                "ok": True, "written": True}]}
        outcome, failed = module.every_outcome("update", summary, 143)
        self.assertTrue(failed)
        self.assertTrue(outcome["changed"])
        summary["ok"] = True
        summary["exit_status"] = 0
        self.assertFalse(module.every_outcome("update", summary, 0)[1])


class EveryPrinter(unittest.TestCase):
    def test_none_attached_fails_and_says_so(self):
        outcome, failed = module.every_outcome(
            "update", {"command": "update", "all": True, "exit_status": 20, "ok": False,
                       "results": []}, 20)
        self.assertTrue(failed)
        self.assertFalse(outcome["changed"])
        self.assertIn("no printer is attached", outcome["msg"])
        self.assertIn("20", outcome["msg"])

    def test_a_run_that_ended_before_any_printer_gives_its_own_message(self):
        summary = {"command": "update", "outcome": "no-identifiers", "exit_status": 78,
                   "message_id": None, "message": None, "detail": ""}
        outcome, failed = module.every_outcome("update", summary, 78)
        self.assertTrue(failed)
        self.assertIn("no-identifiers", outcome["msg"])

    def test_a_partly_written_printer_changes_and_fails(self):
        summary = {"command": "update", "all": True, "exit_status": 24, "ok": False, "results": [
            {"id": "virtual:a", "outcome": "updated", "exit_status": 0, "ok": True,
             "written": True},
            {"id": "virtual:b", "outcome": "version-read-failed", "exit_status": 24, "ok": False,
             "message_id": 2004, "message": "Failed Version Information!", "detail": "",
             "written": True},
        ]}
        outcome, failed = module.every_outcome("update", summary, 24)
        self.assertTrue(failed)
        self.assertTrue(outcome["changed"])
        self.assertEqual([entry["changed"] for entry in outcome["results"]], [True, True])
        self.assertIn("2004", outcome["msg"])
        self.assertIn("virtual:b", outcome["msg"])


if __name__ == "__main__":
    unittest.main()
