# -*- coding: utf-8 -*-
# What every module of the collection takes and needs alike: the console program it runs,
# and where that program finds the printers.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  cli:
    description:
      - The console program, by path or by a name looked up on C(PATH).
    type: str
    default: hlr7300-lut-update-cli
notes:
  - The printer's device root and backend come from the environment of the task
    (C(VELQPORT_DEVICE_DIR), C(VELQPORT_BACKEND)); set them with the C(environment)
    keyword where needed.
"""
