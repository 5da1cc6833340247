#!/usr/bin/env python3
"""The Ansible module's reading of the console program's summaries, without a printer: what
counts as written, and the message of a run over every printer that found none. Skipped (77)
where ansible-core is not installed.

Usage: ansible_module_test.py LIBRARY_DIR
"""

import importlib.util
import os
import shutil
import sys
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
spec = importlib.util.spec_from_file_location(
    "hlr7300_lut_update", os.path.join(LIBRARY, "hlr7300_lut_update.py"))
module = importlib.util.module_from_spec(spec)
spec.loader.exec_module(module)


class Written(unittest.TestCase):
    def test_an_update_is_written_once_its_first_data_frame_went_out(self):
        cases = [
            # (summary, written)
            ({"outcome": "updated", "after": "SLTA7180", "written": True}, True),
            # Partly written: the versions were not read back.
            ({"outcome": "version-read-failed", "after": None, "exit_status": 24,
              "written": True}, True),
            ({"outcome": "failed", "after": None, "written": False}, False),
            ({"outcome": "already-up-to-date", "after": None, "written": False}, False),
            # A console program without the field: only what was read back.
            ({"outcome": "updated", "after": "SLTA7180"}, True),
            ({"outcome": "version-read-failed", "after": None}, False),
        ]
        for summary, expected in cases:
            with self.subTest(summary=summary):
                self.assertIs(module.written("update", summary), expected)
                self.assertIs(module.one_result("update", summary)["changed"], expected)

    def test_a_check_would_write_when_an_update_is_needed(self):
        self.assertTrue(module.written("check", {"update_needed": True, "written": False}))
        self.assertFalse(module.written("check", {"update_needed": False}))


class EveryPrinter(unittest.TestCase):
    def test_none_attached_fails_and_says_so(self):
        outcome, failed = module.every_outcome(
            "update", {"command": "update", "all": True, "exit_status": 20, "results": []}, 20)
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
        summary = {"command": "update", "all": True, "exit_status": 24, "results": [
            {"id": "virtual:a", "outcome": "updated", "exit_status": 0, "written": True},
            {"id": "virtual:b", "outcome": "version-read-failed", "exit_status": 24,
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
