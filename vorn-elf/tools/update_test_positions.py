#!/usr/bin/env python3
"""Rewrites the source positions in the unit-test table of vorn-elf/src/lib.cpp
to where each test function's name stands in that file."""
import pathlib
import re

source = pathlib.Path(__file__).resolve().parent.parent / "src" / "lib.cpp"
text = source.read_text()
lines = text.split("\n")
for match in re.finditer(r'"tests::(\w+)"', text):
    name = match.group(1)
    line = next(i + 1 for i, l in enumerate(lines) if l.startswith(f"void {name}()"))
    column = lines[line - 1].index(name) + 1
    pattern = re.compile(r'("tests::%s",(?:.|\n)*?\{source_file, )\d+, \d+, \d+, \d+\}' % name)
    text = pattern.sub(lambda m: f"{m.group(1)}{line}, {column}, {line}, {column + len(name)}}}", text, count=1)
source.write_text(text)
