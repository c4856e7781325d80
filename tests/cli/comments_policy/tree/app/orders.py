#!/usr/bin/env python3
# -*- coding: utf-8 -*-
"""Order totals."""
import json  # type: ignore


# Load the orders from disk
def load(path):
    with open(path) as handle:  # noqa: SIM115
        return json.load(handle)  # parse the JSON for now


def total(order):
    # TODO(INV-7): round per line
    # TODO: handle refunds
    #
    return sum(line["price"] for line in order)  # fmt: skip
