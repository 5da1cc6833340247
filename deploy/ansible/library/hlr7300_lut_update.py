#!/usr/bin/python3
# -*- coding: utf-8 -*-
# Installs the colour look-up tables into KORVANDELL HLR7300 printers of a managed host by
# running the console program of the LUT Update Tool there and reading its JSON summary.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: hlr7300_lut_update
short_description: Install the LUTs of the HLR7300 LUT Update Tool into attached printers
description:
  - Runs C(hlr7300-lut-update-cli --json update) on the managed host, or
    C(check) in check mode, and reports what it found and did.
  - With neither O(device) nor O(all) exactly one printer must be attached, as for the
    desktop program.
  - The printer is written only by an update; a check writes nothing to it.
options:
  device:
    description:
      - The identifier of one printer (as C(hlr7300-lut-update-cli list) shows it, for
        example C(usb:1-4.2) or C(virtual:hlr7300-1234)); the other printers attached are
        left alone.
    type: str
    required: false
  all:
    description:
      - Every attached printer in turn, each as a single update; C(results) holds one entry
        per printer.
    type: bool
    default: false
  cli:
    description:
      - The console program, by path or by a name looked up on C(PATH).
    type: str
    default: hlr7300-lut-update-cli
attributes:
  check_mode:
    support: full
    details: Runs the console program's C(check), which writes no data frame; C(changed)
      then says whether an update would change the printer.
notes:
  - The printer's device root and backend come from the environment of the task
    (C(VELQPORT_DEVICE_DIR), C(VELQPORT_BACKEND)); set them with the C(environment)
    keyword where needed.
author:
  - KORVANDELL HLR7300 LUT Update Tool developers
"""

EXAMPLES = r"""
- name: Update the one printer of each kiosk
  hlr7300_lut_update:

- name: Update every printer attached
  hlr7300_lut_update:
    all: true

- name: Update one printer by its identifier, with the program from a private place
  hlr7300_lut_update:
    device: "usb:1-4.2"
    cli: /opt/hlr7300/bin/hlr7300-lut-update-cli
"""

RETURN = r"""
changed:
  description: A printer was written to, in part at least (its first data frame went out,
    also when the update then failed); in check mode, an update would write to one.
  returned: always
  type: bool
msg:
  description: The message the program ended with and its identifier, and the reason
    given for it; for O(all), that of every printer that failed.
  returned: always
  type: str
  sample: "2002 It is under printing. (virtual:hlr7300-1)"
message_id:
  description: The identifier of the message the update or check ended with; null when
    none.
  returned: without O(all)
  type: int
  sample: 2024
outcome:
  description: How the update or check ended, as the console program names it
    (updated, already-up-to-date, update-needed, up-to-date, printing, ...).
  returned: always
  type: str
before:
  description: The first LUT name the printer held, once read.
  returned: without O(all)
  type: str
after:
  description: The first LUT name the printer holds after the update, once read back.
  returned: without O(all)
  type: str
detail:
  description: The reason the program gave beside its message, when it gave one.
  returned: without O(all)
  type: str
exit_status:
  description: The console program's exit status.
  returned: always
  type: int
results:
  description: For O(all), one entry per printer with C(id), C(outcome), C(message_id),
    C(message), C(before), C(after), C(detail), C(exit_status), C(changed) and C(failed).
  returned: with O(all)
  type: list
  elements: dict
