# SPDX-License-Identifier: MIT
# ==========================================
# Step 1: read the rows
# ==========================================


def rows(path):
    # This function reads the rows
    with open(path) as handle:
        return handle.readlines()  # simplified version, for now


def render(rows):
    # I think the column widths are TBD
    return "\n".join(rows)  # width TBD
