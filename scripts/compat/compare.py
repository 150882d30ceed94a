#!/usr/bin/env python3
"""Compares two "name<TAB>result" files: the same tests with the same results.

Usage: compare.py TITLE PEER_RESULTS VORN_RESULTS; prints one line, and each
difference; exits 1 on a difference or when no test ran.
"""
import sys


def read(path):
    results = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            name, result = line.rstrip("\n").split("\t")
            results[name] = result
    return results


def main():
    title, peer, vorn = sys.argv[1], read(sys.argv[2]), read(sys.argv[3])
    differences = []
    for name in sorted(set(peer) | set(vorn)):
        if peer.get(name) != vorn.get(name):
            differences.append(f"  {name}: peer {peer.get(name, 'absent')}, "
                               f"vorn_test {vorn.get(name, 'absent')}")
    same = len(peer) - sum(1 for name in peer if peer[name] != vorn.get(name))
    failed = sum(1 for result in peer.values() if result == "failed")
    print(f"{title}: {len(peer)} tests ({failed} failing on the peer), {same} alike, "
          f"{len(differences)} different")
    for line in differences:
        print(line)
    return 1 if differences or not peer else 0


if __name__ == "__main__":
    sys.exit(main())
