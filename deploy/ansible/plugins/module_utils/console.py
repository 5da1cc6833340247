# -*- coding: utf-8 -*-
"""What both modules need of the console program: finding it, running it, and reading the
one JSON object it writes at the end of a run."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# The console program's name of the ending of a run on a printer that another update or
# program holds, which is also the state the modules give such a printer.
IN_USE = "in-use"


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


def run_console(module, arguments, what):
    """Runs the console program with --json and those arguments; its exit status, the JSON
    object it ended with and its standard error. Fails the module, saying that it gave no
    such thing as what names, when it wrote no JSON object."""
    cli = module.params["cli"]
    program = find_console(module)
    # The command line is a list: no shell sees an argument.
    rc, out, err = module.run_command([program, "--json"] + arguments, check_rc=False)
    summary = last_json_object(out)
    if summary is None:
        module.fail_json(
            msg="%s gave no %s (exit status %d): %s" % (cli, what, rc, (err or "").strip()),
            exit_status=rc, changed=False, stderr=err)
    return rc, summary, err
