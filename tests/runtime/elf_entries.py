#!/usr/bin/env python3
"""Writes the entry list (every global text symbol), the inline list (pairs of symbol names resolved to
addresses) and the hook list (symbol names resolved) of an assembled test program, in the translator's
list formats."""
import subprocess
import sys


def main():
    nm, elf, inline_names, entries_out, inline_out, hook_names, hooks_out = sys.argv[1:8]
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
    with open(hooks_out, "w") as f:
        if hook_names != "-":
            for line in open(hook_names):
                words = line.split()
                if len(words) == 4:
                    f.write("%06X %06X %s %s\n" % (symbols[words[0]], symbols[words[1]], words[2], words[3]))


main()
