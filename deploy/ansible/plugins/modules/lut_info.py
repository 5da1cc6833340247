# -*- coding: utf-8 -*-
# Reports the KORVANDELL HLR7300 printers attached to a managed host and the LUTs they hold,
# by running the console program of the LUT Update Tool there and reading its list. Nothing
# is written to any printer.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: lut_info
short_description: Report the HLR7300 printers of a host and the LUTs they hold
description:
  - Runs C(hlr7300-lut-update-cli --json list) on the managed host and returns every
    printer attached, with its identifier, its backend, its state, the first LUT name it
    holds and whether the update would change it.
  - Nothing is written to any printer, so the module never reports a change and runs the
    same in check mode.
  - A printer that another update or program holds is not touched; it is returned as in use,
    with the reason it could not be opened.
  - A host with no printer attached is no failure; C(printers) is then empty.
extends_documentation_fragment:
  - korvandell.hlr7300.console
attributes:
  check_mode:
    support: full
    details: The module only reads; check mode changes nothing in what it does.
notes:
  - Each printer takes about a second to answer; the printers of one host are asked by the
    console program, the hosts side by side as Ansible's forks allow.
seealso:
  - module: korvandell.hlr7300.lut_update
author:
  - KORVANDELL HLR7300 LUT Update Tool developers
"""

EXAMPLES = r"""
- name: Look at the printers of each kiosk
  korvandell.hlr7300.lut_info:
  register: lut_info

- name: Say which printers need the update
  ansible.builtin.debug:
    msg: "{{ lut_info.printers | selectattr('update_needed') | map(attribute='id') | list }}"

- name: With the program from a private place
  korvandell.hlr7300.lut_info:
    cli: /opt/hlr7300/bin/hlr7300-lut-update-cli
"""

RETURN = r"""
changed:
  description: Always false; nothing is written to a printer.
  returned: always
  type: bool
msg:
  description: How many printers were found and, for each, its identifier and what it
    holds, or why it could not be looked at; on failure, what went wrong.
  returned: always
  type: str
  sample: "2 printer(s): virtual:kiosk-00 ready, holds SLTA7170, needs the update;
    usb:1-4.2 in use (the printer is in use by another update or program)"
exit_status:
  description: The exit status of C(hlr7300-lut-update-cli list); 0 with printers
    attached, 20 with none.
  returned: when the console program ran
  type: int
  sample: 0
printers:
  description: One entry per printer attached, in the order the console program lists
    them.
  returned: success
  type: list
  elements: dict
  contains:
    id:
      description: The printer's identifier, as C(--device) of the update takes it.
      type: str
      returned: always
      sample: "virtual:kiosk-00"
    backend:
      description: How the printer is reached, C(usb) or C(virtual).
      type: str
      returned: always
      sample: usb
    state:
      description: The printer's state from one status query (ready, busy, printing,
        error, menu); C(in-use) when another update or program holds it, C(unreachable)
        when it could not be opened for another reason, C(unknown) when it was opened but
        its status could not be read.
      type: str
      returned: always
      sample: ready
    opened:
      description: Whether the printer could be opened.
      type: bool
      returned: always
    in_use:
      description: Whether another update or program holds the printer; it is then left
        alone.
      type: bool
      returned: always
    lut_held:
      description: The first LUT name the printer holds; null when its versions could not
        be read.
      type: str
      returned: always
      sample: SLTA7170
    update_needed:
      description: Whether the update would change what the printer holds; null when its
        versions could not be read.
      type: bool
      returned: always
    reason:
      description: Why the printer could not be opened, or what of it could not be read;
        empty when there is nothing to say.
      type: str
      returned: always
      sample: ""
stderr:
  description: What the console program wrote to standard error.
  returned: on failure, when the console program ran
  type: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.korvandell.hlr7300.plugins.module_utils.console import (
    IN_USE, run_console)

# The statuses of a list that are no failure: printers listed, and no printer attached. One
# name a line: ansible-doc reads the module's top-level assignments and warns of a tuple.
LISTED = 0
NONE_ATTACHED = 20




def state_of(listed):
    """The printer's state as one word, also when it could not be asked."""
    if listed.get("state"):
        return str(listed["state"])
    if not listed.get("opened"):
        return IN_USE if listed.get("in_use") else "unreachable"
    return "unknown"


def printer_of(listed):
    """One printer of the console program's list, as the module returns it."""
    return {
        "id": listed.get("id"),
        "backend": listed.get("backend"),
        "state": state_of(listed),
        "opened": bool(listed.get("opened")),
        "in_use": bool(listed.get("in_use")),
        "lut_held": listed.get("before"),
        "update_needed": listed.get("update_needed"),
        "reason": listed.get("detail") or "",
    }


def describe_printer(printer):
    words = ["%s %s" % (printer["id"], printer["state"].replace("-", " "))]
    if printer["lut_held"] is not None:
        words.append("holds %s" % printer["lut_held"])
        words.append("needs the update" if printer["update_needed"] else "up to date")
    text = ", ".join(words)
    if printer["reason"]:
        text += " (%s)" % printer["reason"]
    return text


def describe(printers):
    if not printers:
        return "no printer is attached"
    return "%d printer(s): %s" % (len(printers), "; ".join(describe_printer(printer)
                                                           for printer in printers))


def failure_of(summary, rc):
    """Why a run that gave no list failed, from its own summary where it gave one."""
    parts = []
    if summary.get("message_id") is not None:
        parts.append(str(summary["message_id"]))
    if summary.get("message"):
        parts.append(" ".join(str(summary["message"]).split()))
    if summary.get("detail"):
        parts.append("(%s)" % summary["detail"])
    if not parts and summary.get("outcome"):
        parts.append(str(summary["outcome"]))
    parts.append("(exit status %d)" % rc)
    return " ".join(parts)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            cli=dict(type="str", default="hlr7300-lut-update-cli"),
        ),
        supports_check_mode=True,
    )
    cli = module.params["cli"]
    rc, summary, err = run_console(module, ["list"], "list")
    if "printers" not in summary or rc not in (LISTED, NONE_ATTACHED):
        module.fail_json(msg="%s could not list the printers: %s" % (cli, failure_of(summary, rc)),
                         exit_status=rc, changed=False, stderr=err)

    printers = [printer_of(listed) for listed in summary["printers"]]
    module.exit_json(changed=False, msg=describe(printers), exit_status=rc, printers=printers)


if __name__ == "__main__":
    main()
