# -*- coding: utf-8 -*-
# Installs the colour look-up tables into KORVANDELL HLR7300 printers of a managed host by
# running the console program of the LUT Update Tool there and reading its JSON summary.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: lut_update
short_description: Install the LUTs of the HLR7300 LUT Update Tool into attached printers
description:
  - Runs C(hlr7300-lut-update-cli --json update) on the managed host, or
    C(check) in check mode, and reports what it found and did.
  - With neither C(device) nor C(all) exactly one printer must be attached, as for the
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
      - Every attached printer, side by side, each as a single update; C(results) holds one
        entry per printer.
    type: bool
    default: false
extends_documentation_fragment:
  - korvandell.hlr7300.console
attributes:
  check_mode:
    support: full
    details: Runs the console program's C(check), which writes no data frame; C(changed)
      then says whether an update would change the printer.
seealso:
  - module: korvandell.hlr7300.lut_info
author:
  - KORVANDELL HLR7300 LUT Update Tool developers
"""

EXAMPLES = r"""
- name: Update the one printer of each kiosk
  korvandell.hlr7300.lut_update:

- name: Update every printer attached
  korvandell.hlr7300.lut_update:
    all: true

- name: Update one printer by its identifier, with the program from a private place
  korvandell.hlr7300.lut_update:
    device: "usb:1-4.2"
    cli: /opt/hlr7300/bin/hlr7300-lut-update-cli
"""

RETURN = r"""
changed:
  description: A printer was written to, in part at least (its first data frame went out,
    also when the update then failed), or may have been (a printer's run went away after it
    began to write); in check mode, an update would write to one.
  returned: always
  type: bool
msg:
  description: The printer, the message the program ended with and its identifier, the
    reason given for it, and the first LUT name before and after; with C(all), every
    printer's outcome, or on failure that of every printer that failed.
  returned: always
  type: str
  sample: "virtual:hlr7300-1: 2024 Success! This DATA was downloaded properly on printer.
    (LUT before SLTA7170, after SLTA7180)"
id:
  description: The identifier of the printer updated or checked; null when the run ended
    before one was chosen.
  returned: without C(all)
  type: str
  sample: "usb:1-4.2"
message_id:
  description: The identifier of the message the update or check ended with; null when
    none.
  returned: without C(all)
  type: int
  sample: 2024
outcome:
  description: How the update or check ended, as the console program names it
    (updated, up-to-date, update-needed, printing, ...).
  returned: without C(all), or with C(all) when the run ended before any printer
  type: str
  sample: updated
before:
  description: The first LUT name the printer held, once read; else null.
  returned: without C(all)
  type: str
  sample: SLTA7170
after:
  description: The first LUT name the printer holds after the update, once read back;
    else null.
  returned: without C(all)
  type: str
  sample: SLTA7180
detail:
  description: The reason the program gave beside its message; empty when it gave none.
  returned: without C(all)
  type: str
exit_status:
  description: The console program's exit status.
  returned: when the console program ran
  type: int
  sample: 0
stderr:
  description: What the console program wrote to standard error.
  returned: when the console program gave no summary
  type: str
results:
  description: With C(all), one entry per printer, in the order the printers are listed.
  returned: with C(all), when the console program listed the printers
  type: list
  elements: dict
  contains:
    id:
      description: The printer's identifier.
      type: str
      returned: always
    outcome:
      description: How its update or check ended.
      type: str
      returned: always
    message_id:
      description: The identifier of its message; null when none.
      type: int
      returned: always
    message:
      description: The text of its message; null when none.
      type: str
      returned: always
    before:
      description: The first LUT name it held, once read; else null.
      type: str
      returned: always
    after:
      description: The first LUT name it holds after the update, once read back; else
        null.
      type: str
      returned: always
    detail:
      description: The reason given beside its message; empty when none.
      type: str
      returned: always
    exit_status:
      description: The status its run alone would have ended with.
      type: int
      returned: always
    changed:
      description: Whether it was written to, in part at least, or may have been (check
        mode, whether an update would write to it).
      type: bool
      returned: always
    failed:
      description: Whether its update or check failed, as the console program's C(ok)
        says.
      type: bool
      returned: always
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.korvandell.hlr7300.plugins.module_utils.console import (
    run_console)



def versions(summary):
    """The first LUT name before and after, in words; empty when none was read."""
    before, after = summary.get("before"), summary.get("after")
    if before is None:
        return ""
    if after is not None:
        return "LUT before %s, after %s" % (before, after)
    if not summary.get("written"):
        # Nothing was written (a check, or an update that ended before its first data
        # frame): the printer holds what it held.
        return "LUT before %s, after %s, unchanged" % (before, before)
    return "LUT before %s, after not read back" % before


def describe(summary):
    """The printer, the message with its identifier, the reason and the versions, in one
    text."""
    parts = []
    if summary.get("message_id") is not None:
        parts.append(str(summary["message_id"]))
    elif summary.get("outcome"):
        parts.append(str(summary["outcome"]))
    if summary.get("message"):
        parts.append(" ".join(str(summary["message"]).split()))
    if summary.get("detail"):
        parts.append("(%s)" % summary["detail"])
    names = versions(summary)
    if names:
        parts.append("(%s)" % names)
    text = " ".join(parts)
    return "%s: %s" % (summary["id"], text) if summary.get("id") else text


def succeeded(summary):
    """Whether the console program counts the run as a success: an update done or not
    needed, a check that found the printer current or needing the update. A summary without
    the field is of a console program too old to say, and counts as a failure."""
    return summary.get("ok") is True


def written(command, summary):
    """Whether the printer was written: in check mode, whether an update would write it; for
    an update, whether its first data frame went out, also when the update then failed, or
    whether it may have (a run that went away after it began to write says "maybe")."""
    if command == "check":
        return bool(summary.get("update_needed"))
    return summary.get("written") in (True, "maybe")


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
        "failed": not succeeded(summary),
    }


def every_outcome(command, summary, rc):
    """The result of a run over every printer, and whether it failed."""
    entries = summary.get("results", [])
    results = [one_result(command, entry) for entry in entries]
    failures = [entry for entry, result in zip(entries, results) if result["failed"]]
    changed = any(entry["changed"] for entry in results)
    if failures:
        msg = "; ".join(describe(entry) for entry in failures)
    elif "results" not in summary:
        # The run ended before any printer (no device library, no identifiers): its own
        # summary says why.
        msg = describe(summary)
    elif not results:
        msg = "no printer is attached (exit status %d)" % rc
    else:
        msg = "%d printer(s): %s" % (len(results), "; ".join(describe(entry) for entry in entries))
    outcome = dict(changed=changed, msg=msg, exit_status=rc)
    if "results" in summary:
        outcome["results"] = results
    else:
        outcome["outcome"] = summary.get("outcome")
    return outcome, bool(failures) or not succeeded(summary)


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
    command = "check" if module.check_mode else "update"

    arguments = [command]
    if device:
        arguments += ["--device", device]
    elif every:
        arguments.append("--all")
    rc, summary, _ = run_console(module, arguments, "summary")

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
    if not succeeded(summary):
        module.fail_json(**outcome)
    module.exit_json(**outcome)


if __name__ == "__main__":
    main()
