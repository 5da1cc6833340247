# -*- coding: utf-8 -*-
"""What both modules need of the console program: finding it, and reading the one JSON
object it writes at the end of a run."""

import json


def find_console(module):
    """The console program the module was told to run: a path as given, a bare name looked
    up on PATH. Fails the module when there is none."""
    cli = module.params["cli"]
    program = cli if "/" in cli else module.get_bin_path(cli, required=False)
    if not program:
        module.fail_json(msg="the console program %s is not on PATH" % cli, changed=False)
    return program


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
