#!/usr/bin/env python3
"""The Ansible modules' reading of the console program's summaries, without a printer: what
counts as written, the messages, the message of a run over every printer that found none, and
the printers of a list; and their documentation as ansible-doc shows it. Skipped (77) where
ansible-core is not installed.

Usage: ansible_module_test.py SOURCE_ROOT
"""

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
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))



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

from deploy_test_support import (  # noqa: E402
    ansible_environment, install_collection, run_endings)

SOURCE_ROOT = os.path.abspath(sys.argv.pop(1))
COLLECTION_SOURCE = os.path.join(SOURCE_ROOT, "deploy", "ansible")
MODULES = ("korvandell.hlr7300.lut_update", "korvandell.hlr7300.lut_info")
ENDINGS = run_endings(SOURCE_ROOT)

# The collection as a user has it: built, installed, and imported from where it was installed.
SCRATCH = tempfile.TemporaryDirectory(prefix="lut-ansible-module-")
ENVIRONMENT = ansible_environment(SCRATCH.name)
INSTALLED = install_collection(COLLECTION_SOURCE, SCRATCH.name, ENVIRONMENT)
sys.path.insert(0, ENVIRONMENT["ANSIBLE_COLLECTIONS_PATH"])
from ansible_collections.korvandell.hlr7300.plugins.modules import lut_update as module  # noqa: E402,E501
from ansible_collections.korvandell.hlr7300.plugins.modules import lut_info as info  # noqa: E402,E501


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
            # A run of --all that went away after its start line may have written.
            ({"outcome": "went-away-while-writing", "after": None, "written": "maybe"}, True),
            ({"outcome": "failed", "after": None, "written": "no"}, False),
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
        # One printer updated, the other already current: the host changed.
        self.assertIs(outcome["changed"], True)
        self.assertEqual([entry["changed"] for entry in outcome["results"]], [True, False])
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
    with none of the markup it does not know, which it would print as it stands, and without
    a warning."""

    def ansible_doc(self, *arguments):
        run = subprocess.run(["ansible-doc"] + list(arguments), env=ENVIRONMENT,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("WARNING", run.stderr)
        return run.stdout

    def test_no_markup_that_ansible_doc_shows_raw_and_no_warning(self):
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

    def test_both_modules_take_the_shared_options(self):
        for name in MODULES:
            with self.subTest(module=name):
                doc = json.loads(self.ansible_doc("--json", name))[name]["doc"]
                self.assertEqual(doc["options"]["cli"]["default"], "hlr7300-lut-update-cli")
                self.assertTrue(any("VELQPORT_DEVICE_DIR" in note for note in doc["notes"]))

    def test_the_samples_and_the_words_are_the_programs_own(self):
        doc = json.loads(self.ansible_doc("--json", MODULES[0]))[MODULES[0]]
        # The console's text of message 2024, as the program shows it.
        self.assertIn("2024 Success! This DATA was downloaded properly on printer.",
                      doc["return"]["msg"]["sample"])
        self.assertIn("side by side", " ".join(doc["doc"]["options"]["all"]["description"]))


class Endings(unittest.TestCase):
    """The outcomes the modules name are the console programs' own, one table's rows: a
    renamed ending shows here."""

    def documented(self, name):
        run = subprocess.run(["ansible-doc", "--json", name], env=ENVIRONMENT,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        return json.loads(run.stdout)[name]

    def test_the_outcomes_of_the_update_documentation_are_endings(self):
        returns = self.documented(MODULES[0])["return"]
        outcome = returns["outcome"]
        listed = re.search(r"\(([^)]*)\)", outcome["description"]).group(1)
        names = [word.strip() for word in listed.split(",") if word.strip() != "..."]
        self.assertGreaterEqual(len(names), 3)
        for name in names + [outcome["sample"]]:
            self.assertIn(name, ENDINGS)

    def test_a_printer_held_by_another_program_has_the_endings_name(self):
        state = info.printer_of({"id": "usb:1-2", "opened": False, "in_use": True})["state"]
        self.assertIn(state, ENDINGS)
        self.assertIn("C(%s)" % state, self.documented(MODULES[1])["return"]["printers"]
                      ["contains"]["state"]["description"])


class Collection(unittest.TestCase):
    def test_its_version_is_the_tools(self):
        with open(os.path.join(SOURCE_ROOT, "CMakeLists.txt")) as text:
            tool = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", text.read()).group(1)
        with open(os.path.join(INSTALLED, "MANIFEST.json")) as text:
            self.assertEqual(json.load(text)["collection_info"]["version"], tool)

    def test_ansible_lint_passes_the_production_profile(self):
        environment = dict(ENVIRONMENT)
        # ansible-lint of ansible-core 2.14 finds collections in the parent of the first path
        # given, so it is given the collections' own folder.
        environment["ANSIBLE_COLLECTIONS_PATH"] = os.path.join(
            ENVIRONMENT["ANSIBLE_COLLECTIONS_PATH"], "ansible_collections")
        run = subprocess.run(["ansible-lint", "--offline", "--profile", "production",
                              "--nocolor"], cwd=INSTALLED, env=environment,
                             capture_output=True, text=True, timeout=300)
        output = run.stdout + run.stderr
        self.assertEqual(run.returncode, 0, output)
        self.assertIn("Passed with production profile", output)
        self.assertNotIn("WARNING", output)
        self.assertRegex(output, r"on ([1-9][0-9]+) files")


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

    def test_a_printer_whose_run_went_away_while_writing_changes_and_fails(self):
        summary = {"command": "update", "all": True, "exit_status": 28, "ok": False, "results": [
            {"id": "virtual:a", "outcome": "up-to-date", "exit_status": 1, "ok": True,
             "written": False},
            {"id": "virtual:b", "outcome": "went-away-while-writing", "exit_status": None,
             "ok": False, "message_id": None, "message": None, "detail": "", "written": "maybe"},
        ]}
        outcome, failed = module.every_outcome("update", summary, 28)
        self.assertTrue(failed)
        self.assertIs(outcome["changed"], True)
        self.assertIn("virtual:b: went-away-while-writing", outcome["msg"])


class InfoRun(unittest.TestCase):
    """lut_info run as Ansible runs it, over a stand-in console program that prints a given
    list and ends with a given status."""

    def run_info(self, listed, status):
        with tempfile.TemporaryDirectory() as scratch:
            console = os.path.join(scratch, "console")
            with open(console, "w") as script:
                script.write("#!/bin/sh\necho '%s'\nexit %d\n" % (json.dumps(listed), status))
            os.chmod(console, 0o755)
            arguments = os.path.join(scratch, "arguments.json")
            with open(arguments, "w") as text:
                json.dump({"ANSIBLE_MODULE_ARGS": {"cli": console}}, text)
            environment = dict(ENVIRONMENT, PYTHONPATH=ENVIRONMENT["ANSIBLE_COLLECTIONS_PATH"])
            run = subprocess.run([sys.executable, "-B", os.path.join(
                INSTALLED, "plugins", "modules", "lut_info.py"), arguments], cwd=scratch,
                env=environment, capture_output=True, text=True, timeout=60)
        return json.loads(run.stdout.strip().splitlines()[-1])

    def test_no_printer_attached_is_no_failure(self):
        result = self.run_info({"command": "list", "ok": False, "exit_status": 20,
                                "detail": "no printer of the model is attached",
                                "printers": []}, 20)
        self.assertFalse(result.get("failed", False), result)
        self.assertEqual(result["printers"], [])
        self.assertEqual(result["msg"], "no printer is attached")
        self.assertIs(result["changed"], False)

    def test_a_list_that_failed_fails(self):
        result = self.run_info({"command": "list", "outcome": "no-identifiers",
                                "exit_status": 78, "detail": "no identifiers"}, 78)
        self.assertIs(result.get("failed"), True, result)
        self.assertIn("no identifiers", result["msg"])


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        SCRATCH.cleanup()
