#!/usr/bin/env python3
"""Writes the entry list (every global text symbol) and the inline list (pairs of symbol names resolved
to addresses) of an assembled test program, in the translator's list format."""
import subprocess
import sys


def main():
    nm, elf, inline_names, entries_out, inline_out = sys.argv[1:6]
    symbols = {}
    entries = []
    for line in subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        value, kind, name = parts
        symbols[name] = int(value, 16)
        if kind == "T" and not name.startswith("_"):
            entries.append(int(value, 16))
    with open(entries_out, "w") as f:
        for address in sorted(set(entries)):
            f.write("%06X\n" % address)
    with open(inline_out, "w") as f:
        if inline_names != "-":
            for line in open(inline_names):
                words = line.split()
                if len(words) == 2:
                    f.write("%06X %06X\n" % (symbols[words[0]], symbols[words[1]]))


main()
