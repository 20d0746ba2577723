#!/usr/bin/python3
"""Fails when two object files of the project's libraries define the same function.

Two definitions of one name link without a word, and every caller gets whichever the linker saw first.
"""
import collections
import pathlib
import subprocess
import sys

build = pathlib.Path(sys.argv[1])
owners = collections.defaultdict(set)
for archive in sorted(build.rglob("*.a")):
    if "_deps" in archive.parts:
        continue
    listing = subprocess.run(["nm", "-A", "--defined-only", str(archive)], capture_output=True, text=True, check=True)
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] == "T":
            where = parts[0].rsplit(":", 1)[0]
            owners[parts[2]].add(where)

twice = sorted(name for name, places in owners.items() if len(places) > 1)
if twice:
    names = subprocess.run(["c++filt"], input="\n".join(twice), capture_output=True, text=True).stdout.splitlines()
    for mangled, name in zip(twice, names):
        print(f"{name}: {' '.join(sorted(owners[mangled]))}")
    sys.exit(1)
print(f"{len(owners)} functions, each defined once")
