"""A run's sample files while it goes on: the names that a module's files begin with, and
the files of a run in written order."""

import os
from typing import List, Set


def file_tag(address: str) -> str:
    """The tag that begins the names of a module's files: its dotted address with "_"."""
    parts = (address.split(".") + ["", "", "", ""])[:4]
    return "_".join(parts)


def run_files(folder: str, tag: str, before: Set[str], extension: str = ".bin") -> List[str]:
    """The module's sample files below folder (".txt" files in packet mode) that are not in
    `before`, in written order: a file's name is its module's tag and its time."""
    prefix = tag + "_"
    found: List[str] = []
    for root, _, names in os.walk(folder):
        found.extend(os.path.join(root, n) for n in names
                     if n.startswith(prefix) and n.endswith(extension))
    return sorted((f for f in found if f not in before), key=lambda f: (os.path.basename(f), f))