"""

import json

from ansible.module_utils.basic import AnsibleModule

# The statuses that are no failure, by command: an update that was done or not needed, a
# check that found the printer current or needing the update.
SUCCESS_STATUSES = {"update": (0, 1), "check": (0, 2)}


def last_json_object(text):
    """The last line of text that is a JSON object, or None."""
    for line in reversed((text or "").splitlines()):
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            value = json.loads(line)
        except ValueError:
            continue
        if isinstance(value, dict):
            return value
    return None


def describe(summary, printer_id=None):
    """The message with its identifier and the reason, in one text."""
    parts = []
    if summary.get("message_id") is not None:
        parts.append(str(summary["message_id"]))
    if summary.get("message"):
        parts.append(" ".join(str(summary["message"]).split()))
    if summary.get("detail"):
        parts.append("(%s)" % summary["detail"])
    if printer_id:
        parts.append("[%s]" % printer_id)
    if summary.get("message_id") is None and summary.get("outcome"):
        parts.insert(0, str(summary["outcome"]))
    return " ".join(parts)


def written(command, summary):
    """Whether the printer was written: in check mode, whether an update would write it; for
    an update, whether its first data frame went out, also when the update then failed."""
    if command == "check":
        return bool(summary.get("update_needed"))
    if "written" in summary:
        return bool(summary["written"])
    # A console program older than the field: only a printer read back after the transfer.
    return summary.get("outcome") == "updated" or summary.get("after") is not None


def one_result(command, summary):
    status = summary.get("exit_status")
    return {
        "id": summary.get("id"),
        "outcome": summary.get("outcome"),
        "message_id": summary.get("message_id"),
        "message": summary.get("message"),
        "before": summary.get("before"),
        "after": summary.get("after"),
        "detail": summary.get("detail"),
        "exit_status": status,
        "changed": written(command, summary),
        "failed": status not in SUCCESS_STATUSES[command],
    }


def every_outcome(command, summary, rc):
    """The result of a run over every printer, and whether it failed."""
    results = [one_result(command, entry) for entry in summary.get("results", [])]
    failures = [entry for entry in results if entry["failed"]]
    changed = any(entry["changed"] for entry in results)
    if failures:
        msg = "; ".join(describe(entry, entry["id"]) for entry in failures)
    elif "results" not in summary:
        # The run ended before any printer (no device library, no identifiers): its own
        # summary says why.
        msg = describe(summary)
    elif not results:
        msg = "no printer is attached (exit status %d)" % rc
    else:
        msg = "%d printer(s): %s" % (len(results), ", ".join(
            "%s %s" % (entry["id"], entry["outcome"]) for entry in results))
    outcome = dict(changed=changed, msg=msg, outcome=summary.get("outcome"),
                   exit_status=rc, results=results)
    return outcome, bool(failures or not results or rc not in SUCCESS_STATUSES[command])


def main():
    module = AnsibleModule(
        argument_spec=dict(
            device=dict(type="str", required=False),
            all=dict(type="bool", default=False),
            cli=dict(type="str", default="hlr7300-lut-update-cli"),
        ),
        mutually_exclusive=[("device", "all")],
        supports_check_mode=True,
    )
    device = module.params["device"]
    every = module.params["all"]
    cli = module.params["cli"]
    command = "check" if module.check_mode else "update"

    program = cli if "/" in cli else module.get_bin_path(cli, required=False)
    if not program:
        module.fail_json(msg="the console program %s is not on PATH" % cli, changed=False)

    arguments = [program, "--json", command]
    if device:
        arguments += ["--device", device]
    elif every:
        arguments.append("--all")
    # The command line is a list: no shell sees the identifier.
    rc, out, err = module.run_command(arguments, check_rc=False)
    summary = last_json_object(out)
    if summary is None:
        module.fail_json(
            msg="%s gave no summary (exit status %d): %s" % (cli, rc, (err or "").strip()),
            exit_status=rc, changed=False, stderr=err)

    if every or "results" in summary:
        outcome, failed = every_outcome(command, summary, rc)
        if failed:
            module.fail_json(**outcome)
        module.exit_json(**outcome)

    result = one_result(command, summary)
    outcome = dict(
        changed=result["changed"],
        msg=describe(summary),
        id=summary.get("id"),
        message_id=result["message_id"],
        outcome=result["outcome"],
        before=result["before"],
        after=result["after"],
        detail=result["detail"],
        exit_status=rc,
    )
    if rc not in SUCCESS_STATUSES[command]:
        module.fail_json(**outcome)
    module.exit_json(**outcome)


if __name__ == "__main__":
    main()
